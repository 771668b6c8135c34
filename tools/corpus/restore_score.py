#!/usr/bin/env python3
"""How exactly `unmask` gives a document back: for each PDF, `orvessa mask` and then
`orvessa unmask` on a copy (console mode), and the restored PDF's text compared word by word
with the original's, both read by `orvessa-inspect extract`.

Words are runs of letters and digits (Unicode NFC, case and accents count). A word is restored
exactly when difflib's alignment of the two word lists matches it; the figure per document is
matched words / words of the original. A document whose masking fails (a scan without readable
text) is shown with its exit status and no figure.

usage: restore_score.py [--build DIR] [--json] [--details] [PDF...]
Without PDFs it scores examples/*.pdf and tests/fixtures/corpus/*.pdf. Standard library only.
"""
import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WORD = re.compile(r"\w+")


def words(text):
    return [w for w in WORD.findall(unicodedata.normalize("NFC", text)) if w != "_"]


def run(arguments):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run(arguments, capture_output=True, text=True, env=env, timeout=900)


def extract(inspect, pdf):
    result = run([str(inspect), "extract", str(pdf)])
    if result.returncode != 0:
        raise RuntimeError(f"extract {pdf}: {result.stderr.strip()}")
    return result.stdout


def score(orvessa, inspect, pdf, folder):
    """Returns a dict: words, restored (matched words), exit statuses, and the differing words."""
    copy = Path(folder) / pdf.name
    shutil.copy(pdf, copy)
    masked = run([str(orvessa), "mask", str(copy)])
    figures = {"document": pdf.stem, "source": str(pdf.relative_to(REPO)) if pdf.is_relative_to(REPO) else str(pdf),
               "mask_exit": masked.returncode}
    original = words(extract(inspect, copy))
    figures["words"] = len(original)
    if masked.returncode != 0:
        return figures
    unmasked = run([str(orvessa), "unmask", str(copy)])
    figures["unmask_exit"] = unmasked.returncode
    if unmasked.returncode != 0:
        return figures
    restored = words(extract(inspect, copy.with_name(copy.stem + "_unmasked.pdf")))
    matcher = difflib.SequenceMatcher(None, original, restored, autojunk=False)
    figures["restored"] = sum(block.size for block in matcher.get_matching_blocks())
    figures["differences"] = [(" ".join(original[i1:i2]), " ".join(restored[j1:j2]))
                              for tag, i1, i2, j1, j2 in matcher.get_opcodes() if tag != "equal"]
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=REPO / "build",
                        help="build folder holding bin/orvessa and bin/orvessa-inspect")
    parser.add_argument("--json", action="store_true", help="figures as JSON")
    parser.add_argument("--details", action="store_true", help="every stretch that differs")
    parser.add_argument("pdfs", nargs="*", type=Path)
    args = parser.parse_args()
    orvessa, inspect = args.build / "bin" / "orvessa", args.build / "bin" / "orvessa-inspect"
    for program in (orvessa, inspect):
        if not program.exists():
            sys.exit(f"{program} not found: build it first")
    pdfs = [p.resolve() for p in args.pdfs] or sorted(REPO.glob("examples/*.pdf")) + sorted(
        REPO.glob("tests/fixtures/corpus/*.pdf"))

    results = []
    for pdf in pdfs:
        with tempfile.TemporaryDirectory(prefix="orvessa-restore-") as folder:
            results.append(score(orvessa, inspect, pdf, folder))
    if args.json:
        print(json.dumps(results, ensure_ascii=False, indent=2))
        return

    print(f"{'document':40} {'words':>6} {'restored':>9} {'exact %':>8}")
    total_words = total_restored = 0
    for r in results:
        if "restored" not in r:
            status = f"mask exit {r['mask_exit']}" if r["mask_exit"] else f"unmask exit {r.get('unmask_exit')}"
            print(f"{r['source']:40} {r['words']:>6} {'-':>9} {status:>8}")
            continue
        total_words += r["words"]
        total_restored += r["restored"]
        percent = 100.0 * r["restored"] / r["words"] if r["words"] else 100.0
        print(f"{r['source']:40} {r['words']:>6} {r['restored']:>9} {percent:>8.1f}")
        if args.details:
            for before, after in r["differences"]:
                print(f"    {before!r} -> {after!r}")
    exact = sum(1 for r in results if "restored" in r and r["restored"] == r["words"])
    scored = sum(1 for r in results if "restored" in r)
    print(f"\nall documents: {total_restored}/{total_words} words restored exactly "
          f"({100.0 * total_restored / max(total_words, 1):.1f}%); {exact} of {scored} documents word for word")


if __name__ == "__main__":
    main()
