#!/usr/bin/env bash
# Speed of the search, measured the same way for every change:
#   instructions [BENCH] [DEPTH]
#       callgrind's instruction count of one pelgrin-bench run divided by the
#       bench's node count (default build/release/tools/pelgrin-bench, depth 7),
#       with the profile kept for callgrind_annotate; then the marginal
#       instructions per node between depth 2 and DEPTH, (I_D - I_2) / (N_D - N_2),
#       which leaves out the fixed cost of start-up and the book
#   nps BENCH_A BENCH_B [RUNS] [DEPTH]
#       the two benchmarks run alternately RUNS times each (default 5, depth 9);
#       prints every run's nodes per second and the median of each
#   thinking ENGINE_A ENGINE_B [DEPTH]
#       the thinking lines of two UCI engines (pelgrin-uci) on the ten test
#       positions searched to DEPTH (default 9), book and learning off, each
#       in a folder of its own, compared without time, nps and hashfull: a
#       change meant to keep the search prints "thinking lines identical"
#   build COMMIT DIR
#       builds COMMIT's pelgrin-bench and pelgrin-uci (release, tests off) in a
#       git worktree of this repository and leaves them in DIR: the "before" of
#       a comparison, e.g. "build main old" then "nps old/pelgrin-bench ..." or
#       "thinking old/pelgrin-uci ..."
# Compare builds of the same type only; both must print the same node count.
set -euo pipefail

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

case ${1:-} in
instructions)
    bench=${2:-build/release/tools/pelgrin-bench}
    depth=${3:-7}
    command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
    out=$(mktemp -d)
    # Sets instructions and nodes for one callgrind run at depth $1.
    count() {
        valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$1.out" "$bench" --depth "$1" \
            >"$out/bench-$1.txt" 2>"$out/valgrind-$1.txt"
        instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/valgrind-$1.txt")
        nodes=$(sed -n 's/^nodes \([0-9]*\)$/\1/p' "$out/bench-$1.txt")
    }
    count "$depth"
    deep_instructions=$instructions deep_nodes=$nodes
    echo "depth $depth: $instructions instructions, $nodes nodes, $((instructions / nodes)) instructions per node"
    echo "profile: callgrind_annotate $out/callgrind-$depth.out"
    if [ "$depth" -gt 2 ]; then
        count 2
        echo "depth 2: $instructions instructions, $nodes nodes"
        echo "marginal, depth 2 to $depth: $(((deep_instructions - instructions) / (deep_nodes - nodes))) instructions per node"
    fi
    ;;
thinking)
    [ $# -ge 3 ] || { echo "usage: $0 thinking ENGINE_A ENGINE_B [DEPTH]" >&2; exit 2; }
    depth=${4:-9}
    root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
    out=$(mktemp -d)
    # The positions as the benchmark has them, one FEN a line.
    sed -n 's/^ *"\([^"]*\)",$/\1/p' "$root/search/test_positions.cpp" >"$out/positions"
    [ -s "$out/positions" ] || { echo "no test positions found" >&2; exit 2; }
    # Prints the thinking lines of engine $1 (in folder $2), less what varies from run to run.
    think_all() {
        mkdir -p "$2"
        cp "$1" "$2/engine"
        coproc ENGINE { cd "$2" && exec ./engine; }
        printf 'uci\nsetoption name OwnBook value false\nsetoption name Learning value false\n' >&"${ENGINE[1]}"
        while read -r fen; do
            printf 'ucinewgame\nposition fen %s\ngo depth %d\n' "$fen" "$depth" >&"${ENGINE[1]}"
            # Each search ends with its bestmove, before the next is sent.
            while read -r line <&"${ENGINE[0]}"; do
                case $line in
                "info depth"*currmove*) ;;
                "info depth"*) sed -E 's/ (time|nps|hashfull) [0-9]+//g' <<<"$line" ;;
                bestmove*) echo "$line"; break ;;
                esac
            done
        done <"$out/positions"
        echo quit >&"${ENGINE[1]}"
        wait "$ENGINE_PID"
    }
    think_all "$2" "$out/a" >"$out/a.txt"
    think_all "$3" "$out/b" >"$out/b.txt"
    echo "$(grep -vc '^position' "$out/a.txt") thinking lines of $2 at depth $depth"
    if diff "$out/a.txt" "$out/b.txt" >"$out/diff.txt"; then
        echo "thinking lines identical"
    else
        echo "thinking lines differ:"
        head -n 20 "$out/diff.txt"
        exit 1
    fi
    ;;
build)
    [ $# -eq 3 ] || { echo "usage: $0 build COMMIT DIR" >&2; exit 2; }
    commit=$2 dir=$3
    root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    source=$dir/source
    git -C "$root" worktree add --detach "$source" "$commit" >/dev/null
    trap 'git -C "$root" worktree remove --force "$source"' EXIT
    cmake -S "$source" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DPELGRIN_TESTS=OFF >/dev/null
    cmake --build "$dir/build" -j"${JOBS:-2}" --target pelgrin-bench pelgrin-uci >/dev/null
    cp "$dir/build/tools/pelgrin-bench" "$dir/build/pelgrin-uci" "$dir/"
    echo "$dir/pelgrin-bench, $dir/pelgrin-uci: built from $(git -C "$root" rev-parse --short "$commit")"
    ;;
nps)
    [ $# -ge 3 ] || { echo "usage: $0 nps BENCH_A BENCH_B [RUNS] [DEPTH]" >&2; exit 2; }
    a=$2 b=$3 runs=${4:-5} depth=${5:-9}
    : >/tmp/measure_speed_a.$$
    : >/tmp/measure_speed_b.$$
    for ((i = 1; i <= runs; i++)); do
        "$a" --depth "$depth" | sed -n 's/^nps //p' >>/tmp/measure_speed_a.$$
        "$b" --depth "$depth" | sed -n 's/^nps //p' >>/tmp/measure_speed_b.$$
        echo "run $i: $(tail -n 1 /tmp/measure_speed_a.$$) $(tail -n 1 /tmp/measure_speed_b.$$)"
    done
    echo "median nps: $a $(median </tmp/measure_speed_a.$$), $b $(median </tmp/measure_speed_b.$$)"
    rm -f /tmp/measure_speed_a.$$ /tmp/measure_speed_b.$$
    ;;
*)
    echo "usage: $0 instructions [BENCH] [DEPTH] | nps BENCH_A BENCH_B [RUNS] [DEPTH] | thinking ENGINE_A ENGINE_B [DEPTH] | build COMMIT DIR" >&2
    exit 2
    ;;
esac
