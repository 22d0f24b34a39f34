#!/usr/bin/env bash
# Checks the program built in build/ for the usual hardening with Debian's hardening-check (PIE,
# stack protector, fortified libc calls, read-only relocations, immediate binding) and that every
# object file of the project's own code is marked for CET. Fails on anything missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian 12's C start-up files (Scrt1.o, crti.o) carry no CET marking, and the linker marks a
# program only when every object in it does, so hardening-check's control-flow test cannot pass
# for any program on this system; the objects compiled from this project are checked instead.
hardening-check --nocfprotection build/corvane

objects=(build/CMakeFiles/corvane.dir/main.cpp.o build/libcorvane_core.a build/libcorvane_platform.a build/libcorvane_ui.a)
failed=0
for object in "${objects[@]}"; do
    if [[ $object == *.a ]]; then
        expected=$(ar t "$object" | wc -l)
    else
        expected=1
    fi
    marked=$(readelf -n "$object" | grep -c 'x86 feature: IBT, SHSTK' || true)
    if ((marked != expected)); then
        echo "check-hardening: $object: $marked of $expected object files marked for CET" >&2
        failed=1
    fi
done
((failed == 0)) && echo "check-hardening: every object of the project's code is marked for CET"
exit $failed
