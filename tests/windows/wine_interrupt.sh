#!/bin/bash
# The Windows engine under wine survives the interrupt (SIGINT, which wine
# turns into the console's Ctrl-C event) that interfaces send before a move:
# once while it waits for input and twice while it thinks. It must then still
# answer, play its move and end with status 0 on "quit".
#
#   wine_interrupt.sh ENGINE_EXE WORKDIR [LOADER]
#
# LOADER runs the engine (default: wine64 when present, else wine). The
# interrupt goes to the process that the loader started and to every process
# of the engine's own image, wherever wine placed it. WINEPREFIX is the
# caller's.
set -u

exe=${1:?usage: wine_interrupt.sh ENGINE_EXE WORKDIR [LOADER]}
workdir=${2:?usage: wine_interrupt.sh ENGINE_EXE WORKDIR [LOADER]}
loader=${3:-$(command -v wine64 || command -v wine)}

fail() {
    echo "wine_interrupt: FAIL: $*" >&2
    [ -n "${started:-}" ] && kill -KILL "$started" ${engine_pids:-} 2>/dev/null
    exit 1
}

# A dead engine must show as a failure, not end this script on its pipe.
trap '' PIPE
rm -rf "$workdir"
mkdir -p "$workdir" || fail "cannot create $workdir"
workdir=$(cd "$workdir" && pwd)
# No book beside the copy: every move is searched.
cp "$exe" "$workdir/pelgrin.exe" || fail "cannot copy $exe"
mkfifo "$workdir/input"

"$loader" "$workdir/pelgrin.exe" <"$workdir/input" >"$workdir/out" 2>"$workdir/err" &
started=$!
exec 3>"$workdir/input"

# Waits until standard output holds count lines that begin with prefix.
wait_for() {
    local prefix=$1 count=$2 seconds=$3 i
    for i in $(seq 1 $((seconds * 10))); do
        [ "$(grep -c "^$prefix" "$workdir/out")" -ge "$count" ] && return 0
        kill -0 "$started" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

interrupt() {
    # Processes whose image is the copy in this work directory (the only one
    # of its name on the machine), in the loader's unix path or wine's Z: form.
    engine_pids=
    local entry
    for entry in /proc/[0-9]*; do
        tr '\0' ' ' 2>/dev/null <"$entry/cmdline" | grep -qF -e "$workdir/pelgrin.exe" -e "$(echo "Z:$workdir" | tr / '\\')" &&
            engine_pids="$engine_pids ${entry#/proc/}"
    done
    # shellcheck disable=SC2086
    kill -INT "$started" $engine_pids 2>/dev/null
}

wait_for "feature done=1" 1 120 || fail "the engine did not start under wine (see $workdir/err)"

interrupt
sleep 1
echo "protover 2" >&3
wait_for "feature done=1" 2 20 || fail "the engine did not survive an interrupt while idle"

echo "st 2" >&3
echo "go" >&3
sleep 1
interrupt
sleep 0.5
interrupt
wait_for "move " 1 30 || fail "the engine did not survive an interrupt while thinking"

echo "quit" >&3
exec 3>&-
status=
for _ in $(seq 1 100); do
    kill -0 "$started" 2>/dev/null || { wait "$started"; status=$?; break; }
    sleep 0.1
done
[ -n "$status" ] || fail "no end within 10 s of quit"
[ "$status" -eq 0 ] || fail "exit status $status after quit"
[ -s "$workdir/err" ] && grep -q '#error' "$workdir/err" && fail "error lines: $(head -3 "$workdir/err")"
echo "wine_interrupt: PASS ($(grep -c '' "$workdir/out") lines; engine processes:${engine_pids:- none found})"
