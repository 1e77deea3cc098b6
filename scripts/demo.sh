#!/bin/sh
# Installs what building and running need, builds kesfx, the plug-ins, the
# frei0r modules and the manual (all that `cmake --install build` installs),
# and runs `kesfx demo`: every effect on a generated clip, with a contact
# sheet. Arguments go to the demo (a folder; default kesfx-demo).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh run
# The Windows cross builds are for the tests (scripts/test.sh turns them on).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_BUILD_WINDOWS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/kesfx demo "$@"
