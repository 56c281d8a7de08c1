# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack into SCRATCH and checks that it holds both
# programs, the desktop files, the man pages and the licence, under the project's version.
cmake_minimum_required(VERSION 3.25)

if(NOT DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb was not found when the build was configured: install the "
                      "Debian package dpkg and configure again")
endif()

file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CPACK} -G DEB --config
                        ${CONFIG} -B ${SCRATCH}
                OUTPUT_VARIABLE cpack_output ERROR_VARIABLE cpack_output
                RESULT_VARIABLE cpack_result)
file(GLOB packages ${SCRATCH}/*.deb)
if(NOT cpack_result EQUAL 0 OR NOT packages)
  message(FATAL_ERROR "cpack -G DEB made no package: ${cpack_result}\n${cpack_output}")
endif()

execute_process(COMMAND ${DPKG_DEB} --field ${packages} Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version STREQUAL VERSION)
  message(SEND_ERROR "the package has version '${version}', not ${VERSION}")
endif()

execute_process(COMMAND ${DPKG_DEB} --contents ${packages} OUTPUT_VARIABLE contents)
foreach(path usr/bin/tallyrix usr/bin/tallyrix-report
             usr/share/applications/${APP_ID}.desktop usr/share/metainfo/${APP_ID}.metainfo.xml
             usr/share/man/man1/tallyrix.1 usr/share/man/man1/tallyrix-report.1
             usr/share/doc/tallyrix/LICENSE usr/share/icons/hicolor/scalable/apps/tallyrix.svg)
  if(NOT contents MATCHES " \\./${path}\n")
    message(SEND_ERROR "the package does not hold /${path}")
  endif()
endforeach()
