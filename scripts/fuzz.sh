#!/usr/bin/env bash
# Builds the fuzzing harnesses of fuzz/ with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ and runs
# each in turn, at the lowest priority.
#
#   scripts/fuzz.sh [LIMIT] [HARNESS...]
#
# LIMIT: a number of seconds per harness (default 60), a number of
# executions followed by "runs" (10000000runs), or both, whichever comes
# first (10000000runs/600). HARNESS: names such as
# exchange or rtf (default: every fuzz/fuzz_*.cpp).
#
# Each harness starts from its seeds (fuzz/corpus/NAME) and the inputs that
# once crashed it (fuzz/crashes/NAME), in a working corpus of its own under
# build-fuzz/corpus/NAME that grows from run to run. An input that crashes a
# harness is copied into fuzz/crashes/NAME, where the ordinary tests replay
# it from then on. Inputs are at most 4096 bytes unless fuzz/fuzz_NAME.options
# names another limit ("max_len = 1024"). Logs go to build-fuzz/logs/NAME.log; the last lines give
# executions, time, executions per second and coverage.
#
# Needs clang and libFuzzer (Debian: apt-get install clang-14
# libclang-rt-14-dev); SABELI_FUZZ_CXX names another clang++.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

LIMIT="${1:-60}"
shift || true
LIMIT_FLAGS=()
case "$LIMIT" in
  [0-9]*runs/[0-9]*) LIMIT_FLAGS=("-runs=${LIMIT%%runs/*}" "-max_total_time=${LIMIT##*/}") ;;
  [0-9]*runs) LIMIT_FLAGS=("-runs=${LIMIT%runs}") ;;
  *[!0-9]* | "") ;;
  *) LIMIT_FLAGS=("-max_total_time=$LIMIT") ;;
esac
if ((${#LIMIT_FLAGS[@]} == 0)) || [[ "${LIMIT_FLAGS[*]}" =~ =[^0-9\ ]|=$ ]]; then
  echo "fuzz: the limit is seconds (60), executions (10000000runs) or both (10000000runs/600), not \"$LIMIT\"" >&2
  exit 2
fi

CXX_FUZZ="${SABELI_FUZZ_CXX:-}"
if [ -z "$CXX_FUZZ" ]; then
  for c in clang++ clang++-14 clang++-15 clang++-16; do
    if command -v "$c" >/dev/null; then CXX_FUZZ="$c"; break; fi
  done
fi
if [ -z "$CXX_FUZZ" ]; then
  echo "fuzz: clang is missing (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi

if (($#)); then
  HARNESSES=("$@")
else
  HARNESSES=()
  for f in fuzz/fuzz_*.cpp; do
    n="${f#fuzz/fuzz_}"
    HARNESSES+=("${n%.cpp}")
  done
fi
for h in "${HARNESSES[@]}"; do
  if [ ! -f "fuzz/fuzz_$h.cpp" ]; then
    echo "fuzz: no harness fuzz/fuzz_$h.cpp" >&2
    exit 2
  fi
done

BUILD=build-fuzz
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX_FUZZ" \
  -DSABELI_FUZZ=ON -DSABELI_WIDGETS=OFF >/dev/null || exit 2
TARGETS=()
for h in "${HARNESSES[@]}"; do TARGETS+=("fuzz_$h"); done
nice cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}" || exit 2

mkdir -p "$BUILD/logs"
# Scratch files (the import harnesses' knowledge base) live in memory when
# the machine has a place for them.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# Errors in Qt's own, uninstrumented code are not ours to find; leaks of
# one-time caches at exit are not findings either. A quarantine of freed
# memory smaller than the default 256 MB still catches a use after free of
# the last thousands of blocks, and keeps long runs small and fast.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
SUMMARY=()
for h in "${HARNESSES[@]}"; do
  corpus="$BUILD/corpus/$h"
  found="$BUILD/crashes/$h"
  mkdir -p "$corpus" "$found"
  rm -f "$found"/*
  log="$BUILD/logs/$h.log"
  seeds=("fuzz/corpus/$h")
  [ -d "fuzz/crashes/$h" ] && seeds+=("fuzz/crashes/$h")
  echo "fuzz: $h (${LIMIT_FLAGS[*]}), log $log"
  # A harness whose work grows with its input (a knowledge base filled and
  # read back per input) names a smaller limit in fuzz/fuzz_NAME.options.
  max_len=$(sed -n 's/^max_len *= *\([0-9][0-9]*\) *$/\1/p' "fuzz/fuzz_$h.options" 2>/dev/null | tail -1)
  start=$(date +%s)
  nice -n 19 "$BUILD/bin/fuzz_$h" "${LIMIT_FLAGS[@]}" -max_len="${max_len:-4096}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$found/" "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  seconds=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  line="$h: ${runs:-?} executions in ${seconds} s (${speed:-?}/s), ${cov:-cov: ?}"
  if ((rc != 0)); then
    status=1
    mkdir -p "fuzz/crashes/$h"
    for artifact in "$found"/*; do
      [ -f "$artifact" ] || continue
      cp -n "$artifact" "fuzz/crashes/$h/"
      line="$line; FOUND $(basename "$artifact") (copied to fuzz/crashes/$h)"
    done
    line="$line; exit $rc, see $log"
  fi
  echo "fuzz: $line"
  SUMMARY+=("$line")
done
echo "fuzz: summary"
printf '  %s\n' "${SUMMARY[@]}"
exit $status
