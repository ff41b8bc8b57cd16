#!/usr/bin/env bash
# The xboard engine's clock commands between two builds:
#   xboard_clock_dialogues.sh ENGINE_A ENGINE_B [WORK_DIR]
# Plays a table of dialogues with "st", "time" and "otim" through each engine
# (pelgrin), each run in a fresh folder of its own with the book beside it,
# and compares what they print and the learn file they leave. Every dialogue
# ends its searches by a rule that does not depend on the machine's speed: a
# mate found, or a clock at or below the reserve, whose hard limit of 0 ends
# the search at its first clock reading (node 4096). A change meant to keep
# the clock prints "dialogues identical".
set -euo pipefail
a=$1 b=$2
work=${3:-$(mktemp -d)}
book=$(dirname "$(readlink -f "$0")")/../data/Velkor.bk

mate2="setboard r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10"
middle="setboard r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"
endgame="setboard 8/5pk1/6p1/8/3R4/6P1/5PKP/3r4 b - - 0 40"
dialogues=(
  "st 5|$mate2|go"
  "time 30000|otim 30000|$mate2|go"
  "st 1|time 100000|$mate2|go"
  "$middle|time 0|otim 1000|go"
  "$middle|time 60|otim 60|go"
  "$middle|st 2|time 75|go"
  "$endgame|time 50|otim 900|d1d2|time 40|otim 890|g7h6|time 30|otim 880|h6h5"
  "$middle|time 70|otim 6000|h2h3|time 65|otim 5900|a2a3|time 60|st 3|b2b3"
  "$middle|time 70|otim 70|go|new|$endgame|time 60|go"
)

run() {   # engine, dialogue number, dialogue
    local dir="$work/$(basename "$(dirname "$1")")-$2"
    rm -rf "$dir" && mkdir -p "$dir" && cp "$1" "$dir/pelgrin" && cp "$book" "$dir/"
    { echo "protover 2"; tr '|' '\n' <<<"$3"; echo quit; } | (cd "$dir" && ./pelgrin 2>&1) |
        awk '/^ *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ / { $3 = "T" } { print }' >"$dir/out.txt"
    echo "$dir"
}

same=1
for i in "${!dialogues[@]}"; do
    da=$(run "$a" "$i" "${dialogues[$i]}")
    db=$(run "$b" "$i" "${dialogues[$i]}")
    moves=$(grep -c '^move ' "$da/out.txt" || true)
    lines=$(grep -cE '^ *[0-9]+ +-?[0-9]+ ' "$da/out.txt" || true)
    if cmp -s "$da/out.txt" "$db/out.txt" && { [ ! -f "$da/learnch12.dat" ] || cmp -s "$da/learnch12.dat" "$db/learnch12.dat"; }; then
        echo "dialogue $i: identical ($moves moves, $lines thinking lines): ${dialogues[$i]}"
    else
        same=0
        echo "dialogue $i: DIFFERENT: ${dialogues[$i]}"
        diff "$da/out.txt" "$db/out.txt" | head -20 || true
    fi
done
if [ $same = 1 ]; then echo "dialogues identical"; else echo "dialogues differ"; exit 1; fi
