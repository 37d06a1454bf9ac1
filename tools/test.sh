#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
# The tree stays as clang-format leaves it.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
# No part of src/ includes a part above it, and no wing another wing.
tools/layers.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j "$(nproc)"
# Every compiler and build type must take the tree without a warning: the
# packagers' Release (-O3, tests included) and clang; -Werror is on in both.
cmake --preset release
cmake --build --preset release -j "$(nproc)"
ctest --preset release -j "$(nproc)"
cmake --preset clang
cmake --build --preset clang -j "$(nproc)"
# The Debian package, built, installed on this machine and run.
tools/package_test.sh
# Reliability: the memory soak, the whole suite under ASan and UBSan, a bounded
# fuzzing run per target, and clang-tidy.
tools/soak.sh
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
tools/fuzz.sh
tools/tidy.sh
# The browser build in headless Chromium.
tools/web_test.sh
