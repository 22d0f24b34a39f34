#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever is missing of what building and running the program
# need; with --test also what the tests, sanitizers, fuzzing, benchmarks and packaging checks need.
set -euo pipefail

run_packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    qt6-tools-dev qt6-l10n-tools  # lupdate and lrelease for the translations, and their CMake functions
    qt6-translations-l10n   # Qt's own texts (the standard buttons) in the person's language
    libssl-dev libargon2-dev libsqlite3-dev libsqlitecpp-dev
    zlib1g-dev libsodium-dev libexpat1-dev  # gzip, Salsa20 and the XML of KeePass databases
    libzxcvbn-dev diceware  # the strength estimator; the passphrase word list, read at build time
    liboath-dev             # one-time codes
    libx11-dev libxtst-dev  # typing into other windows and the global shortcut
    libzbar-dev             # reading QR codes
    fonts-noto-color-emoji
)

test_packages=(
    libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth devscripts dbus
    openbox xdotool  # a window manager and real key events on the tests' private X display
    at-spi2-core python3-pyatspi  # the accessibility bus, and reading the program's tree through it
    desktop-file-utils appstream librsvg2-bin
    dpkg-dev file groff-base
    keepassxc  # the peer whose files the KeePass reader is checked against
    oathtool qrencode       # second opinions on one-time codes; QR images to read
    openbox xdotool         # a window manager and real key presses on the test display
    syncthing iproute2      # two machines syncing one vault on loopback; ss to see their sockets
)

packages=("${run_packages[@]}")
if [[ ${1:-} == --test ]]; then
    packages+=("${test_packages[@]}")
fi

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
