#!/bin/sh
# Builds the named-entity engine's libFuzzer targets with clang and runs each for a while.
#   tests/ner/fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR]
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

$cxx $flags "$repo/tests/ner/fuzz/fuzz_safetensors.cpp" "$repo/src/ner/safetensors.cpp" -o "$out/fuzz_safetensors"
$cxx $flags "$repo/tests/ner/fuzz/fuzz_tokenizer.cpp" "$repo/src/ner/wordpiece.cpp" "$repo/src/ner/safetensors.cpp" \
  -licuuc -o "$out/fuzz_tokenizer"

# Seeds: the committed fixture models and tokenizer texts.
mkdir -p "$out/corpus-safetensors" "$out/corpus-tokenizer"
cp "$repo"/tests/fixtures/ner/*.safetensors "$repo/tests/fixtures/ner/tiny-model/model.safetensors" \
  "$out/corpus-safetensors/" 2>/dev/null || true
cp "$repo/tests/fixtures/ner/tiny-model/vocab.txt" "$out/corpus-tokenizer/" 2>/dev/null || true

for target in safetensors tokenizer; do
  (cd "$out" && ./fuzz_$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$out/crash-$target-" "corpus-$target")
done
