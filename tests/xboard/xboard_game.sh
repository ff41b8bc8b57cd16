#!/bin/bash
# Plays one short game of the engine under the real xboard interface (headless,
# on a virtual display) against a peer engine, and fails on an illegal or
# refused move, a crash, a hang or a loss on time.
#
#   xboard_game.sh ENGINE WORKDIR [PEER]
#
# ENGINE is the engine executable (its opening book, if any, beside it); WORKDIR
# is emptied and receives the game's PGN, xboard's debug log and the engine's
# standard error. PEER is hoichess (default) or phalanx from /usr/games.
# Environment:
#   PELGRIN_COLOUR        white|black (default white)
#   XBOARD_TIME_CONTROL   time per period or for the game, in minutes or as
#                         minutes:seconds (default 1)
#   XBOARD_MOVES_PER_SESSION  moves per period (default 40)
#   XBOARD_INCREMENT      seconds added after every move; when set (0 too) the
#                         game is sudden death with that increment, and the
#                         moves per period are not used
#   XBOARD_AUTOFLAG       1 (default): xboard ends a game whose clock runs
#                         out; 0: no flagging
#   XBOARD_GAME_MOVES     moves before the game is adjudicated a draw (default 60)
#   XBOARD_GAME_TIMEOUT   seconds (default 780)
#   PELGRIN_RUNNER        a program that runs the engine (for example the wine
#                         loader for a Windows build; default none)
# At the end it prints the engine's clock: the lowest reading xboard sent it
# and what was left after its last move.
set -u

engine=${1:?usage: xboard_game.sh ENGINE WORKDIR [PEER]}
workdir=${2:?usage: xboard_game.sh ENGINE WORKDIR [PEER]}
peer=${3:-hoichess}
colour=${PELGRIN_COLOUR:-white}
minutes=${XBOARD_TIME_CONTROL:-1}
moves_per_session=${XBOARD_MOVES_PER_SESSION:-40}
increment=${XBOARD_INCREMENT-}
autoflag=${XBOARD_AUTOFLAG:-1}
game_moves=${XBOARD_GAME_MOVES:-60}
game_timeout=${XBOARD_GAME_TIMEOUT:-780}
runner=${PELGRIN_RUNNER:-}

fail() {
    echo "xboard_game: FAIL: $*" >&2
    exit 1
}

xboard=/usr/games/xboard
[ -x "$xboard" ] || fail "xboard is not installed ($xboard)"
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
case "$peer" in
    hoichess) peer_command="/usr/games/hoichess -x" ;;
    phalanx) peer_command="/usr/games/phalanx -l- -b-" ;;   # no learn file, no book of its own
    *) fail "unknown peer engine '$peer' (hoichess or phalanx)" ;;
esac
[ -x "/usr/games/$peer" ] || fail "peer engine /usr/games/$peer is not installed"
[ -x "$engine" ] || fail "engine $engine is not executable"

# A private copy of the engine, so that its learn file lands in the work
# directory; a wrapper keeps its standard error and its exit status.
rm -rf "$workdir"
mkdir -p "$workdir/engine" "$workdir/peer" "$workdir/home" || fail "cannot create $workdir"
workdir=$(cd "$workdir" && pwd)
case "$engine" in *.exe) engine_file=pelgrin.exe ;; *) engine_file=pelgrin ;; esac
cp "$engine" "$workdir/engine/$engine_file" || fail "cannot copy $engine"
book="$(dirname "$engine")/Velkor.bk"
[ -f "$book" ] && cp "$book" "$workdir/engine/"
cat > "$workdir/engine/run-pelgrin" <<WRAPPER
#!/bin/bash
# Outlives the interface's signals long enough to record how the engine ended;
# the interrupts that xboard sends before its moves go on to the engine.
trap '' TERM HUP
here=\$(dirname "\$0")
( trap - INT; exec $runner "\$here/$engine_file" ) <&0 2>>"\$here/stderr.log" &
engine=\$!
trap 'kill -INT \$engine 2>/dev/null' INT
while kill -0 \$engine 2>/dev/null; do wait \$engine; done
wait \$engine
echo "\$?" >>"\$here/exit-status"
WRAPPER
chmod +x "$workdir/engine/run-pelgrin"

