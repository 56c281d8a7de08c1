# SPDX-License-Identifier: MIT
# Fails where a source file of SOURCE_DIR does not name its licence in an SPDX line
# within its first three lines (after a #! line).
cmake_minimum_required(VERSION 3.25)

set(patterns)
foreach(folder src tools tests fuzz cmake data .ci)
  foreach(ending *.cpp *.h *.cmake *.sh *.in *.py CMakeLists.txt)
    list(APPEND patterns ${SOURCE_DIR}/${folder}/${ending})
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false ${patterns})
list(FILTER files EXCLUDE REGEX "/fuzz/corpus/")
list(APPEND files ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/dev.sh ${SOURCE_DIR}/.ci/run)

set(missing)
foreach(file IN LISTS files)
  file(STRINGS ${file} head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: [A-Za-z0-9.-]+")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    list(APPEND missing ${name})
  endif()
endforeach()
list(LENGTH files checked)
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "no SPDX-License-Identifier line at the top of:\n  ${listed}")
endif()
message(STATUS "${checked} source files name their licence")
