#!/usr/bin/env bash
# The real window under its own X server, driven by xdotool: the quick save and quick load
# keys put the story back on its page with its background, Ctrl+S saves into a slot of the
# save page, and the place kept when the window closes is where --continue starts.
#   tests/e2e/saves.sh QIVPARSER      (KEEP_E2E=DIR keeps the screenshots in DIR)
set -euo pipefail

binary="$1"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" 1400x1100

mkdir -p "$work/story" "$work/data"
export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=xcb

pixel() {
  /usr/bin/import -window "$window" "$work/$2.png"
  /usr/bin/convert "$work/$2.png" -format "%[fx:int(255*p{$1}.r)],%[fx:int(255*p{$1}.g)],%[fx:int(255*p{$1}.b)]" info:
}

# Clicks until the log shows the line one more time than before: a click that only finishes
# the typing of a page does not move on.
click_until() {
  local before
  before=$(grep -cxF "$1" "$work/log" || true)
  for _ in $(seq 5); do
    xdotool mousemove --window "$window" 400 200 click 1
    sleep 0.4
    (($(grep -cxF "$1" "$work/log" || true) > before)) && return 0
  done
  fail "clicks did not bring: $1"
}

cat >"$work/story/story.qiv" <<'STORY'
#start
@bg red
Anna: The first page.
@bg blue
Anna: The second page.
@bg lime
Anna: The third page.
@waitclk
STORY

start_player --log --no-error-box "$work/story/story.qiv"
xdotool mousemove --window "$window" 400 200
sleep 0.5
click_until "Setting bg: blue"
# On the second page, over blue: a quick save, then on to the third page over green.
xdotool key ctrl+shift+s
logged "Quick save made."
click_until "Setting bg: lime"
[[ "$(pixel 400,100 third)" == "0,255,0" ]] || fail "the third page is not over green"
xdotool key ctrl+shift+l
logged "Quick save loaded."
sleep 0.5
[[ "$(pixel 400,100 loaded)" == "0,0,255" ]] || fail "the quick load did not bring back the blue page"

# The save page: Ctrl+S opens it with the first slot focused, and Space picks it.
xdotool key ctrl+s
sleep 1
xdotool key space
logged "Saved in slot 1."
saves=("$work"/data/QivParser/saves/story-*/slot-01.qsave)
[[ -f "${saves[0]}" ]] || fail "no file in slot 1"

# Closing keeps the place; --continue starts there. Without a window manager the window
# gets the keyboard back from the closed page only when told to.
xdotool windowfocus "$window" 2>/dev/null || true
xdotool key ctrl+q
for _ in $(seq 50); do
  kill -0 "$player_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$player_pid" 2>/dev/null && fail "Ctrl+Q did not close the window"
wait "$player_pid" 2>/dev/null || true
player_pid=""
start_player --log --no-error-box --continue "$work/story/story.qiv"
logged "Going on where the window last closed."
sleep 0.5
[[ "$(pixel 400,100 continued)" == "0,0,255" ]] || fail "--continue did not start on the blue page"
stop_player

echo "PASS"
