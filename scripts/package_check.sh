#!/usr/bin/env bash
# The package as its users get it. One plain Release build (no tests, no warnings as errors),
# configured for /usr, makes the Debian packages (cpack -G DEB); they are checked (sonames,
# declared dependencies, the modules in their private folder) and unpacked into a root
# (dpkg -x). Hosts outside this tree are built against the unpacked packages with CMake and
# pkg-config (with a newer C++ standard than the package's minimum) and run, the packaged tool
# and a host installed beside it find the modules in their folder, and a project that adds this
# one with add_subdirectory (without CLI11 and GoogleTest) builds and runs the hosting guide's
# example with the include folders the install has.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$(pwd)"
build="$source_dir/build/package"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
jobs="$(nproc)"
passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "package check failed: $1" >&2; exit 1; }

scripts/setup.sh package
# The version the project states (include/tamsora/version.h) and its ABI (major) version.
version="$(sed -n 's/^#define TAMSORA_VERSION_STRING "\(.*\)"$/\1/p' include/tamsora/version.h)"
abi="${version%%.*}"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
moduledir="usr/lib/$multiarch/tamsora"

cmake -S . -B "$build/release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAMSORA_BUILD_TESTS=OFF -DTAMSORA_BUILD_BENCHMARKS=OFF -DTAMSORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build/release" -j "$jobs"
# The API reference goes into the development package; a Doxygen warning fails the build.
cmake --build "$build/release" --target api_reference
rm -rf "$build/debs"
(cd "$build/release" && cpack -G DEB -B "$build/debs" >/dev/null)
runtime_deb="$(ls "$build/debs"/libtamsora"${abi}"_*.deb)"
dev_deb="$(ls "$build/debs"/libtamsora-dev_*.deb)"
tool_deb="$(ls "$build/debs"/tamsora_*.deb)"

echo "== the Debian packages"
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$runtime_deb" "$dev_deb" "$tool_deb"; do
  [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: version $(field "$deb" Version)"
done
declares() {  # declares DEB FIELD TEXT
  case "$(field "$1" "$2")" in
    *"$3"*) ;;
    *) fail "$(basename "$1"): $2 is \"$(field "$1" "$2")\", without $3" ;;
  esac
}
declares "$runtime_deb" Depends libsqlcipher0
declares "$runtime_deb" Depends libstdc++6
declares "$runtime_deb" Suggests libpq5
declares "$dev_deb" Depends "libtamsora${abi} (= $version)"
declares "$tool_deb" Depends "libtamsora${abi} (= $version)"
declares "$tool_deb" Depends libedit2
# The runtime package holds the modules and their soname links, in the module folder only.
runtime_files="$(dpkg-deb -c "$runtime_deb" | awk '$1 !~ /^d/ { print $6 }' | sort)"
expected_files="$(for module in datapersistence postgres; do
  printf './%s/libtamsora_%s.so.%s\n./%s/libtamsora_%s.so.%s\n' \
    "$moduledir" "$module" "$abi" "$moduledir" "$module" "$version"
done | sort)"
[ "$runtime_files" = "$expected_files" ] || fail "runtime package holds: $runtime_files"
pass "three packages of version $version, their dependencies declared, the modules in /$moduledir"

# The reference lists every slot of every contract interface: the pure virtual members Doxygen
# found are those the headers declare (comments stripped, declarations joined).
dpkg-deb -c "$dev_deb" >"$scratch/dev_files"
grep -q "/usr/share/doc/.*/api/index\.html$" "$scratch/dev_files" ||
  fail "the development package has no API reference"
grep -h -A3 '<memberdef kind="function".*virt="pure-virtual"' "$build/release/api-reference/xml/"*.xml |
  sed -n 's|.*<definition>.*::\([A-Za-z_0-9]*\)</definition>|\1|p' | sort >"$scratch/listed"
find include/tamsora -name '*.h' -exec cat {} + | sed 's|//.*||' | tr '\n' ' ' |
  grep -oE 'virtual [^;{}]*= *0 *;' |
  sed -E 's/^([^(]*[^A-Za-z0-9_(])?([A-Za-z_][A-Za-z0-9_]*) *\(.*/\2/' | sort >"$scratch/declared"
[ -s "$scratch/declared" ] || fail "no interface slots found in the headers"
diff "$scratch/declared" "$scratch/listed" >&2 || fail "the API reference misses interface slots"
pass "the API reference (warning-free) lists all $(wc -l <"$scratch/declared") interface slots"

