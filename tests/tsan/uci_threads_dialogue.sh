#!/usr/bin/env bash
# pelgrin-uci built with ThreadSanitizer, in a dialogue with 4 threads: go
# depth, go infinite and stop, go ponder and ponderhit, ucinewgame and
# setoption between searches, and quit during a search. Passes when every
# search is answered, the program ends with status 0, and the sanitizer
# reports nothing (tsan.supp beside this script names what it may leave out).
# Usage: uci_threads_dialogue.sh PELGRIN_UCI WORK_DIRECTORY
set -u
engine=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cp "$engine" "$work/pelgrin-uci"
log=$work/dialogue.txt
: >"$log"
# halt_on_error: the first report ends the engine, with a status of its own.
export TSAN_OPTIONS="suppressions=$here/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1"

fail() {
    echo "FAIL: $*" >&2
    echo "--- dialogue" >&2
    tail -n 40 "$log" >&2
    echo "--- standard error" >&2
    head -n 80 "$work/stderr.txt" >&2
    [ -n "${ENGINE_PID:-}" ] && kill "$ENGINE_PID" 2>/dev/null
    exit 1
}

coproc ENGINE { cd "$work" && exec ./pelgrin-uci 2>"$work/stderr.txt"; }
engine_pid=$ENGINE_PID
exec 3>&"${ENGINE[1]}" 4<&"${ENGINE[0]}"

send() {
    echo "$1" >&3
    echo "> $1" >>"$log"
}

# Reads lines until one starts with $1, within $2 seconds.
expect() {
    local line deadline=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        IFS= read -r -t $((deadline - SECONDS)) line <&4 || break
        echo "< $line" >>"$log"
        case $line in "$1"*) return 0 ;; esac
    done
    fail "no line starting with '$1' within $2 s"
}

# The sanitizer slows the engine several times over: the waits are for a
# hang, not for a slow search.
WAIT=120
send uci
expect uciok $WAIT
send "setoption name OwnBook value false"
send "setoption name Learning value false"
send "setoption name Threads value 4"
send isready
expect readyok $WAIT

send "position startpos moves e2e4 e7e5"
send "go depth 7"
expect bestmove $WAIT

send "go infinite"
sleep 1
send stop
expect bestmove $WAIT

# Pondering on the expected reply, then the reply is played.
send "position startpos moves e2e4 e7e5 g1f3 b8c6"
send "go ponder wtime 3000 btime 3000"
sleep 1
send ponderhit
expect bestmove $WAIT

# Between searches: a new game and new thread counts (the helpers are
# ended and made again), each followed by a search.
send ucinewgame
send "setoption name Threads value 3"
send "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
send "go movetime 500"
expect bestmove $WAIT
send "setoption name Threads value 4"
send "go nodes 200000"
expect bestmove $WAIT
send "go wtime 2000 btime 2000 winc 20 binc 20"
expect bestmove $WAIT

# quit in the middle of a search ends the program.
send "position startpos"
send "go infinite"
sleep 1
send quit
exec 3>&-
status=0
wait "$engine_pid" || status=$?
if grep -q "ThreadSanitizer" "$work/stderr.txt"; then fail "the sanitizer reported (status $status)"; fi
[ "$status" -eq 0 ] || fail "pelgrin-uci ended with status $status"
searches=$(grep -c "^< bestmove " "$log")
echo "tsan dialogue: $searches searches answered, no report"
