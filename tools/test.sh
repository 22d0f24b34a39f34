#!/usr/bin/env bash
# Installs what is missing for building, running and testing, builds everything and runs every
# check: the layer rule, every test through CTest (the install and package checks among them), the
# hardening of the program, the Debian package, the same tests under ASan/UBSan, and the fuzzers.
# Every stage runs even when an earlier one failed; the failures are listed at the end, and the
# exit status is non-zero when there was any.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/install.sh --test || exit 1
jobs=$(nproc)

failed=()
# $1 names the stage; the rest is its command.
stage() {
    local name=$1
    shift
    echo "== $name"
    if ! "$@"; then
        failed+=("$name")
        echo "== $name FAILED"
    fi
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCH=ON \
        >/dev/null && cmake --build build -j"$jobs"
}

tests() {
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
}

# The Debian package to install with `apt-get install ./build/corvane-pro_*.deb`. test_install
# has already built one in a throwaway folder, unpacked it with dpkg -x, compared its files with
# an install's and started the program from it.
package() {
    (cd build && cpack -G DEB >/dev/null) && echo "Package: $(ls build/corvane-pro_*_amd64.deb)"
}

# Every include points down the layers.
stage "layers" bash tools/check-layers.sh
stage "build" build
stage "tests" tests
# The program as built: PIE, stack protector, fortified libc calls, read-only relocations bound
# at start-up and CET; any missing one fails the run.
stage "hardening" bash tools/check-hardening.sh
stage "package" package
# The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz
# target for a bounded time.
stage "sanitizers" bash tools/test-sanitize.sh
stage "fuzzing" bash tools/fuzz.sh

if ((${#failed[@]})); then
    echo "test: ${#failed[@]} stage(s) failed: ${failed[*]}" >&2
    exit 1
fi
echo "test: every stage passed"
