#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

# The program as built: PIE, stack protector, fortified libc calls, read-only relocations bound
# at start-up and CET; any missing one fails the run.
bash tools/check-hardening.sh

# The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a bounded time.
bash tools/test-sanitize.sh
bash tools/fuzz.sh
