#!/bin/bash
# Measures Pelgrin's strength levels and its full strength in Elo on the scale
# of the yardstick (Debian's stockfish with UCI_LimitStrength and UCI_Elo,
# range 1350-2850), in real games under xboard (tools/match/run_match.py).
#
#   tools/match/levels.sh [OPTIONS] [levels|full|below|report]...
#
# levels  Pelgrin at level E against the yardstick at E, for every E of
#         --levels, at --tc (60+0.6): per level the score, the Elo difference
#         with its 95 % error and the level's measured Elo (E + difference).
#         Needs the level option (pelgrin-uci: UCI_LimitStrength + UCI_Elo;
#         pelgrin: --elo E); the script checks that the engine has it.
# full    full-strength Pelgrin (learning on, as a user's, each engine in its
#         own folder) against the yardstick at every E of --full-levels, then
#         one rating fitted to all those games (maximum likelihood, logistic
#         model, 95 % interval).
# below   the levels below the yardstick's range, by games between neighbouring
#         levels of Pelgrin itself (E against E+200, which should score about
#         24 %), at --below-tc (10+0.1; a level is a strength, not a time);
#         each is placed from the measured Elo of the level above it.
# report  the tables of everything measured so far (also printed after each
#         of the others).
# Without a mode: levels full below.
#
# Options:
#   --build-dir DIR     where pelgrin and pelgrin-uci are (default build/release)
#   --results DIR       results (default build/match/levels); one folder per
#                       match, which a later run resumes, adding games
#   --games N           games per match (default 30)
#   --tc BASE+INC       seconds (default 60+0.6)
#   --below-tc BASE+INC (default 10+0.1)
#   --levels "E ..."    (default 1400, 1600, ... up to the top of the engine's
#                       UCI_Elo range, and that top itself: full strength)
#   --full-levels "E ..." (default "1800 1900 2000 2100")
#   --below-levels "E ..." (default "800 1000 1200"; each plays E+200)
#   --level-engine uci|xboard  how Pelgrin plays a level: pelgrin-uci through
#                       polyglot (default) or pelgrin --elo E
#   --full-engine xboard|uci   how full Pelgrin plays (default xboard: the
#                       pelgrin engine itself, no adapter)
#   --jobs P            pairs of engines playing at once in all (default:
#                       half the cores less one, at least 1); matches run side
#                       by side, each with --pairs pairs
#   --pairs K           pairs per match (default 1: a match's learner is one)
#   --openings FILE     (default tools/match/openings.epd)
#   --yardstick PATH    (default /usr/games/stockfish)
#   --yardstick-opt NAME=VALUE  another option for the yardstick (repeatable),
#                       e.g. "Move Overhead=100"
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runner="$here/run_match.py"

build="$root/build/release"
results="$root/build/match/levels"
games=30
tc=60+0.6
below_tc=10+0.1
levels=
full_levels="1800 1900 2000 2100"
below_levels="800 1000 1200"
level_engine=uci
full_engine=xboard
cores=$(nproc 2>/dev/null || echo 2)
jobs=$(( (cores - 1) / 2 )); [ "$jobs" -ge 1 ] || jobs=1
pairs=1
yardstick=/usr/games/stockfish
yardstick_opts=()
openings="$here/openings.epd"
modes=()

while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --results) mkdir -p "$2" && results=$(cd "$2" && pwd); shift 2 ;;
        --games) games=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --below-tc) below_tc=$2; shift 2 ;;
        --levels) levels=$2; shift 2 ;;
        --full-levels) full_levels=$2; shift 2 ;;
        --below-levels) below_levels=$2; shift 2 ;;
        --level-engine) level_engine=$2; shift 2 ;;
        --full-engine) full_engine=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --pairs) pairs=$2; shift 2 ;;
        --yardstick) yardstick=$2; shift 2 ;;
        --openings) openings=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
        --yardstick-opt) yardstick_opts+=("opt=$2"); shift 2 ;;
        levels|full|below|report) modes+=("$1"); shift ;;
        -h|--help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "levels.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
