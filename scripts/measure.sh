#!/usr/bin/env bash
# Measures what a player of a story feels, on the Release build under its own X server:
# the CPU the player takes while it waits for a click (with and without an animated
# cursor) and while it types a long page over a picture, its memory while waiting, the time
# from start to the first letter on screen, and from a click to the next page's first
# letter; the CPU of the player and of the X server while the background zooms, pans and
# fades a tint in windows of 1024x800 and 1920x1080; then, for a story that loops without
# waiting and logs on every line, the memory after SECONDS and after six times as long, and
# how long Ctrl+Q and SIGTERM take to end it. Each figure comes from a fresh process; CPU
# from /proc/PID/stat over a stated interval, memory from /proc/PID/status, times from the
# frames the player reports with QIV_TRACE_FRAMES.
#   scripts/measure.sh [SECONDS]      (the CPU interval, 10 by default)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
binary="$root/build/bin/qivparser"
assets="$root/build/bin/qivassets"
if [[ ! -x "$binary" || ! -x "$assets" ]]; then
  "$root/scripts/setup.sh" >/dev/null
fi
cmake --build "$root/build" -j2 --target qivparser qivassets >/dev/null

work="$(mktemp -d)"
xvfb_pid=""
player_pid=""
cleanup() {
  [[ -n "$player_pid" ]] && kill -9 "$player_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=95
while [[ -e "/tmp/.X${display}-lock" ]]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy QIV_TRACE_FRAMES=1
export XDG_DATA_HOME="$work/data"
sleep 1

# The story: a fitted PNG background, a cursor strip of 80 ms frames, short and long pages.
mkdir -p "$work/story"
"$assets" picture "$work/story/images/bg.png" --size 1024x768 \
  --gradient "#203050,#5070a0,#a0c0e0" --circle 700,300,80,#f0e0a0 >/dev/null
"$assets" strip "$work/story/images/cursor.png" --frames 8 --size 24x24 --gradient white \
  --circle 12,12,7,#f0b030 --pulse >/dev/null
# A page that fills the text window: about two seconds of typing at 8 ms a letter.
page="The keeper climbs the tower at dusk and trims the wick by lamplight, then winds"
page+=" the clockwork forty turns and watches the beam sweep the water. Far out a boat"
page+=" answers with a lantern, and the keeper writes the hour in the log."
printf '@bg bg\n:-\nThe lamp is lit.\n-:\n@waitclk\n' >"$work/story/wait.qiv"
printf '@bg bg\n@cursor cursor.png, 24, 24, 80\n:-\nThe lamp is lit.\n-:\n@waitclk\n' \
  >"$work/story/cursor.qiv"
{
  printf '@bg bg\n:-\n'
  for _ in $(seq 40); do
    printf '%s\n' "$page"
  done
  printf -- '-:\n@waitclk\n'
} >"$work/story/typing.qiv"
{
  printf '@bg bg\n:-\n'
  for n in $(seq 6); do
    printf 'Next page %d.\n' "$n"
  done
  printf -- '-:\n@waitclk\n'
} >"$work/story/click.qiv"

start_player() {
  "$binary" "$work/story/$1" >/dev/null 2>"$work/trace" &
  player_pid=$!
}

stop_player() {
  kill -9 "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
  player_pid=""
}

cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$player_pid/stat"
}

# Percent of one core over the interval, after the story has settled.
cpu_percent() {
  sleep 2
  local before after
  before="$(cpu_ticks)"
  sleep "$seconds"
  after="$(cpu_ticks)"
  awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

start_player wait.qiv
sleep 1
echo "CPU waiting for a click, nothing animated:   $(cpu_percent) % of one core over ${seconds} s"
echo "resident memory while waiting:                $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$player_pid/status")"
stop_player

start_player cursor.qiv
sleep 1
echo "CPU waiting with an animated cursor strip:    $(cpu_percent) % of one core over ${seconds} s"
stop_player

# A click every 2.2 s starts the next page as soon as one is typed out.
start_player typing.qiv
sleep 1
window="$(xdotool search --pid "$player_pid" --onlyvisible --name QivParser | head -1)"
(
  for _ in $(seq $(((seconds + 4) * 10 / 22 + 1))); do
    sleep 2.2
    xdotool mousemove --window "$window" 400 300 click 1 2>/dev/null || true
  done
) &
clicker=$!
echo "CPU while typing a long page over a picture:  $(cpu_percent) % of one core over ${seconds} s"
kill "$clicker" 2>/dev/null || true
stop_player

# Start to first text: from the launch to the first frame with a letter typed.
launched="$(date +%s%3N)"
start_player wait.qiv
for _ in $(seq 100); do
  grep -q '^frame [1-9][0-9]*/[1-9]' "$work/trace" && break
  sleep 0.05
done
first="$(awk '/^frame [1-9][0-9]*\/[1-9]/ {print $3; exit}' "$work/trace")"
echo "start to first text on screen:                $(awk -v a="$launched" -v b="$first" 'BEGIN { printf "%.0f ms", b - a }')"
stop_player

