#!/usr/bin/env python3
"""orvessa-inspect eval-ner end to end, with the compact model bundled with the program.

usage: eval_ner_cli.py ORVESSA_INSPECT SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

INSPECT, SOURCE = sys.argv[1], sys.argv[2]
MODEL = os.path.join(SOURCE, "models", "turkish-ner-compact")
SENTENCES = os.path.join(SOURCE, "tests", "fixtures", "ner", "eval-sentences.txt")
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(args):
    return subprocess.run([INSPECT, "eval-ner"] + args, capture_output=True, timeout=120)


# The bundled model must find the people, organisations and places of plain sentences,
# in ordinary and in capital letters. A damaged or mis-exported model scores near zero.
with open(SENTENCES, encoding="utf-8") as f:
    corpus = f.read()
upper = "".join(
    {"i": "İ", "ı": "I"}.get(ch, ch.upper()) if len(ch.upper()) == 1 else ch for ch in corpus
)  # the markup is in capitals already
with tempfile.TemporaryDirectory() as folder:
    upper_path = os.path.join(folder, "upper.txt")
    with open(upper_path, "w", encoding="utf-8") as f:
        f.write(upper)
    for path, floor in [(SENTENCES, 0.6), (upper_path, 0.3)]:
        done = run(["--model", MODEL, path])
        check(f"{path}: exit status", done.returncode == 0, done.stderr)
        report = json.loads(done.stdout or "{}")
        check(f"{path}: report shape", list(report) == ["overall", "PER", "ORG", "LOC"], report)
        f1 = report.get("overall", {}).get("f1", 0)
        check(f"{path}: overall F1 {f1} below {floor}", f1 >= floor, report)
        check(f"{path}: model named", MODEL in done.stderr.decode(), done.stderr)

    # A malformed corpus is refused with the line at fault, before any model is loaded.
    bad = os.path.join(folder, "bad.txt")
    with open(bad, "w", encoding="utf-8") as f:
        f.write("[PER Ali ] geldi\n[LOC Van geldi\n")
    done = run(["--model", MODEL, bad])
    check("malformed corpus exit status", done.returncode == 1, done.returncode)
    check("malformed corpus names the line", b"line 2" in done.stderr, done.stderr)
    check("malformed corpus prints no report", done.stdout == b"", done.stdout)

done = run([])
check("missing corpus is a usage error", done.returncode == 2, done.returncode)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("eval-ner: all checks passed")
