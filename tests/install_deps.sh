#!/bin/sh
# Installs, as root on Debian, what the build and every test need.
set -eu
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
    file \
    g++ \
    libclang-rt-14-dev \
    libgtest-dev \
    make \
    man-db \
    mandoc \
    nasm \
    nodejs \
    qemu-system-x86 \
    seabios \
    sigrok-firmware-fx2lafw \
    srecord \
    util-linux

# Some builds of nodejs bring npm with them; Debian's own nodejs does not.
command -v npm >/dev/null 2>&1 || apt-get install -y --no-install-recommends npm
# The browser tests' npm packages, as pinned in the lock file.
(cd "$(dirname "$0")/../web" && npm ci --no-audit --no-fund)
