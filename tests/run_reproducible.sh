#!/bin/sh
# Builds the three products twice, one build after the other, each from its
# own copy of the sources in a folder of its own, with SOURCE_DATE_EPOCH set
# to the time of the last commit as packagers set it, and the second under
# another umask, time zone and locale: the Debian package, the Windows ZIP
# package and the page. Fails when any product differs
# between the two builds. A product whose compiler is missing is skipped
# with a message, or under CI=true fails the run.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

products="deb"
if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 && command -v mandoc >/dev/null 2>&1; then
    products="$products zip"
else
    skip_or_fail "reproducible Windows package" "missing mingw-w64 or mandoc (tests/install_deps.sh installs them)"
fi
if command -v emcmake >/dev/null 2>&1; then
    products="$products page"
else
    skip_or_fail "reproducible page" "missing emscripten (tests/install_deps.sh installs it)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies the checkout's files, as git knows them, to $1 and builds there
# with the umask $2, the time zone $3 and the locale $4, as reprotest varies
# them; the products land in $1/products.
build_products() (
    umask "$2"
    export TZ="$3" LC_ALL="$4"
    source=$1/source
    mkdir -p "$source" "$1/products"
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$source"
    for product in $products; do
        case $product in
        deb)
            cmake -S "$source" -B "$source/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
            cmake --build "$source/build" -j "$jobs"
            cmake --build "$source/build" --target deb
            cp "$source"/build/vespin-plovan_*.deb "$1/products/"
            ;;
        zip)
            cmake -S "$source" -B "$source/build-windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
            cmake --build "$source/build-windows" -j "$jobs"
            cmake --build "$source/build-windows" --target zip
            cp "$source"/build-windows/vespin-plovan-*-win64.zip "$1/products/"
            ;;
        page)
            emcmake cmake -S "$source" -B "$source/build-web"
            cmake --build "$source/build-web" -j "$jobs"
            cp "$source/build-web/vespin-plovan.html" "$1/products/"
            ;;
        esac
    done
    rm -rf "$1/products/_CPack_Packages"
)

echo "== reproducible builds: first build (umask 022, UTC, LC_ALL=C)"
build_products "$work/first" 022 UTC0 C
echo "== reproducible builds: second build, in another folder (umask 002, UTC+14, LC_ALL=C.UTF-8)"
build_products "$work/elsewhere/second" 002 Pacific/Kiritimati C.UTF-8

different=0
for product in $(cd "$work/first/products" && ls); do
    if cmp "$work/first/products/$product" "$work/elsewhere/second/products/$product"; then
        echo "$product: the same bytes in both builds"
    else
        different=1
    fi
done
[ "$(cd "$work/first/products" && ls)" = "$(cd "$work/elsewhere/second/products" && ls)" ] || {
    echo "the two builds made different products" >&2
    different=1
}
exit $different
