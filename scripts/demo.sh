#!/bin/sh
# Installs what is needed, builds kesfx and the plug-ins, and runs
# `kesfx demo`: every effect on a generated clip, with a contact sheet.
# Arguments go to the demo (a folder; default kesfx-demo).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kesfx
exec build/kesfx demo "$@"
