#!/bin/sh
# Builds the tools for other machines with Debian's cross compilers, runs the
# end-to-end tests of the native test build (build/, made by
# tests/run_all.sh) against each build under user-mode QEMU, then makes the
# arm64 package and runs its tools the same way. A machine whose cross
# compiler or QEMU is missing is skipped with a message, or under CI=true
# fails the run.
#
#   s390x    big-endian: build-s390x,   qemu-s390x
#   aarch64  arm64:      build-aarch64, qemu-aarch64, vespin-plovan_*_arm64.deb
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -x build/tests/install_tests ] || { echo "run_cpus.sh: no native test build in build/: run tests/run_all.sh first" >&2; exit 1; }
version=$(sed -n 's/^project(vespin_plovan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

for cpu in s390x aarch64; do
    missing=
    for program in "$cpu-linux-gnu-g++" "qemu-$cpu" dpkg-deb; do
        command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
    done
    if [ -n "$missing" ]; then
        skip_or_fail "$cpu tests" "missing$missing (tests/install_deps.sh installs g++-$cpu-linux-gnu and qemu-user)"
        continue
    fi
    echo "== $cpu: cross build, end-to-end tests under qemu-$cpu"
    cmake -S . -B "build-$cpu" -DCMAKE_TOOLCHAIN_FILE="cmake/$cpu-linux-gnu.cmake"
    cmake --build "build-$cpu" -j "$jobs"
    # The tools use the machine's C and C++ libraries, which the cross
    # compiler's packages put in /usr/$cpu-linux-gnu.
    sh tests/run_e2e.sh "build-$cpu/disassembler/vespin" "build-$cpu/rom_converter/plovan" posix \
        "qemu-$cpu" -L "/usr/$cpu-linux-gnu"

    if [ "$cpu" = aarch64 ]; then
        echo "== $cpu: the arm64 package, its tools under qemu-$cpu"
        deb="$PWD/build-$cpu/vespin-plovan_${version}_arm64.deb"
        rm -f "build-$cpu"/*.deb
        cmake --build "build-$cpu" --target deb
        [ -f "$deb" ] || { echo "run_cpus.sh: cpack made no $deb" >&2; exit 1; }
        dpkg-deb -I "$deb"
        PACKAGE_UNDER_TEST=$deb TOOL_LAUNCHER="qemu-$cpu -L /usr/$cpu-linux-gnu" \
            ctest --test-dir build -R '^ForeignPackage\.' --no-tests=error --output-on-failure
    fi
done
