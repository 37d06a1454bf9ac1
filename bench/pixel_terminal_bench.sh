#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow in the terminals that draw pixels, on Xvfb, with a text area of
# about 800 x 600 pixels (a 640 x 480 picture): xterm as a VT340 with 256
# colour registers (sixel) and kitty on Mesa's software OpenGL (its graphics
# protocol). For each it reports, over a stretch of the run, the frames sent
# per second (each one shown before the next is drawn), the bytes written per
# second, vgaflow's CPU time over wall time and the terminal's own; then the
# window's CPU at the same picture size (--scale=2), and each terminal's
# vgaflow CPU as a ratio of it. Other load on the machine changes the numbers:
# run it on a quiet one.
#
# usage: bench/pixel_terminal_bench.sh [VGAFLOW] [SECONDS]   (default build/default/src/vgaflow, 10)
set -euo pipefail

binary=$(realpath "${1:-build/default/src/vgaflow}")
seconds=${2:-10}
for tool in Xvfb xterm kitty /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "pixel_terminal_bench: $tool is missing (tools/deps.sh installs it)" >&2; exit 1; }
done

. "$(dirname "$0")/xvfb_screen.sh"
. "$(dirname "$0")/vga_rate.sh"
terminal_pid=
stop_terminal() {
  if [ -n "$terminal_pid" ]; then kill "$terminal_pid" 2>/dev/null; wait "$terminal_pid" 2>/dev/null || true; fi
  terminal_pid=
}
trap 'stop_terminal; cleanup' EXIT

ticks_per_second=$(getconf CLK_TCK)
# The start is skipped: the first frames and the terminal's own start.
settle=3
frames=$(vga_frames $((seconds + settle + 1)))

sample() {
  local pid=$1
  echo "$(awk '/^wchar:/ {print $2}' "/proc/$pid/io")" \
    "$(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')" "$(date +%s.%N)"
}

# measure NAME TERMINAL-COMMAND...: runs vgaflow in the terminal and reports.
measure() {
  local name=$1
  shift
  rm -f "$work/pid" "$work/log"
  # The terminal answers a first question before vgaflow starts: one still
  # starting may take longer than vgaflow waits for its answers.
  cat >"$work/run.sh" <<SCRIPT
cd '$work'
modes=\$(stty -g)
stty -echo -icanon min 0 time 50
printf '\\033[c'
dd bs=256 count=1 of=/dev/null 2>/dev/null
stty "\$modes"
sh -c 'echo \$\$ > pid; exec "$binary" --backend=terminal --verbose --frames=$frames --exit-screen=none --start-time=12:00:00.00' 2> log
sleep 60
SCRIPT
  DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" TMUX= STY= "$@" sh "$work/run.sh" >/dev/null 2>&1 &
  terminal_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/pid" ] && break
    sleep 0.1
  done
  local pid
  pid=$(cat "$work/pid")
  sleep "$settle"
  local bytes0 cpu0 wall0 bytes1 cpu1 wall1 terminal0 terminal1 ignored
  read -r bytes0 cpu0 wall0 < <(sample "$pid")
  read -r ignored terminal0 ignored < <(sample "$terminal_pid")
  sleep "$seconds"
  read -r bytes1 cpu1 wall1 < <(sample "$pid")
  read -r ignored terminal1 ignored < <(sample "$terminal_pid")
  for _ in $(seq 200); do
    grep -q ' terminal sent ' "$work/log" && break
    sleep 0.1
  done
  local drawing area sent run
  drawing=$(awk '/ terminal (kitty|sixel|blocks) / {print $4; exit}' "$work/log")
  area=$(sed -n 's/.* area=\([0-9x]*\) .*/\1/p' "$work/log" | head -1)
  read -r run sent < <(awk '/ terminal sent / {print $2, $5}' "$work/log")
  stop_terminal
  awk -v name="$name" -v drawing="$drawing" -v area="$area" -v b="$((bytes1 - bytes0))" \
    -v c="$((cpu1 - cpu0))" -v t="$ticks_per_second" -v w0="$wall0" -v w1="$wall1" \
    -v sent="$sent" -v run="$run" -v tc="$((terminal1 - terminal0))" 'BEGIN {
    wall = w1 - w0
    printf "%-6s %-6s text area %s: %5.1f frames/s sent (of 70.1), %6.2f MB/s written, CPU %5.1f%% of one core, the terminal %5.1f%%\n",
      name, drawing, area, sent / run, b / wall / 1e6, 100 * c / t / wall, 100 * tc / t / wall
  }' | tee -a "$work/results"
}

measure xterm xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -b 0 +sb -bg black -fg white \
  -geometry 133x46+0+0 -e
measure kitty kitty --config NONE -o window_padding_width=0 -o remember_window_size=no \
  -o initial_window_width=800 -o initial_window_height=600 -o update_check_interval=0

window_frames=$(vga_frames "$seconds")
DISPLAY=":$display" /usr/bin/time -f '%e %U %S' -o "$work/time" \
  "$binary" --backend=window --scale=2 --frames="$window_frames" --exit-screen=none \
  --start-time=12:00:00.00
read -r wall user system <"$work/time"
awk -v wall="$wall" -v cpu="$(echo "$user + $system" | bc)" 'BEGIN {
  printf "window --scale=2 (640 x 480): CPU %.1f%% of one core over %.1f s\n", 100 * cpu / wall, wall
}'
# Each terminal's vgaflow CPU against the window's.
awk -v wall="$wall" -v cpu="$(echo "$user + $system" | bc)" '{
  for (i = 1; i <= NF; ++i) if ($i == "CPU") share = $(i + 1)
  sub("%", "", share)
  printf "%-6s vgaflow CPU / the window'"'"'s: %.1f\n", $1, share / (100 * cpu / wall)
}' "$work/results"
