#!/usr/bin/env bash
# Builds the fuzz targets with clang (every library instrumented, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs all of them side by side for MINUTES,
# then prints one line per target: executions, coverage, failures (crashes,
# leaks, hangs), slow inputs.
#   scripts/fuzz-all.sh [--dry-run] MINUTES
# The build and the runs keep within the CPU affinity the script was started
# with (all of it by default: `taskset -c 2-5 scripts/fuzz-all.sh 15` gives it
# four cores); the runs are pinned to the cores chosen and share them.
# FUZZ_CORES=LIST  the cores to use, such as 2-5,8; each must be in that affinity.
# FUZZ_JOBS=N      only the first N of those cores.
# --dry-run        prints the cores chosen and stops before building.
# FUZZ_OUT=DIR     where the build, the growing corpora, logs and crash inputs
#                  go (default: build-fuzz in the source tree). The seed
#                  corpora in fuzz/corpus/ are copied there, never written.
# Not part of ./run-tests: ctest replays the seed corpora in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
dry_run=false
if [[ "${1:-}" == --dry-run ]]; then dry_run=true; shift; fi
minutes="${1:?usage: scripts/fuzz-all.sh [--dry-run] MINUTES}"
[[ "$minutes" =~ ^[0-9]+$ ]] || { echo "fuzz-all.sh: MINUTES must be a whole number" >&2; exit 2; }

# A core list (0-3,8) as one number a line; fails on anything else.
expand_cores() {
  local part IFS=,
  for part in $1; do
    if [[ "$part" =~ ^([0-9]+)-([0-9]+)$ ]] && ((10#${BASH_REMATCH[1]} <= 10#${BASH_REMATCH[2]})); then
      seq "$((10#${BASH_REMATCH[1]}))" "$((10#${BASH_REMATCH[2]}))"
    elif [[ "$part" =~ ^[0-9]+$ ]]; then
      echo "$((10#$part))"
    else
      return 1
    fi
  done
}

# The affinity this script runs with, not the machine's cores: under taskset
# or a cgroup the cores outside it are someone else's.
allowed_list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)
mapfile -t allowed < <(expand_cores "$allowed_list")
cores_wanted="${FUZZ_CORES:-$allowed_list}"
mapfile -t chosen < <(expand_cores "$cores_wanted" | sort -n -u) || true
if ! expand_cores "$cores_wanted" >/dev/null || ((${#chosen[@]} == 0)); then
  echo "fuzz-all.sh: FUZZ_CORES must be a list of cores such as 2-5,8, not '$cores_wanted'" >&2
  exit 2
fi
for core in "${chosen[@]}"; do
  if [[ " ${allowed[*]} " != *" $core "* ]]; then
    echo "fuzz-all.sh: core $core is outside the cores this script may use ($allowed_list)" >&2
    exit 2
  fi
done
if [[ -n "${FUZZ_JOBS:-}" ]]; then
  [[ "$FUZZ_JOBS" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz-all.sh: FUZZ_JOBS must be a positive number" >&2; exit 2; }
  chosen=("${chosen[@]:0:FUZZ_JOBS}")
fi
jobs=${#chosen[@]}
cores=$(IFS=,; echo "${chosen[*]}")
if $dry_run; then
  echo "== would run every target for $minutes min on cores $cores"
  exit 0
fi
# The build keeps to those cores too.
taskset -pc "$cores" $$ >/dev/null

source=$(pwd)
out="${FUZZ_OUT:-$source/build-fuzz}"
build="$out/build"

echo "== building the fuzz targets in $build"
CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_FUZZ=ON \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < "$build/fuzz_targets.txt"
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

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
