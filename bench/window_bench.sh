#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow's window under Xvfb at --scale=3 (960 x 720) and reports:
#   - its CPU time (user + system) over wall time, against one core
#   - its peak resident set size
#   - the tick rate it kept against the emulated rate, and the worst lateness
#     of a tick: how long after its deadline the frame reached the window.
# The ticks come from the record that the window backend writes when
# VGAFLOW_TICK_LOG names a file: "TICK ELAPSED_NS LATENESS_NS" per shown frame,
# counted from the start of the mode set (a few microseconds after the
# machine's own origin, so lateness reads that much low).
#
# Other load on the machine delays wake-ups, so run it on a quiet one.
#
# usage: bench/window_bench.sh [VGAFLOW] [SECONDS]   (default build/default/src/vgaflow, 20)
set -euo pipefail

binary=${1:-build/default/src/vgaflow}
seconds=${2:-20}
for tool in Xvfb /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "window_bench: $tool is missing (tools/deps.sh installs it)" >&2; exit 1; }
done

. "$(dirname "$0")/xvfb_screen.sh"
. "$(dirname "$0")/vga_rate.sh"

# --frames ends the run, without the credits, which would otherwise wait in
# the window for a key.
frames=$(vga_frames "$seconds")
DISPLAY=":$display" VGAFLOW_TICK_LOG="$work/ticks" \
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
  "$binary" --scale=3 --frames="$frames" --exit-screen=none --start-time=12:00:00.00

read -r wall user system rss_kib <"$work/time"
# The rate is the least-squares slope of tick number over time, so that one
# late tick at either end does not move it.
awk -v numerator="$vga_rate_numerator" -v denominator="$vga_rate_denominator" \
  -v wall="$wall" -v user="$user" -v sys="$system" -v rss="$rss_kib" '
  NR == 1 { first_tick = $1 }
  {
    t = $2 / 1e9; n++; st += t; sn += $1; stt += t * t; stn += t * $1
    if ($3 > worst) worst = $3
    if ($3 > 1e6) late++
    last_tick = $1
  }
  END {
    expected = numerator / denominator
    rate = (n * stn - st * sn) / (n * stt - st * st)
    cpu = user + sys
    printf "wall time        %.2f s\n", wall
    printf "CPU time         %.2f s = %.2f%% of one core (target: below 2%%)\n", cpu, 100 * cpu / wall
    printf "peak RSS         %.1f MiB (target: below 30 MiB)\n", rss / 1024
    printf "tick rate        %.4f Hz against %.4f Hz, off by %.4f%% (target: within 0.01%%)\n",
           rate, expected, 100 * (rate - expected) / expected
    printf "worst lateness   %.3f ms over %d shown ticks (target: below 1 ms)\n", worst / 1e6, n
    printf "late ticks       %d later than 1 ms, %d skipped\n", late, last_tick - first_tick + 1 - n
  }' "$work/ticks"
sort -n -k3 "$work/ticks" | awk '
  { lateness[NR] = $3 }
  END {
    printf "lateness         median %.3f ms, 99th percentile %.3f ms\n",
           lateness[int((NR + 1) / 2)] / 1e6, lateness[int(NR * 0.99)] / 1e6
  }'
