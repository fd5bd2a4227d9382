#!/bin/sh
# Installs, as root on Debian, what the build and every test need.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    as31 \
    cmake \
    dpkg-dev \
    file \
    g++ \
    libgtest-dev \
    make \
    man-db \
    mandoc \
    sigrok-firmware-fx2lafw
