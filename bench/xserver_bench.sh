#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the X server spends showing vgaflow --root on a 3840 x 2160 screen (the
# picture 2880 x 2160), against what putting the whole picture every tick
# costs it (bench/whole_picture_put), in the same run: the server's CPU time
# over wall time for each, and their ratio. A second VGAFLOW (an older build,
# say) is measured the same way between them.
#
# Other load on the machine changes the numbers: run it on a quiet one.
#
# usage: bench/xserver_bench.sh [BUILD_DIR] [SECONDS] [OTHER_VGAFLOW]   (default build/default, 10)
set -euo pipefail

build=${1:-build/default}
seconds=${2:-10}
other=${3:-}
binary=$build/src/vgaflow
whole=$build/bench/whole_picture_put
for tool in Xvfb "$binary" "$whole"; do
  command -v "$tool" >/dev/null || { echo "xserver_bench: $tool is missing (tools/deps.sh installs the tools; build the default preset)" >&2; exit 1; }
done

xvfb_screen=3840x2160x24
. "$(dirname "$0")/xvfb_screen.sh"
. "$(dirname "$0")/vga_rate.sh"

# The X server's user + system time so far, in clock ticks.
server_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"; }

frames=$(vga_frames "$seconds")
# measure NAME COMMAND...: the server's share of a core while the command runs.
measure() {
  local name=$1
  shift
  local before after start end
  before=$(server_ticks)
  start=$(date +%s.%N)
  DISPLAY=":$display" "$@"
  end=$(date +%s.%N)
  after=$(server_ticks)
  awk -v name="$name" -v ticks="$((after - before))" -v hz="$(getconf CLK_TCK)" \
    -v wall="$(echo "$end - $start" | bc)" 'BEGIN {
    printf "%-28s X server %6.2f%% of one core over %.1f s\n", name, 100 * ticks / hz / wall, wall
  }' | tee -a "$work/results"
}

options=(--root --frames="$frames" --start-time=12:00:00.00)
measure "vgaflow --root" "$binary" "${options[@]}"
if [ -n "$other" ]; then
  measure "$other --root" "$other" "${options[@]}"
fi
measure "the whole picture each tick" "$whole" "$frames"
awk '{ share[NR] = $(NF - 6) + 0; name[NR] = $1 " " $2 }
  END {
    for (i = 1; i < NR; ++i)
      printf "%s: the X server at %.2f of its CPU for the whole picture each tick\n", name[i], share[i] / share[NR]
  }' "$work/results"
