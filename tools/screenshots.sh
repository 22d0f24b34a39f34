#!/usr/bin/env bash
# Takes the README's screenshots: builds the program, starts it on a private Xvfb at the size it
# opens with, creates a throwaway vault with invented credentials and photographs every screen and
# dialog in the dark theme, right after applying the light theme and after the next unlock; the
# same tour again in German (de/) and on a screen at 200 % (scale-2/).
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
# The tour on a display of its own: -displayfd picks a free display and reports its number, so
# parallel runs never collide. tour OUTPUT SCREEN [VARIABLE=VALUE...]
tour() {
    local into=$1 screen=$2
    shift 2
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display
    read -r -t 10 display <&3 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    exec 3<&-
    mkdir -p "$into"
    (cd "$work" && rm -f vault.db && env DISPLAY=":$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$@" \
        "$root/build/tools/screenshots/corvane_screenshots" "$into")
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

mkdir -p "$out.new"
rm -rf "$out.new"/*
tour "$out.new" 1280x800
# In German, whose longer words must fit too, and on a screen at 200 %.
tour "$out.new/de" 1280x800 LANG=de_DE.UTF-8
tour "$out.new/scale-2" 2560x1600 QT_SCALE_FACTOR=2
rm -rf "$out"
mv "$out.new" "$out"
echo "Screenshots in $out"
