#!/bin/bash
# Measures what the kept table is worth in games: pelgrin-uci of this build
# (its table kept from move to move) against a pelgrin-uci whose every search
# starts from an empty table (a build from before the kept table: see
# tools/measure_speed.sh build), both with Threads 1, Learning off and their
# default Hash, in real games under xboard with polyglot
# (tools/match/run_match.py), openings from tools/match/openings.epd with
# colours alternating, each engine in its own folder. Prints W-D-L, score and
# the Elo difference of the kept table with its 95 % error.
#
#   tools/match/table_kept.sh --before DIR [--build-dir DIR] [--results DIR]
#                             [--games N] [--tc BASE+INC] [--concurrency P]
#
# Defaults: build/release, build/match/table-kept (resumed by a later run,
# adding games), 200 games, 10+0.1, 2 pairs at once.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/release"
before=
results=
games=200
tc=10+0.1
concurrency=2
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --before) before=$(cd "$2" && pwd); shift 2 ;;
        --results) results=$2; shift 2 ;;
        --games) games=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --concurrency) concurrency=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "table_kept.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
[ -n "$before" ] || { echo "table_kept.sh: --before DIR names the build without the kept table" >&2; exit 2; }
[ -n "$results" ] || results="$root/build/match/table-kept"
exec python3 "$here/run_match.py" play --dir "$results" --games "$games" --tc "$tc" \
    --concurrency "$concurrency" \
    -a name=Pelgrin-kept cmd="$build/pelgrin-uci" proto=uci opt=Threads=1 opt=Learning=false \
    -b name=Pelgrin-empty cmd="$before/pelgrin-uci" proto=uci opt=Threads=1 opt=Learning=false
