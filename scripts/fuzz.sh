#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each
# for a bounded time: every plug-in's, kesfx's readers' and its command-line
# parsers', each starting from its seed corpus. Any
# finding fails the run; libFuzzer leaves the input that caused it in
# build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds per target]   (default 7)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-7}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKES_FUZZ=ON -DKES_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mkdir -p build-fuzz/findings
cmake --build build-fuzz -j"$(nproc)" >build-fuzz/build.log 2>&1 || { tail -n 60 build-fuzz/build.log; exit 1; }
status=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
    name=$(basename "$target")
    work=build-fuzz/corpus/$name
    mkdir -p "$work"
    case $name in # each target's seeds
    fuzz_media_input) seeds=tests/fuzz/corpus_media ;;
    fuzz_kesfx_args) seeds= ;;
    *) seeds=tests/fuzz/corpus ;;
    esac
    if "$target" -max_total_time="$seconds" -print_final_stats=0 \
        -artifact_prefix=build-fuzz/findings/"$name"- "$work" $seeds \
        >build-fuzz/"$name".log 2>&1; then
        echo "$name: $(grep -o 'Done [0-9]* runs' build-fuzz/"$name".log || echo done)"
    else
        echo "$name: FINDING"
        tail -n 40 build-fuzz/"$name".log
        status=1
    fi
done
exit $status
