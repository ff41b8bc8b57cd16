#!/usr/bin/env bash
# What more threads give, measured the same way for every change (a
# benchmark, not a test):
#   nps [BUILD] [DEPTH]
#       pelgrin-bench --threads T over its positions at DEPTH (default 10)
#       for T = 1, 2, 4, 8: nodes per second and the ratio to one thread
#   depth [BUILD] [DEPTH]
#       pelgrin-uci, "go depth DEPTH" (default 14) from five middlegames with
#       T = 1, 2, 4, 8: the milliseconds to the best move, their sum per T and
#       its ratio to one thread
# BUILD defaults to build/release; THREAD_COUNTS="1 4" measures other counts
# (the first is the base). The figures mean something only on idle
# cores: the script prints nproc and the load first; with fewer idle cores
# than threads the larger counts share cores.
set -euo pipefail
mode=${1:-}
build=${2:-build/release}
read -r -a counts <<<"${THREAD_COUNTS:-1 2 4 8}"   # the counts measured, the first the base

echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"

case $mode in
nps)
    depth=${3:-10}
    base=
    for t in "${counts[@]}"; do
        nps=$("$build/tools/pelgrin-bench" --depth "$depth" --threads "$t" | sed -n 's/^nps \([0-9]*\)$/\1/p')
        [ -n "$base" ] || base=$nps
        awk -v t="$t" -v n="$nps" -v b="$base" 'BEGIN { printf "threads %d: %10d nodes per second, %.2f x one thread\n", t, n, n / b }'
    done
    ;;
depth)
    depth=${3:-14}
    positions=(
        "r1bq1r1k/ppp2pp1/2nbp2p/6NQ/3P4/2PB4/P1P2PPP/R1B2RK1 b - - 0 12"
        "2r2b1r/p1qk1ppp/2p1pn2/1B6/Pp6/4PP2/1PQB1P1P/2R2RK1 w - - 0 16"
        "r1b1kb1r/ppp1n3/3q4/4pp2/4Q1p1/3B4/PPPP1PP1/R1B1NRK1 w kq - 0 15"
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 b - - 0 10"
    )
    dir=$(mktemp -d)
    cp "$build/pelgrin-uci" "$dir/"
    base=
    for t in "${counts[@]}"; do
        total=0
        line="threads $t:"
        for fen in "${positions[@]}"; do
            # The end of input after a search with a limit of its own: the
            # search runs to it, then the program ends.
            ms=$(printf 'uci\nsetoption name OwnBook value false\nsetoption name Learning value false\nsetoption name Threads value %s\nposition fen %s\ngo depth %s\n' \
                "$t" "$fen" "$depth" | "$dir/pelgrin-uci" | sed -n 's/^info nodes [0-9]* nps [0-9]* time \([0-9]*\)$/\1/p' | tail -n 1)
            line="$line $(printf '%7s' "$ms")"
            total=$((total + ms))
        done
        [ -n "$base" ] || base=$total
        awk -v l="$line" -v s="$total" -v b="$base" 'BEGIN { printf "%s ms, sum %d ms, %.2f x faster than one thread\n", l, s, b / s }'
    done
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 nps|depth [BUILD] [DEPTH]" >&2
    exit 2
    ;;
esac
