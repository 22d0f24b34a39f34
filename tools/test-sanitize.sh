#!/usr/bin/env bash
# Builds the program and every test (no benchmarks) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs every test through CTest. Any memory error,
# undefined behaviour or leak fails its test; tools/lsan.supp names the only leaks let through,
# which belong to third-party libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

# A failed allocation comes back as null, as from the plain allocator, instead of stopping the
# run: libargon2 and the code above it must cope with exhausted memory, and a test checks that.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"
