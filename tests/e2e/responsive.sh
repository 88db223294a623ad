#!/usr/bin/env bash
# The real window under its own X server, driven by xdotool: a story that logs on every line
# without end still closes at once by Ctrl+Q and by SIGTERM with flat memory; the panes
# come and go without changing the window's size; --break alone brings a debugger whose F8
# goes on; Restart during a long wait starts the story again at once. What the story did is
# read back from the --log output.
#   tests/e2e/responsive.sh QIVPARSER      (KEEP_E2E=DIR keeps the screenshots in DIR)
set -euo pipefail

binary="$1"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" 1600x1200

mkdir -p "$work/story" "$work/data"
export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer freed memory waits in a quarantine of 256 MB before it is reused,
# which a flat program fills within seconds; a small one keeps the memory check meaningful.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"

start() {
  start_player "$@"
  xdotool mousemove --window "$window" 500 300
  sleep 0.5
}

rss_kb() {
  awk '/^VmRSS/ { print $2 }' "/proc/$player_pid/status"
}

# The milliseconds until the player has ended, or "never" within limit seconds.
time_to_end() {
  local limit="$1" start now
  start=$(date +%s%N)
  while kill -0 "$player_pid" 2>/dev/null; do
    now=$(date +%s%N)
    if (((now - start) / 1000000 > limit * 1000)); then
      echo "never"
      return
    fi
    sleep 0.05
  done
  now=$(date +%s%N)
  wait "$player_pid" 2>/dev/null || true
  player_pid=""
  echo "$(((now - start) / 1000000)) ms"
}

# A story that loops without waiting and logs on every line: the window keeps answering.
cat >"$work/story/flood.qiv" <<'STORY'
#loop
@frobnicate
@bg missingpic
@goto loop
STORY
for how in ctrl+q SIGTERM; do
  start --debug "$work/story/flood.qiv"
  sleep 2
  early=$(rss_kb)
  sleep 3
  late=$(rss_kb)
  ((late < early + 100000)) || fail "memory grew from $early kB to $late kB"
  if [[ "$how" == ctrl+q ]]; then
    xdotool key ctrl+q
  else
    kill -TERM "$player_pid"
  fi
  took="$(time_to_end 10)"
  [[ "$took" != never ]] || fail "$how did not end the flooding story within 10 s"
  echo "closed by $how in $took; resident memory $early kB after 2 s, $late kB after 5 s"
done

# The panes come and go; the window keeps its size.
cat >"$work/story/still.qiv" <<'STORY'
@bg white
@waitclk
STORY
start --debug "$work/story/still.qiv"
eval "$(xdotool getwindowgeometry --shell "$window")"
size="${WIDTH}x${HEIGHT}"
for _ in 1 2; do
  for key in alt+1 alt+2 alt+3; do
    xdotool key "$key"
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [[ "${WIDTH}x${HEIGHT}" == "$size" ]] || fail "$key made the window ${WIDTH}x${HEIGHT}, not $size"
  done
done
# Tools off: the story keeps its shape in the wider room, with black bars at its sides.
xdotool key alt+1
sleep 0.5
/usr/bin/import -window "$window" "$work/panes.png"
pixel() {
  /usr/bin/convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
[[ "$(pixel "$work/panes.png" 5 300)" == "0,0,0" ]] || fail "no bar at the left"
[[ "$(pixel "$work/panes.png" $((WIDTH - 5)) 300)" == "0,0,0" ]] || fail "no bar at the right"
[[ "$(pixel "$work/panes.png" $((WIDTH / 2)) 300)" == "255,255,255" ]] \
  || fail "the story is not in the middle"
stop_player

# --break alone: the story pauses there, and F8 goes on.
printf '@first\n@second\n@waitclk\n' >"$work/story/step.qiv"
start --log --no-error-box --break step.qiv:2 "$work/story/step.qiv"
logged "Paused before line 2 ($work/story/step.qiv:2)."
grep -qxF "Unrecognized command: second " "$work/log" && fail "the story did not pause"
xdotool key F8
logged "Unrecognized command: second "
stop_player

# Restart one second into a wait of 20 s: the story starts again at once.
printf '@first\n@wait 20000\n@after\n' >"$work/story/wait.qiv"
start --debug --log --no-error-box "$work/story/wait.qiv"
logged "Unrecognized command: first "
sleep 1
xdotool key ctrl+r
for _ in $(seq 30); do
  (($(grep -cxF "Unrecognized command: first " "$work/log") >= 2)) && break
  sleep 0.1
done
(($(grep -cxF "Unrecognized command: first " "$work/log") >= 2)) \
  || fail "Restart waited for the wait to end"
grep -qxF "Unrecognized command: after " "$work/log" && fail "the wait ran on after Restart"
stop_player

echo "PASS"
