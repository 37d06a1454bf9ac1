#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy with the checks of .clang-tidy over our own sources, in parallel:
# the default build's compile commands for src, tests and bench, the fuzz
# build's for the fuzz targets. Both builds must be configured first.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy() {
  local log
  log="$(mktemp)"
  if ! timeout 600 run-clang-tidy -p "$1" -quiet -j "$(nproc)" "$2" >"$log" 2>&1; then
    grep -E -A4 'warning:|error:' "$log" >&2 || cat "$log" >&2
    rm -f "$log"
    echo "tidy: clang-tidy found problems in $2" >&2
    exit 1
  fi
  rm -f "$log"
}
tidy build/default "$PWD/(src|tests|bench)/"
tidy build/fuzz "$PWD/fuzz/"
echo "tidy: clean"
