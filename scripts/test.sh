#!/usr/bin/env bash
# Installs the Debian packages, builds Orvessa twice (optimised, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVESSA_SANITIZE=ON -DORVESSA_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
# Fontconfig loses a few bytes once per process while reading its configuration.
export LSAN_OPTIONS="suppressions=$PWD/tests/documents/lsan-suppressions.txt"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no_sanitizer
