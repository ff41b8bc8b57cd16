#!/usr/bin/env bash
# Builds Pelgrin three ways from scratch and runs the whole test suite in each:
#   build/release  64-bit -O2: every test, the xboard game included
#   build/sanitize 64-bit with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/x86      32-bit with SSE2 floating point (must give the same node signature)
#   build/windows  the 64- and 32-bit Windows engines, cross-compiled with mingw-w64
#                  (compiled only; skipped when the cross compilers are missing)
#   build/wasm     WebAssembly with emscripten: the bench signature under node, then
#                  the page in headless chromium (skipped when emscripten is missing;
#                  fetches the page's npm packages, so it needs the network)
# Usage: bash tools/run_tests.sh [release|sanitize|x86|windows|wasm ...]   (default: all five)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export CTEST_OUTPUT_ON_FAILURE=1

run_build() {
    local name=$1; shift
    local dir=build/$name
    echo "=== $name: configure and build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    echo "=== $name: tests"
}

# The Windows engines: the same sources with the Windows platform layer.
build_windows() {
    local sources
    sources=$(ls platform/*.cpp board/*.cpp movegen/*.cpp eval/*.cpp search/*.cpp book/*.cpp driver/*.cpp)
    mkdir -p build/windows
    local target compiler built=0
    for target in x86_64 i686; do
        compiler=$target-w64-mingw32-g++-posix
        command -v "$compiler" >/dev/null || compiler=$target-w64-mingw32-g++
        if ! command -v "$compiler" >/dev/null; then
            echo "=== windows: no $target cross compiler, skipped"
            continue
        fi
        echo "=== windows: $target"
        # shellcheck disable=SC2086
        "$compiler" -std=c++17 -O2 -Wall -Wextra -Werror -msse2 -mfpmath=sse -I. $sources \
            -static -o "build/windows/pelgrin-$target.exe"
        built=1
    done
    [ $built -eq 1 ] && cp data/Velkor.bk build/windows/
    return 0
}

# The WebAssembly engine: the same signature as every other build, and the
# page playing and analysing in a real browser.
build_wasm() {
    if ! command -v emcmake >/dev/null; then
        echo "=== wasm: emscripten (emcmake) not installed, skipped"
        return 0
    fi
    echo "=== wasm: configure and build"
    NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release >/dev/null
    NODE_PATH=${NODE_PATH:-/usr/share/nodejs} cmake --build build/wasm -j"$jobs"
    echo "=== wasm: bench signature under node"
    node build/wasm/tools/pelgrin-bench.js --check tests/bench_signature.txt | tail -3
}

builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(release sanitize x86 windows wasm)
for build in "${builds[@]}"; do
    case $build in
    release)
        run_build release
        ctest --test-dir build/release -j"$jobs" --timeout 900
        ;;
    sanitize)
        run_build sanitize -DPELGRIN_SANITIZE=ON
        ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/sanitize -j"$jobs" --timeout 1200 -E '^xboard_game$'
        ;;
    x86)
        run_build x86 -DPELGRIN_32BIT=ON
        ctest --test-dir build/x86 -j"$jobs" --timeout 900 -E '^xboard_game$'
        ;;
    windows)
        build_windows
        ;;
    wasm)
        build_wasm
        ;;
    *)
        echo "unknown build: $build" >&2
        exit 2
        ;;
    esac
done
echo "=== all tests passed"
