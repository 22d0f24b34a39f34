#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang 14 (ASan and UBSan on) in build-fuzz and runs
# them side by side for the given number of seconds each (default 30). Fails on any crash, broken
# invariant, leak, timeout, memory blow-up or sanitizer report; the input that caused it is kept
# in build-fuzz/artifacts/.
#
# Longer hunts: pass more seconds (tools/fuzz.sh 3600), or run one target on its own, e.g.
#   build-fuzz/fuzz_decrypt -max_total_time=3600 -timeout=10 build-fuzz/corpus/fuzz_decrypt fuzz/corpus/fuzz_decrypt
# What the fuzzers find is collected in build-fuzz/corpus/<target> and reused by the next run; the
# committed seeds in fuzz/corpus/ are only read. Replay a saved input with build-fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if ! command -v clang++-14 >/dev/null; then
    echo "fuzz: clang++-14 is missing (Debian packages clang-14 and libclang-rt-14-dev)" >&2
    exit 1
fi

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

targets=(fuzz_base64 fuzz_csv fuzz_decrypt fuzz_verify fuzz_strength fuzz_estimate fuzz_kdbx)
rm -rf build-fuzz/artifacts build-fuzz/logs
mkdir -p build-fuzz/artifacts build-fuzz/logs

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

declare -A pids
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    # -timeout bounds one input; -rss_limit_mb the whole process (and each single allocation).
    "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/logs/$target.log" 2>&1 &
    pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    log="build-fuzz/logs/$target.log"
    if ((status != 0)) || grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:|ERROR: libFuzzer' "$log"; then
        failed+=("$target")
        echo "fuzz: $target FAILED (exit $status), log $log:" >&2
        tail -n 60 "$log" >&2
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: $target clean, ${runs:-?} inputs in ${seconds} s"
    fi
done

if ((${#failed[@]})); then
    echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets clean"
