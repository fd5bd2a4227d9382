#!/bin/sh
# Makes the release files with `cmake --build build --target release` (after
# the native build in build/), with SOURCE_DATE_EPOCH unset, and checks them
# against their SHA256SUMS, as a downloader does; makes them again with
# SOURCE_DATE_EPOCH set to the last commit's time, which must give the same
# files; then unpacks the source tarball, builds it without a network and
# runs the native suite there. Without the cross compilers, emscripten,
# dpkg-dev or git the run is skipped with a message, or under CI=true fails.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
missing=""
for program in aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++ emcmake dpkg-deb mandoc sha256sum git; do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
done
if [ -n "$missing" ]; then
    skip_or_fail "release files" "missing$missing (tests/install_deps.sh installs them)"
    exit 0
fi
version=$(sed -n 's/^project(vespin_plovan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
expected="SHA256SUMS
vespin-plovan-$version-win64.zip
vespin-plovan-$version.tar.gz
vespin-plovan.html
vespin-plovan_${version}_amd64.deb
vespin-plovan_${version}_arm64.deb"

env -u SOURCE_DATE_EPOCH cmake --build build --target release
listed=$(cd build/release && ls)
if [ "$listed" != "$expected" ]; then
    echo "release files: build/release holds" $listed ", not" $expected >&2
    exit 1
fi
(cd build/release && sha256sum -c SHA256SUMS)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp build/release/SHA256SUMS "$scratch/unset"

echo "== the release again, SOURCE_DATE_EPOCH set to the last commit's time"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) cmake --build build --target release
if ! cmp "$scratch/unset" build/release/SHA256SUMS; then
    diff "$scratch/unset" build/release/SHA256SUMS >&2 || true
    echo "release files: SOURCE_DATE_EPOCH unset gives other files than the last commit's time" >&2
    exit 1
fi

# The tarball holds what it builds from: it builds and passes the native
# suite with no network (a network namespace of its own where one can be
# made) and nothing from this checkout.
echo "== the source tarball, built offline, and the native suite"
tar -xzf "build/release/vespin-plovan-$version.tar.gz" -C "$scratch"
tree=$scratch/vespin-plovan-$version
offline=
if unshare --net true 2>/dev/null; then
    offline="unshare --net"
else
    echo "release files: no network namespace can be made here; the tarball is built with the network as it is" >&2
fi
$offline sh -c 'cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release &&
                cmake --build "$1/build" -j "$2" &&
                ctest --test-dir "$1/build" --output-on-failure -j "$2"' sh "$tree" "$jobs"
