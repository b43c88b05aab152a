#!/usr/bin/env bash
# Rewrites the configuration reference in docs/guide.md (between its reference markers) from the
# class descriptors of the module built in build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/default -j "$(nproc)" --target tamsora >/dev/null
reference="$(mktemp)"
trap 'rm -f "$reference"' EXIT
build/default/bin/tamsora reference >"$reference"
awk -v reference="$reference" '
  /<!-- reference:begin -->/ { print; while ((getline line < reference) > 0) print line; skip = 1; next }
  /<!-- reference:end -->/ { skip = 0 }
  !skip { print }
' docs/guide.md >docs/guide.md.new
mv docs/guide.md.new docs/guide.md
