#!/bin/bash
# Measures what thinking on the opponent's time is worth: pelgrin-uci with
# pondering on against pelgrin-uci with it off (or against a peer engine), in
# real games under xboard with polyglot (tools/match/run_match.py), Learning
# off in both, each engine in its own folder. Prints W-D-L, score and the Elo
# difference of pondering with its 95 % error, and polyglot's ponder hits.
#
#   tools/match/ponder.sh [--build-dir DIR] [--results DIR] [--games N]
#                         [--tc BASE+INC] [--concurrency P] [--peer PATH]
#
# Defaults: build/release, build/match/ponder (resumed by a later run, adding
# games), 100 games, 10+0.1, 3 pairs at once (a pondering pair keeps two cores
# busy). --peer PATH: the engine without pondering is that UCI engine instead
# (e.g. /usr/games/stockfish) and the results go to build/match/ponder-PEER.
# The engine must declare the Ponder option; without it the script says so and
# exits with status 77.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/release"
results=
games=100
tc=10+0.1
concurrency=3
peer=
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --results) results=$2; shift 2 ;;
        --games) games=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --concurrency) concurrency=$2; shift 2 ;;
        --peer) peer=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "ponder.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
engine="$build/pelgrin-uci"
. "$here/engine_check.sh"
require_engine_option ponder.sh "$engine" Ponder
if [ -n "$peer" ]; then
    [ -n "$results" ] || results="$root/build/match/ponder-$(basename "$peer")"
    other=(name="$(basename "$peer")" cmd="$peer" proto=uci ponder=off)
else
    [ -n "$results" ] || results="$root/build/match/ponder"
    other=(name=Pelgrin-ponder-off cmd="$engine" proto=uci ponder=off opt=Learning=false opt=Ponder=false)
fi
exec python3 "$here/run_match.py" play --dir "$results" --games "$games" --tc "$tc" \
    --concurrency "$concurrency" \
    -a name=Pelgrin-ponder-on cmd="$engine" proto=uci ponder=on opt=Learning=false opt=Ponder=true \
    -b "${other[@]}"
