#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the quick-start example, which loads
# the module into a host, configures a provider, creates an encrypted database, writes and
# queries it, and prints the rows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/default -j "$(nproc)" --target quickstart
build/default/examples/quickstart/quickstart "$@"
