#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the man page of vgaflow from its --help text, so that the page lists
# the options exactly as the program parses them.
# usage: tools/help_to_man.sh VGAFLOW VERSION OUTPUT
set -eu
binary=$1
version=$2
exec >"$3"

cat <<HEADER
.TH VGAFLOW 1 "" "vgaflow $version" "User Commands"
.SH NAME
vgaflow \\- four-fold symmetric palette-cycling display
HEADER

"$binary" --help | awk '
  function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    sub(/^[.\047]/, "\\\\\\&&", text)
    return text
  }
  NR == 1 {
    sub(/^usage: vgaflow /, "", $0)
    print ".SH SYNOPSIS"
    print ".B vgaflow"
    print roff($0)
    print ".SH DESCRIPTION"
    next
  }
  /^Options:/ { print ".SH OPTIONS"; options = 1; next }
  /^Exit status:/ { print ".SH EXIT STATUS"; options = 0; next }
  /^$/ { if (!options) print ".PP"; next }
  options && /^  --/ { sub(/^  /, ""); print ".TP"; print ".B " roff($0); next }
  { sub(/^ +/, ""); print roff($0) }
'

cat <<'FOOTER'
.SH KEYS
In the window, Alt+Enter switches between the window and full screen,
Pause holds the display until the next key (which it takes), and Print Screen
writes the frame as an indexed PNG under the first free name vgaflow\-NNNN.png
in the current folder.
Closing the window, SIGINT and SIGTERM end the program through its exit screen.
In the terminal, Ctrl+C and Ctrl+\e end it through its exit screen at any moment,
and Ctrl+Z stops it and gives the terminal back until it is continued (fg).
.SH ENVIRONMENT
.TP
.B VGAFLOW_TICK_LOG
a file to which the window writes, for every frame shown, its tick, the time
since the mode was set and how late it was, in nanoseconds; for measuring the pace.
FOOTER