root="$scratch/root"
for deb in "$runtime_deb" "$dev_deb" "$tool_deb"; do dpkg -x "$deb" "$root"; done
prefix="$root/usr"
module="$root/$moduledir/libtamsora_datapersistence.so.$abi"
for name in datapersistence postgres; do
  soname="$(readelf -d "$root/$moduledir/libtamsora_$name.so.$version" |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$soname" = "libtamsora_$name.so.$abi" ] || fail "libtamsora_$name: soname \"$soname\""
done
[ -L "$root/$moduledir/libtamsora_datapersistence.so" ] || fail "no development link to the module"
pass "sonames libtamsora_datapersistence.so.$abi and libtamsora_postgres.so.$abi"
sqlcipher="$(find /usr/lib /usr/lib64 -name 'libsqlcipher.so.0' 2>/dev/null | head -n 1)"
plain_sqlite="$(find /usr/lib /usr/lib64 -name 'libsqlite3.so.0' 2>/dev/null | head -n 1)"

echo "== consumers of the unpacked packages, outside the tree"
cp -r examples/minimal_host examples/hosting "$scratch/"
# The package's CMake files look up only what a consumer links: with every other library this
# project uses hidden from find_package, the consumers still configure.
no_other_packages=()
for package in nlohmann_json pugixml CLI11 GTest benchmark; do
  no_other_packages+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
for example in minimal_host hosting; do
  cmake -S "$scratch/$example" -B "$scratch/$example/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=23 -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    --no-warn-unused-cli "${no_other_packages[@]}" >/dev/null
  cmake --build "$scratch/$example/build" -j "$jobs" >/dev/null
  grep -Eq -- '-std=(c|gnu)\+\+(23|2b)' "$scratch/$example/build/compile_commands.json" ||
    fail "$example: the package's C++20 overrode the consumer's C++23"
done
MINIMAL_HOST_KEY=package "$scratch/minimal_host/build/minimal_host" "$module" "$sqlcipher" \
  "$scratch/minimal.db" shared >/dev/null
