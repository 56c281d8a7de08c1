# SPDX-License-Identifier: MIT
# Installs the desktop component of the build in BUILD_DIR into PREFIX, then checks that
# every icon of ICONS (comma-separated, relative to DATADIR) and both man pages are in
# place and that appstreamcli accepts the installed tree, which includes finding the
# launchable's .desktop file next to the metainfo.
cmake_minimum_required(VERSION 3.25)

if(NOT APPSTREAMCLI)
  message(FATAL_ERROR "appstreamcli was not found when the build was configured: install "
                      "the Debian package appstream and configure again")
endif()

file(REMOVE_RECURSE ${PREFIX})
# A DESTDIR in the environment would move the tree away from PREFIX.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CMAKE_COMMAND} --install
                        ${BUILD_DIR} --component desktop --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE install_result)
if(NOT install_result EQUAL 0)
  message(FATAL_ERROR "cmake --install of the desktop component failed: ${install_result}")
endif()

set(expected ${DATADIR}/applications/${APP_ID}.desktop ${DATADIR}/metainfo/${APP_ID}.metainfo.xml
             ${MANDIR}/man1/tallyrix.1 ${MANDIR}/man1/tallyrix-report.1)
string(REPLACE "," ";" icons "${ICONS}")
foreach(icon IN LISTS icons)
  list(APPEND expected ${DATADIR}/${icon})
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(SEND_ERROR "not installed: ${path}")
  endif()
endforeach()

execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --explain ${PREFIX}
                RESULT_VARIABLE validate_result)
if(NOT validate_result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree failed on the installed tree: ${validate_result}")
endif()
