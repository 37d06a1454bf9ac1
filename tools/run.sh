#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running need, builds the program, and runs it
# with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake --preset run >/dev/null
cmake --build --preset run --target vgaflow -j "$(nproc)" >&2
exec build/run/src/vgaflow "$@"
