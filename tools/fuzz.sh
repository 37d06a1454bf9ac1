#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the fuzz preset, clang with ASan and UBSan) and
# runs each, starting from its seeds in fuzz/corpus/<target>/. New inputs go to
# a scratch folder; crashes are kept in build/fuzz/crashes/.
#
#   tools/fuzz.sh                 every target for a bounded time, as CI runs it;
#                                 VGAFLOW_FUZZ_SECONDS sets the time per target (default 20)
#   tools/fuzz.sh --long [NAME]   every target (or those named) until it has run its
#                                 executions: 100,000 for an encoder (*_encoder), 10 million
#                                 for the others; VGAFLOW_FUZZ_RUNS sets another number.
#                                 Run it on one core: taskset -c 2 tools/fuzz.sh --long
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VGAFLOW_FUZZ_SECONDS:-20}"
long=false
if [ "${1:-}" = --long ]; then
  long=true
  shift
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
crashes="$PWD/build/fuzz/crashes"
mkdir -p "$crashes"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" _fuzz.cpp)")
  done
fi

# One target's run; its lines are printed once it has ended.
run_target() {
  local target="$1"
  seeds="fuzz/corpus/$target"
  [ -d "$seeds" ] || { echo "fuzz: $target has no seeds in $seeds" >&2; exit 1; }
  local options=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
                 -artifact_prefix="$crashes/$target-")
  if $long; then
    case "$target" in
      *_encoder) runs="${VGAFLOW_FUZZ_RUNS:-100000}" ;;
      *) runs="${VGAFLOW_FUZZ_RUNS:-10000000}" ;;
    esac
    options+=(-runs="$runs")
  else
    options+=(-max_total_time="$seconds")
  fi
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  mkdir -p "$scratch/$target"
  local log="$scratch/$target.log"
  local started="$(date +%s)"
  if ! "build/fuzz/fuzz/${target}_fuzz" "${options[@]}" "$scratch/$target" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target failed; the input is in $crashes" >&2
    exit 1
  fi
  local elapsed=$(($(date +%s) - started))
  local executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz: $target ran ${elapsed} s, $executions executions, no failure"
}

# The bounded runs share the machine's cores, as many at once as there are;
# a long run goes one target after another, each on the cores it was given.
parallel=1
$long || parallel="$(nproc)"
running=0
failed=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
