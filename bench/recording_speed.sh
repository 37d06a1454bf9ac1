#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records one display cycle headless in every format and prints how many times
# faster than real time each recording ran, and the WebP's and the GIF's size
# per emulated second beside what `img2webp -lossless` makes of the PNG frames
# and `gifsicle -O3` of the GIF. The targets are for two cores:
#   taskset -c 0,1 bench/recording_speed.sh [path/to/vgaflow]   (best of 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/vga_rate.sh
binary=${1:-build/default/src/vgaflow}
[ -x "$binary" ] || { echo "recording_speed: build first (cmake --build --preset default)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run=("$binary" --backend=headless --start-time=12:00:00.00 --cycles=1)

# Wall seconds of the fastest of three recordings to the given name.
fastest() {
  local best="" start end seconds
  for _ in 1 2 3; do
    rm -f "$scratch/$1"
    start=$(date +%s%N)
    "${run[@]}" --record="$scratch/$1" >/dev/null
    end=$(date +%s%N)
    seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
    fi
  done
  echo "$best"
}

# The emulated length, from the frames in the uncompressed y4m (a 6-byte
# FRAME line and three 320 x 200 planes each).
y4m_seconds=$(fastest cycle.y4m)
header=$(head -n 1 "$scratch/cycle.y4m" | wc -c)
frames=$((($(stat -c %s "$scratch/cycle.y4m") - header) / (6 + 320 * 200 * 3)))
emulated=$(awk -v f="$frames" -v n="$vga_rate_numerator" -v d="$vga_rate_denominator" \
  'BEGIN { printf "%.3f", f * d / n }')
rm -f "$scratch/cycle.y4m"
echo "one cycle: $frames frames, $emulated s emulated; load average $(cut -d ' ' -f 1 /proc/loadavg)"
printf '%-6s %10s %10s %8s\n' format "real s" speed target

report() {
  awk -v f="$1" -v s="$2" -v e="$emulated" -v t="$3" \
    'BEGIN { printf "%-6s %10.3f %9.1fx %8s\n", f, s, e / s, t }'
}

report y4m "$y4m_seconds" ">=50x"
gif_seconds=$(fastest cycle.gif)
report gif "$gif_seconds" ">=30x"
gif_bytes=$(stat -c %s "$scratch/cycle.gif")
report webp "$(fastest cycle.webp)" ">=10x"
webp_bytes=$(stat -c %s "$scratch/cycle.webp")
if command -v ffmpeg >/dev/null; then
  for extension in mp4 webm mkv; do
    report "$extension" "$(fastest "cycle.$extension")" "-"
  done
else
  echo "ffmpeg is not installed: mp4, webm and mkv not measured"
fi

size() {
  awk -v f="$1" -v b="$2" -v e="$emulated" -v t="$3" \
    'BEGIN { printf "%-22s %10d %8.0f %s\n", f, b, b / e / 1000, t }'
}

printf '%-22s %10s %8s\n' size bytes "kB/s"
size "webp" "$webp_bytes" "(target: no larger than img2webp)"
if command -v img2webp >/dev/null; then
  "${run[@]}" --record="$scratch/frame%05d.png" >/dev/null
  img2webp -lossless -loop 0 -d 14 "$scratch"/frame*.png -o "$scratch/img2webp.webp" >/dev/null 2>&1
  size "img2webp -lossless" "$(stat -c %s "$scratch/img2webp.webp")" ""
  rm -f "$scratch"/frame*.png
else
  echo "img2webp is not installed (Debian package webp): not compared"
fi
size "gif" "$gif_bytes" "(target: no larger than gifsicle -O3)"
if command -v gifsicle >/dev/null; then
  gifsicle -O3 "$scratch/cycle.gif" -o "$scratch/gifsicle.gif"
  size "gifsicle -O3 on it" "$(stat -c %s "$scratch/gifsicle.gif")" ""
else
  echo "gifsicle is not installed: not compared"
fi
