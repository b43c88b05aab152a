#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent: runs apt-get only
# when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  libsqlcipher-dev libsqlite3-dev sqlite3
  libpugixml-dev nlohmann-json3-dev libcli11-dev pkgconf
  postgresql libpq-dev pgbouncer
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
