#!/usr/bin/env bash
# One session of the engine under valgrind's memcheck: the book read at
# start-up beside a damaged learn file, a game of moves with take-backs,
# searches, and the save at exit. Any memory error or lost block fails it, and
# so does a session that plays fewer than two moves or does not keep the
# damaged file aside. Exit 77 when valgrind is not installed.
#   valgrind_session.sh ENGINE BOOK WORKDIR
set -uo pipefail
engine=${1:?usage: valgrind_session.sh ENGINE BOOK WORKDIR}
book=${2:?usage: valgrind_session.sh ENGINE BOOK WORKDIR}
dir=${3:?usage: valgrind_session.sh ENGINE BOOK WORKDIR}
command -v valgrind >/dev/null || { echo "skipped: valgrind is not installed"; exit 77; }

session='xboard
protover 2
new
st 1
e2e4
force
undo
undo
undo
g1f3
d7d5
g2g3
c7c5
f1g2
b8c6
e1g1
e7e5
d2d3
go
setboard r1bq1r1k/ppp2pp1/2nbp2p/6NQ/3P4/2PB4/P1P2PPP/R1B2RK1 b - - 0 12
go
undo
redo
new
quit'

rm -rf "$dir"
mkdir -p "$dir"
cp "$engine" "$dir/pelgrin"
cp "$book" "$dir/"
printf 'damaged' >"$dir/learnch12.dat"
if ! (cd "$dir" && printf '%s\n' "$session" |
    valgrind --tool=memcheck --leak-check=full --error-exitcode=1 ./pelgrin >session.out 2>valgrind.log); then
    tail -n 40 "$dir/valgrind.log"
    echo "FAIL: memory errors or leaks, see $dir/valgrind.log"
    exit 1
fi
if [ "$(grep -c '^move ' "$dir/session.out")" -lt 2 ] || [ ! -f "$dir/learnch12.dat.bad" ]; then
    echo "FAIL: the session did not play its moves or keep the damaged file aside"
    exit 1
fi
echo "ok: the session ran clean under memcheck"
