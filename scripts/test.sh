#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh             release-with-asserts build in build/default
#   scripts/test.sh asan        AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan
#   scripts/test.sh tsan        ThreadSanitizer build of the threaded tests only, in build/tsan
# TAMSORA_JOBS sets the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour="${1:-default}"
scripts/setup.sh

jobs="${TAMSORA_JOBS:-$(nproc)}"  # a shared machine may ask for fewer
case "$flavour" in
  default) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSORA_WARNINGS_AS_ERRORS=ON) ;;
  asan) options=(-DCMAKE_BUILD_TYPE=Debug -DTAMSORA_WARNINGS_AS_ERRORS=ON -DTAMSORA_SANITIZE=ON -DTAMSORA_BUILD_BENCHMARKS=OFF) ;;
  tsan) options=(-DCMAKE_BUILD_TYPE=Debug -DTAMSORA_WARNINGS_AS_ERRORS=ON -DTAMSORA_TSAN=ON -DTAMSORA_BUILD_BENCHMARKS=OFF) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

build="build/$flavour"
cmake -S . -B "$build" -G "Unix Makefiles" "${options[@]}" >/dev/null
targets=()
[ "$flavour" = tsan ] && targets=(--target thread_tests)
cmake --build "$build" -j "$jobs" "${targets[@]}"

ctest_args=(--test-dir "$build" --output-on-failure -j "$jobs" --timeout 600)
[ "$flavour" = tsan ] && ctest_args+=(-L threads)
ctest "${ctest_args[@]}"
