#!/usr/bin/env bash
# Installs the Debian packages a job needs. Idempotent: runs apt-get only when something is
# missing; uses sudo when not root.
#   scripts/setup.sh           everything the project builds and tests with (scripts/test.sh)
#   scripts/setup.sh tour      the tour: the module, the tool and SQLCipher (scripts/run.sh)
#   scripts/setup.sh package   what the package check needs (scripts/package_check.sh)
set -euo pipefail

# Everything: the build, both compilers, the analysers, the tests' libraries and server, the
# package tools and the API reference.
packages=(
  build-essential cmake clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  dpkg-dev doxygen
  libsqlcipher-dev libsqlite3-dev sqlite3 sqlcipher
  libpugixml-dev nlohmann-json3-dev libcli11-dev libedit-dev pkgconf
  postgresql libpq-dev pgbouncer
)

# The module and the host framework are built from these; the tool adds CLI11 and libedit.
build_packages=(build-essential cmake libpugixml-dev nlohmann-json3-dev)
case "${1:-all}" in
  all) ;;
  tour) packages=("${build_packages[@]}" libcli11-dev libedit-dev pkgconf libsqlcipher0) ;;
  package)
    packages=("${build_packages[@]}" libcli11-dev libedit-dev libsqlcipher0 libsqlite3-0 pkgconf
              dpkg-dev doxygen) ;;
  *) echo "setup.sh: unknown profile \"$1\" (all, tour, package)" >&2; exit 2 ;;
esac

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
