#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything, and runs every test. Every
# stage runs even after one before it failed; each prints its time as it
# ends, a summary of them all closes the run, and the exit code is non-zero
# when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."

names=()
results=()
times=()
failed=0

duration() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# stage NAME COMMAND...: runs the command with errexit of its own, so that the
# first failing command of a stage ends that stage and no other.
stage() {
  local name="$1" status=0 started=$SECONDS
  shift
  echo "=== $name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  local taken=$((SECONDS - started)) result=passed
  if [ "$status" -ne 0 ]; then
    result="FAILED ($status)"
    failed=$((failed + 1))
  fi
  names+=("$name")
  results+=("$result")
  times+=("$taken")
  echo "=== $name: $result in $(duration "$taken")"
}

formatted() {
  # The tree stays as clang-format leaves it.
  find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
}

# One Wine server and its services for the whole stage, started apart from the
# tests' output: a server that a test's wine start brings up holds that test's
# output open, and ctest waits on it for as long as the server lives.
windows_tests() {
  local prefix=$PWD/build/windows/wine program=build/windows/src/vgaflow.exe
  # The prefix made, and the server that made it gone, before ours starts.
  tools/wine.sh "$prefix" "$program" --version >/dev/null 2>&1 </dev/null
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
  # shellcheck disable=SC2064 # the prefix as it is now, for when the stage ends
  trap "WINEPREFIX=$(printf %q "$prefix") /usr/lib/wine/wineserver -k || true" EXIT
  tools/wine.sh "$prefix" "$program" --version >/dev/null 2>&1 </dev/null
  ctest --preset windows -j "$(nproc)"
}

started=$SECONDS
stage deps tools/deps.sh test
stage format formatted
# No part of src/ includes a part above it, and no wing another wing.
stage layers tools/layers.sh
stage "default build" build default
stage "default tests" ctest --preset default -j "$(nproc)"
# Every compiler and build type must take the tree without a warning: the
# packagers' Release (-O3, tests included) and clang; -Werror is on in both.
# The suite runs once optimised, above, and once under the sanitizers, below:
# a third run at -O3 would repeat the one at -O2 test for test.
stage "release build" build release
stage "clang build" build clang
# The Debian package, built, installed on this machine and run.
stage package tools/package_test.sh
# Reliability: the memory soak, the whole suite under ASan and UBSan, a bounded
# fuzzing run per target, and clang-tidy.
stage soak tools/soak.sh
stage "asan build" build asan
# install_layout builds a fresh tree of its own, the same whatever the preset:
# the default run has done it.
stage "asan tests" ctest --preset asan -j "$(nproc)" -E '^install_layout$'
stage fuzz tools/fuzz.sh
stage tidy tools/tidy.sh
# The browser build in headless Chromium.
stage page tools/web_test.sh
# The Windows build, cross-built with mingw-w64 against the libraries that
# tools/deps.sh windows builds once into its prefix, and its tests under Wine.
stage "windows deps" tools/deps.sh windows
stage "windows build" build windows
stage "windows tests" windows_tests

echo "=== summary"
for i in "${!names[@]}"; do
  printf '%-14s %-12s %s\n' "${names[$i]}" "${results[$i]}" "$(duration "${times[$i]}")"
done
printf '%-14s %-12s %s\n' total "$failed failed" "$(duration $((SECONDS - started)))"
[ "$failed" -eq 0 ]
