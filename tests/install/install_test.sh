#!/usr/bin/env bash
# The engine as it is started and installed in practice:
#   options      --help, --version and an unknown argument; nothing else starts
#   own path     started by bare name from the PATH, through a symbolic link and
#                with an argument 0 that names no directory, from another working
#                directory: the book is read (a book move at the first reply) and
#                the learn file lands beside the real executable
#   installed    "cmake --install" to a prefix owned by root, run by an unprivileged
#                user: book read from the data directory, learn file written under
#                the user's data directory and read back at the next start, the
#                installed files untouched
#   manual page  "man -l" renders it without warnings
#   package      "cpack -G DEB" builds the package, which holds every installed file,
#                lintian finds no error and no warning in it, and xboard lists it
#   README       the README's commands after the install, run as written from a
#                shell with Debian's default PATH for root (no /usr/games), with the
#                package's files laid over /usr/games and /usr/share/games in a
#                mount namespace of the test's own
# Parts that need a missing tool or root are skipped with a message; the test then
# fails only for what it could check, except under CI=true, where a skipped part
# fails it.
# Usage: install_test.sh ENGINE LEARN_TOOL BUILD_DIR SOURCE_DIR WITH_UCI(0|1) LINT(0|1)
# LINT 0: a build that is not the one to hand out (sanitizers, 32-bit, checks):
# lintian is not run on its package.
set -uo pipefail
engine=$1 learn_tool=$2 build_dir=$3 source_dir=$4 with_uci=${5:-0} lint=${6:-1}

failures=0
skipped=()
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The skipped parts are also listed in the build's install_test.skipped, for
# the summary of tools/run_tests.sh.
skipped_list=$build_dir/install_test.skipped
: >"$skipped_list" 2>/dev/null || skipped_list=/dev/null
skip() { echo "SKIP: $*"; skipped+=("$*"); echo "$*" >>"$skipped_list"; }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

mate_fen='6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1'

# Reply to "go" from the start position is a book move when no thinking line
# comes before it. The engine draws at random whether to use the book (one
# chance in twenty it searches), so a search is retried after a second, when
# the draw is seeded anew. Arguments: a command that runs the engine on its
# standard input.
book_move_at_first_reply() {
    local attempt out
    for attempt in 1 2 3; do
        out=$(printf 'go\nquit\n' | "$@" 2>/dev/null)
        [ "$(printf '%s\n' "$out" | sed -n 4p | cut -c1-5)" = "move " ] && return 0
        sleep 1
    done
    echo "  no book move in three starts; last output:"; printf '%s\n' "$out" | head -6
    return 1
}

learned_records() { "$learn_tool" summary "$1" 2>/dev/null | sed -n 's/^learned //p'; }

# --- options ---------------------------------------------------------------
options=$work/options
mkdir -p "$options"
cp "$engine" "$options/pelgrin"
cp "$source_dir/data/Velkor.bk" "$options/"
cd "$options" || exit 1
out=$(./pelgrin --help </dev/null 2>err); status=$?
check "--help exits 0 with the usage and the files" \
    test $status -eq 0 -a "$(printf '%s\n' "$out" | head -1)" = "usage: pelgrin [--help | --version | --elo N]" \
    -a -n "$(printf '%s\n' "$out" | grep "learn file .*/learnch12.dat")" -a ! -s err
out=$(./pelgrin --version </dev/null 2>err); status=$?
check "--version exits 0 with the name and version" \
    test $status -eq 0 -a "$out" = "Pelgrin 3.24 QX by Tobrant Vesselkin" -a ! -s err
