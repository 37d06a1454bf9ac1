#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows program's headless recordings against the Linux program's from
# the same start and divisor: GIF and y4m byte for byte, PNG and WebP frame
# for frame as ImageMagick decodes them.
# usage: windows_recording_test.sh LINUX-PROGRAM WINDOWS-COMMAND...
set -eu
linux=$1
shift
# The emulator and the program, as ctest gives them (no spaces in them).
WINDOWS="$*"
if [ ! -x "$linux" ]; then
  echo "windows_recording_test: $linux: no Linux build to compare with (cmake --build --preset default)" >&2
  exit 1
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
status=0
for case in "12:00:00.00 2 gif" "00:00:00.00 1 y4m" "23:59:59.99 256 png" "12:00:00.00 7 webp" \
  "06:30:00.00 3 gif --aspect=4:3 --calm"; do
  set -- $case
  start=$1 divisor=$2 format=$3
  shift 3
  for side in linux windows; do
    if [ $side = linux ]; then
      run="$linux"
    else
      run="$WINDOWS"
    fi
    # shellcheck disable=SC2086
    if ! $run --backend=headless --start-time="$start" --frames=400 --exit-screen=none "$@" \
      --record="$side.$format" "$divisor" >"$side.out" 2>"$side.err"; then
      echo "$case: the $side program failed: $(cat "$side.err")" >&2
      status=1
      continue 2
    fi
  done
  case $format in
    gif | y4m) same=$(cmp -s linux.$format windows.$format && echo yes || echo no) ;;
    *)
      frames=$(convert linux.$format -coalesce info: | wc -l)
      linux_frames=$(convert linux.$format -coalesce rgba:- | md5sum)
      windows_frames=$(convert windows.$format -coalesce rgba:- | md5sum)
      same=$([ "$frames" -ge 1 ] && [ "$linux_frames" = "$windows_frames" ] && echo yes || echo no)
      ;;
  esac
  if [ "$same" != yes ]; then
    echo "$case: the Windows recording differs from the Linux one" >&2
    status=1
  else
    echo "$case: the same"
  fi
done
exit $status
