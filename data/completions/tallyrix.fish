# SPDX-License-Identifier: MIT
# fish completion for tallyrix: its options and a FOLDER.
complete -c tallyrix -f -a '(__fish_complete_directories)'
complete -c tallyrix -s h -l help -d 'Show the help and exit'
complete -c tallyrix -s V -l version -d 'Show the version and exit'
