#!/bin/sh
# Installs what is needed, builds everything and runs every test: the
# regular build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the Windows cross builds are part of the
# regular build only), then a bounded fuzzing run of every plug-in and of
# kesfx's file readers and command-line parsers.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
jobs=$(nproc)

# Everything, whatever an earlier demo build left in the cache.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_BUILD_TESTS=ON -DKES_BUILD_BENCH=ON \
    -DKES_BUILD_WINDOWS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON -DKES_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest -j"$jobs" --output-on-failure)

sh scripts/fuzz.sh 7
