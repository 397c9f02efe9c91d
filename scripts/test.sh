#!/usr/bin/env bash
# Builds and runs every test: unit and end-to-end tests, the benchmark suite
# once on small sizes, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
fuzz_seconds=${VALE_FUZZ_SECONDS:-20}

# The tests' lock directory of dosemu2's scheme is a fresh one of their own:
# the many runs they kill on purpose leave links behind, which must not pile
# up in the machine's /tmp/dosemu2_<uid>.
export VALE_DOSEMU2_ROOT="$PWD/build-locks"
rm -rf "$VALE_DOSEMU2_ROOT"
mkdir -p "$VALE_DOSEMU2_ROOT"

echo "== build and run unit and end-to-end tests"
# VALE_TESTS=ON: the demo configures the same build folder without tests.
cmake -S . -B build -DVALE_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== benchmark suite, once on small sizes (fails only on terminal bytes or screens)"
tools/bench/bench.py --build build --quick --json build/bench-quick.json

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DVALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

echo "== fuzz targets, ${fuzz_seconds} s each"
unset VALE_DOSEMU2_ROOT  # the targets take no part in the locks (see tests/fuzz/fuzz_scratch.h)
CXX=clang++ cmake -S . -B build-fuzz -DVALE_FUZZ=ON -DVALE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
shopt -s nullglob
# Absolute paths: some targets work in a scratch directory of their own.
for f in "$PWD"/build-fuzz/bin/fuzz/*; do
  echo "-- $(basename "$f")"
  corpus=$PWD/build-fuzz/corpus/$(basename "$f")
  mkdir -p "$corpus"
  log=$PWD/build-fuzz/$(basename "$f").log
  if ! "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $(basename "$f") failed" >&2
    exit 1
  fi
  tail -n 1 "$log"
done
rm -rf "$PWD/build-locks"
echo "== all tests passed"
