#!/usr/bin/env bash
# The Windows engines under wine against the Linux build of the same sources:
#   learn-file ENGINE.exe LINUX_ENGINE WORKDIR
#       a scripted session (two searches, a new game, a few moves) writes the
#       same learn file, byte for byte, as the Linux engine's
#   uci UCI_ENGINE.exe LINUX_UCI_ENGINE WORKDIR
#       searches at a fixed depth count the same nodes and choose the same
#       moves as the Linux UCI engine's
#   other-user ENGINE.exe LINUX_ENGINE WORKDIR
#       the session run by another user from a directory that user may not
#       write: the same learn file lands in %LOCALAPPDATA%\Pelgrin and nothing
#       beside the engine (needs root and runuser; exit 77 otherwise)
#   archive ZIP TARGET LINUX_ENGINE LINUX_UCI_ENGINE WORKDIR
#       the Windows archive holds both engines of both targets, the book, the
#       README and the licence; unpacked, TARGET's engines play from it as the
#       Linux ones do
# The book is data/Velkor.bk of the source tree. WINE names the loader
# (default wine); WINEPREFIX is the caller's.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
book=$source_dir/data/Velkor.bk
wine=${WINE:-wine}

fail() { echo "windows_checks: FAIL: $*" >&2; exit 1; }

session='setboard 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1
go
setboard 6k1/1q3ppp/8/8/8/8/5PPP/6K1 b - - 0 1
go
new
force
e2e4
e7e5
quit'

uci_session='setoption name OwnBook value false
setoption name Learning value false
position fen r5k1/7p/1Rp2rp1/2Pp4/P2Qp3/4PqP1/3R1P1P/6K1 w - - 0 38
go depth 7
position startpos moves e2e4 e7e5
go depth 6'

# Runs the session with the engine copied to a fresh DIRECTORY beside the
# book and leaves the learn file it wrote there. Arguments: DIRECTORY ENGINE
# [LOADER].
session_run() {
    local directory=$1 engine=$2; shift 2
    rm -rf "$directory"
    mkdir -p "$directory"
    cp "$book" "$engine" "$directory/"
    (cd "$directory" && printf '%s\n' "$session" | "$@" "./$(basename "$engine")" >session.out 2>session.err)
}

# The node counts and moves of the UCI session. Arguments as session_run.
uci_session_run() {
    local directory=$1 engine=$2; shift 2
    rm -rf "$directory"
    mkdir -p "$directory"
    cp "$engine" "$directory/"
    (cd "$directory" && printf '%s\n' "$uci_session" | "$@" "./$(basename "$engine")" 2>&1 |
        tr -d '\r' | grep -E '^(info nodes|bestmove) ' | sed 's/ nps .*//')
}

# The Linux engine's learn file after the session, in WORKDIR/linux.
linux_reference() {
    local linux=$1 workdir=$2
    [ -x "$linux" ] || fail "no Linux engine at $linux (build the release preset first)"
    session_run "$workdir/linux" "$linux"
    [ -s "$workdir/linux/learnch12.dat" ] || fail "the Linux engine wrote no learn file"
}

same_learn_file() {
    local engine=$1 workdir=$2 directory=$3
    session_run "$directory" "$engine" "$wine"
    cmp "$workdir/linux/learnch12.dat" "$directory/learnch12.dat" ||
        fail "$(basename "$engine"): the learn file differs from the Linux engine's"
    echo "ok: $(basename "$engine"): the same learn file as the Linux engine"
}

