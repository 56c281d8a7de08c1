# SPDX-License-Identifier: MIT
# Fails where PAGE leaves out an option that PROGRAM --help shows, or where groff warns
# about the page, for a terminal or for PostScript (as "man -t" prints it, where a glyph
# the fonts lack would be dropped with a warning). The help is asked for with no display, as over ssh or in a package build.
cmake_minimum_required(VERSION 3.25)

if(NOT GROFF)
  message(FATAL_ERROR "groff was not found when the build was configured: install the "
                      "Debian package groff-base and configure again")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        --unset=QT_QPA_PLATFORM ${PROGRAM} --help
                OUTPUT_VARIABLE help RESULT_VARIABLE help_result)
if(NOT help_result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed without a display: ${help_result}")
endif()

file(READ ${PAGE} page)
# The page as text: "\-" is a hyphen, font changes and "\c" join words.
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]|\\\\c" "" page "${page}")

string(REGEX MATCHALL "(^|[ \t\n,\\[|])--?[a-zA-Z][a-zA-Z-]*" options "${help}")
list(TRANSFORM options REPLACE "^[ \t\n,\\[|]" "")
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "no option found in the help of ${PROGRAM}:\n${help}")
endif()
foreach(option IN LISTS options)
  if(NOT page MATCHES "(^|[^a-zA-Z-])${option}([^a-zA-Z-]|$)")
    message(SEND_ERROR "${PAGE} does not name ${option}, which --help shows")
  endif()
endforeach()

foreach(device IN ITEMS utf8 ps)
  execute_process(COMMAND ${GROFF} -k -T${device} -man -ww -z ${PAGE} ERROR_VARIABLE warnings
                  RESULT_VARIABLE groff_result)
  if(NOT groff_result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff -T${device} finds fault with ${PAGE}:\n${warnings}")
  endif()
endforeach()
