#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a cross-built program under 64-bit Wine in a Wine prefix of its build's
# own, made on first use, with Wine's own messages left out.
# usage: tools/wine.sh PREFIX PROGRAM [ARGUMENT...]
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# Wine's own dialogs (Mono, Gecko) would wait for a click that never comes.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once: one makes the prefix, the others wait for it.
  flock "$WINEPREFIX/.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1; /usr/lib/wine/wineserver -w'
fi
exec /usr/lib/wine/wine64 "$@"
