#!/usr/bin/env bash
# Takes the README's screenshots: builds the program, starts it on a private Xvfb at the size it
# opens with, creates a throwaway vault with invented credentials and photographs every screen and
# dialog in the dark theme, right after applying the light theme and after the next unlock.
#
# Usage: tools/screenshots.sh [output directory, default docs/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-docs/screenshots}")

bash tools/install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvane_screenshots

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The program keeps vault.db in the folder it starts in; its images are compiled into it.
# -displayfd picks a free display and reports its number, so parallel runs never collide.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec 3<&-

mkdir -p "$out.new"
rm -f "$out.new"/*.png
(cd "$work" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$root/build/tools/screenshots/corvane_screenshots" "$out.new")
rm -rf "$out"
mv "$out.new" "$out"
echo "Screenshots in $out"
