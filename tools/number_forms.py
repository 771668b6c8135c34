#!/usr/bin/env python3
"""Which written forms of phone, identity, account, card and plate numbers the pattern
side of the masking finds and masks: each form goes in a short text through
orvessa-inspect drafts (no engine), group, assign and mask; a form is masked when no run
of three digits of it is left.

usage: tools/number_forms.py build/bin/orvessa-inspect"""
import json, os, re, subprocess, sys, tempfile
INSPECT = sys.argv[1]
FORMS = [
 ("mobile", "0532 123 45 67"), ("mobile", "05321234567"), ("mobile", "+90 532 123 45 67"),
 ("mobile", "+905321234567"), ("mobile", "532 123 45 67"), ("mobile", "0532-123-45-67"),
 ("mobile", "0532.123.45.67"), ("mobile", "(0532) 123 45 67"), ("mobile", "0 (532) 123 45 67"),
 ("mobile", "0(532) 123-45-67"), ("mobile", "+90 (532) 123 45 67"), ("mobile", "+90-532-123-45-67"),
 ("mobile", "0532 123 4567"), ("mobile", "0 532 123 45 67"), ("mobile", "0090 532 123 45 67"),
 ("mobile", "+90 532 1234567"), ("mobile", "0532 1234567"), ("mobile", "532-123-45-67"),
 ("landline", "0212 555 12 34"), ("landline", "(0212) 555 12 34"), ("landline", "0 (212) 555-12-34"),
 ("landline", "+90 212 555 12 34"), ("landline", "Tel: 212 555 12 34"), ("landline", "Faks: 0312 444 55 66"),
 ("landline", "02125551234"), ("landline", "Tel: 02125551234"), ("call centre", "0850 222 33 44"), ("call centre", "0800 211 00 00"),
 ("call centre", "444 12 34"), ("call centre", "0 850 222 33 44"),
 ("TCKN", "10000000146"), ("TCKN", "100 000 001 46"), ("VKN", "1234567890"),
 ("IBAN", "TR33 0006 1005 1978 6457 8413 26"), ("IBAN", "TR330006100519786457841326"),
 ("card", "4111 1111 1111 1111"), ("card", "4111-1111-1111-1111"), ("plate", "34 ABC 123"), ("plate", "06 A 1234"),
]
def run(*args, stdin=None):
    return subprocess.run([INSPECT, *args], input=stdin, capture_output=True, text=True, check=True).stdout
with tempfile.TemporaryDirectory() as d:
    empty = os.path.join(d, "engine.json"); open(empty, "w").write("{}")
    rows = []
    for kind, form in FORMS:
        text = f"Bilgi: {form} numaralı.\n{form}\n"
        drafts = run("drafts", "--engine-json", empty, stdin=text)
        grouped = run("group", stdin=drafts)
        meta = run("assign", "--pdf", "x.pdf", stdin=grouped)
        mp = os.path.join(d, "m.json"); open(mp, "w").write(meta)
        masked = run("mask", mp, stdin=text)
        value = form.split(": ", 1)[-1]
        digits_left = re.findall(r"\d{3,}", re.sub(r"\[[A-Z_]+_\d+\]", "", masked))
        found = "found" if json.loads(drafts) else "not found"
        ok = "masked" if not digits_left else "LEFT: " + " ".join(digits_left)
        labels = sorted({e.rsplit("(",1)[1].rstrip(")") for e in json.loads(drafts)})
        rows.append((kind, form, found, ",".join(labels), ok))
    for r in rows: print(" | ".join(r))
