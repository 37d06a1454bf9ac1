#!/usr/bin/env bash
# Installs what is missing, builds, and runs vgaflow with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vgaflow -j "$(nproc)"
exec build/default/src/vgaflow "$@"
