#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs vgaflow in a 200 x 60 tmux terminal, in 24-bit and in 256 colours, and
# reports over a stretch of each run what the terminal received: the frames
# shown per second (70 is every one), the bytes per frame and per second,
# where they go (colour changes, cursor moves, the cells' glyphs, the status
# questions and update marks) and the CPU time over wall time. Then timg, a
# general image viewer, plays a recording of the same show in the same pane in
# the same colour mode, in half blocks as vgaflow draws, for its bytes per frame.
# Usage: bench/terminal_bench.sh [BINARY] [SECONDS]
# Targets: every frame shown, below 2 MB/s, below 5% of one core, fewer bytes
# per frame than timg.
set -euo pipefail

binary=${1:-build/default/src/vgaflow}
seconds=${2:-10}
binary=$(realpath "$binary")
work=$(mktemp -d)
panes=0
socket=
stop_pane() {
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null || true
}
trap 'stop_pane; rm -rf "$work"' EXIT
# The same show in the terminal and in the recording.
start=--start-time=12:00:00.00
ticks_per_second=$(getconf CLK_TCK)

# Runs the command in a fresh 200 x 60 pane with what the pane receives going
# to $work/received; waits for the pane's first bytes.
pane() {
  stop_pane
  # A server of its own each time: a new session could reach one still ending.
  panes=$((panes + 1))
  socket="vgaflow-bench-$$-$panes"
  rm -f "$work/received" "$work/pid"
  tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 60 "sleep 0.5; echo \$\$ > '$work/pid'; exec $1"
  tmux -L "$socket" pipe-pane -o "cat > '$work/received'"
  for _ in $(seq 100); do
    [ -s "$work/pid" ] && [ -s "$work/received" ] && break
    sleep 0.1
  done
}

size() {
  stat -c %s "$work/received"
}

cpu() {
  # utime and stime are fields 14 and 15 of stat, 12 and 13 after the name.
  sed 's/.*) //' "/proc/$(cat "$work/pid")/stat" | awk '{print $12 + $13}'
}

