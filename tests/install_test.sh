#!/bin/sh
# cmake --install puts the binary, the desktop entry, a man page that names
# every option of --help and the screensaver hack's description and link in place.
# usage: tests/install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install_test: $*" >&2; exit 1; }
[ -x "$prefix/bin/vgaflow" ] || fail "no bin/vgaflow"
desktop="$prefix/share/applications/vgaflow.desktop"
[ -f "$desktop" ] || fail "no share/applications/vgaflow.desktop"
grep -qx 'Exec=vgaflow' "$desktop" || fail "the desktop entry does not start vgaflow"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
page="$prefix/share/man/man1/vgaflow.1"
[ -f "$page" ] || fail "no share/man/man1/vgaflow.1"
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
