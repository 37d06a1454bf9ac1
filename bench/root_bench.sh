#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow --root on the root window of a 1280 x 1024 Xvfb screen (the
# picture 1280 x 960), and after it, for as many frames, bench/scale_in_memory,
# which scales every frame into memory the same way and never shows it. For
# each it reports CPU time (user + system) over wall time against one core and
# the peak resident set size; for the root window also the X server's CPU
# time over the same run, where the shown rows are copied. The difference is
# what showing the frames costs.
#
# Other load on the machine delays wake-ups, so run it on a quiet one.
#
# usage: bench/root_bench.sh [BUILD_DIR] [SECONDS]   (default build/default, 20)
set -euo pipefail

build=${1:-build/default}
seconds=${2:-20}
binary=$build/src/vgaflow
scale_only=$build/bench/scale_in_memory
for tool in Xvfb /usr/bin/time "$binary" "$scale_only"; do
  command -v "$tool" >/dev/null || { echo "root_bench: $tool is missing (tools/deps.sh installs the tools; build the default preset)" >&2; exit 1; }
done

. "$(dirname "$0")/xvfb_screen.sh"
. "$(dirname "$0")/vga_rate.sh"

# The X server's user + system time so far, in clock ticks.
server_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"; }

# --frames ends the run.
frames=$(vga_frames "$seconds")
options=(--frames="$frames" --start-time=12:00:00.00)
before=$(server_ticks)
DISPLAY=":$display" /usr/bin/time -f '%e %U %S %M' -o "$work/root" \
  "$binary" --root "${options[@]}"
after=$(server_ticks)
/usr/bin/time -f '%e %U %S %M' -o "$work/memory" "$scale_only" "${options[@]}"

read -r wall user system rss_kib <"$work/root"
read -r m_wall m_user m_system m_rss_kib <"$work/memory"
awk -v wall="$wall" -v cpu="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
    -v rss="$rss_kib" -v server="$(( after - before ))" -v hz="$(getconf CLK_TCK)" \
    -v m_wall="$m_wall" -v m_cpu="$(awk -v u="$m_user" -v s="$m_system" 'BEGIN { print u + s }')" \
    -v m_rss="$m_rss_kib" -v frames="$frames" '
  BEGIN {
    root = 100 * cpu / wall; memory = 100 * m_cpu / m_wall; x = 100 * server / hz / wall
    printf "%d frames at 1280 x 1024, the picture 1280 x 960\n", frames
    printf "root window        %.2f s CPU over %.2f s = %.2f%% of one core (target: below 3%%), peak RSS %.1f MiB\n",
           cpu, wall, root, rss / 1024
    printf "  X server         %.2f s CPU over the same run = %.2f%% of one core\n", server / hz, x
    printf "scaled in memory   %.2f s CPU over %.2f s = %.2f%% of one core, peak RSS %.1f MiB\n",
           m_cpu, m_wall, memory, m_rss / 1024
    printf "showing costs      %+.2f points of a core in vgaflow, %+.2f with the X server, %+.1f MiB\n",
           root - memory, root - memory + x, (rss - m_rss) / 1024
  }'
