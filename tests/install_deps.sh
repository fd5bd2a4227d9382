#!/bin/sh
# Installs, as root on Debian, what the build and every test need.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    binutils \
    cmake \
    g++ \
    libgtest-dev \
    make \
    nasm \
    qemu-system-x86 \
    seabios \
    srecord
