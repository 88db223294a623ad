#!/usr/bin/env bash
# The real debugger window under its own X server, driven by xdotool as a user would:
# the layout, Jump To through its dialog, the console entry, a variable added in the
# editor, and the dependencies dialog. What the story did is read back from the --log
# output; the layout from a screenshot.
#   tests/e2e/debugger.sh QIVPARSER      (KEEP_E2E=DIR keeps the screenshots in DIR)
set -euo pipefail

binary="$1"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" 1400x1100

mkdir -p "$work/story/images" "$work/data"
cat >"$work/story/story.qiv" <<'STORY'
#start
@set seen, 1
:-
Waiting for a click.
-:
@waitclk
#two
@set jumped, 1
@waitclk
@bg missing_room
STORY

export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
# A real window on the X server, whatever the test run asks of other programs.
export QT_QPA_PLATFORM=xcb
start_player --debug --log --no-error-box "$work/story/story.qiv"
sleep 1


# The layout: 233 pixels of tools at the right, 188 pixels of editor area at the bottom,
# each behind a 3-pixel splitter; the viewport keeps the virtual screen's 1024 x 768.
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "$WIDTH" -eq $((1024 + 3 + 233)) ]] || fail "window width $WIDTH"
/usr/bin/import -window "$window" "$work/window.png"
pixel() {
  /usr/bin/convert "$work/window.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
# The console is black down to the bottom; above the editor area the viewport shows the
# story, whose text window is grey.
[[ "$(pixel 500 $((HEIGHT - 40)))" == "0,0,0" ]] || fail "no console at the bottom"
[[ "$(pixel 500 $((HEIGHT - 188 - 3 - 20)))" != "0,0,0" ]] || fail "the editor area is taller than 188"
[[ "$(pixel 1023 $((HEIGHT - 40)))" == "0,0,0" ]] || fail "the console is narrower than the viewport"
[[ "$(pixel $((1024 + 3 + 5)) 300)" != "0,0,0" ]] || fail "no tools at the right"

# The console entry: a command typed there runs, and the line is logged.
xdotool mousemove --window "$window" 300 $((HEIGHT - 8)) click 1
xdotool type --delay 20 "@set typed, 42"
xdotool key Return
logged ">> @set typed, 42"

# Jump To through its dialog (Ctrl+J), then the story goes on from the label.
xdotool key ctrl+j
sleep 0.7
xdotool type --delay 20 "two"
xdotool key Return
sleep 0.5
xdotool mousemove --window "$window" 300 $((HEIGHT - 8)) click 1
xdotool type --delay 20 "@if jumped = 1, jumped_ok"
xdotool key Return
logged "Unrecognized command: jumped_ok "

# A variable added in the editor of the Vars page: its tab, "add", a name and a value.
xdotool mousemove --window "$window" $((1024 + 3 + 50)) 28 click 1
sleep 0.3
xdotool mousemove --window "$window" $((1024 + 3 + 25)) 48 click 1
sleep 0.7
xdotool type --delay 20 "gAdded"
xdotool key Tab
xdotool type --delay 20 "7"
xdotool key Return
sleep 0.5
xdotool mousemove --window "$window" 300 $((HEIGHT - 8)) click 1
xdotool type --delay 20 "@if gAdded = 7, editor_ok"
xdotool key Return
logged "Unrecognized command: editor_ok "

# The dependencies dialog (Ctrl+D) opens on the first report with something missing:
# "Missing pictures" lists the picture the script names and the story folder lacks; the next
# report, "music", is empty.
xdotool key ctrl+d
dialog=""
for _ in $(seq 50); do
  dialog="$(xdotool search --onlyvisible --name '^Dependencies$' 2>/dev/null | head -1 || true)"
  [[ -n "$dialog" ]] && break
  sleep 0.1
done
[[ -n "$dialog" ]] || fail "the dependencies dialog did not open"
sleep 0.5
/usr/bin/import -window "$dialog" "$work/missing.png"
xdotool key Down
sleep 0.5
/usr/bin/import -window "$dialog" "$work/empty.png"
# A list that holds a line of text has dark pixels in its first row.
dark() {
  /usr/bin/convert "$1" -crop 150x12+12+38 -threshold 50% -format "%[fx:int(1000*(1-mean))]" info:
}
[[ "$(dark "$work/missing.png")" -gt 0 ]] || fail "the dialog did not open on the missing picture"
[[ "$(dark "$work/empty.png")" -eq 0 ]] || fail "the music report is not empty"
xdotool key Escape
sleep 0.3
[[ -z "$(xdotool search --onlyvisible --name '^Dependencies$' 2>/dev/null || true)" ]] \
  || fail "the dependencies dialog did not close"

echo "PASS"
