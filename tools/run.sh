#!/usr/bin/env bash
# Installs what building and running need, builds the program, installs it into build-run/stage
# and starts it the way the desktop menu does: in the person's vault folder, never in this tree,
# where a clean of the working copy would delete the vault.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install.sh
# A build of its own without tests and benchmarks, whose libraries only the test command installs.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)"
cmake --install build-run --prefix "$PWD/build-run/stage" >/dev/null

data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
echo "Your vault: $data_home/corvane-pro/vault.db"
exec build-run/stage/libexec/corvane/corvane-launcher "$@"
