#!/usr/bin/env bash
# Installs the Debian packages, checks the format, builds Orvessa with warnings as errors
# (optimised, then clang-tidy over it; and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds; then runs the engine and job tests under ThreadSanitizer
# and each libFuzzer target for a minute in a clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
./scripts/lint.sh --format

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_WERROR=ON
cmake --build build -j "$jobs"
./scripts/lint.sh --tidy build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVESSA_SANITIZE=ON -DORVESSA_BUILD_BENCH=OFF \
  -DORVESSA_WERROR=ON
cmake --build build-asan -j "$jobs"
# Fontconfig loses a few bytes once per process while reading its configuration.
export LSAN_OPTIONS="suppressions=$PWD/tests/documents/lsan-suppressions.txt"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no_sanitizer

# ThreadSanitizer: the tests labelled "threads" (the engine's worker pool and the jobs).
# OpenBLAS runs on the calling thread here: its own threads meet through spinning that
# ThreadSanitizer cannot see, and it checks our threads, not OpenBLAS's.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_TSAN=ON -DORVESSA_BUILD_BENCH=OFF \
  -DORVESSA_WERROR=ON
cmake --build build-tsan -j "$jobs" --target orvessa_ner_tests orvessa_pipeline_tests orvessa_app_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
  OPENBLAS_NUM_THREADS=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L '^threads$'

# libFuzzer: every fuzzer for ORVESSA_FUZZ_SECONDS (60) from its seeds; any finding fails.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_FUZZ=ON \
  -DORVESSA_BUILD_TESTS=OFF -DORVESSA_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target fuzzers
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L '^fuzz$'
