#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long-run checks, on the default build: 200 headless cycles with the
# resident memory sampled along the way (it must not grow once the first cycles
# have touched everything), and valgrind's memcheck on one cycle and on a short
# numbered PNG recording (no invalid access, no definite or indirect leak).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=build/default/src/vgaflow
cycles=200
# The first cycles still touch new code and data (each palette scheme its own)
# and the end writes the PNG: memory must hold still over the cycles between.
warm_up_cycles=10
# Growth allowed over those cycles: allocator noise, not a leak.
allowed_growth_kb=256
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# "RSS:ANON" in kB, all resident memory and its anonymous part (heap, stack),
# or empty once the process has gone. Leaks show in the anonymous part; the
# rest also grows as code pages are first used.
resident_kb() {
  sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p; s/^RssAnon:[[:space:]]*\([0-9]*\) kB/\1/p' \
    "/proc/$1/status" 2>/dev/null | paste -sd: || true
}

: >"$scratch/log"

"$binary" --backend=headless --cycles="$cycles" --verbose --start-time=12:00:00.00 \
  --record="$scratch/last.png" >/dev/null 2>"$scratch/log" &
pid=$!
samples=()
started=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  if [ $((SECONDS - started)) -gt 300 ]; then
    kill "$pid"
    echo "soak: the run took over 300 s" >&2
    exit 1
  fi
  kb="$(resident_kb "$pid")"
  cycle="$(grep -c ' cycle ' "$scratch/log" || true)"
  [[ "$kb" == *:* ]] && [ "$cycle" -ge 1 ] && samples+=("$cycle:$kb")
  sleep 0.002
done
wait "$pid"
if [ "$(grep -c ' cycle ' "$scratch/log")" -ne "$cycles" ]; then
  echo "soak: the run did not complete $cycles cycles" >&2
  exit 1
fi

baseline_kb=""
peak_kb=0
steady=0
for sample in "${samples[@]}"; do
  cycle="${sample%%:*}"
  kb="${sample##*:}"  # the anonymous part
  if [ "$cycle" -le "$warm_up_cycles" ] || [ "$cycle" -ge "$cycles" ]; then
    continue
  fi
  [ -z "$baseline_kb" ] && baseline_kb="$kb" && first="$sample"
  [ "$kb" -gt "$peak_kb" ] && peak_kb="$kb"
  last="$sample"
  steady=$((steady + 1))
done
[ "$steady" -ge 4 ] || { echo "soak: only $steady samples during the steady cycles" >&2; exit 1; }
describe() {
  local rest="${1#*:}"
  echo "cycle ${1%%:*}: resident ${rest%%:*} kB, anonymous ${rest##*:} kB"
}
echo "soak: $cycles cycles, $steady samples after cycle $warm_up_cycles;" \
  "$(describe "$first"); $(describe "$last"); anonymous at most ${peak_kb} kB;" \
  "first sample $(describe "${samples[0]}"); last sample $(describe "${samples[-1]}")"
if [ $((peak_kb - baseline_kb)) -gt "$allowed_growth_kb" ]; then
  echo "soak: anonymous resident memory grew by $((peak_kb - baseline_kb)) kB" >&2
  exit 1
fi

memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)
timeout 300 "${memcheck[@]}" "$binary" --backend=headless --cycles=1 --record="$scratch/one.png" >/dev/null
timeout 300 "${memcheck[@]}" "$binary" --backend=headless --frames=50 --record="$scratch/f%05d.png" >/dev/null
echo "soak: valgrind memcheck clean on one cycle and on 50 recorded frames"
