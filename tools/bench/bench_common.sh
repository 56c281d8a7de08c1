# shellcheck shell=bash
# What the benchmark scripts share: messages, the packages they need, the locales they
# measure in, and the state of the sources measured. Sourced, not run.

say() { printf '%s\n' "$*" >&2; }
die() {
  say "${0##*/}: $*"
  exit 1
}

missing_packages=()
need() { # need COMMAND-OR-FILE PACKAGE
  if [[ $1 == /* ]]; then [[ -e $1 ]] && return; else command -v "$1" >/dev/null && return; fi
  missing_packages+=("$2")
}

apt_install() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    # Another job may hold the package lock for a while.
    if apt-get install -y --no-install-recommends "$@" >&2; then return 0; fi
    say "apt-get install failed (attempt $attempt); retrying in 15 s"
    sleep 15
  done
  return 1
}

# Installs what `need` found missing, as root; otherwise names it. Without "optional" the
# run stops there; with it, the caller goes on without.
install_missing() { # install_missing WHAT-FOR [optional]
  [[ ${#missing_packages[@]} -eq 0 ]] && return 0
  local -a packages
  mapfile -t packages < <(printf '%s\n' "${missing_packages[@]}" | sort -u)
  missing_packages=()
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    say "installing ${packages[*]} ($1)"
    apt-get update >&2 || true
    apt_install "${packages[@]}" && return 0
    [[ ${2:-} == optional ]] || die "could not install ${packages[*]}"
  else
    say "please install the Debian packages: ${packages[*]} ($1)"
    [[ ${2:-} == optional ]] || exit 1
  fi
  return 1
}

locale_works() { # no complaint from the C library, and UTF-8 it is
  local output
  output=$(LC_ALL=$1 locale charmap 2>&1) && [[ $output == UTF-8 ]]
}

# Makes the locale where it is missing: for the system as root, otherwise under
# SCRATCH/locale for this run (LOCPATH is exported then).
ensure_locale() { # ensure_locale LOCALE SCRATCH
  locale_works "$1" && return 0
  local language=${1%%.*}
  if [[ $(id -u) -eq 0 ]]; then
    say "making the locale $1"
    localedef -i "$language" -f UTF-8 "$1" >&2 || true
  fi
  if ! locale_works "$1"; then
    say "making the locale $1 under $2/locale"
    mkdir -p "$2/locale"
    localedef -i "$language" -f UTF-8 "$2/locale/$1" >&2 || true
    export LOCPATH=$2/locale
  fi
  locale_works "$1" || die "the locale $1 cannot be made"
}

source_state() { # source_state CHECKOUT: the commit measured, and whether the sources differ
  local commit
  commit=$(git -C "$1" rev-parse --short HEAD 2>/dev/null) || {
    echo "no git checkout"
    return
  }
  if git -C "$1" diff --quiet HEAD -- src tools/report CMakeLists.txt cmake 2>/dev/null; then
    echo "commit $commit"
  else
    echo "commit $commit with local changes"
  fi
}

# "PASS" when VALUE <= LIMIT, "FAIL" otherwise, "-" when VALUE is not a number.
verdict() { # verdict VALUE LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN {
    if (v !~ /^[0-9.eE+-]+$/) print "-"; else print (v + 0 <= l + 0) ? "PASS" : "FAIL" }'
}
