#!/usr/bin/env bash
# Installs the Debian packages, builds Orvessa and masks the bundled example PDF.
# Without a display the program reports on the console; with one it shows its windows.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

work=$(mktemp -d)
cp examples/sozlesme.pdf "$work/"
./build/bin/orvessa mask "$work/sozlesme.pdf"
echo
echo "Outputs in $work:"
ls -l "$work"
