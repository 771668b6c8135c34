#!/usr/bin/env bash
# The whole `orvessa mask` command on a 10-page Turkish PDF: wall time and peak memory
# (/usr/bin/time -v), three runs each, in console mode.
#
#   bench/bench_mask.sh BUILD_DIR [BERT_BASE_MODEL_DIR]
#
# BUILD_DIR holds bin/orvessa and bin/orvessa-inspect. The first runs use the model bundled
# with the program (the model store is pointed at an empty folder). With BERT_BASE_MODEL_DIR
# (a HuggingFace-layout model folder, for example the bert-base-sized random model that
# bench/ner_vs_torch.py generates) the same PDF is masked again with that model, served
# through the model store under the program's fixed model identifier.
# Machines are shared: compare runs of one session, not absolute times; the CPU time (user +
# system, both cores together) suffers less from other load than the wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench_mask.sh BUILD_DIR [BERT_BASE_MODEL_DIR]}" && pwd)
big_model=${2:-}
orvessa=$build/bin/orvessa
inspect=$build/bin/orvessa-inspect

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten full pages of Turkish text: the example documents repeated, cut before the first line
# that would start an eleventh page (found by bisection).
for copy in 1 2 3 4; do cat "$root/examples/sozlesme.txt" "$root/examples/dilekce.txt"; done > "$work/long.txt"
page_count() {  # the first $1 lines as a PDF: its number of pages
  head -n "$1" "$work/long.txt" > "$work/text.txt"
  "$inspect" write-pdf "$work/belge.pdf" "$work/text.txt"
  pdfinfo "$work/belge.pdf" | awk '/^Pages:/ {print $2}'
}
low=1 high=$(wc -l < "$work/long.txt")
while [ "$low" -lt "$high" ]; do
  middle=$(((low + high) / 2))
  if [ "$(page_count "$middle")" -ge 11 ]; then high=$middle; else low=$((middle + 1)); fi
done
pages=$(page_count $((low - 1)))
echo "input: $pages pages, $(wc -c < "$work/text.txt") bytes of text"

run_mask() {  # label, model store
  local label=$1 store=$2
  for run in 1 2 3; do
    rm -f "$work/belge_masked.pdf" "$work/belge_metadata.json"
    env -u DISPLAY -u WAYLAND_DISPLAY HF_HUB_CACHE="$store" \
      /usr/bin/time -v "$orvessa" mask "$work/belge.pdf" > "$work/out.txt" 2> "$work/time.txt" \
      || { cat "$work/out.txt" "$work/time.txt"; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {sum += $2} END {printf "%.2f", sum}' "$work/time.txt")
    groups=$(grep -c '"mask"' "$work/belge_metadata.json" || true)
    printf '%-22s run %d: wall %s, CPU %s s, peak RSS %d MB, %s groups\n' "$label" "$run" "$wall" "$cpu" \
      $((rss / 1024)) "$groups"
  done
}

mkdir -p "$work/empty-store"
if [ -d "$build/bin/models/turkish-ner-compact" ]; then
  run_mask "bundled model" "$work/empty-store"
else
  echo "bundled model: not found beside the program, skipped"
fi

if [ -n "$big_model" ]; then
  big_model=$(cd "$big_model" && pwd)
  snapshot=$work/store/models--savasy--bert-base-turkish-ner-cased
  mkdir -p "$snapshot/snapshots/bench" "$snapshot/refs"
  printf bench > "$snapshot/refs/main"
  for f in "$big_model"/*; do ln -s "$f" "$snapshot/snapshots/bench/"; done
  run_mask "bert-base-sized model" "$work/store"
fi
