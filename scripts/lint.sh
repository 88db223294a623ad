#!/usr/bin/env bash
# Formats the sources (or only checks them with --check) and runs clang-tidy with --tidy:
# on the files changed against main in a git checkout, on every source otherwise (a tarball).
# Reads no standard input, so it never waits on a terminal.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

folders=(engine scene audio story player author ui tests bench examples/tools packaging fuzz)
existing=()
for folder in "${folders[@]}"; do
  [[ -d "$folder" ]] && existing+=("$folder")
done
mapfile -t sources < <(find "${existing[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

if ((${#sources[@]} == 0)); then
  echo "No sources found under ${folders[*]}" >&2
  exit 1
fi

case "${1:-}" in
--check)
  if ! clang-format --dry-run --Werror "${sources[@]}" </dev/null; then
    echo "Unformatted sources: run scripts/lint.sh" >&2
    exit 1
  fi
  ;;
--tidy)
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 \
    && git -C "$root" rev-parse --verify -q main >/dev/null; then
    mapfile -t changed < <(git diff --name-only main -- '*.cpp' </dev/null | while read -r f; do
      [[ -f "$f" ]] && echo "$f"
    done)
  else
    mapfile -t changed < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
  fi
  if ((${#changed[@]})); then
    clang-tidy -p build-check "${changed[@]}" </dev/null
  fi
  ;;
*)
  clang-format -i "${sources[@]}" </dev/null
  ;;
esac