same_searches() {
    local engine=$1 linux=$2 workdir=$3 reference
    [ -x "$linux" ] || fail "no Linux UCI engine at $linux (build the release preset first)"
    reference=$(uci_session_run "$workdir/uci-linux" "$linux")
    [ "$(printf '%s\n' "$reference" | grep -c '^bestmove ')" -eq 2 ] ||
        fail "the Linux UCI engine did not finish its session"
    [ "$(uci_session_run "$workdir/uci-windows" "$engine" "$wine")" = "$reference" ] ||
        fail "$(basename "$engine"): the UCI searches differ from the Linux engine's"
    echo "ok: $(basename "$engine"): the same UCI searches as the Linux engine"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
learn-file)
    [ $# -eq 3 ] || fail "usage: learn-file ENGINE.exe LINUX_ENGINE WORKDIR"
    linux_reference "$2" "$3"
    same_learn_file "$1" "$3" "$3/windows"
    ;;
uci)
    [ $# -eq 3 ] || fail "usage: uci UCI_ENGINE.exe LINUX_UCI_ENGINE WORKDIR"
    mkdir -p "$3"
    same_searches "$1" "$2" "$3"
    ;;
other-user)
    [ $# -eq 3 ] || fail "usage: other-user ENGINE.exe LINUX_ENGINE WORKDIR"
    engine=$1 workdir=$3
    if [ "$(id -u)" -ne 0 ] || ! command -v runuser >/dev/null; then
        echo "skipped: running as another user needs root and runuser"
        exit 77
    fi
    linux_reference "$2" "$workdir"
    # A directory of this test's own, readable by nobody, with nobody's home.
    user_dir=$(mktemp -d)
    trap 'rm -rf "$user_dir"' EXIT
    chmod 755 "$user_dir"
    mkdir "$user_dir/home" "$user_dir/engine"
    chown nobody "$user_dir/home"
    cp "$book" "$engine" "$user_dir/engine/"
    (cd "$user_dir/home" && printf '%s\n' "$session" |
        runuser -u nobody -- env HOME="$user_dir/home" WINEPREFIX="$user_dir/home/wine" WINEDEBUG=-all \
            "$wine" "$user_dir/engine/$(basename "$engine")" >/dev/null 2>&1)
    saved=$(find "$user_dir/home/wine/drive_c/users" -path '*/AppData/Local/Pelgrin/learnch12.dat' 2>/dev/null | head -1)
    # The other user's wine server writes its prefix when it ends: wait for it.
    runuser -u nobody -- env HOME="$user_dir/home" WINEPREFIX="$user_dir/home/wine" wineserver -w 2>/dev/null
    [ -n "$saved" ] || fail "no learn file in %LOCALAPPDATA%\\Pelgrin"
    cmp "$workdir/linux/learnch12.dat" "$saved" || fail "the learn file in %LOCALAPPDATA%\\Pelgrin differs from the Linux one"
    [ "$(ls "$user_dir/engine" | wc -l)" -eq 2 ] || fail "files written beside the engine: $(ls "$user_dir/engine")"
    echo "ok: from an unwritable directory the same learn file in %LOCALAPPDATA%\\Pelgrin"
    ;;
archive)
    [ $# -eq 5 ] || fail "usage: archive ZIP TARGET LINUX_ENGINE LINUX_UCI_ENGINE WORKDIR"
    zip=$1 target=$2 workdir=$5
    [ -s "$zip" ] || fail "no archive at $zip (bash tools/windows_zip.sh makes it)"
    rm -rf "$workdir"
    mkdir -p "$workdir/unpacked"
    (cd "$workdir/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
    folder=$(ls "$workdir/unpacked")
    [ "$(printf '%s\n' "$folder" | wc -l)" -eq 1 ] || fail "the archive does not hold one folder: $folder"
    unpacked=$workdir/unpacked/$folder
    expected="LICENSE README.md Velkor.bk pelgrin-i686.exe pelgrin-uci-i686.exe pelgrin-uci-x86_64.exe pelgrin-x86_64.exe"
    [ "$(ls "$unpacked" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" = "$expected" ] ||
        fail "the archive holds $(ls "$unpacked" | tr '\n' ' '), not $expected"
    cmp "$unpacked/LICENSE" "$source_dir/LICENSE" || fail "the archive's LICENSE differs"
    cmp "$unpacked/Velkor.bk" "$book" || fail "the archive's book differs"
    # Played where it was unpacked, beside the book it brings.
    linux_reference "$3" "$workdir"
    (cd "$unpacked" && printf '%s\n' "$session" | "$wine" "./pelgrin-$target.exe" >session.out 2>session.err)
    cmp "$workdir/linux/learnch12.dat" "$unpacked/learnch12.dat" ||
        fail "pelgrin-$target.exe from the archive: the learn file differs from the Linux engine's"
    echo "ok: pelgrin-$target.exe played from the unpacked archive, the same learn file as the Linux engine"
    same_searches "$unpacked/pelgrin-uci-$target.exe" "$4" "$workdir"
    ;;
*)
    fail "usage: windows_checks.sh learn-file|uci|other-user|archive ..."
    ;;
esac
