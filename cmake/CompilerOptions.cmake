# SPDX-License-Identifier: MIT
# Warnings and sanitizers for every target of the project, through one interface target.
add_library(tallyrix_options INTERFACE)
target_compile_options(tallyrix_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                  -Wnon-virtual-dtor -Wold-style-cast)
# g++ 12 at -O3 warns of overlapping copies inside std::string's operator+ where there
# are none (its bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tallyrix_options INTERFACE -Wno-restrict)
endif()
if(TALLYRIX_WERROR)
  target_compile_options(tallyrix_options INTERFACE -Werror)
endif()
if(TALLYRIX_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                     -fno-omit-frame-pointer)
  target_compile_options(tallyrix_options INTERFACE ${sanitize_flags})
  target_link_options(tallyrix_options INTERFACE ${sanitize_flags})
endif()
if(TALLYRIX_SANITIZE_THREAD)
  # ThreadSanitizer cannot share a process with AddressSanitizer.
  if(TALLYRIX_SANITIZE)
    message(FATAL_ERROR "TALLYRIX_SANITIZE and TALLYRIX_SANITIZE_THREAD exclude each other")
  endif()
  set(sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(tallyrix_options INTERFACE ${sanitize_flags})
  target_link_options(tallyrix_options INTERFACE ${sanitize_flags})
endif()
