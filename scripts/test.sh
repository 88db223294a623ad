#!/usr/bin/env bash
# Builds and runs the whole test suite headless, and fails on unformatted sources.
#   scripts/test.sh              strict build (-Werror, library and Qt assertions) in build-check/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --deps-only

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
XDG_DATA_HOME="$(mktemp -d)"
# Each test points these at folders of its own; these keep any other away from the user's.
XDG_CONFIG_HOME="$(mktemp -d)"
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"' EXIT

"$root/scripts/lint.sh" --check

if [[ "${1:-}" == "--sanitize" ]]; then
  dir="$root/build-sanitize"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE=ON -DQIV_BUILD_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  dir="$root/build-check"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIV_STRICT=ON)
fi

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" -j2
ctest --test-dir "$dir" --output-on-failure -j2
