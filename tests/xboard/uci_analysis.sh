#!/bin/bash
# xboard's Analysis mode with the UCI engine through the polyglot adapter,
# headless on a virtual display: moves are typed into the board window while
# the engine analyses (xdotool), and each one must switch the analysis to the
# new position within a second. The times come from polyglot's log, which
# stamps every line between xboard, the adapter and the engine.
#
#   uci_analysis.sh ENGINE WORKDIR
#
# ENGINE is pelgrin-uci; WORKDIR is emptied and receives xboard's debug log,
# polyglot's log and the engine's standard error. Exits with 77 (a skip) when
# xboard, polyglot, xdotool or xvfb-run is missing.
set -u

engine=${1:?usage: uci_analysis.sh ENGINE WORKDIR}
workdir=${2:?usage: uci_analysis.sh ENGINE WORKDIR}
moves=(e2e4 e7e5 g1f3 b8c6 f1b5)
follow_limit=1.0   # seconds from a typed move to the first analysis line of the new position

fail() {
    echo "uci_analysis: FAIL: $*" >&2
    exit 1
}

xboard=/usr/games/xboard
polyglot=/usr/games/polyglot
for tool in "$xboard" "$polyglot" "$(command -v xdotool)" "$(command -v xvfb-run)"; do
    if [ ! -x "$tool" ]; then
        echo "uci_analysis: SKIP: needs xboard, polyglot, xdotool and xvfb-run (missing: ${tool:-a tool})"
        exit 77
    fi
done
[ -x "$engine" ] || fail "engine $engine is not executable"

rm -rf "$workdir"
mkdir -p "$workdir/engine" "$workdir/home" || fail "cannot create $workdir"
workdir=$(cd "$workdir" && pwd)
cp "$engine" "$workdir/engine/pelgrin-uci" || fail "cannot copy $engine"
cat > "$workdir/engine/run-pelgrin-uci" <<'WRAPPER'
#!/bin/bash
trap '' TERM HUP INT
here=$(dirname "$0")
"$here/pelgrin-uci" 2>>"$here/stderr.log"
echo "$?" >>"$here/exit-status"
WRAPPER
chmod +x "$workdir/engine/run-pelgrin-uci"
adapter_log="$workdir/polyglot.log"

# Runs on the virtual display: xboard in Analysis mode, then the moves typed
# into its board window (a letter typed there opens xboard's move type-in box).
cat > "$workdir/session.sh" <<SESSION
#!/bin/bash
HOME="$workdir/home" "$xboard" -fUCI -fcp "$workdir/engine/run-pelgrin-uci" -fd "$workdir/engine" -mode Analysis \\
    -adapterCommand '$polyglot -noini -log true -lf "$adapter_log" -ec "%fcp" -ed "%fd"' \\
    -debug -nameOfDebugFile "$workdir/xboard.debug" \\
    -popupExitMessage false -popupMoveErrors false -soundProgram /bin/true >"$workdir/xboard.out" 2>&1 &
xboard_run=\$!
board=
for i in \$(seq 100); do
    board=\$(xdotool search --name '^xboard: ' 2>/dev/null | head -1)
    [ -n "\$board" ] && grep -q 'go infinite' "$adapter_log" 2>/dev/null && break
    sleep 0.2
done
[ -n "\$board" ] || { echo "no board window" >&2; kill \$xboard_run; exit 1; }
sleep 1.5
xdotool windowfocus --sync "\$board"
for move in ${moves[*]}; do
    xdotool mousemove --window "\$board" 200 200 type --delay 30 "\$move"
    xdotool key Return
    sleep 1.5
done
kill \$xboard_run
wait \$xboard_run
exit 0
SESSION

echo "uci_analysis: xboard Analysis mode with pelgrin-uci through polyglot, moves ${moves[*]}, in $workdir"
timeout --kill-after=10 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$workdir/session.sh" ||
    fail "the session on the virtual display failed (see $workdir/xboard.out)"
[ -s "$adapter_log" ] || fail "polyglot wrote no log"

# For each typed move: the time xboard passed it on, the position the engine
# got, and the first analysis line after it that belongs to the new search:
# lines up to the old search's bestmove still come from the old position.
played=""
for move in "${moves[@]}"; do
    played="$played $move"
    typed=$(grep -m1 -E "^[0-9.]+ GUI->Adapter: (usermove )?$move\$" "$adapter_log" | cut -d' ' -f1)
    [ -n "$typed" ] || fail "xboard did not pass on the typed move $move"
    followed=$(awk -v position="Adapter->Engine: position startpos moves$played" '
        index($0, position) && substr($0, index($0, position)) == position { seen = 1; next }
        seen == 1 && /Engine->Adapter: bestmove / { seen = 2; next }
        seen == 2 && /Engine->Adapter: info depth / { print $1; exit }' "$adapter_log")
    [ -n "$followed" ] || fail "no analysis of the position after$played"
    delay=$(awk -v a="$typed" -v b="$followed" 'BEGIN { printf "%.3f", b - a }')
    echo "uci_analysis: after$played the analysis followed in $delay s"
    awk -v d="$delay" -v limit="$follow_limit" 'BEGIN { exit !(d >= 0 && d < limit) }' ||
        fail "the analysis took $delay s to follow$played"
done
grep -qE 'Engine->Adapter: info string' "$adapter_log" &&
    fail "pelgrin-uci complained: $(grep -m3 'Engine->Adapter: info string' "$adapter_log")"
[ -s "$workdir/engine/stderr.log" ] && fail "pelgrin-uci wrote to standard error: $(head -3 "$workdir/engine/stderr.log")"
if [ -s "$workdir/engine/exit-status" ] && grep -qv '^0$' "$workdir/engine/exit-status"; then
    fail "pelgrin-uci ended with status $(tr '\n' ' ' <"$workdir/engine/exit-status")"
fi
echo "uci_analysis: PASS"