unknown_arguments() {
    local out status
    out=$(printf 'quit\n' | ./pelgrin "$@" 2>err); status=$?
    check "unknown arguments '$*': usage on standard error, status 2" \
        test $status -eq 2 -a -z "$out" -a "$(cat err)" = "usage: pelgrin [--help | --version | --elo N]"
}
unknown_arguments --bogus
unknown_arguments -h
unknown_arguments --help --version
unknown_arguments ""
# A level is a whole number in the range, given alone.
unknown_arguments --elo abc
unknown_arguments --elo
unknown_arguments --elo 799
unknown_arguments --elo 1951
unknown_arguments --elo 1500x
unknown_arguments --elo -1500
unknown_arguments --elo 1500 --elo 1500
rm -f err
check "the options start nothing: no learn file" test ! -e learnch12.dat
cd / || exit 1

# --- the program's own path ------------------------------------------------
real=$work/real elsewhere=$work/elsewhere links=$work/links
mkdir -p "$real" "$elsewhere" "$links"
cp "$engine" "$real/pelgrin"
cp "$source_dir/data/Velkor.bk" "$real/"
ln -s "$real/pelgrin" "$links/chess-engine"
own_path_case() {
    local what=$1; shift
    rm -f "$real/learnch12.dat"
    if ! book_move_at_first_reply "$@"; then fail "$what: book read"; return; fi
    echo "ok: $what: book move at the first reply"
    check "$what: learn file beside the real executable" test -s "$real/learnch12.dat"
    check "$what: nothing written elsewhere" test -z "$(ls -A "$elsewhere")" -a "$(ls -A "$links")" = chess-engine
}
cd "$elsewhere" || exit 1
own_path_case "bare name from the PATH" env PATH="$real:$PATH" pelgrin
own_path_case "symbolic link" "$links/chess-engine"
own_path_case "argument 0 without a directory" bash -c "exec -a pelgrin '$real/pelgrin'"
cd / || exit 1

# --- installed, run by an unprivileged user ----------------------------------
as_user=()
if [ "$(id -u)" -ne 0 ]; then
    skip "installed engine run by another user: needs root"
elif command -v runuser >/dev/null; then
    as_user=(runuser -u nobody --)