[ ${#modes[@]} -gt 0 ] || modes=(levels full below)
mkdir -p "$results"

uci_engine="$build/pelgrin-uci"
xb_engine="$build/pelgrin"

# Whether the engine has the strength levels.
uci_has_levels() {
    [ -x "$uci_engine" ] && printf 'uci\nquit\n' | timeout 10 "$uci_engine" 2>/dev/null |
        grep -q '^option name UCI_Elo '
}
xboard_has_levels() {
    [ -x "$xb_engine" ] && timeout 10 "$xb_engine" --help 2>&1 | grep -q -- '--elo'
}

# 1400, 1600, ... up to the top of pelgrin-uci's UCI_Elo range, and the top.
default_levels() {
    local top e out=""
    top=$(printf 'uci\nquit\n' | timeout 10 "$uci_engine" 2>/dev/null |
        sed -n 's/^option name UCI_Elo type spin .* max \([0-9]*\).*/\1/p' | head -1)
    [ -n "$top" ] || top=2000
    for ((e = 1400; e <= top; e += 200)); do out+="$e "; done
    [ $(( (top - 1400) % 200 )) -eq 0 ] || out+="$top"
    echo $out
}

# The words describing Pelgrin at level E for run_match.py.
level_words() {
    local e=$1
    if [ "$level_engine" = uci ]; then
        echo "name=Pelgrin-$e cmd=$uci_engine proto=uci opt=UCI_LimitStrength=true opt=UCI_Elo=$e"
    else
        echo "name=Pelgrin-$e cmd=$xb_engine arg=--elo arg=$e"
    fi
}
full_words() {
    if [ "$full_engine" = uci ]; then
        echo "name=Pelgrin cmd=$uci_engine proto=uci"
    else
        echo "name=Pelgrin cmd=$xb_engine"
    fi
}

# Matches run side by side, each with $pairs pairs, $jobs pairs in all.
running=0
launch() {   # launch DIR TC A-WORDS -- B-WORDS...
    local dir=$1 control=$2; shift 2
    local a=() b=() side=a
    for w in "$@"; do
        if [ "$w" = -- ]; then side=b; continue; fi
        if [ $side = a ]; then a+=("$w"); else b+=("$w"); fi
    done
    while [ $(( (running + 1) * pairs )) -gt "$jobs" ] && [ "$running" -gt 0 ]; do
        wait -n; running=$((running - 1))
    done
    echo "levels.sh: $(basename "$dir"): ${a[*]} against ${b[*]} at $control, $games games (log $dir.log)"
    python3 "$runner" play --dir "$dir" --games "$games" --tc "$control" --concurrency "$pairs" \
        --openings "$openings" -a "${a[@]}" -b "${b[@]}" >"$dir.log" 2>&1 &
    running=$((running + 1))
}
finish() {
    while [ "$running" -gt 0 ]; do wait -n; running=$((running - 1)); done
}

yardstick_words() {
    echo "name=Yardstick-$1 cmd=$yardstick proto=uci opt=UCI_LimitStrength=true opt=UCI_Elo=$1"
}

report() {
    local items=() e
    echo
    echo "== Levels against the yardstick at the same Elo ($tc), measured = level + difference"
    for e in $levels; do [ -d "$results/level-$e" ] && items+=("$results/level-$e=$e"); done
    [ ${#items[@]} -gt 0 ] && python3 "$runner" table "${items[@]}" || echo "(none yet)"
    items=()
    echo
    echo "== Full strength against the yardstick's levels ($tc)"
    for e in $full_levels; do [ -d "$results/full-vs-$e" ] && items+=("$results/full-vs-$e=$e"); done
    if [ ${#items[@]} -gt 0 ]; then
        python3 "$runner" table "${items[@]}"
        python3 "$runner" fit "${items[@]}"
        for i in "${items[@]}"; do python3 "$runner" report "${i%=*}" | grep -E 'on time|not counted'; done
    else
        echo "(none yet)"
    fi
    echo
    echo "== Levels below the yardstick's range: level E against level E+200 ($below_tc)"
    local placed=() sorted
    sorted=$(printf '%s\n' $below_levels | sort -rn)
    items=()
    for e in $sorted; do [ -d "$results/below-$e" ] && items+=("$results/below-$e=0"); done
    if [ ${#items[@]} -gt 0 ]; then
        python3 "$runner" table "${items[@]}" | sed '1s/measured/  (diff)/'
        # Each level placed from the one above: the measured Elo of level
        # E+200 (from the yardstick's match, or placed itself) + difference.
        python3 - "$results" "$runner" $sorted <<'PY'
import sys, os
results, runner, levels = sys.argv[1], sys.argv[2], [int(x) for x in sys.argv[3:]]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(runner)))
import run_match as rm
def measured(d, base):
    w, dr, l = rm.tally(rm.all_results(d))
    if w + dr + l == 0: return None
    s = rm.elo_summary(w, dr, l)
    return None if s[1] is None else (base + s[1], s[2], s[3])
placed = {}
for e in levels:
    above = e + 200
    if above in placed: top = placed[above]
    else:
        m = measured(os.path.join(results, "level-%d" % above), above)
        top = m[0] if m else None
    m = measured(os.path.join(results, "below-%d" % e), 0)
    if m is None or top is None:
        print("level %d: not placed (%s)" % (e, "no games" if m is None else "level %d not measured" % above)); continue
    placed[e] = top + m[0]
    err = "+- %.0f" % ((m[2] - m[1]) / 2) if m[1] is not None and m[2] is not None else "(unbounded)"
    print("level %d: placed at %.0f %s (level %d measured at %.0f, difference %+.0f)" % (e, placed[e], err, above, top, m[0]))
PY
    else
        echo "(none yet)"
    fi
}

[ -n "$levels" ] || levels=$(default_levels)

for mode in "${modes[@]}"; do
    case "$mode" in
        levels)
            if [ "$level_engine" = uci ]; then uci_has_levels; else xboard_has_levels; fi ||
                { echo "levels.sh: the $level_engine engine has no strength levels yet (UCI_Elo / --elo): levels skipped" >&2; continue; }
            for e in $levels; do
                launch "$results/level-$e" "$tc" $(level_words "$e") -- $(yardstick_words "$e") "${yardstick_opts[@]}"
            done ;;
        full)
            for e in $full_levels; do
                launch "$results/full-vs-$e" "$tc" $(full_words) -- $(yardstick_words "$e") "${yardstick_opts[@]}"
            done ;;
        below)
            if [ "$level_engine" = uci ]; then uci_has_levels; else xboard_has_levels; fi ||
                { echo "levels.sh: the $level_engine engine has no strength levels yet (UCI_Elo / --elo): below skipped" >&2; continue; }
            for e in $below_levels; do
                launch "$results/below-$e" "$below_tc" $(level_words "$e") -- $(level_words $((e + 200)))
            done ;;
        report) ;;
    esac
done
finish
report
