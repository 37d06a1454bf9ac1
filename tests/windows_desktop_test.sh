#!/bin/sh
# SPDX-License-Identifier: MIT
# vgaflow.exe's window and vgaflow.scr under Wine on an X server of the test's
# own (Xvfb) under a real window manager (openbox): the window shows a frame
# of a headless run from the same start, a key brings the credits into the
# window and the next one ends it with 0, and the process stays under half a
# core; /c keeps what OK chose and nothing on Escape; /s covers the screen
# with the divisor /c kept and ends on a key, a click or a mouse move but not
# on a nudge; /p lives in the given window and ends with it.
# usage: windows_desktop_test.sh window|saver WINE-PREFIX WINE-RUNNER PROGRAM SCREEN-SAVER PREVIEW-PARENT
set -eu
part=$1 prefix=$2 wine=$3 program=$4 saver=$5 parent=$6
for tool in Xvfb openbox xdotool xwininfo import python3; do
  if ! command -v $tool >/dev/null; then
    echo "windows_desktop_test: $tool is not installed (tools/deps.sh installs it)" >&2
    exit 1
  fi
done
# The prefix is the desktop tests' own, and each has a Wine session of its own:
# a session keeps the desktop its first window was made on, which a program
# without a display (a headless test's) makes one where no window can be
# made. So the session an earlier desktop test ended is let go first, and the
# test ends its own.
WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
folder=$(mktemp -d)
pids=""
runs=""
cleanup() {
  # The programs each run started, then the servers, Wine's first.
  for run in $runs; do
    pkill -P "$run" 2>/dev/null || true
  done
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder"
# ImageMagick spills a long run of frames into files of its own, which it
# leaves behind: here they go with the test's folder.
export MAGICK_TEMPORARY_PATH="$folder"
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# within SECONDS COMMAND: whether COMMAND holds within SECONDS, asked every tenth of a second.
within() {
  timeout "$1" sh -c "until $2; do sleep 0.1; done"
}

# The test's own display, numbered by Xvfb itself.
exec 3>display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
exec 3>&-
within 15 "[ -s display ]" || { echo "windows_desktop_test: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat display)
export DISPLAY
# Debian's openbox takes Print Screen for a screenshot tool of its own; this
# one leaves the key to the window, as a desktop without such a binding does.
sed '/<keybind key="Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >rc.xml
openbox --sm-disable --config-file "$folder/rc.xml" --startup "touch $folder/managed" >/dev/null 2>&1 &
pids="$pids $!"
within 15 "[ -f managed ]" || { echo "windows_desktop_test: openbox did not start" >&2; exit 1; }

run() {
  "$wine" "$prefix" "$@"
}
# wait_for FILE TEXT: until FILE holds TEXT, at most 30 s.
wait_for() {
  within 30 "grep -q -- '$2' '$1' 2>/dev/null"
}
start() {
  name=$1
  shift
  (
    run "$@" >"$name.out" 2>"$name.err"
    echo $? >"status.$name"
  ) &
  runs="$runs $!"
}
# window_of NAME: the first window named NAME, waited for up to 30 s. Debian's
# xdotool ends a search with BadWindow when any window goes while it looks,
# as Wine's own windows do whenever a program starts or ends: such a search
# found nothing yet and is made again; any other error ends the wait.
window_of() {
  deadline=$(($(date +%s) + 30))
  while :; do
    if found=$(xdotool search --limit 1 --name "$1" 2>search.err) && [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    if [ -s search.err ] && ! grep -q BadWindow search.err; then
      cat search.err >&2
      return 1
    fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# activate WINDOW: WINDOW made the active one. A window is found by its name as
# soon as Wine makes it, before openbox has taken it (and given it its frame):
# asked to activate it then, openbox does nothing, and the keys that follow
# go elsewhere. So the frame is waited for first, then the activation.
activate() {
  within 15 "xprop -id $1 _NET_FRAME_EXTENTS 2>/dev/null | grep -q =" || return 1
  xdotool windowactivate "$1" 2>/dev/null
  within 15 "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $1 ]"
}
# key WINDOW KEY: KEY typed into WINDOW, made the active one first. Wine takes
# only keys the server itself sends, not ones addressed to a window.
key() {
  activate "$1" || fail "window $1 was not made the active one for $2"
  xdotool key "$2" 2>/dev/null
}
# done_with NAME: the exit status of the run NAME, which must end within 10 s.
done_with() {
  within 10 "[ -s status.$1 ]" || return 124
  cat "status.$1"
}

if [ "$part" = window ]; then
# The window: Pause holds a frame, the screenshot of it is a frame of the
# headless run from the same start.
start window "$program" --verbose --scale=1 --aspect=1:1 --start-time=12:00:00.00
window=$(window_of '^vgaflow$') || { fail "no window: $(cat window.err)"; exit 1; }
wait_for window.err "figure 1" || fail "the window drew no figure: $(cat window.err)"
# The process, under half a core while the display runs.
pid=$(pgrep -n -f 'vgaflow.exe --verbose --scale=1' || true)
if [ -n "$pid" ]; then
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 5
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  ticks=$(getconf CLK_TCK)
  echo "the window's process: $((after - before)) of $((5 * ticks)) clock ticks in 5 s"
  [ $((after - before)) -lt $((5 * ticks / 2)) ] || fail "the window's process took over half a core"
else
  fail "no window process to measure"
fi
key "$window" "Pause"
key "$window" "Print"
wait_for window.err "Print Screen wrote vgaflow-0001.png" || fail "Pause and Print Screen were not taken"
timeout 10 import -window "$window" -depth 8 rgb:shot.rgb
# Every frame of the headless run, as PNGs, read as one stream of pixels.
run "$program" --backend=headless --start-time=12:00:00.00 --frames=1000 --exit-screen=none \
  --record=f%05d.png >/dev/null 2>headless.err || fail "the headless run failed: $(cat headless.err)"
convert f?????.png -depth 8 rgb:- | python3 -c '
import sys
shot = open("shot.rgb", "rb").read()
size = 320 * 200 * 3
frames = sys.stdin.buffer
frame_number = 0
while True:
    frame = frames.read(size)
    if len(frame) < size:
        sys.exit("the screenshot (%d bytes) is none of the %d headless frames" % (len(shot), frame_number))
    frame_number += 1
    if frame == shot:
        print("the window shows the headless frame", frame_number)
        sys.exit(0)
' || fail "the window does not show a frame of the headless run"
# A key ends the pause and is taken by it; the display goes on.
key "$window" "space"
wait_for window.err " figure 2 " || fail "the display did not go on after the pause: $(cat window.err)"
# A key brings the credits into the window; the next ends the program with 0.
key "$window" "x"
wait_for window.err "key 0x78" || fail "the key was not taken: $(cat window.err)"
# The window itself becomes the text screen.
credits=$window
timeout 10 import -window "$credits" -depth 8 rgb:credits.rgb || fail "the credits have no window"
python3 -c '
import sys
picture = open("credits.rgb", "rb").read()
lit = sum(1 for at in range(0, len(picture), 3) if picture[at:at + 3] != b"\0\0\0")
sys.exit(0 if lit > 500 else "the credit screen shows %d lit pixels" % lit)' || fail "no credit screen in the window"
[ -f status.window ] && fail "the program ended before the credits were dismissed"
key "$credits" "y" || true
[ "$(done_with window)" = 0 ] || fail "the credits' key did not end the program with 0: $(cat window.err)"

exit $status
fi

# /c: Escape keeps what was kept; OK keeps what the dialog shows.
run reg add 'HKCU\Software\vgaflow' /v Divisor /t REG_SZ /d 5 /f >/dev/null 2>&1
run reg add 'HKCU\Software\vgaflow' /v Calm /t REG_DWORD /d 0 /f >/dev/null 2>&1
for ending in Escape Return; do
  start "c$ending" "$saver" /c
  dialog=$(window_of '^vgaflow settings$') || { fail "/c opened no dialog (status $(cat "status.c$ending" 2>/dev/null), $(cat "c$ending.err"))"; break; }
  activate "$dialog" || fail "/c's dialog did not become the active window"
  # The divisor, selected as the dialog is made active, cleared by keys alone:
  # Wine, in a session just begun, may take the first keys before it has
  # made the dialog active, or Home without the Shift held for it.
  xdotool key End BackSpace BackSpace
  xdotool type 37
  xdotool key Tab space "$ending"
  [ "$(done_with "c$ending")" = 0 ] || fail "/c did not end with 0 on $ending"
  kept=$(run reg query 'HKCU\Software\vgaflow' 2>/dev/null | tr -d '\r' | awk '$1 == "Divisor" || $1 == "Calm" {print $1 "=" $3}' | sort | tr '\n' ' ')
  case $ending in
    Escape) expected="Calm=0x0 Divisor=5 " ;;
    Return) expected="Calm=0x1 Divisor=37 " ;;
  esac
  [ "$kept" = "$expected" ] || fail "/c ended by $ending kept $kept, not $expected"
done

# /s: the whole screen, with the kept divisor and calm; a nudge of the mouse
# does not end it, a move, a key or a click does, with 0.
for ending in move key click; do
  xdotool mousemove 500 400
  start "s$ending" "$saver" /s --verbose
  screen=$(window_of '^vgaflow$') || { fail "/s opened no window"; continue; }
  wait_for "s$ending.err" "figure 1" || fail "/s drew no figure"
  grep -q "divisor 37" "s$ending.err" || fail "/s does not run with the kept divisor: $(head -1 "s$ending.err")"
  geometry=$(xwininfo -id "$screen" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} /Height/ {h=$2} END {print x, y, w, h}')
  [ "$geometry" = "0 0 1024 768" ] || fail "/s covers $geometry, not the screen"
  # A nudge: the saver, which looks at the mouse every millisecond, has a
  # second to end on it wrongly.
  xdotool mousemove 502 401
  within 1 "[ -s status.s$ending ]" && fail "/s ended on a nudge of the mouse"
  case $ending in
    move) xdotool mousemove 540 430 ;;
    key) xdotool key space ;;
    click) xdotool click 1 ;;
  esac
  [ "$(done_with "s$ending")" = 0 ] || fail "/s did not end with 0 on a $ending: $(tail -2 "s$ending.err")"
done

# /p: inside the given window, until that window goes.
run "$parent" >parent.out 2>/dev/null &
parent_pid=$!
pids="$pids $parent_pid"
wait_for parent.out '[0-9]' || fail "the preview's parent did not open"
handle=$(tr -d '\r\n' <parent.out)
number=0
for form in "/p $handle" "/p:$handle"; do
  number=$((number + 1))
  name=p$number
  # shellcheck disable=SC2086
  start "$name" "$saver" $form --verbose
  wait_for "$name.err" "figure 1" || fail "$form drew no figure: $(cat "$name.err")"
  [ -f "status.$name" ] && fail "$form ended while its window was there"
done
# The parent's process, and its window with it.
pkill -P "$parent_pid"
for name in p1 p2; do
  [ "$(done_with "$name")" = 0 ] || fail "the preview did not end with 0 when its window went"
done
exit $status
