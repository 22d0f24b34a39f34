#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from the project root, where it
# keeps vault.db and finds its images.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvane
exec ./build/corvane "$@"
