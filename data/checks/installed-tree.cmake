# SPDX-License-Identifier: MIT
# Installs the desktop component of the build in BUILD_DIR into PREFIX, then checks that
# every icon of ICONS (comma-separated, relative to DATADIR) and both man pages are in
# place and that appstreamcli accepts the installed tree, which includes finding the
# launchable's .desktop file next to the metainfo; and that, once update-desktop-database
# has read the installed entries, none of them claims folders (inode/directory), which
# would make Tallyrix the program that opens every folder where no mimeapps.list says
# otherwise. Folders get Tallyrix through the file managers' actions instead.
cmake_minimum_required(VERSION 3.25)

if(NOT APPSTREAMCLI)
  message(FATAL_ERROR "appstreamcli was not found when the build was configured: install "
                      "the Debian package appstream and configure again")
endif()
if(NOT UPDATE_DESKTOP_DATABASE)
  message(FATAL_ERROR "update-desktop-database was not found when the build was configured: "
                      "install the Debian package desktop-file-utils and configure again")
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
             ${MANDIR}/man1/tallyrix.1 ${MANDIR}/man1/tallyrix-report.1
             ${DATADIR}/kio/servicemenus/${APP_ID}.desktop ${DATADIR}/nemo/actions/tallyrix.nemo_action)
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

execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} ${PREFIX}/${DATADIR}/applications
                RESULT_VARIABLE database_result)
file(READ ${PREFIX}/${DATADIR}/applications/mimeinfo.cache mime_cache)
if(NOT database_result EQUAL 0 OR mime_cache MATCHES "inode/directory")
  message(FATAL_ERROR "an installed desktop entry claims folders:\n${mime_cache}")
endif()
