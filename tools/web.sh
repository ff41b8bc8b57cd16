#!/usr/bin/env bash
# The engine in the browser: builds the WebAssembly module (build/wasm, with
# Debian's emscripten) and the page (build/web), and with "serve" serves it.
# Usage: bash tools/web.sh [build|serve] [--port N] [--no-isolation]
set -euo pipefail
cd "$(dirname "$0")/.."
action=${1:-serve}
[ $# -gt 0 ] && shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6

# Debian's emscripten finds its JavaScript modules (acorn) only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The wasm preset: emscripten's toolchain file, node as ctest's emulator.
build_module() {
    cmake --preset wasm >/dev/null
    cmake --build --preset wasm -j"$jobs"
}

# The page's npm packages, exactly as the lock file pins them.
install_packages() {
    if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
        (cd web && npm ci --no-audit --no-fund)
    fi
}

build_page() {
    local out=build/web
    rm -rf "$out"
    mkdir -p "$out/lib/chess.js/dist" "$out/lib/cm-chessboard"
    cp web/index.html web/style.css web/app.js web/engine.js web/engine-worker.js "$out/"
    cp build/wasm/web/pelgrin-uci.js build/wasm/web/pelgrin-uci.wasm "$out/"
    cp -r web/node_modules/chess.js/dist/esm web/node_modules/chess.js/LICENSE "$out/lib/chess.js/"
    mv "$out/lib/chess.js/esm" "$out/lib/chess.js/dist/esm"
    cp -r web/node_modules/cm-chessboard/src web/node_modules/cm-chessboard/assets \
        web/node_modules/cm-chessboard/LICENSE "$out/lib/cm-chessboard/"
}

case $action in
build)
    build_module
    install_packages
    build_page
    ;;
serve)
    build_module
    install_packages
    build_page
    exec node web/server.mjs build/web "$@"
    ;;
*)
    echo "usage: bash tools/web.sh [build|serve] [--port N] [--no-isolation]" >&2
    exit 2
    ;;
esac
