#!/usr/bin/env bash
# Holds the sources to the layer order; exits 1, naming each offence, when
#   - a file of a layer (src/<layer>/) includes a header of a layer that is not below it,
#   - the host framework (hostkit/) or the tool (apps/) includes anything but the contract
#     (tamsora/), the class library (runtime/) and the platform headers exported to hosts,
#   - a file outside src/platform includes an OS header (<name.h>; the C headers of libraries
#     listed in libraries below are not the OS's),
#   - a layer's CMakeLists.txt declares (DEPS) a layer that is not below it.
# The build refuses the first two already (each target sees only its include view); this check
# also names the upward declaration that would have let them through.
#   scripts/check_layers.sh [ROOT]    the tree at ROOT (default: this repository)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"

# The layers, lowest first, as rank numbers: a layer sees the layers of a lower rank. sqlite and
# postgres share a rank and do not see each other; the module libraries (src/module) see all.
declare -A rank=([platform]=1 [runtime]=2 [clientdata]=3 [common]=4 [data]=5 [host]=6
                 [sqlite]=7 [postgres]=7 [services]=8 [module]=9)

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# The platform headers exported to hosts, as src/platform/CMakeLists.txt lists them.
exports=$(sed -n 's/.*TAMSORA_HOST_HEADERS *$//; /^ *"[a-z_.;]*")$/{s/[ ")]//g; s/;/ /g; p}' \
  "$root/src/platform/CMakeLists.txt" 2>/dev/null || true)

# C headers of libraries, not of the OS, and the folders that may include them: the tool's line
# editor.
declare -A libraries=([editline/readline.h]=apps)

# sources DIR: the C++ files under DIR, one a line ("" when DIR does not exist).
sources() {
  [ -d "$1" ] || return 0
  find "$1" -type f \( -name '*.h' -o -name '*.cpp' \) | sort
}

# includes FILE: "line folder rest" for each quoted include of a header in a folder.
includes() {
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/[^"]*"' "$1" |
    sed -E 's|^([0-9]+):[^"]*"([^"/]+)/([^"]*)".*|\1 \2 \3|' || true
}

for dir in "$root"/src/*/; do
  layer=$(basename "$dir")
  [ -n "${rank[$layer]:-}" ] || { fail "src/$layer: a folder that is not a layer"; continue; }
  while read -r file; do
    while read -r line folder rest; do
      [ "$folder" = tamsora ] || [ "$folder" = "$layer" ] && continue
      if [ -z "${rank[$folder]:-}" ] || [ "${rank[$folder]}" -ge "${rank[$layer]}" ]; then
        fail "${file#"$root"/}:$line: includes \"$folder/$rest\"; layer $layer sees only layers below it"
      fi
    done < <(includes "$file")
  done < <(sources "$dir")
  deps=""
  [ -f "${dir}CMakeLists.txt" ] &&
    deps=$(tr '\n' ' ' < "${dir}CMakeLists.txt" | sed -n 's/.*DEPS\([^)]*\)).*/\1/p')
  for dep in $deps; do
    dep=${dep#tamsora_}
    [ -n "${rank[$dep]:-}" ] || continue  # a library that is not a layer (threads, dl)
    if [ "${rank[$dep]}" -ge "${rank[$layer]}" ]; then
      fail "src/$layer/CMakeLists.txt: declares tamsora_$dep; layer $layer depends only on layers below it"
    fi
  done
done

for dir in "$root/hostkit" "$root/apps"; do
  while read -r file; do
    while read -r line folder rest; do
      case "$folder" in
        tamsora | runtime) continue ;;
        platform) [[ " $exports " == *" $rest "* ]] && continue ;;
      esac
      fail "${file#"$root"/}:$line: includes \"$folder/$rest\"; a host sees the contract, the class library and the platform headers exported to hosts"
    done < <(includes "$file")
  done < <(sources "$dir")
done

for dir in "$root"/src/*/ "$root/hostkit" "$root/apps" "$root/include"; do
  [ "$(basename "$dir")" = platform ] && continue
  while read -r file; do
    while IFS=: read -r line text; do
      header=${text#*<}
      header=${header%%>*}
      [ "${libraries[$header]:-}" = "$(basename "$dir")" ] && continue
      fail "${file#"$root"/}:$line: ${text#"${text%%[![:space:]]*}"}: only src/platform includes OS headers"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+\.h>' "$file" || true)
  done < <(sources "$dir")
done

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures offence(s) against the layer order (docs/architecture.md)" >&2
  exit 1
fi
