#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer, leak
# checking) into build-fuzz/ and runs each of them for SECONDS (default 60), or only the
# targets named. Each starts from its seed corpus in fuzz/corpus/ and keeps what it finds in
# build-fuzz/corpus/; an input that breaks a target, or runs longer than 10 s, is saved in
# build-fuzz/crashes/ and the script fails.
#   scripts/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --deps-only

seconds="${1:-60}"
shift || true
targets=(fuzz_command fuzz_notation fuzz_loader fuzz_globals fuzz_markup fuzz_handover fuzz_savefile
  fuzz_coverage fuzz_oggchain fuzz_seen fuzz_recent fuzz_kept)
if (($# > 0)); then
  targets=("$@")
fi

dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIV_FUZZ=ON -DQIV_BUILD_TESTS=OFF -DQIV_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j2 --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The loader and the save reader write their files on every run: in memory where the machine has a tmpfs.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi

mkdir -p "$dir/crashes" "$dir/logs"
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$target"
  log="$dir/logs/$target.log"
  echo "== $target: ${seconds} s"
  # An input that takes longer than 10 s is a finding like a crash.
  if ! "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$target-" \
    "$dir/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target failed; the input is in $dir/crashes/, the log in $log:" >&2
    tail -n 40 "$log" >&2
    failed=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "   ${runs} runs, ${speed} a second, no failure"
done
exit "$failed"
