#!/bin/bash
# Builds Pelgrin (when needed) and plays one game under xboard against a peer
# engine: in a window when there is a display, headless on a virtual display
# otherwise. Shows the result and where the game's PGN is.
#
#   tools/play_xboard.sh [--peer hoichess|phalanx] [--black] [--minutes N]
#                        [--moves N] [--build-dir DIR]
#
#   --peer       the opponent from /usr/games (default hoichess)
#   --black      Pelgrin plays black (default white)
#   --minutes    minutes per side for every 40 moves (default 1)
#   --moves      adjudicate a draw after this many moves (default 80; 0 = never)
#   --build-dir  where the engine is built (default build/play in the repository)
#
# Pelgrin runs from the build directory, beside its book Velkor.bk, and keeps
# what it learns in learnch12.dat there, from one game to the next.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build/play"
peer=hoichess
colour=white
minutes=1
moves=80

usage() {
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit "${1:-0}"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --peer) peer=${2:?--peer needs a name}; shift 2 ;;
        --black) colour=black; shift ;;
        --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
        --moves) moves=${2:?--moves needs a number}; shift 2 ;;
        --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
        -h|--help) usage 0 ;;
        *) echo "play_xboard: unknown option $1" >&2; usage 2 ;;
    esac
done

case "$peer" in
    hoichess) peer_command="/usr/games/hoichess -x" ;;
    phalanx) peer_command="/usr/games/phalanx -l- -b-" ;;
    *) echo "play_xboard: unknown peer '$peer' (hoichess or phalanx)" >&2; exit 2 ;;
esac

missing=""
[ -x /usr/games/xboard ] || missing="$missing xboard"
[ -x "/usr/games/$peer" ] || missing="$missing $peer"
[ -n "${DISPLAY:-}" ] || command -v xvfb-run >/dev/null || missing="$missing xvfb"
command -v cmake >/dev/null || missing="$missing cmake"
command -v c++ >/dev/null || missing="$missing g++"
if [ -n "$missing" ]; then
    echo "play_xboard: missing packages:$missing" >&2
    echo "  install them with: sudo apt-get install$missing" >&2
    exit 1
fi

# Build only the engine; an up-to-date build is a no-op.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DPELGRIN_TESTS=OFF >/dev/null || exit 1
fi
cmake --build "$build_dir" --target pelgrin -j2 >/dev/null || { echo "play_xboard: build failed" >&2; exit 1; }
engine="$build_dir/pelgrin"

game_dir="$build_dir/games/game-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$game_dir/peer" || exit 1
pgn="$game_dir/game.pgn"

if [ "$colour" = white ]; then
    engines=(-fcp "$engine" -fd "$build_dir" -scp "$peer_command" -sd "$game_dir/peer")
else
    engines=(-fcp "$peer_command" -fd "$game_dir/peer" -scp "$engine" -sd "$build_dir")
fi
adjudication=()
[ "$moves" -gt 0 ] && adjudication=(-adjudicateDrawMoves "$moves")

options=("${engines[@]}" -mm -mg 1 -tc "$minutes" -mps 40 -autoflag -xponder "${adjudication[@]}"
         -saveGameFile "$pgn" -debug -nameOfDebugFile "$game_dir/xboard.debug"
         -popupExitMessage false -soundProgram /bin/true)

echo "play_xboard: Pelgrin ($colour) against $peer, 40 moves in $minutes min per side"
if [ -n "${DISPLAY:-}" ]; then
    /usr/games/xboard "${options[@]}" >"$game_dir/xboard.out" 2>&1
else
    echo "play_xboard: no display, playing headless on a virtual one"
    # xboard keeps its settings in the home directory: a headless game gets its own.
    mkdir -p "$game_dir/home"
    HOME="$game_dir/home" xvfb-run -a -s "-screen 0 1280x1024x24" \
        /usr/games/xboard "${options[@]}" >"$game_dir/xboard.out" 2>&1
fi

if [ ! -s "$pgn" ]; then
    echo "play_xboard: no game was saved; xboard's messages are in $game_dir/xboard.out" >&2
    exit 1
fi
result=$(sed -n 's/^\[Result "\(.*\)"\]$/\1/p' "$pgn" | head -1)
ending=$(grep -o '{[^}]*}' "$pgn" | tail -1)
echo
cat "$pgn"
echo
echo "play_xboard: result $result $ending"
echo "play_xboard: the game is in $pgn"
