# SPDX-License-Identifier: MIT
# bash completion for tallyrix-report: its options, the formats --format takes, and
# folders for PATH. Needs nothing from the bash-completion package, so that it works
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
  if [[ $cur == = && $prev == --format ]]; then
    COMPREPLY=($(compgen -W "$formats"))
    return
  fi
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --format ]] || [[ $prev == --format ]]; then
    COMPREPLY=($(compgen -W "$formats" -- "$cur"))
    return
  fi
  # --shard=K/N, or env for a launcher's rank and size.
  if [[ $cur == = && $prev == --shard ]]; then
    COMPREPLY=(env)
    return
  fi
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --shard ]] || [[ $prev == --shard ]]; then
    COMPREPLY=($(compgen -W env -- "$cur"))
    return
  fi
  # A pattern for --exclude is the user's own.
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --exclude ]] || [[ $prev == --exclude ]] ||
    [[ $cur == = && $prev == --exclude ]]; then
    COMPREPLY=()
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--format= --chain -r --recursive --sizes --follow -x
      --one-file-system --exclude= --shard= --progress --no-progress -h --help -V --version
      --' -- "$cur"))
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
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
