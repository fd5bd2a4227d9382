#!/bin/sh
# Installs the Debian packages that the build and every test need. Run it as
# root, or as a user who may use sudo: it then raises itself with sudo.
set -eu
if [ "$(id -u)" -ne 0 ]; then
    exec sudo sh "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    as31 \
    binutils \
    chromium \
    clang \
    cmake \
    dpkg-dev \
    emscripten \
    esbuild \
    firefox-esr \
    file \
    fuse3 \
    g++ \
    g++-aarch64-linux-gnu \
    g++-mingw-w64-x86-64 \
    g++-s390x-linux-gnu \
    icoutils \
    libclang-rt-14-dev \
    libfuse3-dev \
    libgtest-dev \
    lintian \
    locales \
    make \
    man-db \
    mandoc \
    nasm \
    nodejs \
    pkg-config \
    qemu-system-x86 \
    qemu-user \
    seabios \
    sigrok-firmware-fx2lafw \
    srecord \
    strace \
    unzip \
    util-linux \
    wine \
    wine64

# Some builds of nodejs bring npm with them; Debian's own nodejs does not.
command -v npm >/dev/null 2>&1 || apt-get install -y --no-install-recommends npm
# The browser tests' npm packages, as pinned in the lock file, owned by the
# user who asked for the install when it was raised through sudo.
web=$(cd "$(dirname "$0")/../web" && pwd)
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    sudo -u "$SUDO_USER" sh -c 'cd "$1" && npm ci --no-audit --no-fund' sh "$web"
else
    (cd "$web" && npm ci --no-audit --no-fund)
fi
