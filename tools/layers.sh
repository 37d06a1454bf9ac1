#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Which part of src/ may include which: every quoted include of every file is
# held against the rule of the file's part, and each one the rule does not
# allow is printed with the rule, so the arrow that runs back up is named.
# HACKING.md tells why the parts stack the way they do.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

core='app/ figures/ palette/ screen/'
base='platform/platform_error.h platform/posix/ platform/win32/ platform/console/'
# The options as the command line gave them, which only the parts above the
# machine read: the machine takes the few values it uses.
shared="$base platform/settings.h"
below_wings="$shared platform/machine/ platform/picture/"

# What a file may include, by its path: the first pattern that matches holds.
# A prefix ending in / allows a folder, any other a single file.
allowed_for() {
  case "$1" in
    # The program: it starts the machine, so it may reach every part.
    src/app/main.cpp) echo "$core platform/ version_text.h" ;;
    src/windows/*) echo "$core platform/" ;;
    src/app/options.* | src/app/message_line.* | src/app/start.*) echo "$core platform/" ;;
    # The system's own routines reach the machine only through the screen services.
    src/app/* | src/figures/* | src/palette/*) echo "$core" ;;
    src/screen/*) echo "screen/" ;;
    src/platform/posix/*) echo "platform/posix/ platform/platform_error.h" ;;
    # Windows' homes of posix/'s jobs, behind posix/'s headers.
    src/platform/win32/*) echo "platform/posix/ platform/win32/ platform/platform_error.h" ;;
    src/platform/console/*) echo "$base" ;;
    src/platform/machine/*) echo "$base platform/machine/ screen/services.h screen/machine.h" ;;
    src/platform/picture/*) echo "$shared platform/machine/ platform/picture/" ;;
    # A wing never includes another wing.
    src/platform/window/*) echo "$below_wings platform/window/" ;;
    src/platform/terminal/*) echo "$below_wings platform/terminal/" ;;
    src/platform/record/*) echo "$below_wings platform/record/" ;;
    # The page is a program as well: it starts the display as main does.
    src/platform/web/*) echo "$below_wings platform/web/ app/" ;;
    src/platform/settings.h) echo "platform/machine/refresh_rate.h platform/picture/picture_shape.h" ;;
    src/platform/platform_error.h) echo "" ;;
    src/platform/create_machine.*) echo "platform/" ;;
    *) return 1 ;;
  esac
}

status=0
while IFS= read -r -d '' file; do
  if ! allowed="$(allowed_for "$file")"; then
    echo "$file: no rule says what it may include; add one to tools/layers.sh and HACKING.md" >&2
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    ok=0
    for prefix in $allowed; do
      if [[ "$prefix" == */ && "$target" == "$prefix"* ]] || [[ "$target" == "$prefix" ]]; then
        ok=1
        break
      fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file:$line: includes \"$target\"; it may include only: ${allowed:-nothing of src/}" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find src \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$status" = 0 ]; then
  echo "layers: every include in src/ keeps to its part's rule"
fi
exit "$status"
