"""Extraction on the producer corpus: for each document, the words a reader sees and its
table rows kept on one line, measured as tools/corpus/score.py measures them.

usage: corpus_test.py ORVESSA_INSPECT SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import unittest

INSPECT = ""
SOURCE = ""

# Word accuracy (%) each document's text must reach: 99 for a text layer, 95 for a page read by
# text recognition. The documents listed in FLOORS fall short of that still and are held at
# what they reach now, so that no change makes them worse unnoticed.
TEXT_TARGET = 99.0
SCAN_TARGET = 95.0
SCANNED = {"tarama"}
# bordro: in the payroll sheet the lines of a cell that wraps (IBANs, the column headings, a
# job title) are read as lines of their own above the row, not inside it (90.5 on arrival).
FLOORS = {"hesap_ozeti": 96.0, "tarama": 94.9, "bordro": 90.4}
# Table rows (%) whose cells stand together, in order, on one line: all of them, but for the
# documents whose side-by-side boxes or multi-line rows the layout does not read as rows yet.
# bordro: the heading row and the seven employees' rows with a wrapped cell are not kept (11 of
# 19 on arrival).
ROW_FLOORS = {"tarama": 63.0, "bordro": 57.8}


def load_scorer():
    sys.path.insert(0, os.path.join(SOURCE, "tools", "corpus"))
    import score
    return score


class Corpus(unittest.TestCase):
    def test_each_document_reads_as_its_reader_sees_it(self):
        score = load_scorer()
        corpus = os.path.join(SOURCE, "tests", "fixtures", "corpus")
        names = sorted(f[:-4] for f in os.listdir(corpus) if f.endswith(".pdf"))
        self.assertGreaterEqual(len(names), 11)
        for name in names:
            with self.subTest(name):
                result = subprocess.run([INSPECT, "extract", os.path.join(corpus, name + ".pdf")],
                                        capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(corpus, name + ".txt"), encoding="utf-8") as stream:
                    expected = stream.read()
                with open(os.path.join(corpus, name + ".truth.json"), encoding="utf-8") as stream:
                    rows = json.load(stream).get("table_rows", [])
                target = SCAN_TARGET if name in SCANNED else TEXT_TARGET
                accuracy = score.word_accuracy(expected, result.stdout)
                self.assertGreaterEqual(accuracy, FLOORS.get(name, target))
                kept = score.rows_kept(rows, result.stdout)
                if kept is not None:
                    self.assertGreaterEqual(kept, ROW_FLOORS.get(name, 100.0))


if __name__ == "__main__":
    INSPECT = sys.argv[1]
    SOURCE = sys.argv[2]
    unittest.main(argv=sys.argv[:1])
