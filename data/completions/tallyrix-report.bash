# SPDX-License-Identifier: MIT
# bash completion for tallyrix-report: its options, the values --format, --sort and --from
# take, and folders for PATH. Needs nothing from the bash-completion package, so that it works
# sourced on its own as well as loaded by it on demand.

_tallyrix_report() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local formats='text tsv csv json'
  local i
  # After "--" every word is a PATH.
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { _tallyrix_folders "$cur"; return; }
  done
  # bash splits "--format=csv" at the "=", into "--format", "=" and "csv".
  local option=$prev word=$cur
  if [[ $cur == = ]]; then
    word=
  elif [[ $prev == = ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  case $option in
    --format) COMPREPLY=($(compgen -W "$formats" -- "$word")); return ;;
    --sort) COMPREPLY=($(compgen -W 'count bytes name' -- "$word")); return ;;
    --top) return ;;
    --from) COMPREPLY=($(compgen -W 's3-inventory:' -- "$word")); compopt -o nospace 2>/dev/null
      return ;;
    --files0-from) compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$word"))
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--format= --chain -r --recursive --sizes --follow -x
      --one-file-system --progress --no-progress --sort= --top= --merge --diff --files0-from=
      --from= -h --help -V --version --' -- "$cur"))
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  # The operands of --merge and --diff are records: files.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == --merge || ${COMP_WORDS[i]} == --diff ]]; then
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done
  _tallyrix_folders "$cur"
}

# Folders, names with spaces and all; a PATH may name a file too, but what one reports
# on is a folder.
_tallyrix_folders() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$1"))
}

complete -F _tallyrix_report tallyrix-report
