#!/bin/sh
# Installs, as root on Debian, what the build and every test need.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    as31 \
    clang \
    cmake \
    g++ \
    libclang-rt-14-dev \
    libgtest-dev \
    make \
    sigrok-firmware-fx2lafw
