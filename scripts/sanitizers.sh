#!/usr/bin/env bash
# The sanitizer half of the test run, called by test.sh after the normal
# suite (the end-to-end tests need the X server test.sh starts):
#   1. the whole suite once more, built with AddressSanitizer and
#      UndefinedBehaviorSanitizer in build-asan/ (arguments go to its ctest);
#   2. the replay fuzzers, built with clang and libFuzzer in build-fuzz/:
#      the corpus as a regression test, then a short fuzzing run of each.
# A fuzzer's finding is kept in build-fuzz/fuzz-findings/; once fixed, it
# belongs in tests/fuzz_corpus/ as regression-*.rep. DISCS_FUZZ_SECONDS sets
# the length of each fuzzing run (60 s).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/test_jobs.sh
source "$root/scripts/test_jobs.sh"
jobs=$(nproc)
fuzz_seconds=${DISCS_FUZZ_SECONDS:-60}
corpus="$root/tests/fuzz_corpus"
# Games the game recorded in a real window, seeds too.
recorded="$root/tests/recorded_games"
# A playback is at most a whole recording, a fraction of a second even
# instrumented; an input that runs this long has hung.
fuzz_input_timeout=30

asan_suite() {
  local build="$root/build-asan"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISCS_SANITIZE=address,undefined >/dev/null
  cmake --build "$build" -j"$jobs"
  (cd "$build" && LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure -j"$(test_jobs)" --repeat until-pass:2 "$@")
}

# The largest replay file that means anything, as the fuzzed build says.
max_replay_bytes() {
  "$root/build-fuzz/game_facts" max_replay_bytes
}

fuzz_once() {
  local fuzzer=$1 build="$root/build-fuzz"
  local found="$build/fuzz-findings/$fuzzer" scratch="$build/fuzz-corpus/$fuzzer"
  mkdir -p "$found" "$scratch"
  # New inputs go to the scratch corpus, the first folder; the seeds are
  # only read.
  "$build/$fuzzer" -max_total_time="$fuzz_seconds" -max_len="$(max_replay_bytes)" \
    -timeout="$fuzz_input_timeout" -artifact_prefix="$found/" -print_final_stats=1 \
    "$scratch" "$corpus" "$recorded" >"$build/$fuzzer.log" 2>&1 ||
    { echo "$fuzzer found a fault:" >&2; tail -n 60 "$build/$fuzzer.log" >&2; return 1; }
  grep -E "^stat::number_of_executed_units" "$build/$fuzzer.log" | sed "s/^/$fuzzer: /"
}

fuzz() {
  local build="$root/build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISCS_FUZZ=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target replay_fuzzer replay_draw_fuzzer game_facts
  (cd "$build" && ctest --output-on-failure -R '^fuzz_corpus_')
  # Both at once, one core each.
  local status=0
  fuzz_once replay_fuzzer &
  local first=$!
  fuzz_once replay_draw_fuzzer &
  local second=$!
  wait "$first" || status=1
  wait "$second" || status=1
  return "$status"
}

asan_suite "$@"
fuzz
