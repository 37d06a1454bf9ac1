#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow in a 200 x 60 tmux terminal and reports, over a stretch of the
# run, the bytes it wrote per second and its CPU time over wall time.
# Usage: bench/terminal_bench.sh [BINARY] [SECONDS] [COLORTERM]
# Targets: below 2 MB/s and below 5% of one core.
set -euo pipefail

binary=${1:-build/default/src/vgaflow}
seconds=${2:-10}
colour_term=${3-truecolor}
binary=$(realpath "$binary")
socket="vgaflow-bench-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 60 \
  "echo \$\$ > '$work/pid'; exec env COLORTERM='$colour_term' '$binary'"
for _ in $(seq 100); do
  [ -s "$work/pid" ] && break
  sleep 0.1
done
pid=$(cat "$work/pid")

# Skip the start, when the first frame draws every cell.
sleep 2
ticks_per_second=$(getconf CLK_TCK)
sample() {
  local io stat
  io=$(awk '/^wchar:/ {print $2}' "/proc/$pid/io")
  stat=$(sed 's/.*) //' "/proc/$pid/stat")
  # utime and stime are fields 14 and 15 of stat, 12 and 13 after the name.
  echo "$io $(echo "$stat" | awk '{print $12 + $13}') $(date +%s.%N)"
}
read -r bytes0 cpu0 wall0 < <(sample)
sleep "$seconds"
read -r bytes1 cpu1 wall1 < <(sample)
tmux -L "$socket" send-keys x

awk -v b="$((bytes1 - bytes0))" -v c="$((cpu1 - cpu0))" -v t="$ticks_per_second" \
  -v w0="$wall0" -v w1="$wall1" -v colour="$colour_term" 'BEGIN {
  wall = w1 - w0
  printf "terminal 200x60 COLORTERM=%s over %.1f s: %.3f MB/s written (target < 2), CPU %.2f%% of one core (target < 5)\n",
    colour, wall, b / wall / 1e6, 100 * c / t / wall
}'
