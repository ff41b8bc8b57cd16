#!/bin/bash
# Plays one game of the UCI engine under the real xboard interface, the way
# xboard runs UCI engines (-fUCI: through the polyglot adapter), headless on a
# virtual display, against a peer engine; fails on an illegal or refused move,
# a crash, a hang or a loss on time, and prints the engine's clock at its last
# move.
#
#   uci_polyglot_game.sh ENGINE WORKDIR [PEER]
#
# ENGINE is pelgrin-uci (its opening book, if any, beside it); WORKDIR is
# emptied and receives the game's PGN, xboard's debug log, polyglot's log and
# the engine's standard error. PEER is hoichess (default), phalanx or fairymax
# from /usr/games. Environment: PELGRIN_COLOUR=white|black (default white),
# XBOARD_TC base time as xboard's -tc takes it (default 0:30), XBOARD_INC
# increment in seconds (default 0.3; 0 for a sudden death without one),
# XBOARD_GAME_MOVES moves before the game is adjudicated a draw (default 50),
# XBOARD_GAME_TIMEOUT seconds (default 600), XBOARD_PONDER=1 for a game with
# pondering on (both engines think on the other's time; the adapter's log
# must then show ponder hits). Exits with 77 (a skip) when
# xboard, polyglot or xvfb-run is missing. (The adapter passes whole seconds
# of increment only: at 0.3 s the engine sees a sudden death.)
set -u

engine=${1:?usage: uci_polyglot_game.sh ENGINE WORKDIR [PEER]}
workdir=${2:?usage: uci_polyglot_game.sh ENGINE WORKDIR [PEER]}
peer=${3:-hoichess}
colour=${PELGRIN_COLOUR:-white}
base=${XBOARD_TC:-0:30}
increment=${XBOARD_INC:-0.3}
game_moves=${XBOARD_GAME_MOVES:-50}
game_timeout=${XBOARD_GAME_TIMEOUT:-600}
ponder=${XBOARD_PONDER:-0}
ponder_flag=-xponder
[ "$ponder" = 1 ] && ponder_flag=-ponder

fail() {
    echo "uci_polyglot_game: FAIL: $*" >&2
    exit 1
}

xboard=/usr/games/xboard
polyglot=/usr/games/polyglot
for tool in "$xboard" "$polyglot" "$(command -v xvfb-run)"; do
    if [ ! -x "$tool" ]; then
        echo "uci_polyglot_game: SKIP: needs xboard, polyglot and xvfb-run (missing: ${tool:-xvfb-run})"
        exit 77
    fi
done
case "$peer" in
    hoichess) peer_command="/usr/games/hoichess -x" ;;
    phalanx) peer_command="/usr/games/phalanx -l- -b-" ;;   # no learn file, no book of its own
    fairymax) peer_command="/usr/games/fairymax" ;;
    *) fail "unknown peer engine '$peer' (hoichess, phalanx or fairymax)" ;;
esac
[ -x "/usr/games/$peer" ] || fail "peer engine /usr/games/$peer is not installed"
[ -x "$engine" ] || fail "engine $engine is not executable"

# A private copy of the engine, so that its learn file lands in the work
# directory; a wrapper keeps its standard error and its exit status.
rm -rf "$workdir"
mkdir -p "$workdir/engine" "$workdir/peer" "$workdir/home" || fail "cannot create $workdir"
workdir=$(cd "$workdir" && pwd)
cp "$engine" "$workdir/engine/pelgrin-uci" || fail "cannot copy $engine"
book="$(dirname "$engine")/Velkor.bk"
[ -f "$book" ] && cp "$book" "$workdir/engine/"
cat > "$workdir/engine/run-pelgrin-uci" <<'WRAPPER'
#!/bin/bash
# Outlives the adapter's signals long enough to record how the engine ended.
trap '' TERM HUP INT
here=$(dirname "$0")
"$here/pelgrin-uci" 2>>"$here/stderr.log"
echo "$?" >>"$here/exit-status"
WRAPPER
chmod +x "$workdir/engine/run-pelgrin-uci"

pgn="$workdir/game.pgn"
debug_log="$workdir/xboard.debug"
adapter_log="$workdir/polyglot.log"
adapter="$polyglot -noini -log true -lf \"$adapter_log\" -ec \"%fcp\" -ed \"%fd\""
if [ "$colour" = white ]; then
    first=(-fUCI -fcp "$workdir/engine/run-pelgrin-uci" -fd "$workdir/engine" -scp "$peer_command" -sd "$workdir/peer")
else
    first=(-fcp "$peer_command" -fd "$workdir/peer" -sUCI -scp "$workdir/engine/run-pelgrin-uci" -sd "$workdir/engine")
