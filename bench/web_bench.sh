#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page against the native window, in one run: the size of the shipped
# files (raw and gzip -9), the page's time to its first frame, and the CPU the
# page uses in headless Chromium over SECONDS (in all and by kind of process),
# the renderer's against the native window's under Xvfb
# (bench/window_bench.sh) over the same time as a ratio, and the renderer's CPU
# for a bare 320 x 200 canvas put at every paint, the least a page showing the
# picture in Chromium costs; all show the picture at 960 x 720.
#
# Needs the web build (cmake --preset web && cmake --build --preset web) and
# the web test's driver in build/web-test (tools/web_test.sh installs it).
# Other load on the machine shows in both figures, so run it on a quiet one.
#
# usage: bench/web_bench.sh [SECONDS]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
page=build/web/page
driver=build/web-test/node_modules
[ -f "$page/vgaflow.wasm" ] || { echo "web_bench: no web build in $page" >&2; exit 1; }
[ -d "$driver/playwright-core" ] || { echo "web_bench: no playwright-core in $driver (run tools/web_test.sh)" >&2; exit 1; }

echo "shipped files (bytes, raw and gzip -9):"
for file in index.html vgaflow.js vgaflow.wasm vgaflow.html; do
  printf '  %-14s %8d %8d\n' "$file" "$(wc -c <"$page/$file")" "$(gzip -9 -c "$page/$file" | wc -c)"
done
echo "the native window under Xvfb:"
window=$(bench/window_bench.sh build/default/src/vgaflow "$seconds")
grep -E '^(CPU time|tick rate)' <<<"$window" | sed 's/^/  /'
window_cpu=$(sed -n 's/^CPU time .* = \([0-9.]*\)% of one core.*/\1/p' <<<"$window")
echo "the page in headless Chromium:"
NODE_PATH="$PWD/$driver" node bench/web_bench.js "$page" "$seconds" "$window_cpu" | sed 's/^/  /'
