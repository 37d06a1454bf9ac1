#!/bin/sh
# SPDX-License-Identifier: MIT
# Video through ffmpeg.exe on the PATH, against a stand-in for it that lists
# its arguments and copies its standard input into its output: the arguments
# are the Linux program's for the same run but for the output, which is the
# staged file's full path beside NAME (in a folder whose name has spaces and
# a leading '-', given by a path with a drive's ':'); the frames are the
# Linux ffmpeg pipe's byte for byte; the result is renamed over NAME. An
# ffmpeg.exe that fails is one line and exit 1 with nothing left; without
# one on the PATH, one line and exit 1 before the display starts.
# usage: windows_ffmpeg_test.sh LINUX-PROGRAM STAND-IN EMULATOR... PROGRAM
set -eu
linux=$1 stand_in=$2
shift 2
# The emulator's words, as ctest gives them (no spaces in them), and the program.
emulator=""
while [ $# -gt 1 ]; do
  emulator="$emulator $1"
  shift
done
program=$1
if [ ! -x "$linux" ]; then
  echo "windows_ffmpeg_test: $linux: no Linux build to compare with (cmake --build --preset default)" >&2
  exit 1
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
status=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  status=1
}
emulate() {
  # shellcheck disable=SC2086
  $emulator "$@"
}
run() {
  emulate "$program" "$@"
}
start="--backend=headless --start-time=12:00:00.00 --frames=60 --exit-screen=none --aspect=4:3"

# The Linux program's ffmpeg, standing in the same way.
mkdir linux-bin
cat >linux-bin/ffmpeg <<'STAND_IN'
#!/bin/sh
printf '%s\n' "$@" >"${0%/*}/arguments.txt"
for output; do :; done
exec cat >"${output#file:}"
STAND_IN
chmod +x linux-bin/ffmpeg
# shellcheck disable=SC2086
PATH="$folder/linux-bin:$PATH" "$linux" $start --record=linux.mkv 2>linux.err ||
  fail "the Linux program failed: $(cat linux.err)"

mkdir bin "./-my videos" out
cp "$stand_in" bin/ffmpeg.exe
bin=$(emulate winepath -w "$folder/bin" | tr -d '\r')
videos=$(emulate winepath -w "$folder/-my videos" | tr -d '\r')
name="$videos\\-take 1.mkv"
# shellcheck disable=SC2086
WINEPATH="$bin" run $start "--record=$name" >windows.out 2>windows.err ||
  fail "the Windows program failed: $(cat windows.err)"
tr -d '\r' <bin/arguments.txt >windows.arguments
# All but the program and the output, as the Linux program gives them.
sed '$d' linux-bin/arguments.txt >expected
sed '1d;$d' windows.arguments >given
cmp -s expected given || fail "the arguments differ from the Linux program's: $(diff expected given)"
case $(head -n 1 windows.arguments) in
  *'\bin\ffmpeg.exe') ;;
  *) fail "the program is not the ffmpeg.exe on the PATH: $(head -n 1 windows.arguments)" ;;
esac
output=$(tail -n 1 windows.arguments)
staged=${output#"file:$videos\\.vgaflow-"}
if [ "$staged" = "$output" ] || ! printf '%s\n' "$staged" | grep -Eqx '[A-Za-z0-9]{10}\.part'; then
  fail "the output is not the staged file's full path beside the name: $output"
fi
if cmp -s linux.mkv "./-my videos/-take 1.mkv"; then
  echo "the frames are the Linux pipe's, $(wc -c <linux.mkv) bytes"
else
  fail "the frames differ from the Linux pipe's ($(wc -c <linux.mkv) bytes)"
fi
[ "$(ls -A "./-my videos")" = "-take 1.mkv" ] || fail "left beside the name: $(ls -A "./-my videos")"

# An ffmpeg.exe that fails: its last line, exit 1, nothing left.
touch bin/fail
# shellcheck disable=SC2086
WINEPATH="$bin" run $start --record=out/failed.mp4 >failed.out 2>failed.err && code=0 || code=$?
rm bin/fail
[ "$code" = 1 ] || fail "a failing ffmpeg.exe ended the run with $code, not 1"
[ "$(tr -d '\r' <failed.err)" = "vgaflow: --record=out/failed.mp4: ffmpeg stopped: stand-in: told to fail" ] ||
  fail "a failing ffmpeg.exe was told as: $(cat failed.err)"
[ -z "$(ls -A out)" ] || fail "a failing ffmpeg.exe left: $(ls -A out)"

# No ffmpeg.exe on the PATH: one line before the display starts.
# shellcheck disable=SC2086
run $start --record=out/none.webm >none.out 2>none.err && code=0 || code=$?
[ "$code" = 1 ] || fail "without ffmpeg.exe the run ended with $code, not 1"
[ "$(tr -d '\r' <none.err)" = "vgaflow: --record=out/none.webm: needs ffmpeg.exe, which is not on PATH; install it, or record to .y4m" ] ||
  fail "without ffmpeg.exe: $(cat none.err)"
[ -s none.out ] && fail "without ffmpeg.exe the display started: $(cat none.out)"
[ -z "$(ls -A out)" ] || fail "without ffmpeg.exe, left: $(ls -A out)"
exit $status
