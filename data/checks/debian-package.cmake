# SPDX-License-Identifier: MIT
# Checks what debian/ makes its package of: that debian/changelog gives the project's
# VERSION, and that the whole install of BUILD_DIR under /usr (into SCRATCH, as dh installs
# it) holds both programs, the desktop files, the file managers' actions and the shell
# completions where Debian's shells look for them, compresses nothing itself (dh
# compresses the man pages), and has position-independent programs whose libraries
# dpkg-shlibdeps resolves for ${shlibs:Depends}.
cmake_minimum_required(VERSION 3.25)

foreach(tool FILE_PROGRAM:file:file DPKG_PARSECHANGELOG:dpkg-parsechangelog:dpkg-dev
             DPKG_SHLIBDEPS:dpkg-shlibdeps:dpkg-dev)
  string(REPLACE ":" ";" tool "${tool}")
  list(GET tool 0 variable)
  list(GET tool 1 program)
  list(GET tool 2 package)
  if(NOT ${variable})
    message(FATAL_ERROR "${program} was not found when the build was configured: install the "
                        "Debian package ${package} and configure again")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${SOURCE_DIR}/debian/changelog -S Version
                OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE changelog_result)
string(REGEX REPLACE "-[^-]*$" "" upstream_version "${version}")
if(NOT changelog_result EQUAL 0 OR NOT upstream_version STREQUAL VERSION)
  message(SEND_ERROR "debian/changelog gives version '${version}', not ${VERSION}-N")
endif()

file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install
                        ${BUILD_DIR} --prefix /usr
                OUTPUT_QUIET RESULT_VARIABLE install_result)
if(NOT install_result EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${SCRATCH} failed: ${install_result}")
endif()

set(programs ${SCRATCH}/usr/bin/tallyrix ${SCRATCH}/usr/bin/tallyrix-report)
foreach(path ${programs} ${SCRATCH}/usr/share/applications/${APP_ID}.desktop
             ${SCRATCH}/usr/share/metainfo/${APP_ID}.metainfo.xml
             ${SCRATCH}/usr/share/kio/servicemenus/${APP_ID}.desktop
             ${SCRATCH}/usr/share/nemo/actions/tallyrix.nemo_action
             ${SCRATCH}/usr/share/man/man1/tallyrix.1 ${SCRATCH}/usr/share/man/man1/tallyrix-report.1
             ${SCRATCH}/usr/share/icons/hicolor/scalable/apps/tallyrix.svg
             ${SCRATCH}/usr/share/bash-completion/completions/tallyrix-report
             ${SCRATCH}/usr/share/zsh/vendor-completions/_tallyrix
             ${SCRATCH}/usr/share/fish/vendor_completions.d/tallyrix-report.fish)
  if(NOT EXISTS ${path})
    message(SEND_ERROR "the install does not hold ${path}")
  endif()
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false ${SCRATCH}/*)
execute_process(COMMAND ${FILE_PROGRAM} --brief --mime-type ${installed}
                OUTPUT_VARIABLE types RESULT_VARIABLE file_result)
string(REGEX MATCHALL "application/(gzip|x-gzip|x-xz|x-bzip2|zstd)" compressed "${types}")
if(NOT file_result EQUAL 0 OR compressed)
  message(SEND_ERROR "the install compresses files itself (${compressed}), which dh does")
endif()

foreach(program IN LISTS programs)
  execute_process(COMMAND ${FILE_PROGRAM} --brief ${program} OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES "^ELF .*pie executable")
    message(SEND_ERROR "${program} is not a position-independent executable: ${kind}")
  endif()
endforeach()

# dpkg-shlibdeps reads debian/control, so it runs in the source folder.
list(TRANSFORM programs PREPEND "-e")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${programs} WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE depends ERROR_VARIABLE shlibdeps_errors
                RESULT_VARIABLE shlibdeps_result)
if(NOT shlibdeps_result EQUAL 0 OR NOT depends MATCHES "shlibs:Depends=.*libqt6widgets6"
   OR NOT depends MATCHES "libicu")
  message(SEND_ERROR "dpkg-shlibdeps does not resolve the programs' libraries: "
                     "${shlibdeps_result}\n${depends}${shlibdeps_errors}")
endif()
