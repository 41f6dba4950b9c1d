#!/usr/bin/env bash
# Builds the fuzz targets with clang (every library instrumented, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs all of them side by side for MINUTES,
# then prints one line per target: executions, coverage, failures (crashes,
# leaks, hangs), slow inputs.
#   scripts/fuzz-all.sh MINUTES
# FUZZ_JOBS=N   the cores the runs share (default: all); they are pinned there.
# FUZZ_OUT=DIR  where the build, the growing corpora, logs and crash inputs go
#               (default: build-fuzz in the source tree). The seed corpora in
#               fuzz/corpus/ are copied there, never written.
# Not part of ./run-tests: ctest replays the seed corpora in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:?usage: scripts/fuzz-all.sh MINUTES}"
[[ "$minutes" =~ ^[0-9]+$ ]] || { echo "fuzz-all.sh: MINUTES must be a whole number" >&2; exit 2; }
source=$(pwd)
out="${FUZZ_OUT:-$source/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"
build="$out/build"

echo "== building the fuzz targets in $build"
CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_FUZZ=ON \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < "$build/fuzz_targets.txt"
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

cores="0-$((jobs - 1))"
seconds=$((minutes * 60))
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== running ${#targets[@]} targets for $minutes min on cores $cores"
pids=()
for target in "${targets[@]}"; do
  work="$out/runs/$target"
  mkdir -p "$work/corpus" "$work/crashes"
  cp -n "$source/fuzz/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
  # One worker process per target, so a crash, a leak or a hang does not end
  # the target's run: each failing input is kept in crashes/ and the search goes on.
  nice -n 10 taskset -c "$cores" "$build/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$work/crashes/" \
    "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

printf '%-24s %14s %8s %8s %8s %6s %s\n' target executions coverage features failures slow 'oom/timeout/crash' 
for target in "${targets[@]}"; do
  work="$out/runs/$target"
  execs=$(grep -o '^#[0-9]*: cov' "$work/log" | tail -1 | grep -o '[0-9]*')
  cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*')
  kinds=$(grep -o 'oom/timeout/crash: [0-9/]*' "$work/log" | tail -1 | cut -d' ' -f2)
  # Crashes, leaks, time-outs and running out of memory are failures; an
  # input that took over ten seconds is kept too, but is only slow.
  failures=$(find "$work/crashes" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$work/crashes" -type f -name 'slow-unit-*' | wc -l)
  printf '%-24s %14s %8s %8s %8s %6s %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$failures" "$slow" "${kinds:-?}"
done
echo "logs, corpora and crash inputs: $out/runs"
exit "$status"
