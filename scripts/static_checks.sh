#!/usr/bin/env bash
# The compiler and lint checks that CI runs beside the tests; each fails the script:
#   - a clang build (build/thread-safety) of the module, the host framework and the tool with
#     -Wthread-safety -Werror: lock-guarded state is read and written only under its lock,
#   - clang-format: every C++ file of the repository as .clang-format lays it out,
#   - clang-tidy with .clang-tidy over the module's, the host framework's and the tool's sources.
#   scripts/static_checks.sh [thread-safety|format|tidy]    one of them (default: all three)
# TAMSORA_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs="${TAMSORA_JOBS:-$(nproc)}"
build=build/thread-safety

thread_safety() {
  CXX=clang++ cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug \
    -DTAMSORA_WARNINGS_AS_ERRORS=ON -DTAMSORA_THREAD_SAFETY_ANALYSIS=ON \
    -DTAMSORA_BUILD_TESTS=OFF -DTAMSORA_BUILD_BENCHMARKS=OFF -DTAMSORA_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
}

format() {
  git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror
}

tidy() {
  [ -f "$build/compile_commands.json" ] || thread_safety
  # run-clang-tidy exits 0 on findings, so each finding line fails the check and is shown.
  local log findings
  log="$(mktemp)"
  run-clang-tidy -p "$build" -j "$jobs" -quiet "^$(pwd)/(src|hostkit|apps)/" >"$log" 2>&1 ||
    { cat "$log" >&2; rm -f "$log"; return 1; }
  findings="$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error):' | sort -u || true)"
  rm -f "$log"
  if [ -n "$findings" ]; then
    printf '%s\n' "$findings" >&2
    return 1
  fi
}

case "${1:-all}" in
  thread-safety) thread_safety ;;
  format) format ;;
  tidy) tidy ;;
  all) thread_safety; format; tidy ;;
  *) echo "static_checks.sh: unknown check \"$1\" (thread-safety, format, tidy)" >&2; exit 2 ;;
esac