# The bytes from $1 to $2 of what the pane received, by kind: frames, and
# the bytes of colour changes, cursor moves, questions and update marks, glyphs.
kinds() {
  tail -c +"$(($1 + 1))" "$work/received" | head -c "$(($2 - $1))" | perl -0777 -ne '
    my $frames = () = /\e\[\?2026h/g;
    my ($sgr, $move, $marks) = (0, 0, 0);
    $sgr += length for /\e\[[0-9;]*m/g;
    $move += length for /\e\[[0-9;]*[HCDABG]/g;
    $marks += length for /\e\[\?2026[hl]|\e\[5n/g;
    printf "%d %d %d %d %d\n", $frames, $sgr, $move, $marks, length($_) - $sgr - $move - $marks;'
}

report() {  # name bytes seconds frames sgr move marks glyphs [cpu_ticks]
  awk -v name="$1" -v b="$2" -v s="$3" -v f="$4" -v sgr="$5" -v mv="$6" -v mk="$7" -v g="$8" \
    -v c="${9:-}" -v t="$ticks_per_second" 'BEGIN {
    per = f > 0 ? b / f : 0
    printf "%-28s %5.1f frames/s  %7.0f bytes/frame  %6.3f MB/s", name, f / s, per, b / s / 1e6
    if (b > 0) printf "  (colours %2.0f%%, moves %2.0f%%, glyphs %2.0f%%, marks %2.0f%%)", 100 * sgr / b, 100 * mv / b, 100 * g / b, 100 * mk / b
    if (c != "") printf "  CPU %.2f%%", 100 * c / t / s
    printf "\n"
  }'
}

for colour_term in truecolor ""; do
  label="vgaflow ${colour_term:-256-colour}"
  pane "env COLORTERM='$colour_term' '$binary' --backend=terminal --terminal=blocks $start"
  # Skip the start, when the first frame draws every cell.
  sleep 2
  bytes0=$(size)
  cpu0=$(cpu)
  wall0=$(date +%s.%N)
  sleep "$seconds"
  bytes1=$(size)
  cpu1=$(cpu)
  wall1=$(date +%s.%N)
  wall=$(awk -v a="$wall0" -v b="$wall1" 'BEGIN { print b - a }')
  read -r frames sgr move marks glyphs < <(kinds "$bytes0" "$bytes1")
  report "$label" "$((bytes1 - bytes0))" "$wall" "$frames" "$sgr" "$move" "$marks" "$glyphs" \
    "$((cpu1 - cpu0))"
  echo "$label $(( (bytes1 - bytes0) / (frames > 0 ? frames : 1) ))" >> "$work/per_frame"
done

# The recording: the first seconds of the same show, every tick a frame.
ticks=$(( (seconds + 2) * 70 ))
"$binary" --backend=headless $start --frames="$ticks" --record="$work/show.gif" --exit-screen=none \
  > /dev/null
for colour in 24-bit 256-colour; do
  option=
  [ "$colour" = 256-colour ] && option=--color8
  pane "timg -g200x60 -ph $option --loops=1 '$work/show.gif'"
  wall0=$(date +%s.%N)
  while [ -e "/proc/$(cat "$work/pid")" ]; do sleep 0.1; done
  wall1=$(date +%s.%N)
  wall=$(awk -v a="$wall0" -v b="$wall1" 'BEGIN { print b - a }')
  bytes=$(size)
  read -r _ sgr move marks glyphs < <(kinds 0 "$bytes")
  report "timg $colour" "$bytes" "$wall" "$ticks" "$sgr" "$move" "$marks" "$glyphs"
  echo "timg $colour $((bytes / ticks))" >> "$work/per_frame"
done

awk '{ per[$1 " " $2] = $3 }
  END {
    printf "bytes per frame, vgaflow over timg: 24-bit %.2f, 256 colours %.2f (target below 1)\n",
      per["vgaflow truecolor"] / per["timg 24-bit"], per["vgaflow 256-colour"] / per["timg 256-colour"]
  }' "$work/per_frame"

# Over SSH on loopback with the output limited as a slow line would (as root,
# where sshd is installed): the frames shown per second, the bytes per second,
# and how long after a key the credits are on the screen.
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/sshd ] || ! command -v ssh pv useradd >/dev/null; then
  echo "over SSH: skipped (needs root, sshd, ssh and pv)"
  exit 0
fi
user="vgaflow-bench-$$"
sshd_pid=
cleanup_ssh() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  stop_pane
  userdel "$user" >/dev/null 2>&1 || userdel --force "$user" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup_ssh EXIT
mkdir -m 755 "$work/ssh"
chmod 755 "$work"
cp "$binary" "$work/ssh/vgaflow"
useradd --system --no-create-home --home-dir "$work/ssh" --shell /bin/sh --password '*' "$user"
ssh-keygen -q -t ed25519 -N '' -f "$work/host"
ssh-keygen -q -t ed25519 -N '' -f "$work/key"
cp "$work/key.pub" "$work/ssh/authorized_keys"
mkdir -p /run/sshd
port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1")->sockport')
/usr/sbin/sshd -D -e -f /dev/null -p "$port" -h "$work/host" -o ListenAddress=127.0.0.1 \
  -o AuthorizedKeysFile="$work/ssh/authorized_keys" -o AllowUsers="$user" -o StrictModes=no \
  -o PasswordAuthentication=no -o PidFile=none 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
for rate in 50000 500000; do
  for colour_term in truecolor ""; do
    label="ssh at $((rate / 1000)) kB/s ${colour_term:-256-colour}"
    # The pane stays after the run, for the credits to be seen.
    pane "ssh -tt -F /dev/null -i '$work/key' -p $port -o StrictHostKeyChecking=no \
      -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR $user@127.0.0.1 \
      'COLORTERM=$colour_term $work/ssh/vgaflow --backend=terminal --terminal=blocks $start' \
      | pv -q -L $rate; sleep 60"
    sleep 2
    bytes0=$(size)
    wall0=$(date +%s.%N)
    sleep "$seconds"
    bytes1=$(size)
    wall1=$(date +%s.%N)
    wall=$(awk -v a="$wall0" -v b="$wall1" 'BEGIN { print b - a }')
    read -r frames sgr move marks glyphs < <(kinds "$bytes0" "$bytes1")
    tmux -L "$socket" send-keys Escape
    pressed=$(date +%s.%N)
    for _ in $(seq 1000); do
      tmux -L "$socket" capture-pane -p | grep -q 'Ondrel' && break
      sleep 0.01
    done
    shown=$(date +%s.%N)
    report "$label" "$((bytes1 - bytes0))" "$wall" "$frames" "$sgr" "$move" "$marks" "$glyphs"
    awk -v a="$pressed" -v b="$shown" 'BEGIN { printf "%-28s key to credits %.2f s (target below 1)\n", "", b - a }'
  done
done
