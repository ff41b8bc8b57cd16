#!/usr/bin/env bash
# Builds Pelgrin three ways from scratch and runs the whole test suite in each:
#   build/release  64-bit -O2 with link-time optimisation: every test, the games under xboard included
#   build/sanitize 64-bit with AddressSanitizer and UndefinedBehaviorSanitizer, leaks detected
#   build/x86      32-bit with SSE2 floating point (must give the same node signature)
#   build/checks   64-bit with the full Position recount after every make and
#                  unmake: the unit tests and the bench signature only
#   build/windows  the 64- and 32-bit Windows engines and benchmarks, cross-compiled
#                  with mingw-w64 and, where wine runs them, checked under wine (bench
#                  signature, learn file of a scripted session equal to the Linux one,
#                  also when another user runs it from a directory they may not write;
#                  the 64-bit engine also under interrupts, left by its interface and
#                  in a game under xboard)
#   build/wasm     WebAssembly with emscripten: the bench signature under node, then
#                  the web page in headless chromium (skipped when emscripten is
#                  missing; npm ci fetches the page's packages, so it needs the network)
#   build/fuzz     the libFuzzer targets (clang), each run for FUZZ_SECONDS (default 60)
#                  from the seed corpus; skipped when clang or its fuzzer runtime is missing
#   valgrind       one scripted session of the release engine under memcheck
#                  (skipped when valgrind is missing)
# Usage: bash tools/run_tests.sh [release|sanitize|x86|checks|windows|wasm|fuzz|valgrind ...]
#        (default: all eight)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}   # JOBS: build and test jobs, default all cores
export CTEST_OUTPUT_ON_FAILURE=1

run_build() {
    local name=$1; shift
    local dir=build/$name
    echo "=== $name: configure and build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    echo "=== $name: tests"
}

# The Windows engines and benchmarks: the same sources with the Windows
# platform layer. Where wine runs them, each must give the bench signature and
# write, in a short scripted session, the same learn file as the Linux engine.
windows_session='setboard 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1
go
setboard 6k1/1q3ppp/8/8/8/8/5PPP/6K1 b - - 0 1
go
new
force
e2e4
e7e5
quit'

# The UCI engine's session: its searches at a fixed depth must count the same
# nodes and choose the same moves as the Linux build's.
windows_uci_session='setoption name OwnBook value false
setoption name Learning value false
position fen r5k1/7p/1Rp2rp1/2Pp4/P2Qp3/4PqP1/3R1P1P/6K1 w - - 0 38
go depth 7
position startpos moves e2e4 e7e5
go depth 6'

# The node counts and moves of the UCI session: the run directory, the engine,
# then the loader if any.
windows_uci_session_run() {
    local directory=$1 engine=$2; shift 2
    rm -rf "$directory"
    mkdir -p "$directory"
    cp "$engine" "$directory/"
    (cd "$directory" && printf '%s\n' "$windows_uci_session" | "$@" "./$(basename "$engine")" 2>&1 |
        tr -d '\r' | grep -E '^(info nodes|bestmove) ' | sed 's/ nps .*//')
}

# Runs the session with the engine copied to a fresh directory beside the book
# and leaves the learn file it wrote in that directory.
windows_session_run() {
    local directory=$1 engine=$2; shift 2
    rm -rf "$directory"
    mkdir -p "$directory"
    cp data/Velkor.bk "$directory/"
    cp "$engine" "$directory/"
    (cd "$directory" && printf '%s\n' "$windows_session" | "$@" "./$(basename "$engine")" >session.out 2>session.err)
}

