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

# The page: app.js with its libraries bundled and minified (esbuild), the
# worker and the engine module, the stylesheets and sprites, the licences of
# what is bundled, the icons, the opening names, the manifest and the service
# worker with the list of files it keeps offline.
build_page() {
    local out=build/web
    local assets=web/node_modules/cm-chessboard/assets
    rm -rf "$out"
    mkdir -p "$out/lib/cm-chessboard/assets/pieces" "$out/lib/uplot" "$out/lib/kokopu" \
        "$out/lib/cm-chessboard/assets/extensions/markers" "$out/lib/cm-chessboard/assets/extensions/arrows" \
        "$out/lib/cm-chessboard/assets/extensions/promotion-dialog"
    # The rules library (kokopu, LGPL) stays a module file of its own, which
    # the page imports and a person may replace: it is not bundled into app.js.
    # Its whole interface by name (a CommonJS package: esbuild cannot list it itself).
    (cd web && node -e 'console.log(`export {${Object.keys(require("kokopu")).join(", ")}} from "kokopu"`)' | node_modules/.bin/esbuild --bundle --minify --format=esm --target=es2020 \
        --log-level=warning --outfile="../$out/lib/kokopu/kokopu.js")
    cp web/node_modules/kokopu/LICENSE "$out/lib/kokopu/"
    web/node_modules/.bin/esbuild web/app.js --bundle --minify --format=esm --target=es2020 --external:kokopu \
        --legal-comments=none --log-level=warning --outfile="$out/app.js"
    sed -i 's#from"kokopu"#from"./lib/kokopu/kokopu.js"#g' "$out/app.js"
    if grep -q '"kokopu"' "$out/app.js"; then
        echo "web.sh: app.js still imports kokopu by its package name" >&2
        return 1
    fi
    web/node_modules/.bin/esbuild web/engine-worker.js --minify --log-level=warning --outfile="$out/engine-worker.js"
    cp web/index.html web/style.css web/manifest.webmanifest "$out/"
    cp build/wasm/web/pelgrin-uci.js build/wasm/web/pelgrin-uci.wasm "$out/"
    # The threaded module, for a cross-origin isolated page, and its threads' worker script.
    cp build/wasm/web/pelgrin-uci-threads.js build/wasm/web/pelgrin-uci-threads.wasm \
        build/wasm/web/pelgrin-uci-threads.worker.js "$out/"
    cp $assets/chessboard.css "$out/lib/cm-chessboard/assets/"
    cp $assets/pieces/standard.svg $assets/pieces/staunty.svg "$out/lib/cm-chessboard/assets/pieces/"
    for extension in markers arrows promotion-dialog; do
        cp $assets/extensions/$extension/*.css "$out/lib/cm-chessboard/assets/extensions/$extension/"
        cp $assets/extensions/$extension/*.svg "$out/lib/cm-chessboard/assets/extensions/$extension/" 2>/dev/null || true
    done
    cp web/node_modules/cm-chessboard/LICENSE "$out/lib/cm-chessboard/"
    cp web/node_modules/uplot/dist/uPlot.min.css web/node_modules/uplot/LICENSE "$out/lib/uplot/"
    node web/tools/icons.mjs "$out"
    build_openings "$out"
    # The service worker keeps every file of the build but the licence texts and
    # the openings' source (the page reads none of them), under a name that
    # changes with them.
    local files build_id
    files=$(cd "$out" && find . -type f ! -name sw.js ! -name scid.eco.gz ! -name LICENSE ! -name COPYING |
        sort | sed 's|^\./||' | grep -v '^index.html$')
    build_id=$(cd "$out" && find . -type f | sort | xargs cat | sha1sum | cut -c1-12)
    local list
    list=$(printf '"./",'; printf '%s\n' $files | sed 's/.*/"&",/' | tr -d '\n' | sed 's/,$//')
    sed -e "s/BUILD_ID/$build_id/" -e "s|BUILD_FILES|[$list]|" web/sw.js > "$out/sw.js"
}

# The opening names: generated from the ECO classification of Debian's
# scid-data (GPL-2.0), shipped beside the page with that licence's text.
build_openings() {
    local out=$1 eco=${SCID_ECO:-/usr/share/scid/data/scid.eco}
    if [ ! -f "$eco" ]; then
        echo "web.sh: no $eco for the opening names (apt-get install scid-data, or set SCID_ECO)" >&2
        return 1
    fi
    node web/tools/openings.mjs "$eco" "$out/openings.json"
    mkdir -p "$out/lib/openings"
    cp /usr/share/common-licenses/GPL-2 "$out/lib/openings/COPYING"
    # Its source goes with it (the licence asks for that); the page never reads it.
    gzip -9nc "$eco" >"$out/lib/openings/scid.eco.gz"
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
