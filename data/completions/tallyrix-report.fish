# SPDX-License-Identifier: MIT
# fish completion for tallyrix-report: its options, the values --format, --sort and --from
# take, and folders for PATH.
complete -c tallyrix-report -f -a '(__fish_complete_directories)'
complete -c tallyrix-report -l format -x -a 'text tsv csv json' -d 'How to print each record'
complete -c tallyrix-report -l chain -d 'Take each relative PATH from the folder shown before it'
complete -c tallyrix-report -s r -l recursive -d "A census of each PATH's whole tree"
complete -c tallyrix-report -l sizes -d 'With -r or --files0-from: the bytes of each extension'
complete -c tallyrix-report -l follow -d 'With -r: enter links to folders'
complete -c tallyrix-report -s x -l one-file-system -d 'With -r: enter no other file system'
complete -c tallyrix-report -l progress -d 'With -r: show the progress line'
complete -c tallyrix-report -l no-progress -d 'With -r: never show the progress line'
complete -c tallyrix-report -l sort -x -a 'count bytes name' -d "How a census's keys are ordered"
complete -c tallyrix-report -l top -x -d 'The first N keys, then one row for the rest'
complete -c tallyrix-report -l merge -F -d 'Add up the census records in the FILEs'
complete -c tallyrix-report -l diff -F -d 'Compare two census records, OLD and NEW'
complete -c tallyrix-report -l files0-from -r -F -d 'Tally the NUL-separated paths in FILE'
complete -c tallyrix-report -l from -x -a 's3-inventory:' -d 'Tally a listing: s3-inventory:MANIFEST'
complete -c tallyrix-report -s h -l help -d 'Show the help and exit'
complete -c tallyrix-report -s V -l version -d 'Show the version and exit'
