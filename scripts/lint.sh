#!/usr/bin/env bash
# Formats the sources (or only checks them with --check) and runs clang-tidy on the files
# changed against main when --tidy is given.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | while read -r f; do
  [[ -f "$f" ]] && echo "$f"
done)

case "${1:-}" in
--check)
  if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "Unformatted sources: run scripts/lint.sh" >&2
    exit 1
  fi
  ;;
--tidy)
  mapfile -t changed < <(git diff --name-only main -- '*.cpp' | while read -r f; do
    [[ -f "$f" ]] && echo "$f"
  done)
  if ((${#changed[@]})); then
    clang-tidy -p build-check "${changed[@]}"
  fi
  ;;
*)
  clang-format -i "${sources[@]}"
  ;;
esac
