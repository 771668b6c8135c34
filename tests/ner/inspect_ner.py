#!/usr/bin/env python3
"""orvessa-inspect ner and drafts with the real engine on the tiny fixture model, and names.

usage: inspect_ner.py ORVESSA_INSPECT FIXTURES_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

INSPECT, FIXTURES = sys.argv[1], os.path.join(sys.argv[2], "ner")
MODEL = os.path.join(FIXTURES, "tiny-model")
failures = []


def run(args, text):
    with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as f:
        f.write(text.encode("utf-8"))
    try:
        return subprocess.run([INSPECT] + args + [f.name], capture_output=True, timeout=60)
    finally:
        os.unlink(f.name)


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


with open(os.path.join(FIXTURES, "model_goldens.json"), encoding="utf-8") as f:
    golden = json.load(f)["short"][0]

done = run(["ner", "--model", MODEL], golden["text"])
check("ner exit status", done.returncode == 0, done.stderr)
check("ner results", json.loads(done.stdout or "null") == golden["results"], done.stdout)
check("ner names its model on standard error", MODEL in done.stderr.decode(), done.stderr)

# The draft list holds the engine's results as "word (LABEL)" entries.
done = run(["drafts", "--model", MODEL], golden["text"])
check("drafts exit status", done.returncode == 0, done.stderr)
labels = {"PER": "KISI", "ORG": "KURUM", "LOC": "LOKASYON"}
expected = {f"{r['word'].strip().replace('##', '')} ({labels.get(r['entity_group'], r['entity_group'])})"
            for r in golden["results"] if len(r["word"].strip().replace("##", "")) > 2}
check("drafts from the engine", expected <= set(json.loads(done.stdout or "[]")), done.stdout)

# With --offsets each result also says where it stands in the text, in bytes.
done = run(["ner", "--model", MODEL, "--offsets"], golden["text"])
check("ner --offsets exit status", done.returncode == 0, done.stderr)
located = json.loads(done.stdout or "null") or []
check("ner --offsets adds offsets to the same results",
      [{"word": r["word"], "entity_group": r["entity_group"]} for r in located] == golden["results"], done.stdout)
text = golden["text"].encode("utf-8")
for r in located:
    piece = text[r["start"]:r["end"]].decode("utf-8")
    # The word is the decoder's: its pieces may gain spaces the text does not have.
    check("an offset pair holds its word", 0 <= r["start"] < r["end"] <= len(text) and
          "".join(piece.split()) == "".join(r["word"].replace("##", "").split()), (r, piece))

# names: people found by their context, without the engine.
sample = "Hasta Adı: Zehra Nur Kılıçarslan\ntez öğrencisi Şeyma GÜLDOĞAN tarafından\n"
done = run(["names"], sample)
check("names exit status", done.returncode == 0, done.stderr)
found = json.loads(done.stdout or "null") or []
check("names finds both", [r["word"] for r in found] == ["Zehra Nur Kılıçarslan", "Şeyma GÜLDOĞAN"], done.stdout)
check("names' offsets", all(sample.encode()[r["start"]:r["end"]].decode() == r["word"] for r in found), done.stdout)

missing = os.path.join(FIXTURES, "no-such-model")
done = run(["ner", "--model", missing], "Ahmet")
check("missing model fails", done.returncode == 1, done.returncode)
check("missing model is named", missing in done.stderr.decode(), done.stderr)
check("nothing on standard output", done.stdout == b"", done.stdout)

if failures:
    print("\n".join(failures))
    sys.exit(1)