config() {  # config FILE LIBRARY DATABASE
  printf '{"objects": {"provider": {"class": "TSQLiteDataProvider", "LibName": "%s", "DataBaseFile": "%s", "Log": {"ref": "log"}}}}\n' \
    "$2" "$3" >"$1"
}
config "$scratch/works.json" "$sqlcipher" "$scratch/works.db"
config "$scratch/fails.json" "$plain_sqlite" "$scratch/fails.db"
quick_host_module="$(sed -n 's/.*IMPORTED_LOCATION_RELEASE "\${_IMPORT_PREFIX}\/\(.*datapersistence[^"]*\)".*/\1/p' \
  "$prefix/lib/$multiarch/cmake/Tamsora/TamsoraTargets-release.cmake")"
[ "$prefix/$quick_host_module" -ef "$module" ] || fail "Tamsora::datapersistence is $quick_host_module"
test "$("$scratch/hosting/build/quick_host" "$module" "$scratch/works.json" 2>/dev/null)" = "12.5" ||
  fail "quick_host built with CMake"
status=0
"$scratch/hosting/build/quick_host" "$module" "$scratch/fails.json" 2>"$scratch/fails.err" || status=$?
test "$status" -eq 1 || fail "quick_host on a library without keys: exit $status"
grep -q '^quick_host: Load sqlite library failed\.' "$scratch/fails.err" ||
  fail "quick_host on a library without keys: $(cat "$scratch/fails.err")"
pass "CMake consumers (C++23) configure without the project's other libraries, build and run"

export PKG_CONFIG_PATH="$prefix/lib/$multiarch/pkgconfig"
case "$(pkg-config --cflags tamsora tamsora-hostkit)" in
  *-std=*) fail "pkg-config sets a language standard" ;;
esac
[ "$(pkg-config --variable=module tamsora)" -ef "$module" ] || fail "pkg-config names another module"
# shellcheck disable=SC2046
c++ -std=c++2b -o "$scratch/minimal_host_pc" "$scratch/minimal_host/minimal_host.cpp" \
  $(pkg-config --cflags --libs tamsora)
"$scratch/minimal_host_pc" "$(pkg-config --variable=module tamsora)" "$sqlcipher" \
  "$scratch/minimal-pc.db" exclusive >/dev/null
# shellcheck disable=SC2046
c++ -std=c++2b -o "$scratch/quick_host_pc" "$scratch/hosting/quick_host.cpp" \
  $(pkg-config --cflags --libs tamsora-hostkit)
config "$scratch/works-pc.json" "$sqlcipher" "$scratch/works-pc.db"
test "$("$scratch/quick_host_pc" "$(pkg-config --variable=module tamsora-hostkit)" \
  "$scratch/works-pc.json" 2>/dev/null)" = "12.5" || fail "quick_host built with pkg-config"
pass "pkg-config consumers built as C++2b run"

# Every installed header compiles on its own.
(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort) >"$scratch/headers"
xargs -P "$jobs" -I{} sh -c 'echo "#include \"$1\"" | c++ -std=c++20 -fsyntax-only -I"$2" -x c++ -' \
  - {} "$prefix/include" <"$scratch/headers" || fail "an installed header does not compile alone"
pass "$(wc -l <"$scratch/headers") installed headers compile alone"

echo "== the packaged tool and an installed host find the modules in their folder"
tool="$prefix/bin/tamsora"
[ "$("$tool" --version)" = "tamsora $version" ] || fail "tamsora --version: $("$tool" --version)"
cp examples/tour/tour.json "$scratch/tour.json"
(unset TAMSORA_MODULE
 TAMSORA_KEY=package "$tool" exec -c "$scratch/tour.json" -p shop \
   "create table t (v integer)" "insert into t values (42)"
 test "$(TAMSORA_KEY=package "$tool" query -c "$scratch/tour.json" -p shop --format csv \
   'select v from t' | tr -d '\r' | tail -n 1)" = "42") || fail "the packaged tool"
# A host an application package installs into bin/ of the same prefix loads the module by
# hostkit::InstalledModuleFile.
cp "$scratch/hosting/build/quick_host" "$prefix/bin/"
config "$scratch/installed.json" "$sqlcipher" "$scratch/installed.db"
test "$("$prefix/bin/quick_host" "$scratch/installed.json" 2>/dev/null)" = "12.5" ||
  fail "the installed quick_host did not find the module"
pass "tamsora --version says $version; the tool and an installed host load /$moduledir"

echo "== a project that adds this one with add_subdirectory"
mkdir -p "$scratch/parent"
cat >"$scratch/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 23)
add_subdirectory("$source_dir" tamsora)
add_subdirectory("$scratch/hosting" quick_host)
CMAKE
cmake -S "$scratch/parent" -B "$scratch/parent/build" -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$scratch/parent/build" -j "$jobs" --target quick_host tamsora_datapersistence >/dev/null
parent_module="$(find "$scratch/parent/build" -name "libtamsora_datapersistence.so.$abi")"
config "$scratch/parent.json" "$sqlcipher" "$scratch/parent.db"
test "$("$scratch/parent/build/quick_host/quick_host" "$parent_module" "$scratch/parent.json" \
  2>/dev/null)" = "12.5" || fail "quick_host built in the parent project"
# The include folders the build tree gives the example are the install's: every header of this
# project that it includes is installed under the same name, and none comes from src/.
command="$(grep -o '"command": "[^"]*quick_host\.cpp"' "$scratch/parent/build/compile_commands.json" |
  sed 's/^"command": "//; s/"$//')"
[ -n "$command" ] || fail "no compile command for quick_host.cpp"
read -r -a words <<<"$command"
includes=()
for word in "${words[@]}"; do
  case "$word" in -I*) includes+=("${word#-I}") ;; esac
done
c++ -std=c++20 "${includes[@]/#/-I}" -MM -MT x "$scratch/hosting/quick_host.cpp" |
  tr -d '\\' | tr ' ' '\n' | grep "^$source_dir/" >"$scratch/included" || true
[ -s "$scratch/included" ] || fail "quick_host includes no header of the project"
while read -r header; do
  case "$header" in "$source_dir/src/"*) fail "quick_host reaches $header" ;; esac
  found=""
  for folder in "${includes[@]}"; do
    case "$header" in
      "$folder"/*) [ -f "$prefix/include/${header#"$folder"/}" ] && found=yes ;;
    esac
  done
  [ -n "$found" ] || fail "$header is not installed under the name the build tree gives it"
done <"$scratch/included"
pass "add_subdirectory without CLI11 and GoogleTest builds and runs, include folders as installed"
echo "package check: $passed passed, 0 failed"