elif command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    skip "installed engine run by another user: neither runuser nor setpriv"
fi
if [ ${#as_user[@]} -gt 0 ]; then
    prefix=$work/prefix home=$work/home
    if cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
        mkdir -p "$home"
        chown nobody "$home"
        snapshot() { find "$prefix" -printf '%p %s %m %u %T@\n' | sort; }
        before=$(snapshot)
        user_engine=("${as_user[@]}" env -u XDG_DATA_HOME HOME="$home" PATH="$prefix/games:/usr/bin:/bin" pelgrin)
        user_learn=$home/.local/share/pelgrin/learnch12.dat
        cd "$home" || exit 1
        check "installed: book move at the first reply" book_move_at_first_reply "${user_engine[@]}"
        check "installed: learn file in the user's data directory, the user's own" \
            test -s "$user_learn" -a "$(stat -c %U "$user_learn")" = nobody
        # A start that searched instead of playing from the book (one in
        # twenty) has learned a position already.
        learned_before=$(learned_records "$user_learn")
        printf 'setboard %s\ngo\nquit\n' "$mate_fen" | "${user_engine[@]}" >/dev/null 2>&1
        check "installed: the learned position saved" \
            test "$(learned_records "$user_learn")" = $((${learned_before:-0} + 1))
        printf 'quit\n' | "${user_engine[@]}" >/dev/null 2>&1
        check "installed: the learn file read back at the next start" \
            test "$(learned_records "$user_learn")" = $((${learned_before:-0} + 1))
        printf 'quit\n' | "${as_user[@]}" env HOME="$home" XDG_DATA_HOME="$home/xdg" \
            "$prefix/games/pelgrin" >/dev/null 2>&1
        check "installed: XDG_DATA_HOME names the user's data directory" test -s "$home/xdg/pelgrin/learnch12.dat"
        check "installed: the installed files untouched" test "$before" = "$(snapshot)"
        cd / || exit 1
    else
        cat "$work/install.log"
        fail "cmake --install to a temporary prefix"
    fi
fi

# --- manual page -------------------------------------------------------------
if command -v man >/dev/null; then
    page=$source_dir/packaging/pelgrin.6
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    check "manual page renders with its sections" \
        test -n "$(printf '%s\n' "$text" | grep '^FILES')" -a -n "$(printf '%s\n' "$text" | grep 'pelgrin-learn')"
    for page in "$source_dir"/packaging/*.6; do
        check "manual page $(basename "$page") without warnings" test -z "$(man --warnings -l "$page" 2>&1 >/dev/null)"
    done
else
    skip "manual page: man is not installed (package man-db)"
fi

# --- Debian package ----------------------------------------------------------
# xboard's engine list after it has seen the package's registration file in its
# plugin directory: the package's file beside the system's, in a mount namespace
# of this test's own, and xboard run headless with a settings file of its own
# and ended by its quit key, which saves the list.
xboard_lists_the_package() {
    local deb=$1 tool
    for tool in unshare xvfb-run xdotool /usr/games/xboard; do
        command -v "$tool" >/dev/null || { skip "xboard's engine list: $tool is missing"; return; }
    done
    local plugins=/usr/share/games/plugins/xboard
    if [ "$(id -u)" -ne 0 ] || [ ! -d "$plugins" ] || ! unshare -m true 2>/dev/null; then
        skip "xboard's engine list: needs root, a mount namespace and $plugins"
        return
    fi
    local x=$work/xboard
    mkdir -p "$x/package" "$x/plugins" "$x/home"
    dpkg-deb -x "$deb" "$x/package"
    cp -p "$plugins"/* "$x/plugins/" 2>/dev/null
    cp -p "$x/package$plugins/pelgrin.eng" "$x/plugins/"
    X="$x" PLUGINS="$plugins" unshare -m --propagation private xvfb-run -a bash -c '
        mount --bind "$X/plugins" "$PLUGINS" || exit 1
        export HOME="$X/home"
        /usr/games/xboard -settingsFile "$X/xboardrc" -saveSettingsFile "$X/xboardrc" -saveSettingsOnExit true \
            -autoInstall ALL -fcp "$X/package/usr/games/pelgrin" >"$X/xboard.out" 2>&1 &
        xboard=$!
        for i in $(seq 60); do
            window=$(xdotool search --onlyvisible --pid $xboard 2>/dev/null | head -1)
            [ -n "$window" ] && break
            sleep 0.5
        done
        sleep 1
        xdotool windowfocus "$window" key ctrl+q
        for i in $(seq 40); do kill -0 $xboard 2>/dev/null || break; sleep 0.5; done
        kill -9 $xboard 2>/dev/null
        wait' >/dev/null 2>&1
    local listed
    listed=$(sed -n '/^-firstChessProgramNames {/,/^}/p' "$x/xboardrc" 2>/dev/null | grep -c '^pelgrin')
    check "xboard lists the packaged engine" test "$listed" -ge 1
}

# lintian, as Debian checks its packages: no error and no warning (the
# maintainer is the packager's: the suite sets -DPELGRIN_MAINTAINER).
lintian_finds_nothing() {
    local deb=$1 out status
    if [ "$lint" != 1 ]; then echo "lintian: not run on the package of this build (not one to hand out)"; return; fi
    if ! command -v lintian >/dev/null; then skip "lintian: not installed"; return; fi
    if dpkg-deb -f "$deb" Maintainer | grep -q '@localhost>'; then
        skip "lintian: no maintainer set (configure with -DPELGRIN_MAINTAINER=\"Name <address>\")"
        return
    fi
    lintian --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1; status=$?
    out=$(grep -v '^running with root privileges' "$work/lintian.out")
    [ -n "$out" ] && printf '  %s\n' "$out"
    check "lintian: no error and no warning" test "$status" -eq 0 -a -z "$(printf '%s\n' "$out" | grep '^[EW]: ')"
}

# The commands that the README gives after the install (the indented block
# after its line "After the install"), each run as written by root with
# Debian's default PATH, the package laid over /usr/games and /usr/share/games.
debian_root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
readme_commands_after_the_install() {
    local deb=$1
    if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
        skip "the README's commands after the install: need root and a mount namespace"
        return
    fi
    local r=$work/readme
    mkdir -p "$r/package" "$r/root"
    dpkg-deb -x "$deb" "$r/package"
    sed -n '/^After the install/,/^The first prints/{/^    /s/^    //p}' "$source_dir/README.md" >"$r/commands"
    if [ ! -s "$r/commands" ] || ! unshare -m --propagation private bash -c "
        mount -t overlay overlay -o lowerdir='$r/package/usr/games':/usr/games /usr/games &&
        mount -t overlay overlay -o lowerdir='$r/package/usr/share/games':/usr/share/games /usr/share/games" 2>/dev/null; then
        skip "the README's commands after the install: no command block or no overlay mounts here"
        return
    fi
    local line n=0
    while IFS= read -r line; do
        n=$((n + 1))
        R="$r" LINE="$line" unshare -m --propagation private bash -c '
            mount -t overlay overlay -o lowerdir="$R/package/usr/games":/usr/games /usr/games &&
            mount -t overlay overlay -o lowerdir="$R/package/usr/share/games":/usr/share/games /usr/share/games &&
            cd "$R/root" &&
            exec env -i HOME="$R/root" PATH='"$debian_root_path"' bash -c "$LINE"' \
            </dev/null >"$r/out.$n" 2>"$r/err.$n"
        local status=$?
        local expected
        case $line in
        *plugins*) expected='pelgrin-uci.eng' ;;
        *pelgrin-uci*) expected='^bestmove ' ;;
        *pelgrin\ --help*) expected='^usage: pelgrin' ;;
        *pelgrin-learn\ show*) expected='.' ;;
        *) expected='' ;;
        esac
        check "README after the install, with root's PATH: $line" \
            test "$status" -eq 0 -a -n "$(grep -E -- "$expected" "$r/out.$n" | head -1)"
        [ "$status" -eq 0 ] || sed 's/^/    /' "$r/err.$n" | head -5
    done <"$r/commands"
}

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
    skip "Debian package: needs cpack and dpkg-deb"
elif cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    deb=$(ls "$work"/package/pelgrin_*.deb 2>/dev/null | head -1)
    listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
    expected=(./usr/games/pelgrin ./usr/games/pelgrin-learn ./usr/share/games/pelgrin/Velkor.bk
              ./usr/share/man/man6/pelgrin.6.gz ./usr/share/man/man6/pelgrin-learn.6.gz
              ./usr/share/games/plugins/xboard/pelgrin.eng
              ./usr/share/doc/pelgrin/copyright ./usr/share/doc/pelgrin/changelog.gz)
    [ "$with_uci" = 1 ] && expected+=(./usr/games/pelgrin-uci ./usr/share/games/plugins/uci/pelgrin-uci.eng
                                      ./usr/share/man/man6/pelgrin-uci.6.gz)
    for file in "${expected[@]}"; do
        check "package holds $file" grep -qx -- "$file" <<<"$listing"
    done
    check "package is named pelgrin" test "$(dpkg-deb -f "$deb" Package)" = pelgrin
    lintian_finds_nothing "$deb"
    readme_commands_after_the_install "$deb"
    xboard_lists_the_package "$deb"
else
    cat "$work/cpack.log"
    fail "cpack -G DEB"
fi

echo "=== $failures failure(s); ${#skipped[@]} part(s) skipped"
for s in "${skipped[@]}"; do echo "    skipped: $s"; done
# Under CI every part must run.
if [ "${CI:-}" = true ] && [ ${#skipped[@]} -gt 0 ]; then
    echo "=== CI=true: a part that could not run fails the test"
    exit 1
fi
[ $failures -eq 0 ]
