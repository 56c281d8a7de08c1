# Warnings and sanitizers for every target of the project, through one interface target.
add_library(tallyrix_options INTERFACE)
target_compile_options(tallyrix_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                  -Wnon-virtual-dtor -Wold-style-cast)
if(TALLYRIX_WERROR)
  target_compile_options(tallyrix_options INTERFACE -Werror)
endif()
if(TALLYRIX_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                     -fno-omit-frame-pointer)
  target_compile_options(tallyrix_options INTERFACE ${sanitize_flags})
  target_link_options(tallyrix_options INTERFACE ${sanitize_flags})
endif()
