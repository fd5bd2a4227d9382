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
    clang \
    cmake \
    dpkg-dev \
    file \
    g++ \
    g++-aarch64-linux-gnu \
    g++-s390x-linux-gnu \
    libclang-rt-14-dev \
    libgtest-dev \
    make \
    man-db \
    mandoc \
    nasm \
    qemu-system-x86 \
    qemu-user \
    seabios \
    sigrok-firmware-fx2lafw \
    srecord \
    util-linux