# Clicks on pages that are typed out, each to the next page on screen and to its first
# letter; the median of five.
start_player click.qiv
sleep 2
window="$(xdotool search --pid "$player_pid" --onlyvisible --name QivParser | head -1)"
for _ in 1 2 3 4 5; do
  xdotool mousemove --window "$window" 400 300 click 1
  sleep 0.6
done
# Every page is "Next page N." (12 letters): a frame with fewer than 12 shown belongs to
# the new page; its first letter comes one typing interval (8 ms) after the page.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", v[int((NR + 1) / 2)] }'; }
first_frame="$(awk '/^input/ { t = $2 } /^frame/ && t { split($2, n, "/"); if (n[1] < 12) { printf "%.2f\n", $3 - t; t = 0 } }' "$work/trace" | median)"
first_letter="$(awk '/^input/ { t = $2 } /^frame/ && t { split($2, n, "/"); if (n[1] >= 1 && n[1] < 12) { printf "%.2f\n", $3 - t; t = 0 } }' "$work/trace" | median)"
echo "click to the next page on screen:             ${first_frame:-?} ms"
echo "click to the next page's first letter:        ${first_letter:-?} ms"
stop_player

# Background glides, each forth and back in 3 s over and over once a click has passed the
# first page: a zoom to 160 %, a pan of a picture zoomed to 200 %, a tint to black at 200.
# In a window of 1920x1080 the story is 1440x1080 between black bars.
glide_story() {
  local setup="$1" forth="$2" back="$3"
  printf '@bg bg\n%s\n:-\nThe lamp is lit.\n-:\n#loop\n%s\n@wait 3000\n%s\n@wait 3000\n@goto loop\n' \
    "$setup" "$forth" "$back"
}
glide_story "" "@bgzoom 160, 3000" "@bgzoom 100, 3000" >"$work/story/zoom.qiv"
glide_story "@bgzoom 200" "@bgpos 312, 284, 3000" "@bgpos 712, 484, 3000" >"$work/story/pan.qiv"
glide_story "" "@bgtint black, 200, 3000" "@bgtint black, 0, 3000" >"$work/story/tint.qiv"
xvfb_ticks() {
  awk '{print $14 + $15}' "/proc/$xvfb_pid/stat"
}
# The player's and the X server's percent of one core over the same interval.
glide_cpu() {
  sleep 2
  local before after x_before x_after hz
  before="$(cpu_ticks)"
  x_before="$(xvfb_ticks)"
  sleep "$seconds"
  after="$(cpu_ticks)"
  x_after="$(xvfb_ticks)"
  hz="$(getconf CLK_TCK)"
  awk -v t="$((after - before))" -v x="$((x_after - x_before))" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of one core, the X server %.2f %%", 100 * t / hz / s, 100 * x / hz / s }'
}
for size in 1024x800 1920x1080; do
  for glide in zoom pan tint; do
    start_player "$glide.qiv"
    sleep 1.5
    window="$(xdotool search --pid "$player_pid" --onlyvisible --name QivParser | head -1)"
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    sleep 1
    xdotool mousemove --window "$window" 400 300 click 1
    printf '%-46s%s over %s s\n' "CPU of a background $glide at $size:" "$(glide_cpu)" "$seconds"
    stop_player
  done
done

# A story that never waits and logs two lines a loop, with the console shown.
printf '#loop\n@frobnicate\n@bg missingpic\n@goto loop\n' >"$work/story/flood.qiv"
rss_mb() { awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$player_pid/status"; }
# Milliseconds until the player has ended.
ended_after() {
  local start now
  start="$(date +%s%N)"
  while kill -0 "$player_pid" 2>/dev/null && [[ "$(awk '{print $3}' "/proc/$player_pid/stat" 2>/dev/null)" != Z ]]; do
    sleep 0.02
  done
  now="$(date +%s%N)"
  wait "$player_pid" 2>/dev/null || true
  player_pid=""
  echo "$(((now - start) / 1000000)) ms"
}
flood() {
  "$binary" --debug "$work/story/flood.qiv" >/dev/null 2>&1 &
  player_pid=$!
  sleep 1
  window="$(xdotool search --pid "$player_pid" --onlyvisible --name QivParser | head -1)"
  xdotool windowfocus "$window" 2>/dev/null || true
}
flood
sleep "$((seconds - 1))"
early="$(rss_mb)"
sleep "$((5 * seconds))"
printf '%-46s%s\n' "logging loop, resident memory after ${seconds} s:" "$early"
printf '%-46s%s\n' "logging loop, resident memory after $((6 * seconds)) s:" "$(rss_mb)"
xdotool key ctrl+q
echo "logging loop, Ctrl+Q to the end:              $(ended_after)"
flood
sleep "$((seconds - 1))"
kill -TERM "$player_pid"
echo "logging loop, SIGTERM to the end:             $(ended_after)"