pgn="$workdir/game.pgn"
debug_log="$workdir/xboard.debug"
if [ "$colour" = white ]; then
    first=(-fcp "$workdir/engine/run-pelgrin" -fd "$workdir/engine" -scp "$peer_command" -sd "$workdir/peer")
else
    first=(-fcp "$peer_command" -fd "$workdir/peer" -scp "$workdir/engine/run-pelgrin" -sd "$workdir/engine")
fi

if [ -n "$increment" ]; then
    control=(-tc "$minutes" -inc "$increment")
    control_text="$minutes min + $increment s"
else
    control=(-tc "$minutes" -mps "$moves_per_session")
    control_text="$moves_per_session moves in $minutes min"
fi
if [ "$autoflag" = 1 ]; then control+=(-autoflag); else control+=(-xautoflag); fi

echo "xboard_game: pelgrin ($colour) against $peer, $control_text, in $workdir"
# xboard keeps its settings in the home directory: give it one of its own.
HOME="$workdir/home" timeout --kill-after=20 "$game_timeout" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$xboard" "${first[@]}" \
        -mm -mg 1 "${control[@]}" -adjudicateDrawMoves "$game_moves" -xponder \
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
            fail "pelgrin ended during the game with status $(tr '\n' ' ' <"$workdir/engine/exit-status")"
        fi
    fi
    sleep 1
done
wait "$xboard_run"
status=$?
[ "$status" -eq 124 ] || [ "$status" -eq 137 ] && fail "no end of the game within $game_timeout s (hang)"

# xboard's own verdicts only: the traffic with the engines is left out, since a
# peer may answer a command it does not know with "Illegal move: <command>".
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
echo "xboard_game: result $result $ending"
cat "$pgn"
# The engine's clock from xboard's log, whose lines start with milliseconds:
# the lowest reading sent ("time"), and what was left after its last move
# (the last reading less the time until the move came, before any increment).
if [ "$colour" = white ]; then slot=first; else slot=second; fi
clock=$(awk -v slot="$slot" '
    $0 ~ "^[0-9]+ >" slot " *: time " { t0 = $1; n = $NF; pending = 1; if (low == "" || n < low) low = n; next }
    $0 ~ "^[0-9]+ <" slot " *: move " && pending { left = n - int(($1 - t0) / 10); pending = 0 }
    END { if (low != "") print "lowest reading " low ", left after its last move " left }' "$debug_log" 2>/dev/null)
[ -n "$clock" ] && echo "xboard_game: pelgrin's clock in centiseconds: $clock"

case "$ending" in
    *[Ii]llegal*|*[Ff]alse*claim*) fail "illegal move or claim: $ending" ;;
    *xited*|*[Cc]rash*|*died*|*[Tt]erminated*|*disconnect*) fail "an engine ended abnormally: $ending" ;;
esac
# xboard names the winner of a game decided on time.
if [ "$colour" = white ]; then winner=Black; else winner=White; fi
case "$ending" in *"$winner wins on time"*) fail "pelgrin lost on time: $ending" ;; esac
case "$result" in
    1-0|0-1|1/2-1/2) ;;
    *) fail "the game has no result ($result)" ;;
esac
# A refused move means the engine and xboard disagree about the position.
refused=$(grep -E '^#error: ([a-h][1-8][a-h][1-8]|o-o|setboard|go)' "$workdir/engine/stderr.log" 2>/dev/null | head -5)
[ -z "$refused" ] || fail "pelgrin refused a move or a position: $refused"
if [ -s "$workdir/engine/exit-status" ] && grep -qv '^0$' "$workdir/engine/exit-status"; then
    fail "pelgrin ended with status $(tr '\n' ' ' <"$workdir/engine/exit-status")"
fi
echo "xboard_game: PASS"
