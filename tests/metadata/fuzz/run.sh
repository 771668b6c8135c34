#!/bin/sh
# Builds the metadata readers' libFuzzer targets with clang and runs each for a while.
#   tests/metadata/fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR]
# Needs clang-14 and libclang-rt-14-dev (scripts/install-deps.sh). Crashing inputs are
# written to BUILD_DIR/crash-*; the corpora stay in BUILD_DIR/corpus-*.
set -eu
seconds=${1:-120}
repo=$(cd "$(dirname "$0")/../../.." && pwd)
out=${2:-$repo/build-fuzz}
cxx=${CXX_FUZZ:-clang++-14}
mkdir -p "$out"
out=$(cd "$out" && pwd)
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$repo/src"

$cxx $flags "$repo/tests/metadata/fuzz/fuzz_restore.cpp" "$repo/src/metadata/masking.cpp" \
  "$repo/src/metadata/metadata_document.cpp" "$repo/src/metadata/literal_search.cpp" \
  "$repo/src/analysis/text.cpp" $(pkg-config --cflags --libs icu-uc) -o "$out/fuzz_restore"

# Seeds: the committed metadata files, each followed by a NUL and a text with their codes.
mkdir -p "$out/corpus-restore"
for file in "$repo"/tests/fixtures/metadata/*.json; do
  { cat "$file"; printf '\0[KISI_001] ve [KURUM_VEYA_ADRES_001], [TARIH_001] [KISI_00'; } \
    >"$out/corpus-restore/$(basename "$file")"
done

for target in restore; do
  (cd "$out" && ./fuzz_$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$out/crash-$target-" "corpus-$target")
done
