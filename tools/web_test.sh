#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser build's end-to-end test: builds the web preset, installs the
# test's drivers (playwright-core and puppeteer-core, pinned by
# tests/web/package-lock.json) into build/web-test, runs tests/web/page_test.js
# in the system's Chromium against the native default build, then
# tests/web/firefox_test.js in the system's Firefox. Skipped, with a line
# saying so, when emscripten or Chromium is not installed; the Firefox part
# alone when Firefox is not.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in emcmake chromium npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "web test skipped: $tool is not installed (tools/deps.sh installs it)" >&2
    exit 0
  fi
done
native=build/default/src/vgaflow
if [ ! -x "$native" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target vgaflow
fi
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"

driver=build/web-test
mkdir -p "$driver"
cp tests/web/package.json tests/web/package-lock.json "$driver/"
# No install scripts: the drivers run the system's browsers and download none.
npm ci --prefix "$driver" --ignore-scripts --no-audit --no-fund --loglevel=error

NODE_PATH="$PWD/$driver/node_modules" VGAFLOW_PAGE_DIR=build/web/page VGAFLOW_NATIVE="$native" \
  node --test tests/web/page_test.js
if ! firefox=$(command -v firefox-esr || command -v firefox); then
  echo "Firefox part of the web test skipped: firefox-esr is not installed (tools/deps.sh installs it)" >&2
  exit 0
fi
NODE_PATH="$PWD/$driver/node_modules" VGAFLOW_PAGE_DIR=build/web/page VGAFLOW_FIREFOX="$firefox" \
  node --test tests/web/firefox_test.js
