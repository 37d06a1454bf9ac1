#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow's window under Xvfb for SECONDS while it records a WebP at the
# true pace, samples its resident memory every INTERVAL seconds and reports
# it: the first sample after a minute's warm-up, the last one, the peak, and
# the growth over each quarter of the run after the warm-up. Memory that
# settles shows quarters near zero; memory that grows without bound shows
# each quarter growing as much as the one before. The samples go to
# $VGAFLOW_MEMORY_LOG when it names a file ("SECONDS RSS_KB ANON_KB").
#
# usage: bench/recording_memory.sh [VGAFLOW] [SECONDS] [INTERVAL]
#        (default build/default/src/vgaflow, 600, 10)
set -euo pipefail

binary=${1:-build/default/src/vgaflow}
seconds=${2:-600}
interval=${3:-10}
warm_up=60
command -v Xvfb >/dev/null || { echo "recording_memory: Xvfb is missing (tools/deps.sh installs it)" >&2; exit 1; }

. "$(dirname "$0")/xvfb_screen.sh"
. "$(dirname "$0")/vga_rate.sh"

log=${VGAFLOW_MEMORY_LOG:-$work/memory}
: >"$log"
DISPLAY=":$display" "$binary" --frames="$(vga_frames "$seconds")" --exit-screen=none \
  --start-time=12:00:00.00 --record="$work/run.webp" &
pid=$!
started=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  sample=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p; s/^RssAnon:[[:space:]]*\([0-9]*\) kB/\1/p' \
    "/proc/$pid/status" 2>/dev/null | paste -sd' ' || true)
  [[ "$sample" == *' '* ]] && echo "$((SECONDS - started)) $sample" >>"$log"
  # Sampling is the point of the wait, not a condition: the run ends by itself.
  sleep "$interval"
done
wait "$pid"
[ -s "$work/run.webp" ] || { echo "recording_memory: no recording was written" >&2; exit 1; }

awk -v warm_up="$warm_up" '
  BEGIN { n = 0 }
  $1 >= warm_up { t[n] = $1; rss[n] = $2; anon[n] = $3; n++; if ($2 > peak) peak = $2 }
  END {
    if (n < 8) { print "recording_memory: too few samples after the warm-up" > "/dev/stderr"; exit 1 }
    printf "after %d s   resident %.1f MB, anonymous %.1f MB\n", t[0], rss[0] / 1000, anon[0] / 1000
    printf "after %d s   resident %.1f MB, anonymous %.1f MB\n", t[n-1], rss[n-1] / 1000, anon[n-1] / 1000
    printf "peak         resident %.1f MB\n", peak / 1000
    for (q = 0; q < 4; q++) {
      a = int(q * (n - 1) / 4); b = int((q + 1) * (n - 1) / 4)
      printf "quarter %d    %d s to %d s: resident %+.1f MB\n", q + 1, t[a], t[b], (rss[b] - rss[a]) / 1000
    }
  }' "$log"
