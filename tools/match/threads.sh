#!/bin/bash
# Measures what more threads are worth: pelgrin-uci with Threads=T against
# pelgrin-uci with Threads=U (4 against 1 unless told), in real games under xboard with polyglot
# (tools/match/run_match.py), openings from tools/match/openings.epd with
# colours alternating, Learning off in both, each engine in its own folder.
# Prints W-D-L, score and the Elo difference of the threads with its 95 %
# error.
#
#   tools/match/threads.sh [--build-dir DIR] [--results DIR] [--games N]
#                          [--tc BASE+INC] [--threads T] [--against U]
#                          [--concurrency P]
#
# Defaults: build/release, build/match/threads-T (threads-TvU when U is not 1;
# resumed by a later run, adding games), 200 games, 10+0.1, T = 4, U = 1,
# pairs at once: the cores divided by T + U, at most 2 (only one engine of a
# pair thinks at a time, so up to the cores divided by T leaves a core for
# each thread; the script does not assume that). The engine must declare the
# Threads option; without it the script says so and exits with status 77.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/release"
results=
games=200
tc=10+0.1
threads=4
against=1
concurrency=
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --results) results=$2; shift 2 ;;
        --games) games=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        --against) against=$2; shift 2 ;;
        --concurrency) concurrency=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "threads.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
engine="$build/pelgrin-uci"
. "$here/engine_check.sh"
require_engine_option threads.sh "$engine" Threads
if [ -z "$concurrency" ]; then
    concurrency=$(( $(nproc 2>/dev/null || echo 2) / (threads + against) ))
    [ "$concurrency" -ge 1 ] || concurrency=1
    [ "$concurrency" -le 2 ] || concurrency=2
fi
if [ -z "$results" ]; then
    results="$root/build/match/threads-$threads"
    [ "$against" = 1 ] || results="$results"v"$against"
fi
exec python3 "$here/run_match.py" play --dir "$results" --games "$games" --tc "$tc" \
    --concurrency "$concurrency" \
    -a name=Pelgrin-threads-$threads cmd="$engine" proto=uci opt=Threads=$threads opt=Learning=false \
    -b name=Pelgrin-threads-$against cmd="$engine" proto=uci opt=Threads=$against opt=Learning=false
