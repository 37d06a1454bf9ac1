#!/bin/sh
# SPDX-License-Identifier: MIT
# The installer under Wine, silently, in a Wine prefix of its own: the program
# in Program Files, the screen saver in System32, the Start-menu entry and the
# uninstaller's entry; then the uninstaller, silently, takes all of it away.
# usage: windows_installer_test.sh INSTALLER WINE-RUNNER
set -eu
installer=$1
wine_run=$2
prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
drive="$prefix/drive_c"
program="$drive/Program Files/vgaflow/vgaflow.exe"
screen_saver="$drive/windows/system32/vgaflow.scr"
shortcut="$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/vgaflow.lnk"
key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\vgaflow'
failed=0
expect() {
  if ! eval "$2"; then
    echo "windows_installer_test: $1" >&2
    failed=1
  fi
}

"$wine_run" "$prefix" "$installer" /S
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
expect "the program is not in Program Files" '[ -f "$program" ]'
expect "the screen saver is not in System32" '[ -f "$screen_saver" ]'
expect "no Start-menu entry" '[ -f "$shortcut" ]'
expect "no entry in Add/Remove Programs" 'grep -q "^\[$key\]" "$prefix/system.reg"'
expect "the installed program does not run" \
  '"$wine_run" "$prefix" "$program" --version | grep -q "^vgaflow "'

"$wine_run" "$prefix" "$drive/Program Files/vgaflow/uninstall.exe" /S '_?=C:\Program Files\vgaflow'
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
expect "the program is left" '[ ! -e "$program" ]'
expect "the uninstaller is left" '[ ! -e "$drive/Program Files/vgaflow/uninstall.exe" ]'
expect "the screen saver is left" '[ ! -e "$screen_saver" ]'
expect "the Start-menu entry is left" '[ ! -e "$shortcut" ]'
expect "the Add/Remove Programs entry is left" '! grep -q "^\[$key\]" "$prefix/system.reg"'
exit $failed
