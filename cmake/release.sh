#!/bin/sh
# Makes every file that a release ships, into one folder: the source
# tarball, the amd64 and arm64 Debian packages, the Windows zip, the page
# and SHA256SUMS. Run by `cmake --build build --target release` with the
# source and build folders and the version; the other machines' builds go
# below the build folder, in release-builds/. The files' time stamps are
# SOURCE_DATE_EPOCH, or the time of the checkout's last commit when it is
# unset, so that the same commit gives the same files.
set -eu
source=$1
build=$2
version=$3
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
out=$build/release
others=$build/release-builds
if ! commit=$(git -C "$source" rev-parse --verify HEAD 2>/dev/null); then
    echo "release: $source is not a git checkout: the source tarball is git archive of its commit" >&2
    exit 1
fi
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no)" ]; then
    echo "release: note: the checkout has changes that are not committed; the source tarball is commit $commit" >&2
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
rm -rf "$out"
mkdir -p "$out" "$others"

# The sources of the commit, as git has them, in a folder named for the
# version; gzip stores no name and no time of its own.
name=vespin-plovan-$version
git -C "$source" archive --format=tar --prefix="$name/" "$commit" | gzip -9n > "$out/$name.tar.gz"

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
