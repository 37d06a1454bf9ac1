# SPDX-License-Identifier: MIT
# Sourced by the benchmarks that draw on an X display: makes a scratch folder
# $work and starts Xvfb with a 1280 x 1024 screen of 24-bit colour (or the
# size xvfb_screen gives, as WIDTHxHEIGHTxDEPTH), setting
# $display to its number and $xvfb_pid; both go at exit.
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display <"$work/display" || { echo "$(basename "$0" .sh): Xvfb did not start" >&2; exit 1; }
