#!/usr/bin/env bash
# The corpus: what the console says while each script of tests/corpus plays (console lines as
# --log writes them, the story played headless along a path of choices by --path) and what
# --check prints of it, against the expected output kept in tests/corpus/expected/. Paths are
# written from the source's root, so the output does not depend on where the source lies.
#   tests/corpus/run.sh QIVPARSER           compare
#   tests/corpus/run.sh QIVPARSER --record  write the expected output anew
set -euo pipefail

binary="$(realpath "$1")"
record="${2:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
corpus="$root/tests/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

# The console lines while the story plays, up to where the path leaves it: the pause after
# its last choice, or the path's own failure.
play() {
  local script="$1" choices="$2" home="$3"
  mkdir -p "$home/data" "$home/config" "$home/run"
  chmod 700 "$home/run"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    timeout -k 5 60 "$binary" --log --no-error-box --new-window --path "$choices" "$script" \
    2>&1 >/dev/null </dev/null | {
    while IFS= read -r line; do
      case "$line" in
      "This plugin does not support"* | "QStandardPaths:"*) continue ;;
      esac
      printf '%s\n' "$line"
      case "$line" in
      "Paused before line"* | "Error: Choice "* | "Error: The story ends at "* | \
        "Error: The path runs more than "*)
        break
        ;;
      esac
    done
    # The window stays paused in its debugger: what it says from here is not ours.
    pkill -KILL -f -- "--path $choices $script" 2>/dev/null || true
  }
}

check() {
  local script="$1" status=0
  "$binary" --check "$script" 2>&1 </dev/null || status=$?
  echo "exit $status"
}

# The output with the machine's own folders taken out.
plain() {
  sed -e "s|$root/||g" -e "s|$work/[^/]*/|HOME/|g"
}

cases=()
for script in "$corpus"/commands/*.qiv; do
  cases+=("${script#"$root"/}	/")
done
while IFS=$'\t' read -r script choices; do
  [[ -z "$script" || "$script" == \#* ]] && continue
  cases+=("$script	$choices")
done <"$corpus/stories"

run_case() {
  local script="${1%%	*}" choices="${1#*	}"
  local name
  name="$(echo "$script" | tr '/' '_')-${choices//[^0-9]/_}"
  {
    echo "== play $script --path $choices"
    play "$root/$script" "$choices" "$work/$name"
    echo "== check $script"
    check "$root/$script"
  } | plain >"$work/$name.out"
  echo "$name"
}
export -f play check plain run_case
export binary root work corpus

mkdir -p "$corpus/expected"
failed=0
while read -r name; do
  if [[ "$record" == "--record" ]]; then
    cp "$work/$name.out" "$corpus/expected/$name.out"
  elif ! diff -u "$corpus/expected/$name.out" "$work/$name.out"; then
    failed=1
  fi
done < <(printf '%s\n' "${cases[@]}" | xargs -d '\n' -P 4 -I{} bash -c 'run_case "$1"' _ {})
if ((failed)); then
  echo "FAIL: the console or the check says something else than tests/corpus/expected/" >&2
  exit 1
fi
echo "PASS: ${#cases[@]} scripts"
