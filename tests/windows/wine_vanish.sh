#!/bin/bash
# The Windows engine under wine whose interface vanishes while it thinks: a
# Windows stand-in for the interface starts it, gives it ten minutes for a
# move and is killed (SIGKILL) once the engine thinks. Within 2 s the engine
# must have stopped thinking, written its learn file and ended.
#
#   wine_vanish.sh ENGINE_EXE STAND_IN_EXE WORKDIR [LOADER]
#
# LOADER runs the stand-in (default: wine64 when present, else wine).
# WINEPREFIX is the caller's.
set -u

exe=${1:?usage: wine_vanish.sh ENGINE_EXE STAND_IN_EXE WORKDIR [LOADER]}
stand_in=${2:?usage: wine_vanish.sh ENGINE_EXE STAND_IN_EXE WORKDIR [LOADER]}
workdir=${3:?usage: wine_vanish.sh ENGINE_EXE STAND_IN_EXE WORKDIR [LOADER]}
loader=${4:-$(command -v wine64 || command -v wine)}

fail() {
    echo "wine_vanish: FAIL: $*" >&2
    [ -n "${interface:-}" ] && kill -KILL "$interface" 2>/dev/null
    for pid in $(engine_processes); do kill -KILL "$pid" 2>/dev/null; done
    exit 1
}

rm -rf "$workdir"
mkdir -p "$workdir" || fail "cannot create $workdir"
workdir=$(cd "$workdir" && pwd)
cp "$exe" "$workdir/pelgrin.exe" && cp "$stand_in" "$workdir/interface.exe" || fail "cannot copy the programs"

# The engine's processes: those of its image that run in this work directory
# (wine shows the image by the name the stand-in gave it).
engine_processes() {
    local entry
    for entry in /proc/[0-9]*; do
        [ "$(readlink "$entry/cwd" 2>/dev/null)" = "$workdir" ] || continue
        tr '\0' ' ' 2>/dev/null <"$entry/cmdline" | grep -q '^[^ ]*pelgrin\.exe' && echo "${entry#/proc/}"
    done
}

(cd "$workdir" && exec "$loader" interface.exe pelgrin.exe >interface.out 2>interface.err) &
interface=$!
for _ in $(seq 1 600); do
    grep -q '^thinking' "$workdir/interface.out" 2>/dev/null && break
    kill -0 "$interface" 2>/dev/null || fail "the stand-in ended: $(cat "$workdir/interface.err")"
    sleep 0.1
done
grep -q '^thinking' "$workdir/interface.out" || fail "the engine did not start thinking within 60 s"
engines=$(engine_processes)
[ -n "$engines" ] || fail "no engine process found"

kill -KILL "$interface"
wait "$interface" 2>/dev/null
killed=$(date +%s%N)
# A process that has ended has no command line any more, even before it is reaped.
running() { local pid; for pid in $engines; do [ -s "/proc/$pid/cmdline" ] && return 0; done; return 1; }
while [ $(( ($(date +%s%N) - killed) / 1000000 )) -lt 2000 ]; do
    [ -s "$workdir/learnch12.dat" ] && ! running && break
    sleep 0.05
done
[ -s "$workdir/learnch12.dat" ] || fail "no learn file 2 s after the interface was killed"
running && fail "the engine still ran 2 s after the interface was killed"
saved=$(( ($(date -r "$workdir/learnch12.dat" +%s%N) - killed) / 1000000 ))
echo "wine_vanish: PASS (the engine saved its learn file $saved ms after its interface was killed, and ended)"
