#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever the build, the program and the tests need and is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    libssl-dev libargon2-dev libsqlite3-dev libsqlitecpp-dev
    libzxcvbn-dev diceware  # the strength estimator; the passphrase word list, read at build time
    libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth fonts-noto-color-emoji
    dbus
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
