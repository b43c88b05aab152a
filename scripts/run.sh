#!/usr/bin/env bash
# The main job: installs what is missing, builds the command-line tool and the modules, and takes
# the tour of README.md with the sample configuration examples/tour/tour.json (a provider on an
# encrypted database, a connection with an initializer, a data control with an SQL map): creates
# the database, fills it, queries it in three formats, upgrades it through the initializer, runs
# mapped statements with arguments, and shows that it cannot be read without its key; then starts
# on a database file without any configuration.
#
# The key comes from TAMSORA_KEY; when it is not set, this run makes a random one (never shown).
set -euo pipefail
cd "$(dirname "$0")/.."

# The tour needs the module, its host framework and the tool only (no tests, server, clang or
# analysers): a build of its own in build/run, which shows its progress. Everything the install
# puts in place is built, so that `cmake --install build/run` works right after this job.
# TAMSORA_JOBS sets the parallel build jobs (default: every core).
scripts/setup.sh tour
echo "== configuring build/run"
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSORA_BUILD_TESTS=OFF \
  -DTAMSORA_BUILD_BENCHMARKS=OFF -DTAMSORA_BUILD_EXAMPLES=OFF >/dev/null
echo "== building the tool, the modules and the host framework"
cmake --build build/run -j "${TAMSORA_JOBS:-$(nproc)}"

# The tour works in build/tour: the sample configuration (which names SQLCipher by its bare
# name, found by the system loader) and the database it names (relative names resolve beside
# the configuration).
tour=build/tour
rm -rf "$tour"
mkdir -p "$tour"
cp examples/tour/tour.json "$tour/tour.json"
if [ -z "${TAMSORA_KEY:-}" ]; then
  TAMSORA_KEY="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
fi
export TAMSORA_KEY
export PATH="$(pwd)/build/run/bin:$PATH"
cd "$tour"

# Shows a command as a user types it, runs it (its errors in line with its output), and shows
# a failing one's exit code.
step() {
  local shown="" argument
  for argument in "$@"; do
    case "$argument" in
      *[\ \'\*\(]*) shown+=" \"$argument\"" ;;
      *) shown+=" $argument" ;;
    esac
  done
  printf '\n$%s\n' "$shown"
  local status=0
  "$@" 2>&1 || status=$?
  [ "$status" -eq 0 ] || echo "(exit $status)"
}

step tamsora exec --config tour.json --provider shop \
  "create table product (id integer primary key, name text, price real, stock integer)" \
  "insert into product values (1, 'Tea', 3.5, 120)" \
  "insert into product values (2, 'Coffee', 7.25, 80)" \
  "insert into product values (3, 'Cocoa', 4.8, 15)"
step tamsora query --config tour.json --provider shop --format table \
  "select * from product order by id"
step tamsora init --config tour.json --connection shop-connection
step tamsora init --config tour.json --connection shop-connection
step tamsora run --config tour.json --control catalogue --format table by-category --arg brew
step tamsora run --config tour.json --control catalogue --exec restock --arg Cocoa --arg 10
step tamsora run --config tour.json --control catalogue --format table by-name --arg Cocoa
step tamsora run --config tour.json --control catalogue --format table by-name \
  --arg "Cocoa' or '1'='1"
step tamsora query --config tour.json --provider shop --format csv --limit 2 --offset 1 \
  "select name, price from product order by price desc"
step tamsora query --config tour.json --provider shop --format json \
  "select name, stock from product where stock < 100 order by stock"
step env TAMSORA_KEY=not-the-key tamsora query --config tour.json --provider shop \
  "select count(*) from product"
printf "\n$ head -c 16 shop.db | od -An -tx1   # not \"SQLite format 3\": encrypted\n"
head -c 16 shop.db | od -An -tx1

# The start without a configuration: a database file in place of --config and --provider
# (without a key, the plain engine and a note that the new file is not encrypted); the values
# come back typed as the engine holds them, and `config new` writes the configuration of the
# same provider to start from.
unset TAMSORA_KEY
step tamsora exec notes.db "create table note (id integer primary key, body text, stars)" \
  "insert into note (body, stars) values ('first', 3), ('second', 4.5)"
step tamsora query notes.db --format json \
  "select count(*) as notes, avg(stars) as stars, max(body) as last from note"
step tamsora query notes.db "selct * from note"
step tamsora config new notes.db
