#!/usr/bin/env bash
# Speed of the search, measured the same way for every change:
#   instructions [BENCH] [DEPTH]
#       callgrind's instruction count of one pelgrin-bench run divided by the
#       bench's node count (default build/release/tools/pelgrin-bench, depth 7),
#       with the profile kept for callgrind_annotate
#   nps BENCH_A BENCH_B [RUNS] [DEPTH]
#       the two benchmarks run alternately RUNS times each (default 5, depth 9);
#       prints every run's nodes per second and the median of each
# Compare builds of the same type only; both must print the same node count.
set -euo pipefail

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

case ${1:-} in
instructions)
    bench=${2:-build/release/tools/pelgrin-bench}
    depth=${3:-7}
    command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
    out=$(mktemp -d)
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$bench" --depth "$depth" \
        >"$out/bench.txt" 2>"$out/valgrind.txt"
    instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/valgrind.txt")
    nodes=$(sed -n 's/^nodes \([0-9]*\)$/\1/p' "$out/bench.txt")
    echo "depth $depth: $instructions instructions, $nodes nodes, $((instructions / nodes)) instructions per node"
    echo "profile: callgrind_annotate $out/callgrind.out"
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
    echo "usage: $0 instructions [BENCH] [DEPTH] | nps BENCH_A BENCH_B [RUNS] [DEPTH]" >&2
    exit 2
    ;;
esac
