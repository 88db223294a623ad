#!/usr/bin/env bash
# The real window under its own X server: --path plays a finding's path of choices by
# itself, across two playthroughs, and pauses in the debugger before the line it leads to.
#   tests/e2e/path.sh QIVPARSER
set -euo pipefail

binary="$1"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" 1400x1100

mkdir -p "$work/data"
export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=xcb

cat >"$work/story.qiv" <<'STORY'
@if gSeen > 0, goto again
@item Harbour, harbour
@item Cliff, cliff
@menu
#harbour
@set gSeen, 1
@exit
#cliff
@exit
#again
Ferryman: Back so soon?
@item Stay, stay
@item Go, go
@menu
#stay
@exit
#go
@bg nosuchpicture
@exit
STORY

start_player --log --no-error-box --path "1 / 2" "$work/story.qiv"
logged "Following the path 1 / 2."
# Line 18 is on the second playthrough's branch: the first one's ending left its global.
logged "Paused before line 18 ($work/story.qiv:18)."
echo "PASS"
