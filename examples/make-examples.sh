#!/usr/bin/env bash
# Rebuilds the example PDFs from their texts with orvessa-inspect write-pdf, the writer
# the mask and unmask commands use.
# usage: examples/make-examples.sh [BUILD_DIR]     (BUILD_DIR defaults to build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
inspect="$build/bin/orvessa-inspect"
if [ ! -x "$inspect" ]; then
  echo "orvessa-inspect not found in $build/bin; build it first: cmake --build build --target orvessa-inspect" >&2
  exit 1
fi
for name in sozlesme dilekce kimlik; do
  "$inspect" write-pdf "$here/$name.pdf" "$here/$name.txt"
  echo "$here/$name.pdf"
done
