#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs the build's desktop component into a scratch prefix and loads the completions
# of tallyrix and tallyrix-report from there into SHELL (bash, zsh or fish), as that shell
# loads them from where it looks; fails where a completion does not load, does not offer
# every option the program's --help shows, or gives wrong values for --format or PATH.
# Usage: completions.sh SHELL CMAKE BUILD_DIR COMPLETIONS_DIR TALLYRIX_REPORT [TALLYRIX]
# (COMPLETIONS_DIR relative to the prefix; the programs for their --help).
set -u
shell=$1 cmake=$2 build=$3 relative=$4 report=$5 window=${6-}
failed=0
fail() { echo "FAIL ($shell): $*" >&2; failed=1; }

if ! command -v "$shell" >/dev/null; then
  echo "$shell is not installed: install the Debian package $shell" >&2
  exit 1
fi

# The options a --help lists in its table: what comes before the description. With
# "=" as a second argument, one that takes a value keeps its "=" (as bash offers it).
optionsOf() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$1" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' |
    grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*=?' | if [[ ${2-} == = ]]; then cat; else sed 's/=$//'; fi
}

# Folders to complete among, in a scratch folder: a space in a name, and a file that is
# not to be offered.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
env -u DESTDIR "$cmake" --install "$build" --component desktop --prefix "$scratch/prefix" \
  >/dev/null || exit 1
dir=$scratch/prefix/$relative
mkdir -p "$scratch/here/sub dir" "$scratch/here/second"
touch "$scratch/here/sfile"
cd "$scratch/here" || exit 1

# Each of "offered" must be among the candidates in "got" (one a line), and none of
# "refused".
expect() {
  local what=$1 got=$2 offered=$3 refused=${4-}
  local word
  while IFS= read -r word; do
    [[ -z $word ]] && continue
    grep -qxF -- "$word" <<<"$got" || fail "$what: '$word' not offered (got: $(echo $got))"
  done <<<"$offered"
  while IFS= read -r word; do
    [[ -z $word ]] && continue
    grep -qxF -- "$word" <<<"$got" && fail "$what: '$word' offered"
  done <<<"$refused"
}

programs=(tallyrix-report)
[[ -n $window ]] && programs+=(tallyrix)
path_of() { [[ $1 == tallyrix ]] && echo "$window" || echo "$report"; }

case $shell in
  bash)
    # Runs the completion for the words given (the last is the one completed), as bash
    # splits them: "--format=c" is "--format" "=" "c".
    complete_bash() {
      local program=$1
      shift
      bash --norc --noprofile -c '
        source "$0" || exit 1
        function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
        COMP_WORDS=("${@:1}")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$dir/$program" "$program" "$@"
    }
    # bash-completion finds each on demand, by the command's name, under XDG_DATA_DIRS.
    loader=/usr/share/bash-completion/bash_completion
    if [[ ! -r $loader ]]; then
      fail "no $loader: install the Debian package bash-completion"
    fi
    for program in "${programs[@]}"; do
      [[ -r $loader ]] || break
      got=$(XDG_DATA_DIRS=$scratch/prefix/share bash --norc --noprofile -c '
        source "$0" && __load_completion "$1" && complete -p "$1"' "$loader" "$program")
      [[ $got == *" -F _"* ]] || fail "bash-completion does not load $program's: '$got'"
    done
    for program in "${programs[@]}"; do
      # "--format=" is offered whole, so that the value follows without a space.
      expect "$program -" "$(complete_bash "$program" -)" "$(optionsOf "$(path_of "$program")" =)"
      expect "$program s" "$(complete_bash "$program" s)" $'sub dir\nsecond' sfile
      expect "$program -- -" "$(complete_bash "$program" -- -)" "" "--help"
    done
    expect "--format=" "$(complete_bash tallyrix-report --format =)" $'text\ntsv\ncsv\njson'
    expect "--format=c" "$(complete_bash tallyrix-report --format = c)" csv $'json\ntext'
    expect "--format j" "$(complete_bash tallyrix-report --format j)" json csv
    ;;
  fish)
    # fish loads a completion only for a command it can find.
    mkdir "$scratch/bin"
    ln -s "$report" "$scratch/bin/tallyrix-report"
    [[ -n $window ]] && ln -s "$window" "$scratch/bin/tallyrix"
    complete_fish() {
      PATH=$scratch/bin:$PATH fish --no-config -c "set fish_complete_path '$dir' \$fish_complete_path
                           complete -C '$1'" | cut -f1
    }
    for program in "${programs[@]}"; do
      expect "$program -" "$(complete_fish "$program -")" "$(optionsOf "$(path_of "$program")")"
      expect "$program s" "$(complete_fish "$program s")" $'sub dir/\nsecond/' sfile
    done
    expect "--format=" "$(complete_fish 'tallyrix-report --format=')" \
      $'--format=text\n--format=tsv\n--format=csv\n--format=json'
    expect "--format c" "$(complete_fish 'tallyrix-report --format c')" csv sub\ dir/
    ;;
  zsh)
    # An interactive zsh on a terminal, its completion asked for with Tab.
    complete_zsh() {
      timeout 60 zsh -f "$(dirname "$0")/zsh-complete.zsh" "$dir" "$1"
    }
    for program in "${programs[@]}"; do
      expect "$program -" "$(complete_zsh "$program -")" "$(optionsOf "$(path_of "$program")")"
      expect "$program s" "$(complete_zsh "$program s")" $'sub dir\nsecond' sfile
    done
    expect "--format=" "$(complete_zsh 'tallyrix-report --format=')" $'text\ntsv\ncsv\njson'
    expect "-r -" "$(complete_zsh 'tallyrix-report -r -')" $'--sizes\n-x' $'--chain\n--recursive'
    ;;
esac
exit $failed
