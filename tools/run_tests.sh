#!/usr/bin/env bash
# Builds Pelgrin from scratch in each of its CMake presets (CMakePresets.json)
# and runs each preset's tests with ctest:
#   release    64-bit -O2 with link-time optimisation: every test, the valgrind
#              session and the install test (lintian on the package) included;
#              its games under xboard run one at a time beside the other steps,
#              in a network namespace of their own where root can make one
#   sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, leaks detected
#   x86        32-bit with SSE2 floating point (the same node signature)
#   checks     the full position recount after every make and unmake: the unit
#              tests and the bench signature
#   windows    the 64- and 32-bit Windows engines (windows64 and windows32,
#              mingw-w64), packed into the Windows archive, checked under wine
#              against the release build: signature, learn file, UCI searches,
#              another user, the unpacked archive; the 64-bit engine also under
#              interrupts, a vanishing interface and in a game under xboard
#   wasm       WebAssembly (emscripten): the bench signature under node, then the
#              web page in headless chromium (npm ci fetches its packages) and
#              its audit (Lighthouse, axe-core, phone widths)
#   fuzz       the libFuzzer targets (clang), each for FUZZ_SECONDS (default 60)
#   tsan       ThreadSanitizer: the tests labelled tsan
#   valgrind   only the release build's valgrind session (part of release)
# A step whose ctest runs no test fails; a step that fails does not stop the
# others, and the summary is printed whatever happens. A check that cannot run
# here (a missing tool) is named in the summary as not run; under CI=true it
# fails the run.
# Usage: bash tools/run_tests.sh [release|sanitize|x86|checks|windows|wasm|fuzz|tsan|valgrind ...]
#        (default: all but valgrind, which release runs). JOBS=N: parallel jobs.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-60}
# The package's maintainer for the lintian check of the install test (set in
# every build, so that the package's placeholder never stands).
maintainer=${PELGRIN_MAINTAINER:-Pelgrin test suite <pelgrin-tests@example.org>}
export CTEST_OUTPUT_ON_FAILURE=1
logs=build/logs
mkdir -p "$logs"
summary_file=$logs/summary.txt
: >"$summary_file"
failed=()

note() { echo "$*" >>"$summary_file"; }
not_run() { echo "=== $1: not run ($2)"; note "$1: not run ($2)"; }

configure_and_build() {
    local preset=$1; shift
    echo "=== $preset: configure and build"
    if ! cmake --preset "$preset" "-DPELGRIN_MAINTAINER=$maintainer" "$@" >"$logs/$preset.configure.log" 2>&1; then
        cat "$logs/$preset.configure.log" >&2
        return 1
    fi
    cmake --build --preset "$preset" -j"$jobs"
}

# Why a GoogleTest case skipped: the line after its "Skipped" in the junit file.
skip_reason() {
    awk -v n="$1" 'index($0, "<testcase name=\"" n "\"") { t = 1 } t && /: Skipped$/ { getline; print; exit }' "$2"
}

# The tests that a ctest log shows as skipped. A script's entry skips (exit
# 77) when a tool it needs is missing: not run. A GoogleTest case that
# belongs to another build (the checking build's recount, a case the address
# sanitizer cannot run, a tool left out of the build) is only named; one that
# skips for what this machine or user lacks (root, a mount) is not run.
record_skips() {
    local label=$1 log=$2 junit=${3:-} name reason
    for name in $(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$log"); do
        case $name in
        *.*)
            reason=$( [ -f "$junit" ] && skip_reason "$name" "$junit")
            case $reason in
            *"checking build"* | *"address sanitizer"* | *"is not built"* | *"64-bit build runs it"* | "")
                note "$label $name: skipped, it belongs to another build${reason:+ ($reason)}" ;;
            *) not_run "$label $name" "skipped: $reason" ;;
            esac ;;
        *) not_run "$label $name" "skipped: a tool it needs is missing" ;;
        esac
    done
}

# The parts that the install test skipped (it lists them in its build's
# install_test.skipped), each named as not run.
record_install_skips() {
    local label=$1 list=$2 part
    [ -f "$list" ] || return 0
    while IFS= read -r part; do
        [ -n "$part" ] && not_run "$label install_layout" "skipped part: $part"
    done <"$list"
}

# ctest of a preset; its closing count goes to the summary, skipped tests as
# not run. Fails when a test fails or when none ran.
run_ctest() {
    local preset=$1 label=$2 started=$SECONDS; shift 2
    echo "=== $label: tests"
    local skipped_parts=build/$preset/install_test.skipped
    rm -f "$skipped_parts"
    ctest --preset "$preset" -j"$jobs" --no-tests=error --output-junit "$PWD/$logs/$label.junit.xml" "$@" 2>&1 |
        tee "$logs/$label.ctest.log"
    local status=${PIPESTATUS[0]}
    record_skips "$label" "$logs/$label.ctest.log" "$logs/$label.junit.xml"
    record_install_skips "$label" "$skipped_parts"
    local count
    count=$(grep -E '^[0-9]+% tests passed' "$logs/$label.ctest.log" | tail -1)
    if [ "$status" -ne 0 ] || [ -z "$count" ]; then
        echo "=== $label: failed" >&2
        return 1
    fi
    note "$label: $count ($((SECONDS - started)) s)"
}

