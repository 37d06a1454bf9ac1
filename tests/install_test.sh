#!/bin/sh
# SPDX-License-Identifier: MIT
# cmake --install puts the binary, the desktop entry with its icon at every
# size, the software centre's entry (valid for appstreamcli, with the entry it
# launches), a man page that names every option of --help and the screensaver
# hack's description and link in place: from the whole build, and from a fresh
# tree in which only the vgaflow target was built, as tools/run.sh does; and
# the uninstall target removes all of it again, the link included, also after
# the README's own install to /usr/local (as root, in a mount namespace whose
# /usr/local is empty, so that the machine's stays as it is).
# usage: tests/install_test.sh SOURCE_DIR BUILD_DIR
set -eu
source=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

check_install() {
  prefix=$1
  [ -x "$prefix/bin/vgaflow" ] || fail "no bin/vgaflow"
  desktop="$prefix/share/applications/vgaflow.desktop"
  [ -f "$desktop" ] || fail "no share/applications/vgaflow.desktop"
  grep -qx 'Exec=vgaflow' "$desktop" || fail "the desktop entry does not start vgaflow"
  grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
  grep -qx 'Icon=vgaflow' "$desktop" || fail "the desktop entry names no vgaflow icon"
  desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 && [ ! -s "$scratch/desktop.log" ] ||
    fail "desktop-file-validate rejects the desktop entry: $(cat "$scratch/desktop.log")"
  grep -qi '^Comment=.*flash' "$desktop" || fail "the desktop entry's comment does not name the flashing"
  # The menu's second way in: the same program, calm.
  grep -qx 'Actions=calm;' "$desktop" || fail "the desktop entry offers no calm action"
  sed -n '/^\[Desktop Action calm\]$/,/^\[/p' "$desktop" >"$scratch/action"
  grep -qx 'Name=Calm colours' "$scratch/action" || fail "the calm action is not called Calm colours"
  grep -qx 'Exec=vgaflow --calm' "$scratch/action" || fail "the calm action does not start vgaflow --calm"
  for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/vgaflow.png"
    [ -f "$icon" ] || fail "no share/icons/hicolor/${size}x$size/apps/vgaflow.png"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
      fail "the ${size}x$size icon is not $size x $size pixels"
  done
  metainfo="$prefix/share/metainfo/org.example.vgaflow.metainfo.xml"
  [ -f "$metainfo" ] || fail "no share/metainfo/org.example.vgaflow.metainfo.xml"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/appstream.log" 2>&1 ||
    fail "appstreamcli rejects the metainfo: $(cat "$scratch/appstream.log")"
  grep -qi '<summary>.*flash' "$metainfo" || fail "the software centre's summary does not name the flashing"
  page="$prefix/share/man/man1/vgaflow.1"
  [ -f "$page" ] || fail "no share/man/man1/vgaflow.1"
  # The first paragraph of the description, before the options, warns of the flashing.
  sed -n '/^\.SH DESCRIPTION$/,/^\.PP$/p' "$page" | grep -q 'epilepsy' ||
    fail "the man page's first paragraph does not warn of the flashing"
  for option in $("$prefix/bin/vgaflow" --help | sed -n 's/^  --\([a-z-]*\).*/\1/p'); do
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    grep -q "^\.B \\\\-\\\\-$escaped" "$page" || fail "the man page lacks --$option"
  done
  hack="$prefix/share/xscreensaver/config/vgaflow.xml"
  [ -f "$hack" ] || fail "no share/xscreensaver/config/vgaflow.xml"
  xmllint --noout "$hack" || fail "vgaflow.xml is not well-formed XML"
  grep -q '<command arg="--root"/>' "$hack" || fail "the hack description does not draw on the root window"
  [ "$(readlink -f "$prefix/libexec/xscreensaver/vgaflow")" = "$(readlink -f "$prefix/bin/vgaflow")" ] ||
    fail "libexec/xscreensaver/vgaflow does not lead to bin/vgaflow"
}

cmake --install "$build" --prefix "$scratch/whole" >/dev/null
check_install "$scratch/whole"
# Laid out as a system's /usr, the entry finds the desktop entry it launches.
DESTDIR="$scratch/system" cmake --install "$build" --prefix /usr >/dev/null
appstreamcli validate-tree --no-net --pedantic "$scratch/system" >"$scratch/tree.log" 2>&1 ||
  fail "appstreamcli rejects the installed tree: $(cat "$scratch/tree.log")"

cmake -S "$source" -B "$scratch/tree" -DCMAKE_BUILD_TYPE=Debug -DVGAFLOW_BUILD_TESTS=OFF \
  -DVGAFLOW_BUILD_BENCH=OFF >/dev/null
cmake --build "$scratch/tree" --target vgaflow -j 4 >/dev/null
cmake --install "$scratch/tree" --prefix "$scratch/run" >/dev/null ||
  fail "cmake --install fails after building only the vgaflow target"
check_install "$scratch/run"

# Removes what the install into prefix put there; nothing is left but folders.
check_uninstall() {
  prefix=$1
  cmake --build "$scratch/tree" --target uninstall >"$scratch/uninstall.log" 2>&1 ||
    fail "the uninstall target fails: $(cat "$scratch/uninstall.log")"
  left=$(find "$prefix" ! -type d)
  [ -z "$left" ] || fail "uninstall leaves $left"
}
check_uninstall "$scratch/run"

if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  unshare --mount sh -c '
    set -eu
    mount -t tmpfs none /usr/local
    cmake --install "$1" >/dev/null
    [ -L /usr/local/libexec/xscreensaver/vgaflow ] || exit 3
    case "$(man -w vgaflow)" in /usr/local/*) ;; *) exit 4 ;; esac
    cmake --build "$1" --target uninstall >/dev/null
    [ -z "$(find /usr/local ! -type d)" ] || exit 5' sh "$scratch/tree" ||
    fail "the install to /usr/local and its uninstall failed (step $?)"
fi
