#!/bin/sh
# Makes the release files with `cmake --build build --target release` (after
# the native build in build/) and checks them against their SHA256SUMS, as
# a downloader does. Without the cross compilers, emscripten or dpkg-dev the
# run is skipped with a message, or under CI=true fails.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
missing=""
for program in aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++ emcmake dpkg-deb mandoc sha256sum; do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
done
if [ -n "$missing" ]; then
    skip_or_fail "release files" "missing$missing (tests/install_deps.sh installs them)"
    exit 0
fi
cmake --build build --target release
version=$(sed -n 's/^project(vespin_plovan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
expected="SHA256SUMS
vespin-plovan-$version-win64.zip
vespin-plovan.html
vespin-plovan_${version}_amd64.deb
vespin-plovan_${version}_arm64.deb"
listed=$(cd build/release && ls)
if [ "$listed" != "$expected" ]; then
    echo "release files: build/release holds" $listed ", not" $expected >&2
    exit 1
fi
(cd build/release && sha256sum -c SHA256SUMS)
