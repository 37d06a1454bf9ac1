#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a purpose needs, skipping those already there,
# with sudo when not root.
# usage: tools/deps.sh [--list] [build|test|windows]
#   build    building and running the program (tools/run.sh); the Debian
#            package's Build-Depends are these, less the compiler and make
#   test     that and everything tools/test.sh uses (the default)
#   windows  the mingw-w64 cross-build and Wine, then the static libraries
#            Debian ships no mingw build of, made from Debian's own source
#            packages into VGAFLOW_WINDOWS_PREFIX (default
#            ~/.cache/vgaflow/x86_64-w64-mingw32); what is built is kept
#   --list prints the packages, one a line, and installs nothing
# One package a line, so that additions merge cleanly.
set -euo pipefail

build_packages=(
  cmake
  console-setup-linux
  g++
  libpng-dev
  libsdl2-dev
  libwebp-dev
  libx11-dev
  libxext-dev
  make
  pkg-config
  zlib1g-dev
)

test_packages=(
  appstream
  build-essential
  chromium
  clang
  clang-format
  clang-tidy
  debhelper
  desktop-file-utils
  emscripten
  ffmpeg
  firefox-esr
  foot
  gifsicle
  git
  grim
  imagemagick
  kitty
  libgl1-mesa-dri
  libbenchmark-dev
  libclang-rt-14-dev
  libgif-dev
  libgmock-dev
  libgtest-dev
  libsixel-bin
  libxml2-utils
  lintian
  locales
  man-db
  nodejs
  openbox
  openssh-client
  openssh-server
  pv
  sway
  time
  timg
  tmux
  valgrind
  webp
  wtype
  x11-utils
  xdotool
  xterm
  xscreensaver
  xvfb
)

windows_packages=(
  cmake
  console-setup-linux
  dpkg-dev
  g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev
  make
  nsis
  openbox
  pkg-config
  wine
  wine64
  x11-utils
  xvfb
  zip
  zlib1g-dev
)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  *) echo "deps: $1: expected build, test or windows" >&2; exit 2 ;;
esac
# The web test's driver comes from npm: part of some Node.js builds, a package
# of its own beside Debian's nodejs.
if [ "${1:-test}" = test ] && ! command -v npm >/dev/null; then
  packages+=(npm)
fi
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "${1:-test}" = windows ] || exit 0
exec "$(dirname "$0")/windows_deps.sh"
