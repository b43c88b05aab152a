#!/usr/bin/env bash
# Smoke runs: every benchmark for a few iterations (no figure checked) and each fuzz target for a
# bounded time. Expects scripts/test.sh to have built build/default.
set -euo pipefail
cd "$(dirname "$0")/.."

for bench in build/default/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $bench"
  "$bench" --benchmark_min_time=0.01 >/dev/null
done

if [ -d fuzz ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DTAMSORA_BUILD_FUZZ=ON -DTAMSORA_WARNINGS_AS_ERRORS=ON \
    -DTAMSORA_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/fuzz -j "$(nproc)" --target fuzzers
  for fuzzer in build/fuzz/fuzz/*_fuzzer; do
    [ -x "$fuzzer" ] || continue
    echo "== $fuzzer"
    "$fuzzer" -max_total_time=30 -rss_limit_mb=2048 >/dev/null 2>&1
  done
fi
