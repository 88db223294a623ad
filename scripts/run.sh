#!/usr/bin/env bash
# Starts the player, setting everything up first when needed.
#   scripts/run.sh [SCRIPT [LABEL]]     (no script: the example story)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/bin/qivparser"

# Rebuilds only what changed; the first run installs and builds everything.
if [[ ! -x "$binary" ]] || ! command -v xvfb-run >/dev/null; then
  "$root/scripts/setup.sh"
else
  cmake --build "$root/build" -j2 >/dev/null
fi

args=("$@")
if ((${#args[@]} == 0)); then
  args=("$root/examples/story/story.qiv")
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found; running the player under xvfb-run (an invisible X server)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$binary" "${args[@]}"
fi
exec "$binary" "${args[@]}"
