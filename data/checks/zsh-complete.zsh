# SPDX-License-Identifier: MIT
# Prints, one a line, what zsh's completion offers for a command line, as an interactive
# zsh on a terminal would offer it on Tab, with the completions of the folder given in
# its fpath. Usage: zsh -f zsh-complete.zsh FOLDER 'COMMAND LINE'
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'PROMPT= ; RPROMPT='
# Every match added is also printed, marked, whatever the completion's way of adding it.
zpty -w shell 'compadd () { local -a hits; builtin compadd -O hits "$@"; builtin compadd "$@"; print; print -rl -- "@@"${^hits[@]} }'
zpty -w shell 'print SET''UP-DONE'
zpty -r shell line '*SETUP-DONE*' || exit 1
# The input is read in order: the Tab completes, ^U clears the line, then the marker.
zpty -n -w shell "$2"$'\t'
zpty -w shell $'\C-u'
zpty -w shell 'print COMPLETION''-DONE'
output=
while zpty -r shell chunk; do
  output+=$chunk
  [[ $output == *$'\n'COMPLETION-DONE* ]] && break
done
zpty -d shell
print -r -- "$output" | tr -d '\r' | sed -n 's/^@@//p' | sort -u
