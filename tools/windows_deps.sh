#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the static mingw-w64 libraries the Windows build needs and Debian
# ships no mingw build of (libpng, libwebp, giflib, SDL2, GoogleTest), from
# Debian's own source packages, into VGAFLOW_WINDOWS_PREFIX. Each library is
# built once: a stamp naming its source version marks it done. Run through
# tools/deps.sh windows, which installs the toolchain first.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
triplet=x86_64-w64-mingw32
prefix=${VGAFLOW_WINDOWS_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vgaflow/$triplet}
jobs=${VGAFLOW_DEPS_JOBS:-$(nproc)}
work=$prefix/build
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/stamps" "$work"

# A private apt configuration with the deb-src lines of this system's own
# suites, so the sources match the installed packages and the system's apt
# settings stay as they are.
apt_dir=$work/apt
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
SOURCES
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt_updated=false

# The version of a source package the installed binary package comes from.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# Unpacks source package $1 into $work and prints its folder: version $2, the
# installed one, or the suite's newest when the archive has moved past it.
fetch_source() {
  local name=$1 version=$2
  if ! $apt_updated; then
    apt-get "${apt_options[@]}" update -qq >&2
    apt_updated=true
  fi
  rm -rf "$work/$name"
  mkdir -p "$work/$name"
  (cd "$work/$name" && { apt-get "${apt_options[@]}" source -qq "$name=$version" 2>/dev/null ||
    apt-get "${apt_options[@]}" source -qq "$name/$codename"; } >&2)
  find "$work/$name" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

cmake_build() {
  local source=$1
  shift
  rm -rf "$source/mingw-build"
  cmake -S "$source" -B "$source/mingw-build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVGAFLOW_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$source/mingw-build" -j "$jobs" >/dev/null
  cmake --install "$source/mingw-build" >/dev/null
}

# build NAME SOURCE-PACKAGE BINARY-PACKAGE: skipped when the stamp names the version.
build() {
  local name=$1 source_package=$2 binary_package=$3 version folder
  version=$(source_version "$binary_package")
  if [ "$(cat "$prefix/stamps/$name" 2>/dev/null)" = "$version" ]; then
    return
  fi
  echo "windows deps: building $name $version" >&2
  folder=$(fetch_source "$source_package" "$version")
  "build_$name" "$folder"
  echo "$version" >"$prefix/stamps/$name"
  rm -rf "$work/$source_package"
}

build_libpng() {
  cmake_build "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_libwebp() {
  local tool
  local options=()
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
    options+=("-DWEBP_BUILD_$tool=OFF")
  done
  cmake_build "$1" "${options[@]}"
}

# giflib builds with a plain Makefile: the library's sources are compiled here.
build_giflib() {
  local source=$1 file
  local objects=()
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $triplet-gcc-posix -O2 -c "$source/$file.c" -o "$source/$file.o"
    objects+=("$source/$file.o")
  done
  $triplet-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$source/gif_lib.h" "$prefix/include/"
}

build_sdl2() {
  cmake_build "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}


build libpng libpng1.6 libpng-dev
build libwebp libwebp libwebp-dev
build giflib giflib libgif-dev
build sdl2 libsdl2 libsdl2-dev
version=$(source_version libgtest-dev)
if [ "$(cat "$prefix/stamps/googletest" 2>/dev/null)" != "$version" ]; then
  echo "windows deps: building googletest $version" >&2
  rm -rf "$work/googletest"
  cp -r /usr/src/googletest "$work/googletest"
  cmake_build "$work/googletest"
  rm -rf "$work/googletest"
  echo "$version" >"$prefix/stamps/googletest"
fi