# The same session run by another user from a directory that user may not
# write: the learn file must land in %LOCALAPPDATA%\Pelgrin instead, with the
# same bytes, and nothing beside the engine. Needs root to run as another user.
# Sets windows_user_result for the summary.
windows_user_dir=
windows_user_session() {
    local target=$1 engine=$2 reference=$3
    if [ "$(id -u)" -ne 0 ] || ! command -v runuser >/dev/null; then
        windows_user_result="not checked for an unwritable directory (needs root and runuser)"
        return 0
    fi
    if [ -z "$windows_user_dir" ]; then
        windows_user_dir=$(mktemp -d)
        chmod 755 "$windows_user_dir"
        mkdir "$windows_user_dir/home"
        chown nobody "$windows_user_dir/home"
    fi
    local home=$windows_user_dir/home engine_dir=$windows_user_dir/engine-$target
    mkdir -p "$engine_dir"
    cp data/Velkor.bk "$engine" "$engine_dir/"
    (cd "$home" && printf '%s\n' "$windows_session" |
        runuser -u nobody -- env HOME="$home" WINEPREFIX="$home/wine" WINEDEBUG=-all \
            wine "$engine_dir/$(basename "$engine")" >/dev/null 2>&1)
    local saved
    saved=$(find "$home/wine/drive_c/users" -path '*/AppData/Local/Pelgrin/learnch12.dat' 2>/dev/null | head -1)
    if [ -z "$saved" ] || ! cmp -s "$reference" "$saved" || [ "$(ls "$engine_dir" | wc -l)" -ne 2 ]; then
        echo "=== windows: $target: run from an unwritable directory, the learn file is not the Linux one in %LOCALAPPDATA%\\Pelgrin (${saved:-none})" >&2
        return 1
    fi
    rm -f "$saved"   # the next engine starts from the book again
    windows_user_result="from an unwritable directory the same learn file in %LOCALAPPDATA%\\Pelgrin"
}

