#!/bin/sh
# Installs, as root on Debian, what the build and every test need.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    as31 \
    binutils \
    clang \
    cmake \
    dpkg-dev \
    file \
    g++ \
    g++-mingw-w64-x86-64 \
    libclang-rt-14-dev \
    libgtest-dev \
    locales \
    make \
    man-db \
    mandoc \
    nasm \
    qemu-system-x86 \
    seabios \
    sigrok-firmware-fx2lafw \
    srecord \
    unzip \
    util-linux \
    wine \
    wine64
