# Sourced by the end-to-end scripts: skips when a tool is missing, makes a work folder,
# starts an X server of its own (SCREEN, e.g. 1400x1100), and on exit stops the player
# ($player_pid), the server and keeps the screenshots in KEEP_E2E when set. start_player runs
# the player; fail and logged read its log in $work/log.
#   source harness.sh SCREEN
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done

work="$(mktemp -d)"
# The player keeps its window and recent stories there, and takes stories handed over by
# later starts there: never the user's, and never a window the user has open.
mkdir -p "$work/config" "$work/run"
chmod 700 "$work/run"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
xvfb_pid=""
player_pid=""

# Asks the player to end, then ends it.
stop_player() {
  if [[ -n "$player_pid" ]]; then
    kill "$player_pid" 2>/dev/null || true
    for _ in $(seq 20); do
      kill -0 "$player_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    player_pid=""
  fi
}

cleanup() {
  stop_player
  # The server is gone before the next script looks for a free display number.
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [[ -n "${KEEP_E2E:-}" ]] && cp "$work"/*.png "$KEEP_E2E"/ 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- log (last lines)" >&2
  tail -40 "$work/log" >&2 || true
  exit 1
}

# Starts the player ($binary) with the arguments, its output in $work/out and $work/log, and
# waits for its window; sets window and gives it the keyboard.
start_player() {
  "$binary" "$@" >"$work/out" 2>"$work/log" &
  player_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --pid "$player_pid" --onlyvisible --name QivParser 2>/dev/null | head -1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "the window did not open"
  # Without a window manager the window takes the keyboard only when told to.
  xdotool windowfocus "$window" 2>/dev/null || true
}

# Waits up to five seconds for the line in the log.
logged() {
  for _ in $(seq 50); do
    grep -qxF "$1" "$work/log" && return 0
    sleep 0.1
  done
  fail "the log never showed: $1"
}

# An X server of its own on the first display number free of a lock file and a socket; one
# that dies at once (the number was taken after all) gives way to the next number. A loaded
# machine may take some seconds to bring it up.
display=90
for _ in $(seq 20); do
  while [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 300); do
    # The answer must come from this server: one on its way out may still answer.
    if xdotool getdisplaygeometry >/dev/null 2>&1; then
      sleep 0.3
      kill -0 "$xvfb_pid" 2>/dev/null && break 2
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  display=$((display + 1))
done
[[ -n "$xvfb_pid" ]] || fail "no X server could be started"