fi

echo "uci_polyglot_game: pelgrin-uci ($colour) through polyglot against $peer, $base + $increment s, ponder $ponder, in $workdir"
HOME="$workdir/home" timeout --kill-after=20 "$game_timeout" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$xboard" "${first[@]}" -adapterCommand "$adapter" \
        -mm -mg 1 -tc "$base" -inc "$increment" -autoflag -adjudicateDrawMoves "$game_moves" "$ponder_flag" \
        -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug_log" \
        -popupExitMessage false -popupMoveErrors false -soundProgram /bin/true \
        >"$workdir/xboard.out" 2>&1 &
xboard_run=$!
# xboard keeps waiting for a move from an engine that died: end the game at
# once when the engine ends before xboard does.
while kill -0 "$xboard_run" 2>/dev/null; do
    if [ -s "$workdir/engine/exit-status" ] && kill -0 "$xboard_run" 2>/dev/null; then
        sleep 5   # the normal end: xboard follows its quit within moments
        if kill -0 "$xboard_run" 2>/dev/null; then
            kill -TERM "$xboard_run"
            wait "$xboard_run"
            fail "pelgrin-uci ended during the game with status $(tr '\n' ' ' <"$workdir/engine/exit-status")"
        fi
    fi
    sleep 1
done
wait "$xboard_run"
status=$?
[ "$status" -eq 124 ] || [ "$status" -eq 137 ] && fail "no end of the game within $game_timeout s (hang)"

problems='illegal move|invalid move|forfeit|exited unexpectedly|terminated unexpectedly'
verdicts=$(cat "$debug_log" "$workdir/xboard.out" 2>/dev/null | grep -vE '^[0-9]+ [<>](first|second) *:' |
    grep -iE "$problems" | head -5)
if [ -n "$verdicts" ]; then
    echo "$verdicts" >&2
    fail "xboard reported an illegal move or a dead engine"
fi
[ -s "$pgn" ] || fail "no game was saved (xboard exit status $status; see $workdir/xboard.out)"
result=$(sed -n 's/^\[Result "\(.*\)"\]$/\1/p' "$pgn" | head -1)
ending=$(grep -o '{[^}]*}' "$pgn" | tail -1)
echo "uci_polyglot_game: result $result $ending"
cat "$pgn"

# The clock xboard gave the engine before its last move, in centiseconds.
if [ "$colour" = white ]; then side=first; else side=second; fi
last_clock=$(grep -E "^[0-9]+ >$side *: time [0-9]+" "$debug_log" | tail -1 | sed 's/.*time //')
moves_sent=$(grep -cE "^[0-9]+ >$side *: time [0-9]+" "$debug_log")
echo "uci_polyglot_game: pelgrin-uci's clock at its last move: ${last_clock:-?} cs (after $moves_sent clock readings)"

case "$ending" in
    *[Ii]llegal*|*[Ff]alse*claim*) fail "illegal move or claim: $ending" ;;
    *xited*|*[Cc]rash*|*died*|*[Tt]erminated*|*disconnect*) fail "an engine ended abnormally: $ending" ;;
esac
if [ "$colour" = white ]; then winner=Black; else winner=White; fi
case "$ending" in *"$winner wins on time"*) fail "pelgrin-uci lost on time: $ending" ;; esac
case "$result" in
    1-0|0-1|1/2-1/2) ;;
    *) fail "the game has no result ($result)" ;;
esac
# The engine's own complaints about what the adapter sent.
refused=$(grep -E '^[0-9.]+ Engine->Adapter: info string (illegal move|position|go|unknown)' "$adapter_log" 2>/dev/null | head -5)
[ -z "$refused" ] || fail "pelgrin-uci refused a command: $refused"
[ -s "$workdir/engine/stderr.log" ] && fail "pelgrin-uci wrote to standard error: $(head -3 "$workdir/engine/stderr.log")"
if [ -s "$workdir/engine/exit-status" ] && grep -qv '^0$' "$workdir/engine/exit-status"; then
    fail "pelgrin-uci ended with status $(tr '\n' ' ' <"$workdir/engine/exit-status")"
fi
# Pondering: the adapter turned some ponder searches into the real ones.
if [ "$ponder" = 1 ]; then
    ponders=$(grep -cE '^[0-9.]+ Adapter->Engine: go ponder' "$adapter_log")
    hits=$(grep -cE '^[0-9.]+ Adapter->Engine: ponderhit' "$adapter_log")
    echo "uci_polyglot_game: $ponders ponder searches, $hits ponder hits"
    [ "$hits" -gt 0 ] || fail "no ponder hit in the adapter's log ($ponders ponder searches)"
fi
echo "uci_polyglot_game: PASS"
