#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the fuzz preset, clang with ASan and UBSan) and
# runs each for a bounded time, starting from its seeds in fuzz/corpus/<target>/.
# New inputs go to a scratch folder; crashes are kept in build/fuzz/crashes/.
# VGAFLOW_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VGAFLOW_FUZZ_SECONDS:-20}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
crashes="$PWD/build/fuzz/crashes"
mkdir -p "$crashes"

for source in fuzz/*_fuzz.cpp; do
  target="$(basename "$source" _fuzz.cpp)"
  seeds="fuzz/corpus/$target"
  [ -d "$seeds" ] || { echo "fuzz: $target has no seeds in $seeds" >&2; exit 1; }
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
           -print_final_stats=1 -artifact_prefix="$crashes/$target-")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  if ! "build/fuzz/fuzz/${target}_fuzz" "${options[@]}" "$scratch/$target" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target failed; the input is in $crashes" >&2
    exit 1
  fi
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz: $target ran ${seconds} s, $executions executions, no failure"
done
