#!/bin/bash
# A person's game under the real xboard interface (headless, on a virtual
# display): the person's moves are typed into the board window with xdotool,
# then the person takes back a move pair with Retract Move (Ctrl-X) and plays
# on. Fails unless xboard sent "remove", the engine answered every move before
# and after it with a move that xboard accepted, and the engine ended cleanly.
#
#   xboard_retract.sh ENGINE WORKDIR
#
# ENGINE is the engine executable (its opening book, if any, beside it); WORKDIR
# is emptied and receives xboard's debug log and the engine's standard error.
# Exits 77 (skipped) when xdotool is missing.
set -u

engine=${1:?usage: xboard_retract.sh ENGINE WORKDIR}
workdir=${2:?usage: xboard_retract.sh ENGINE WORKDIR}

fail() {
    echo "xboard_retract: FAIL: $*" >&2
    [ -n "${xboard_pid:-}" ] && kill -TERM "$xboard_pid" 2>/dev/null
    exit 1
}

xboard=/usr/games/xboard
[ -x "$xboard" ] || fail "xboard is not installed ($xboard)"
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
if ! command -v xdotool >/dev/null; then
    echo "xboard_retract: SKIPPED: xdotool is not installed (it types the person's moves)"
    exit 77
fi
[ -x "$engine" ] || fail "engine $engine is not executable"

# The driving part runs inside the virtual display.
if [ -z "${XBOARD_RETRACT_DISPLAY_UP:-}" ]; then
    rm -rf "$workdir"
    mkdir -p "$workdir/engine" "$workdir/home" || fail "cannot create $workdir"
    XBOARD_RETRACT_DISPLAY_UP=1 timeout --kill-after=10 300 \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$engine" "$(cd "$workdir" && pwd)"
    status=$?
    [ "$status" -eq 124 ] || [ "$status" -eq 137 ] && fail "no end within 300 s (hang)"
    exit "$status"
fi

cp "$engine" "$workdir/engine/pelgrin" || fail "cannot copy $engine"
book="$(dirname "$engine")/Velkor.bk"
[ -f "$book" ] && cp "$book" "$workdir/engine/"
cat > "$workdir/engine/run-pelgrin" <<'WRAPPER'
#!/bin/bash
# Records how the engine ended; xboard's interrupts go on to the engine.
trap '' TERM HUP
here=$(dirname "$0")
( trap - INT; exec "$here/pelgrin" ) <&0 2>>"$here/stderr.log" &
engine=$!
trap 'kill -INT $engine 2>/dev/null' INT
while kill -0 $engine 2>/dev/null; do wait $engine; done
wait $engine
echo "$?" >>"$here/exit-status"
WRAPPER
chmod +x "$workdir/engine/run-pelgrin"
debug_log="$workdir/xboard.debug"

# The engine plays black, the person white; 30 s for 40 moves gives the
# engine about 1.5 s a move and leaves the person room.
HOME="$workdir/home" "$xboard" -fcp "$workdir/engine/run-pelgrin" -fd "$workdir/engine" -tc 0:30 -mps 40 \
    -debug -nameOfDebugFile "$debug_log" -popupExitMessage false -popupMoveErrors false \
    -soundProgram /bin/true >"$workdir/xboard.out" 2>&1 &
xboard_pid=$!

window=
for _ in $(seq 1 60); do
    window=$(xdotool search --onlyvisible --name '^xboard: ' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$xboard_pid" 2>/dev/null || fail "xboard ended at start-up (see $workdir/xboard.out)"
    sleep 0.5
done
[ -n "$window" ] || fail "no xboard board window appeared"

engine_moves() { grep -c '<first : move ' "$debug_log" 2>/dev/null; }

# Keys go to the board window; a typed move opens xboard's move type-in box.
keys_to_board() {
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 0.2
    "$@"
}

# Types the person's move and waits until the engine has answered it.
play() {
    local before
    before=$(engine_moves)
    keys_to_board xdotool type --delay 60 "$1"
    sleep 0.3
    xdotool key Return
    for _ in $(seq 1 60); do
        [ "$(engine_moves)" -gt "$before" ] && { sleep 0.5; return 0; }
        sleep 0.5
    done
    fail "no engine answer to $1 (last engine lines: $(grep '<first' "$debug_log" | tail -3 | tr '\n' ' '))"
}

# The person's moves are legal whatever the engine answers: black cannot
# reach f3, d4's neighbourhood or c3 in its first replies.
play g1f3
play f3g1
# Retract Move takes back the engine's answer and the person's last move.
keys_to_board xdotool key ctrl+x
sleep 1
grep -q '>first : remove' "$debug_log" || fail "Retract Move sent no remove to the engine"
# Only legal where the knight stands on f3 again, as it does on xboard's board.
play f3d4
play b1c3

# Quit from xboard's menu shortcut; the engine must end on its own.
keys_to_board xdotool key ctrl+q
for _ in $(seq 1 40); do
    kill -0 "$xboard_pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$xboard_pid" 2>/dev/null && kill -TERM "$xboard_pid"
wait "$xboard_pid" 2>/dev/null
for _ in $(seq 1 20); do
    [ -s "$workdir/engine/exit-status" ] && break
    sleep 0.5
done

verdicts=$(grep -vE '^[0-9]+ [<>]first *:' "$debug_log" "$workdir/xboard.out" 2>/dev/null |
    grep -iE 'illegal move|invalid move|exited unexpectedly|terminated unexpectedly' | head -5)
[ -z "$verdicts" ] || fail "xboard reported: $verdicts"
errors=$(grep -E '^#error: (remove|[a-h][1-8][a-h][1-8])' "$workdir/engine/stderr.log" 2>/dev/null | head -5)
[ -z "$errors" ] || fail "pelgrin refused: $errors"
[ "$(cat "$workdir/engine/exit-status" 2>/dev/null)" = 0 ] ||
    fail "pelgrin ended with status '$(cat "$workdir/engine/exit-status" 2>/dev/null)'"
echo "xboard_retract: engine moves: $(grep '<first : move ' "$debug_log" | sed 's/.*move //' | tr '\n' ' ')"
echo "xboard_retract: PASS"
