#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell's way to count a folder's files by extension, timed beside tallyrix-report:
#   count-by-extension.sh DIR
# The extension is what tallyrix counts: the text after the last ".", lower-cased (gawk
# lower-cases by the locale's characters, Cyrillic too), "" for a name without a dot.
# With TALLYRIX_BENCH_STAGE_RSS=PREFIX each stage writes its peak resident set (KB) to
# PREFIX.STAGE; the stages run at once, so the pipeline's peak is at most their sum.
set -eo pipefail
[[ $# -eq 1 ]] || { echo "usage: count-by-extension.sh DIR" >&2; exit 2; }
stage() { # stage NAME COMMAND...
  local name=$1
  shift
  if [[ -n ${TALLYRIX_BENCH_STAGE_RSS:-} ]]; then
    /usr/bin/time -f %M -o "$TALLYRIX_BENCH_STAGE_RSS.$name" "$@"
  else
    "$@"
  fi
}
# shellcheck disable=SC2016  # the program is awk's
stage find find "$1" -maxdepth 1 ! -type d -printf '%f\n' |
  stage awk gawk -F. '{ print (NF > 1) ? tolower($NF) : "" }' | stage sort sort | stage uniq uniq -c
