#!/usr/bin/env bash
# Installs what is missing for building, running and testing, builds everything and runs every
# test through CTest (the install and package checks among them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install.sh --test
jobs=$(nproc)

# Every include points down the layers.
bash tools/check-layers.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

# The program as built: PIE, stack protector, fortified libc calls, read-only relocations bound
# at start-up and CET; any missing one fails the run.
bash tools/check-hardening.sh

# The Debian package to install with `apt-get install ./build/corvane-pro_*.deb`. test_install
# has already built one in a throwaway folder, unpacked it with dpkg -x, compared its files with
# an install's and started the program from it.
(cd build && cpack -G DEB >/dev/null)
echo "Package: $(ls build/corvane-pro_*_amd64.deb)"

# The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a bounded time.
bash tools/test-sanitize.sh
bash tools/fuzz.sh