build_windows() {
    local sources
    sources=$(ls platform/*.cpp board/*.cpp movegen/*.cpp eval/*.cpp search/*.cpp book/*.cpp xboard/*.cpp |
              grep -v '^xboard/main.cpp$')
    local dir=build/windows
    mkdir -p "$dir"
    local target compiler compiled=()
    for target in x86_64 i686; do
        compiler=$target-w64-mingw32-g++-posix
        command -v "$compiler" >/dev/null || compiler=$target-w64-mingw32-g++
        if ! command -v "$compiler" >/dev/null; then
            echo "=== windows: no $target cross compiler, skipped"
            summary+=("windows $target: not built (no cross compiler)")
            continue
        fi
        echo "=== windows: $target: compile"
        local flags=(-std=c++17 -O2 -flto=auto -Wall -Wextra -Werror -msse2 -mfpmath=sse -I. -static
                     "-DPELGRIN_VERSION=\"$(sed -n 's/^project(Pelgrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)\"")
        local pids=()
        # shellcheck disable=SC2086
        "$compiler" "${flags[@]}" $sources xboard/main.cpp -o "$dir/pelgrin-$target.exe" & pids+=($!)
        # shellcheck disable=SC2086
        "$compiler" "${flags[@]}" $sources tools/bench.cpp -o "$dir/pelgrin-bench-$target.exe" & pids+=($!)
        # shellcheck disable=SC2086
        "$compiler" "${flags[@]}" $sources uci/*.cpp -o "$dir/pelgrin-uci-$target.exe" & pids+=($!)
        # A program of no code of ours: tells whether wine can run this target at all.
        echo 'int main() { return 0; }' | "$compiler" -x c++ - -static -o "$dir/probe-$target.exe" & pids+=($!)
        local pid
        for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
        compiled+=("$target")
    done
    [ ${#compiled[@]} -gt 0 ] || return 0
    cp data/Velkor.bk "$dir/"

    if ! command -v wine >/dev/null; then
        echo "=== windows: wine is not installed: the engines were compiled, not run"
        for target in "${compiled[@]}"; do summary+=("windows $target: compiled; not run (no wine)"); done
        return 0
    fi
    # A prefix of our own, so that the step neither needs nor touches ~/.wine.
    export WINEPREFIX=$PWD/$dir/wine WINEDEBUG=-all
    # The learn file of the Linux engine after the same session.
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j"$jobs" --target pelgrin pelgrin-uci >/dev/null
    windows_session_run "$dir/session-linux" build/release/pelgrin
    local uci_reference
    uci_reference=$(windows_uci_session_run "$dir/uci-linux" build/release/pelgrin-uci)
    [ "$(printf '%s\n' "$uci_reference" | grep -c '^bestmove ')" -eq 2 ] ||
        { echo "=== windows: the Linux UCI engine did not finish its session" >&2; exit 1; }
    [ -s "$dir/session-linux/learnch12.dat" ] || { echo "=== windows: the Linux engine wrote no learn file" >&2; exit 1; }

    for target in "${compiled[@]}"; do
        if ! wine "$dir/probe-$target.exe" >/dev/null 2>&1; then
            echo "=== windows: $target: compiled; wine cannot run $target programs here, not run"
            summary+=("windows $target: compiled; not run (wine cannot run $target programs)")
            continue
        fi
        local started=$SECONDS
        echo "=== windows: $target: bench signature under wine"
        if ! wine "$dir/pelgrin-bench-$target.exe" --check tests/bench_signature.txt >"$dir/bench-$target.out" 2>&1; then
            cat "$dir/bench-$target.out" >&2
            echo "=== windows: $target: the bench signature differs under wine" >&2
            exit 1
        fi
        echo "=== windows: $target: scripted session under wine"
        windows_session_run "$dir/session-$target" "$dir/pelgrin-$target.exe" wine
        if ! cmp "$dir/session-linux/learnch12.dat" "$dir/session-$target/learnch12.dat"; then
            echo "=== windows: $target: the learn file differs from the Linux engine's" >&2
            exit 1
        fi
        echo "=== windows: $target: UCI session under wine"
        if [ "$(windows_uci_session_run "$dir/uci-$target" "$dir/pelgrin-uci-$target.exe" wine)" != "$uci_reference" ]; then
            echo "=== windows: $target: the UCI engine's searches differ from the Linux one's" >&2
            exit 1
        fi
        echo "=== windows: $target: scripted session under wine by another user"
        windows_user_session "$target" "$dir/pelgrin-$target.exe" "$dir/session-linux/learnch12.dat" || exit 1
        summary+=("windows $target: compiled, ran under wine: signature ok, learn file identical, UCI searches identical; $windows_user_result ($((SECONDS - started)) s)")
        if [ "$target" = x86_64 ]; then windows_interface_run "$dir" "$compiler"; fi
    done
    if [ -n "$windows_user_dir" ]; then
        # The other user's wine server writes its prefix when it ends: wait for it.
        runuser -u nobody -- env HOME="$windows_user_dir/home" WINEPREFIX="$windows_user_dir/home/wine" \
            wineserver -w 2>/dev/null || true
        rm -rf "$windows_user_dir"
    fi
}

# The 64-bit engine as interfaces run it under wine: interrupted while idle and
# while thinking, left by an interface killed while it thinks, then a short
# game under xboard. The 64-bit loader starts it directly, so that the
# interrupts reach the engine's own process.
windows_interface_run() {
    local dir=$1 compiler=$2 loader started=$SECONDS
    loader=$(command -v wine64 || true)
    [ -z "$loader" ] && [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
    [ -n "$loader" ] || loader=wine
    echo "=== windows: x86_64: interrupts under wine"
    bash tests/windows/wine_interrupt.sh "$dir/pelgrin-x86_64.exe" "$dir/interrupt" "$loader" || exit 1
    echo "=== windows: x86_64: an interface that vanishes under wine"
    "$compiler" -std=c++17 -O2 -Wall -Wextra -Werror -static tests/windows/interface_stand_in.cpp \
        -o "$dir/interface-stand-in.exe" || exit 1
    bash tests/windows/wine_vanish.sh "$dir/pelgrin-x86_64.exe" "$dir/interface-stand-in.exe" "$dir/vanish" "$loader" ||
        exit 1
    if [ ! -x /usr/games/xboard ] || ! command -v xvfb-run >/dev/null; then
        echo "=== windows: x86_64: no xboard or xvfb-run: the game under xboard was not run"
        summary+=("windows x86_64: interrupts survived, vanished interface noticed; game under xboard not run (no xboard or xvfb-run)")
        return 0
    fi
    echo "=== windows: x86_64: a short game under xboard with wine"
    if ! PELGRIN_RUNNER=$loader XBOARD_TIME_CONTROL=0:30 XBOARD_GAME_MOVES=12 XBOARD_GAME_TIMEOUT=300 \
        bash tests/xboard/xboard_game.sh "$dir/pelgrin-x86_64.exe" "$dir/xboard-game" >"$dir/xboard-game.log" 2>&1; then
        tail -20 "$dir/xboard-game.log" >&2
        echo "=== windows: x86_64: the game under xboard failed" >&2
        exit 1
    fi
    summary+=("windows x86_64: interrupts survived, vanished interface noticed, game under xboard finished ($((SECONDS - started)) s)")
}

# The fuzz targets of tests/fuzz, one per input from outside the engine. Each
# runs for fuzz_seconds from its seeds in tests/data/fuzz, growing a fresh
# corpus in build/fuzz/corpus (a grown one would take the whole minute to
# replay); a crash, a leak or an input that takes longer than 10 s fails the
# run and leaves that input in build/fuzz/artifacts.
fuzz_seconds=${FUZZ_SECONDS:-60}
fuzz_inputs=(command_line book learn_file move_text)

run_fuzz() {
    local dir=build/fuzz
    mkdir -p "$dir"
    local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
    if ! command -v clang++ >/dev/null ||
        ! echo "$probe" | clang++ -x c++ - -fsanitize=fuzzer,address,undefined -o "$dir/probe" 2>/dev/null; then
        echo "=== fuzz: clang++ with its fuzzer runtime (clang, libclang-rt-14-dev) is missing, skipped"
        summary+=("fuzz: not run (no clang++ with libFuzzer)")
        return 0
    fi
    echo "=== fuzz: configure and build"
    CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPELGRIN_FUZZ=ON -DPELGRIN_TESTS=OFF >/dev/null
    cmake --build "$dir" -j"$jobs" --target "${fuzz_inputs[@]/#/fuzz_}"
    local scratch=$dir/scratch
    [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=$(mktemp -d /dev/shm/pelgrin-fuzz-XXXXXX)
    mkdir -p "$scratch" "$dir/artifacts"
    local input corpus executions
    for input in "${fuzz_inputs[@]}"; do
        corpus=$dir/corpus/$input
        rm -rf "$corpus"
        mkdir -p "$corpus"
        echo "=== fuzz: $input for $fuzz_seconds s"
        if ! TMPDIR=$scratch "$dir/tests/fuzz/fuzz_$input" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$input-" \
            "$corpus" "tests/data/fuzz/$input" >"$dir/$input.log" 2>&1; then
            tail -n 60 "$dir/$input.log" >&2
            echo "=== fuzz: $input failed; the input is kept in $dir/artifacts" >&2
            exit 1
        fi
        executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$input.log")
        summary+=("fuzz $input: ${executions:-?} executions in $fuzz_seconds s, corpus $(ls "$corpus" | wc -l) inputs")
    done
    [ "$scratch" = "$dir/scratch" ] || rm -rf "$scratch"
}

# One session of the release engine under valgrind's memcheck: the book read
# at start-up beside a damaged learn file, a game of moves with take-backs,
# searches, and the save at exit. Any memory error or lost block fails it.
valgrind_session='xboard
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

run_valgrind() {
    if ! command -v valgrind >/dev/null; then
        echo "=== valgrind: valgrind is not installed, skipped"
        summary+=("valgrind: not run (no valgrind)")
        return 0
    fi
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j"$jobs" --target pelgrin >/dev/null
    local dir=build/valgrind
    rm -rf "$dir"
    mkdir -p "$dir"
    cp build/release/pelgrin data/Velkor.bk "$dir/"
    printf 'damaged' >"$dir/learnch12.dat"
    echo "=== valgrind: scripted session under memcheck"
    if ! (cd "$dir" && printf '%s\n' "$valgrind_session" |
        valgrind --tool=memcheck --leak-check=full --error-exitcode=1 ./pelgrin >session.out 2>valgrind.log); then
        tail -n 40 "$dir/valgrind.log" >&2
        echo "=== valgrind: memory errors or leaks, see $dir/valgrind.log" >&2
        exit 1
    fi
    if [ "$(grep -c '^move ' "$dir/session.out")" -lt 2 ] || [ ! -f "$dir/learnch12.dat.bad" ]; then
        echo "=== valgrind: the session did not play its moves or keep the damaged file" >&2
        exit 1
    fi
    summary+=("valgrind: session clean")
}

# True when a server on 127.0.0.1 can be reached (the page's test serves it there).
loopback_works() {
    node -e '
        const net = require("net")
        const server = net.createServer((c) => c.end()).listen(0, "127.0.0.1", () => {
            net.connect(server.address().port, "127.0.0.1", () => process.exit(0)).on("error", () => process.exit(1))
        }).on("error", () => process.exit(1))' 2>/dev/null
}

# The WebAssembly engine: the same signature as every other build, and the
# page playing and analysing in a real browser.
build_wasm() {
    if ! command -v emcmake >/dev/null; then
        echo "=== wasm: emscripten (emcmake) not installed, skipped"
        summary+=("wasm: not built (no emscripten)")
        return 0
    fi
    echo "=== wasm: configure and build"
    # Debian's emscripten finds its JavaScript modules (acorn) only there.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/wasm -j"$jobs"
    echo "=== wasm: bench signature under node"
    node build/wasm/tools/pelgrin-bench.js --check tests/bench_signature.txt | tail -3
    local browser=${CHROMIUM:-/usr/bin/chromium}
    if ! command -v npm >/dev/null || [ ! -x "$browser" ]; then
        echo "=== wasm: no npm or no chromium at $browser: the browser test was not run"
        summary+=("wasm: bench signature ok under node; browser test not run (no npm or chromium)")
        return 0
    fi
    # In a private network namespace (unshare -n) the loopback starts down.
    if ! loopback_works && [ "$(id -u)" = 0 ] && command -v ip >/dev/null; then ip link set lo up || true; fi
    if ! loopback_works; then
        echo "=== wasm: no loopback network here: the browser test was not run"
        summary+=("wasm: bench signature ok under node; browser test not run (no loopback network)")
        return 0
    fi
    echo "=== wasm: the page (npm ci) and its test in headless chromium"
    bash tools/web.sh build
    local started=$SECONDS
    (cd web && CHROMIUM=$browser node test/browser_test.mjs ../build/web ../build/web-test)
    summary+=("wasm: bench signature ok under node; the page passed in chromium ($((SECONDS - started)) s, screenshots in build/web-test)")
}

summary=()
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(release sanitize x86 checks windows wasm fuzz valgrind)
for build in "${builds[@]}"; do
    case $build in
    release)
        run_build release
        ctest --test-dir build/release -j"$jobs" --timeout 900
        summary+=("release: passed")
        ;;
    sanitize)
        run_build sanitize -DPELGRIN_SANITIZE=ON
        ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/sanitize -j"$jobs" --timeout 1200 -E '^xboard_'
        summary+=("sanitize: passed")
        ;;
    x86)
        run_build x86 -DPELGRIN_32BIT=ON
        ctest --test-dir build/x86 -j"$jobs" --timeout 900 -E '^xboard_'
        summary+=("x86: passed")
        ;;
    checks)
        run_build checks -DPELGRIN_CHECKS=ON
        ctest --test-dir build/checks -j"$jobs" --timeout 900 -L '^(unit|bench)$'
        summary+=("checks: passed")
        ;;
    windows)
        build_windows
        ;;
    wasm)
        build_wasm
        ;;
    fuzz)
        run_fuzz
        ;;
    valgrind)
        run_valgrind
        ;;
    *)
        echo "unknown build: $build" >&2
        exit 2
        ;;
    esac
done
echo "=== summary"
for line in "${summary[@]}"; do echo "    $line"; done
if printf '%s\n' "${summary[@]}" | grep -q 'not run\|not built'; then
    echo "=== the tests that ran passed; some checks could not run here (see above)"
else
    echo "=== all tests passed"
fi