release_configure() { configure_and_build release; }

# The release build's games under xboard, one at a time. Where root can make
# a network namespace they run there, beside the other steps: the engine's
# single-instance flag lives in the network namespace, so the games' engines
# and the other steps' never meet. Elsewhere they run after the other steps.
games_pid=
games_isolated() { [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; }
games_run() {
    local started=$SECONDS status
    if games_isolated; then
        unshare -n ctest --preset games --no-tests=error >"$logs/games.ctest.log" 2>&1
    else
        ctest --preset games --no-tests=error >"$logs/games.ctest.log" 2>&1
    fi
    status=$?
    record_skips games "$logs/games.ctest.log"
    if [ "$status" -ne 0 ]; then
        note "games: FAILED ($((SECONDS - started)) s, see $logs/games.ctest.log)"
        return 1
    fi
    note "games: $(grep -E '^[0-9]+% tests passed' "$logs/games.ctest.log" | tail -1) ($((SECONDS - started)) s)"
}

# Runs in the script's own shell, so that the games it starts are waited for.
step_release() {
    release_configure || return 1
    # The test programs' lists of tests are written by the first ctest that
    # reads them; the games' ctest and the release tests would otherwise
    # both write them at once, and one of them read a half-written list.
    ctest --preset release -N >/dev/null 2>&1 || true
    if games_isolated; then
        echo "=== games: the games under xboard start beside the other steps (log $logs/games.ctest.log)"
        games_run &
        games_pid=$!
        # The other steps below the games' priority: the games' clocks run in real time.
        renice -n 10 $$ >/dev/null 2>&1
    fi
    run_ctest release release -LE '^xboard$' || return 1
}
step_valgrind() { release_configure && run_ctest release valgrind -L '^valgrind$'; }
step_sanitize() { configure_and_build sanitize && run_ctest sanitize sanitize; }
step_x86() { configure_and_build x86 && run_ctest x86 x86; }
step_checks() { configure_and_build checks && run_ctest checks checks; }

# Built only when some test carries the tsan label: its name is then in the
# test files that the configuration wrote (also for discovered gtest cases).
step_tsan() {
    echo "=== tsan: configure"
    cmake --preset tsan >"$logs/tsan.configure.log" 2>&1 || { cat "$logs/tsan.configure.log" >&2; return 1; }
    if ! find build/tsan \( -name CTestTestfile.cmake -o -name '*_include*.cmake' \) -exec cat {} + 2>/dev/null |
        grep -Eq 'LABELS "([^"]*;)?tsan[;"]|LABELS;([^]]*;)?tsan[];]'; then
        echo "=== tsan: no test carries the tsan label yet: configured, not built"
        note "tsan: no test carries the tsan label yet (configured, not built)"
        return 0
    fi
    configure_and_build tsan
    run_ctest tsan tsan
}

step_windows() {
    local target missing=
    for target in x86_64 i686; do
        command -v "$target-w64-mingw32-g++-posix" >/dev/null || command -v "$target-w64-mingw32-g++" >/dev/null ||
            missing="$missing $target"
    done
    if [ -n "$missing" ]; then
        not_run windows "no mingw-w64 cross compiler for$missing"
        return 0
    fi
    # The Linux engines that the Windows ones must match.
    release_configure >/dev/null
    JOBS=$jobs bash tools/windows_zip.sh
    if ! command -v wine >/dev/null; then
        not_run windows "wine is not installed: the engines and the archive were built, not run"
        return 0
    fi
    local preset status=0
    for preset in windows64 windows32; do
        configure_and_build "$preset" >/dev/null
        # A program of no code of ours in the build's own wine prefix: makes
        # the prefix, and tells whether wine runs this target at all.
        if ! WINEPREFIX=$PWD/build/$preset/wine WINEDEBUG=-all wine build/$preset/tests/windows/wine_probe.exe \
            >/dev/null 2>&1; then
            not_run "$preset" "wine cannot run these programs here; compiled only"
            continue
        fi
        run_ctest "$preset" "$preset" || status=1
    done
    return $status
}

# True when a server on 127.0.0.1 can be reached (the page's test serves it there).
loopback_works() {
    node -e '
        const net = require("net")
        const server = net.createServer((c) => c.end()).listen(0, "127.0.0.1", () => {
            net.connect(server.address().port, "127.0.0.1", () => process.exit(0)).on("error", () => process.exit(1))
        }).on("error", () => process.exit(1))' 2>/dev/null
}

step_wasm() {
    if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then
        not_run wasm "emscripten or node is not installed"
        return 0
    fi
    configure_and_build wasm
    run_ctest wasm wasm
    local browser=${CHROMIUM:-/usr/bin/chromium}
    if ! command -v npm >/dev/null || [ ! -x "$browser" ]; then
        not_run "wasm browser test" "no npm or no chromium at $browser"
        return 0
    fi
    if [ ! -f "${SCID_ECO:-/usr/share/scid/data/scid.eco}" ]; then
        not_run "wasm browser test" "no ECO classification for the opening names (scid-data)"
        return 0
    fi
    # In a private network namespace (unshare -n) the loopback starts down.
    if ! loopback_works && [ "$(id -u)" = 0 ] && command -v ip >/dev/null; then ip link set lo up || true; fi
    if ! loopback_works; then
        not_run "wasm browser test" "no loopback network"
        return 0
    fi
    echo "=== wasm: the page (npm ci) and its test in headless chromium"
    bash tools/web.sh build || return 1
    # The page's pure modules (rules, move tree, clock, scores) under node's own test runner.
    echo "=== wasm: the page's unit tests (node --test)"
    (cd web && node --test test/unit/) || return 1
    note "wasm page unit tests: passed (node --test web/test/unit)"
    # The browser test and the audit both run, whichever fails, and either fails the step.
    local started=$SECONDS failed=0
    if (cd web && CHROMIUM=$browser node test/browser_test.mjs ../build/web ../build/web-test); then
        note "wasm browser test: the page passed in chromium ($((SECONDS - started)) s, screenshots in build/web-test)"
    else
        note "wasm browser test: FAILED (screenshots in build/web-test)"
        failed=1
    fi
    # The page's audit: Lighthouse at mobile settings, axe-core on the play,
    # analysis and review views, touch targets and overflow at phone widths.
    echo "=== wasm: the page's audit (Lighthouse, axe-core, phone widths)"
    started=$SECONDS
    if (cd web && CHROMIUM=$browser node test/audit_test.mjs ../build/web ../build/web-audit); then
        note "wasm page audit: passed ($((SECONDS - started)) s, Lighthouse reports and screenshots in build/web-audit)"
    else
        note "wasm page audit: FAILED (reports in build/web-audit)"
        failed=1
    fi
    return $failed
}

step_fuzz() {
    local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
    mkdir -p build/fuzz
    if ! command -v clang++ >/dev/null ||
        ! echo "$probe" | clang++ -x c++ - -fsanitize=fuzzer,address,undefined -o build/fuzz/probe 2>/dev/null; then
        not_run fuzz "no clang++ with its fuzzer runtime (clang, libclang-rt-14-dev)"
        return 0
    fi
    configure_and_build fuzz "-DPELGRIN_FUZZ_SECONDS=$fuzz_seconds"
    run_ctest fuzz "fuzz ($fuzz_seconds s a target)"
}

print_summary() {
    trap - EXIT
    if [ -n "$games_pid" ]; then
        echo "=== games: waiting for the games under xboard"
        wait "$games_pid" || failed+=(games)
    fi
    echo "=== summary"
    sed 's/^/    /' "$summary_file"
    if [ ${#failed[@]} -gt 0 ]; then
        echo "=== FAILED: ${failed[*]}"
        exit 1
    fi
    # not_run's own mark, not the words in a skip's reason
    if grep -q ': not run (' "$summary_file"; then
        if [ "${CI:-}" = true ]; then
            echo "=== FAILED: under CI every check must run, and some could not (see above)"
            exit 1
        fi
        echo "=== the tests that ran passed; some checks could not run here (see above)"
    else
        echo "=== all tests passed"
    fi
    exit 0
}
trap print_summary EXIT

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(release sanitize x86 checks windows wasm fuzz tsan)
for step in "${steps[@]}"; do
    case $step in
    release | sanitize | x86 | checks | windows | wasm | fuzz | tsan | valgrind) ;;
    *) echo "unknown step: $step" >&2; trap - EXIT; exit 2 ;;
    esac
done
for step in "${steps[@]}"; do
    started=$SECONDS
    if [ "$step" = release ]; then
        step_release; status=$?
    else
        (set -euo pipefail; "step_$step"); status=$?
    fi
    if [ $status -ne 0 ]; then
        note "$step: FAILED (status $status, $((SECONDS - started)) s)"
        failed+=("$step")
    fi
done
if [ -z "$games_pid" ] && printf '%s\n' "${steps[@]}" | grep -qx release; then
    echo "=== games: the games under xboard, one at a time"
    games_run || failed+=(games)
fi
print_summary
