#!/usr/bin/env bash
# The package as its users get it: a plain Release build (no tests, no warnings as errors) is
# installed into a prefix; two small hosts outside this tree are built against the installed
# package (CMake and pkg-config) and run, the installed tool runs, and a project that adds this
# one with add_subdirectory builds and runs the hosting guide's example.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$(pwd)"
build="$source_dir/build/package"
prefix="$build/prefix"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
jobs="$(nproc)"

scripts/setup.sh
cmake -S . -B "$build/release" -DCMAKE_BUILD_TYPE=Release -DTAMSORA_BUILD_TESTS=OFF \
  -DTAMSORA_BUILD_BENCH=OFF -DTAMSORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build/release" -j "$jobs"
rm -rf "$prefix"
cmake --install "$build/release" --prefix "$prefix" >/dev/null
module="$(find "$prefix" -name libtamsora_datapersistence.so | head -n 1)"
sqlcipher="$(find /usr/lib /usr/lib64 -name 'libsqlcipher.so.0' 2>/dev/null | head -n 1)"
plain_sqlite="$(find /usr/lib /usr/lib64 -name 'libsqlite3.so.0' 2>/dev/null | head -n 1)"

echo "== consumers of the installed package, outside the tree"
cp -r examples/minimal_host examples/hosting "$scratch/"
for example in minimal_host hosting; do
  cmake -S "$scratch/$example" -B "$scratch/$example/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$scratch/$example/build" -j "$jobs" >/dev/null
done
MINIMAL_HOST_KEY=package "$scratch/minimal_host/build/minimal_host" "$module" "$sqlcipher" \
  "$scratch/minimal.db" shared

export PKG_CONFIG_PATH
PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name tamsora.pc | head -n 1)")"
# shellcheck disable=SC2046
c++ -o "$scratch/minimal_host_pc" "$scratch/minimal_host/minimal_host.cpp" \
  $(pkg-config --cflags --libs tamsora)
"$scratch/minimal_host_pc" "$(pkg-config --variable=module tamsora)" "$sqlcipher" \
  "$scratch/minimal-pc.db" exclusive

config() {  # config FILE LIBRARY DATABASE
  printf '{"objects": {"provider": {"class": "TSQLiteDataProvider", "LibName": "%s", "DataBaseFile": "%s", "Log": {"ref": "log"}}}}\n' \
    "$2" "$3" >"$1"
}
config "$scratch/works.json" "$sqlcipher" "$scratch/works.db"
config "$scratch/fails.json" "$plain_sqlite" "$scratch/fails.db"
test "$("$scratch/hosting/build/quick_host" "$module" "$scratch/works.json" 2>/dev/null)" = "12.5"
status=0
"$scratch/hosting/build/quick_host" "$module" "$scratch/fails.json" 2>"$scratch/fails.err" || status=$?
test "$status" -eq 1
grep -q '^quick_host: Load sqlite library failed\.' "$scratch/fails.err"

echo "== the installed tool finds the module installed beside it"
sed "s|/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0|$sqlcipher|" examples/tour/tour.json \
  >"$scratch/tour.json"
TAMSORA_KEY=package "$prefix/bin/tamsora" exec -c "$scratch/tour.json" -p shop \
  "create table t (v integer)" "insert into t values (42)"
test "$(TAMSORA_KEY=package "$prefix/bin/tamsora" query -c "$scratch/tour.json" -p shop \
  --format csv 'select v from t' | tr -d '\r' | tail -n 1)" = "42"

echo "== a project that adds this one with add_subdirectory"
mkdir -p "$scratch/parent"
cat >"$scratch/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
add_subdirectory("$source_dir" tamsora)
add_subdirectory("$scratch/hosting" quick_host)
CMAKE
cmake -S "$scratch/parent" -B "$scratch/parent/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/parent/build" -j "$jobs" --target quick_host tamsora_datapersistence >/dev/null
parent_module="$(find "$scratch/parent/build" -name libtamsora_datapersistence.so | head -n 1)"
config "$scratch/parent.json" "$sqlcipher" "$scratch/parent.db"
test "$("$scratch/parent/build/quick_host/quick_host" "$parent_module" "$scratch/parent.json" \
  2>/dev/null)" = "12.5"
echo "package check: 4 passed, 0 failed"
