#!/usr/bin/env bash
# The figures that decide whether a model replaces the bundled one, with the program's own
# engine: overall F1 and person recall on the held-out news sentences, overall F1 on them in
# capitals, person recall on the held-out office documents.
#   tools/train/measure.sh CORPUS MODEL_DIR [MODEL_DIR...]
# Makes the measuring files in tools/train/runs/ when they are missing; needs
# build/bin/orvessa-inspect and tools/train/setup.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$1"
shift
inspect="$here/../../build/bin/orvessa-inspect"
runs="$here/runs"
mkdir -p "$runs"
[ -s "$runs/heldout.txt" ] || /usr/bin/python3 "$here/corpus.py" --heldout "$corpus" > "$runs/heldout.txt"
[ -s "$runs/heldout-upper.txt" ] || /usr/bin/python3 "$here/upper_corpus.py" "$runs/heldout.txt" > "$runs/heldout-upper.txt"
[ -s "$runs/office-heldout.txt" ] ||
  /usr/bin/python3 "$here/office.py" --corpus "$corpus" --heldout --count 600 --seed 2027 > "$runs/office-heldout.txt"

for model in "$@"; do
  for set in heldout heldout-upper office-heldout; do
    "$inspect" eval-ner --model "$model" "$runs/$set.txt" 2> /dev/null > "$runs/scores-$set.json"
  done
  /usr/bin/python3 - "$model" "$runs" << 'PY'
import json, sys
model, runs = sys.argv[1:]
r = {s: json.load(open(f"{runs}/scores-{s}.json")) for s in ("heldout", "heldout-upper", "office-heldout")}
print(f"{model}: held-out F1 {r['heldout']['overall']['f1']:.4f}, person recall {r['heldout']['PER']['recall']:.4f}, "
      f"capitals F1 {r['heldout-upper']['overall']['f1']:.4f}, office person recall "
      f"{r['office-heldout']['PER']['recall']:.4f} (office person F1 {r['office-heldout']['PER']['f1']:.4f})")
PY
done
