#!/usr/bin/env bash
# Builds Pelgrin three ways from scratch and runs the whole test suite in each:
#   build/release  64-bit -O2: every test, the xboard game included
#   build/sanitize 64-bit with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/x86      32-bit with SSE2 floating point (must give the same node signature)
# Usage: bash tools/run_tests.sh [release|sanitize|x86 ...]   (default: all three)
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

builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(release sanitize x86)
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
    *)
        echo "unknown build: $build" >&2
        exit 2
        ;;
    esac
done
echo "=== all tests passed"
