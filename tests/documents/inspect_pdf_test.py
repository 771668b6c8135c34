"""orvessa-inspect extract and write-pdf, and the example PDFs they make.

usage: inspect_pdf_test.py ORVESSA_INSPECT SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

INSPECT = ""
EXAMPLES = ""


def run(*args, stdin=""):
    return subprocess.run([INSPECT, *args], input=stdin.encode(), capture_output=True, timeout=60)


def extract(pdf):
    result = run("extract", pdf)
    if result.returncode != 0:
        raise AssertionError(f"extract {pdf} failed: {result.stderr.decode()}")
    return result.stdout.decode("utf-8")


class ExamplePdfs(unittest.TestCase):
    def test_each_pdf_holds_exactly_the_text_it_is_made_from(self):
        for name in ("sozlesme", "dilekce"):
            with self.subTest(name):
                with open(os.path.join(EXAMPLES, name + ".txt"), encoding="utf-8") as source:
                    expected = [" ".join(line.split()) for line in source.read().splitlines()]
                text = extract(os.path.join(EXAMPLES, name + ".pdf"))
                # Only the page ends add blank lines; every line is the source's own. The space a
                # line's parts keep between them is what the page shows: an indent is gone, a
                # wide gap is a tab.
                lines = [" ".join(line.split()) for line in text.splitlines()]
                self.assertEqual([l for l in lines if l], [l for l in expected if l],
                                 "rebuild the examples with examples/make-examples.sh")

    def test_every_listed_personal_value_is_in_the_contract_on_one_line(self):
        values = []
        for listing in ("sozlesme.values.txt", "sozlesme.names.txt"):
            with open(os.path.join(EXAMPLES, listing), encoding="utf-8") as listed:
                values += [line.strip() for line in listed if line.strip()]
        self.assertGreaterEqual(len(values), 10)
        lines = extract(os.path.join(EXAMPLES, "sozlesme.pdf")).splitlines()
        for value in values:
            with self.subTest(value):
                self.assertTrue(any(value in line for line in lines), value)


class InspectCommands(unittest.TestCase):
    def test_write_pdf_from_standard_input_reads_back(self):
        text = "Sayın Ahmet Yılmaz'ın başvurusu\n\nİkinci paragraf: ÇĞİÖŞÜ çğıöşü.\n"
        with tempfile.TemporaryDirectory() as folder:
            pdf = os.path.join(folder, "çıktı.pdf")
            result = run("write-pdf", pdf, stdin=text)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual(extract(pdf).split(), text.split())

    def test_failures_and_usage_errors(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "olmayan.pdf")
            cases = [
                (("extract", missing), 1, "bulunamadı"),
                (("write-pdf", os.path.join(folder, "yok", "cikti.pdf")), 1, "cikti.pdf"),
                (("extract",), 2, "usage"),
                (("write-pdf",), 2, "usage"),
            ]
            for args, status, message in cases:
                with self.subTest(args=args):
                    result = run(*args, stdin="metin\n")
                    self.assertEqual(result.returncode, status)
                    self.assertIn(message, result.stderr.decode("utf-8"))
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    INSPECT = sys.argv[1]
    EXAMPLES = os.path.join(sys.argv[2], "examples")
    unittest.main(argv=sys.argv[:1])
