#!/bin/sh
# Builds the Windows tools with mingw-w64 in build-windows, with their ZIP
# package, and again without the UTF-8 code page in build-windows-ansi, and
# runs the end-to-end tests of the native test build (build/, made by
# tests/run_all.sh) against them under wine: the same tables as for the
# native tools, the command-prompt and code-page cases, and the package
# unpacked.
# Without mingw-w64 or wine it skips, except under CI=true, where that fails.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}

missing=
for tool in x86_64-w64-mingw32-g++ wine wineserver localedef unzip; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    skip_or_fail "Windows tests" "missing$missing (tests/install_deps.sh installs them)"
    exit 0
fi

build=build-windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$build" -j "$jobs"
rm -f "$build"/vespin-plovan-*-win64.zip
cmake --build "$build" --target zip
zip=$(realpath "$build"/vespin-plovan-*-win64.zip)
# The same programs without the manifest's UTF-8 request, which run in the
# ANSI code page as on Windows before 10 version 1903.
ansi_build=build-windows-ansi
cmake -S . -B "$ansi_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DWINDOWS_UTF8_CODE_PAGE=OFF
cmake --build "$ansi_build" -j "$jobs" --target vespin plovan

# Wine keeps its state in a prefix, made at its first start; parallel first
# starts race on it, so it is made here, once, outside the sources.
export WINEDEBUG=-all
# No .NET or HTML engine in the prefix: the tools need neither, and their
# installers would be fetched from outside.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(realpath "$build")/wine-prefix
export WINEPREFIX
wineboot -i

# Wine runs only in a prefix that its user owns; the tests that run a tool
# as "nobody" get one of that user's own, in a folder of this script's that
# nobody may enter: the checkout may be one that only its owner may enter.
nobody_environment=
if [ "$(id -u)" -eq 0 ]; then
    nobody_folder=$(mktemp -d)
    trap 'rm -rf "$nobody_folder"' EXIT
    chmod 755 "$nobody_folder"
    nobody_prefix=$nobody_folder/wine-prefix-nobody
    mkdir "$nobody_prefix"
    chown 65534:65534 "$nobody_prefix"
    nobody_environment="WINEPREFIX=$nobody_prefix HOME=$nobody_prefix"
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env $nobody_environment wineboot -i
fi

# Wine takes its code pages from the locale: ru_RU gives 1251 and, at the
# command prompt, 866, which lets a batch file type a Cyrillic name; de_DE
# gives 1252 and 850.
locales=$(realpath "$build")/locales
for locale in ru_RU de_DE; do
    [ -d "$locales/$locale.UTF-8" ] || { mkdir -p "$locales" && localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"; }
done

status=0
TOOL_NOBODY_ENVIRONMENT=$nobody_environment \
TOOL_PROMPT_ENVIRONMENT="LOCPATH=$locales LC_ALL=ru_RU.UTF-8" \
TOOL_PACKAGE_ZIP=$zip \
TOOL_LOCALES=$locales \
VESPIN_ANSI_UNDER_TEST=$(realpath "$ansi_build/disassembler/vespin.exe") \
PLOVAN_ANSI_UNDER_TEST=$(realpath "$ansi_build/rom_converter/plovan.exe") \
    sh tests/run_e2e.sh "$build/disassembler/vespin.exe" "$build/rom_converter/plovan.exe" windows wine ||
    status=$?

# The wine servers started for these prefixes end with them.
wineserver -k || true
if [ -n "$nobody_environment" ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env $nobody_environment wineserver -k || true
fi
exit "$status"
