#!/bin/sh
# Installs what building the Debian package needs, builds kesfx, the
# plug-ins, the frei0r modules and the manual, and makes
# build/kestrivale-effects_<version>_<arch>.deb with cpack, which reads the
# libraries it depends on from the programs. Install it with
#   sudo apt-get install ./build/kestrivale-effects_*.deb
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh package
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_BUILD_WINDOWS=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build
cpack -G DEB
