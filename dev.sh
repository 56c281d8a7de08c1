#!/usr/bin/env bash
# Tallyrix on a fresh Debian machine, from a clone:
#   ./dev.sh run [FOLDER]   install what is missing, build, and run the program on FOLDER
#                           (default: the directory you run it from)
#   ./dev.sh test           install what is missing, build, and pass every test: a build
#                           with warnings as errors, a build with AddressSanitizer and
#                           UndefinedBehaviorSanitizer, and the formatting check
set -euo pipefail

start_dir=$PWD
cd "$(dirname "$0")"
source_dir=$PWD
jobs=$(nproc)

packages=(
  cmake g++ make pkg-config
  libicu-dev
  libgtest-dev googletest
  qt6-base-dev qt6-qpa-plugins libgl-dev
  fonts-liberation fonts-dejavu-core
  clang-format
  desktop-file-utils appstream
)

install_missing() {
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

build() {  # build DIR [CMAKE OPTIONS...]
  local dir=$1
  shift
  cmake -S "$source_dir" -B "$dir" -DTALLYRIX_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
}

check_format() {
  local files
  mapfile -t files < <(find src tests tools -name '*.cpp' -o -name '*.h' | sort)
  clang-format --dry-run --Werror "${files[@]}"
  echo "Formatting: ${#files[@]} files as .clang-format wants them"
}

case "${1:-}" in
  run)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    folder=${2:-$start_dir}
    cd "$start_dir"
    echo "The window is not built yet; here is what it would show for $folder:"
    exec "$source_dir/build/tools/tallyrix-report" -- "$folder"
    ;;
  test)
    install_missing
    check_format
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure -j "$jobs"
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALLYRIX_SANITIZE=ON \
      -DTALLYRIX_BUILD_BENCHMARKS=OFF
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    echo "All tests passed."
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
