#!/usr/bin/env bash
# The Windows archive: builds the 64- and 32-bit Windows engines (the
# windows64 and windows32 presets, mingw-w64) and packs both engines of each,
# pelgrin and pelgrin-uci, with the book, the README and the licence into
# build/pelgrin-VERSION-windows.zip, one folder pelgrin-VERSION-windows inside.
# Usage: bash tools/windows_zip.sh      (JOBS=N limits the build's jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
version=$(sed -n 's/^project(Pelgrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=pelgrin-$version-windows
stage=build/windows-zip/$name
rm -rf build/windows-zip
mkdir -p "$stage"
for preset in windows64 windows32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs" --target pelgrin pelgrin-uci
done
cp build/windows64/pelgrin.exe "$stage/pelgrin-x86_64.exe"
cp build/windows64/pelgrin-uci.exe "$stage/pelgrin-uci-x86_64.exe"
cp build/windows32/pelgrin.exe "$stage/pelgrin-i686.exe"
cp build/windows32/pelgrin-uci.exe "$stage/pelgrin-uci-i686.exe"
cp data/Velkor.bk README.md LICENSE "$stage/"
rm -f "build/$name.zip"
(cd build/windows-zip && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "build/$name.zip"
