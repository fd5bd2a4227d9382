#!/bin/sh
# Makes every file that a release ships, into one folder: the amd64 and
# arm64 Debian packages, the Windows zip, the page and SHA256SUMS. Run by
# `cmake --build build --target release` with the source and build folders;
# the other machines' builds go below the build folder, in release-builds/.
set -eu
source=$1
build=$2
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
out=$build/release
others=$build/release-builds
rm -rf "$out"
mkdir -p "$out" "$others"

cmake --build "$build" --target deb
cp "$build"/vespin-plovan_*_amd64.deb "$out/"

cmake -S "$source" -B "$others/aarch64" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake"
cmake --build "$others/aarch64" -j "$jobs" --target deb
cp "$others"/aarch64/vespin-plovan_*_arm64.deb "$out/"

cmake -S "$source" -B "$others/windows" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake"
cmake --build "$others/windows" -j "$jobs"
cmake --build "$others/windows" --target zip
cp "$others"/windows/vespin-plovan-*-win64.zip "$out/"

emcmake cmake -S "$source" -B "$others/web"
cmake --build "$others/web" -j "$jobs"
cp "$others/web/vespin-plovan.html" "$out/"

(cd "$out" && sha256sum -- * > SHA256SUMS)
echo "release files in $out:"
cat "$out/SHA256SUMS"
