#!/usr/bin/env python3
"""End-to-end tests of the orvessa program in console mode (no display).

Usage: test_commands.py ORVESSA_BINARY EXAMPLES_DIR
Runs mask, unmask and report on the example PDFs and on broken inputs, and checks the
files with pdftotext (poppler-utils), an independent PDF reader. Standard library only.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ORVESSA = None
EXAMPLES = None

MASK_CODE = re.compile(r"\[(KISI|KURUM_VEYA_ADRES|TARIH|EPOSTA|TELEFON|TCKN|VKN|IBAN|KART|PLAKA)_\d{3,}\]")
PROGRESS_MASK = "AI İçin Hazırlanıyor: "


def console_environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    # Only the model bundled with the program, whatever the machine's model store holds.
    env["HF_HUB_CACHE"] = os.path.join(tempfile.gettempdir(), "orvessa-e2e-empty-model-store")
    return env


def run(*arguments, cwd=None, env=None):
    return subprocess.run([ORVESSA, *arguments], capture_output=True, text=True, cwd=cwd,
                          env=env or console_environment(), timeout=600)


def pdf_text(path):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True,
                          check=True).stdout


def flat(text):
    """Whitespace collapsed, so that a value wrapped across lines is still found."""
    return " ".join(text.split())


def known_values(name):
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as stream:
        return [line.strip() for line in stream if line.strip() and not line.startswith("#")]


def check_metadata(test, document):
    test.assertEqual(list(document)[:3], ["document_id", "language", "anonymization_version"])
    test.assertEqual(document["language"], "tr")
    test.assertEqual(document["anonymization_version"], "v9_deterministic_heuristic")
    sections = {"entities": ("canonical_value", {"KISI", "KURUM_VEYA_ADRES"}),
                "date_entities": ("canonical_value", {"TARIH"}),
                "indirect_identifiers": ("value", {"EPOSTA", "TELEFON", "TCKN", "VKN", "IBAN", "KART", "PLAKA",
                                                          "WEB"})}
    masks = set()
    for section, (value_member, categories) in sections.items():
        test.assertIsInstance(document[section], list)
        for item in document[section]:
            test.assertIn(item["category"], categories)
            test.assertRegex(item["mask"], MASK_CODE)
            test.assertTrue(item["mask"].startswith("[" + item["category"] + "_"))
            test.assertIsInstance(item[value_member], str)
            test.assertTrue(item[value_member].strip())
            test.assertIsInstance(item["aliases"], list)
            if section == "indirect_identifiers":
                test.assertRegex(item["entity_id"], r"^INDIRECT_\d{3,}$")
                test.assertEqual(item["risk_level"], "medium")
            test.assertNotIn(item["mask"], masks)
            masks.add(item["mask"])


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvessa-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def read_bytes(self, name):
        with open(self.path(name), "rb") as stream:
            return stream.read()

    def copy_example(self, name, as_name=None):
        target = self.path(as_name or name)
        shutil.copyfile(os.path.join(EXAMPLES, name), target)
        return target


class CommandLine(unittest.TestCase):
    def test_usage_errors_exit_with_two(self):
        # Several paths are one batch now (see Batch); an unknown action or a lone path still fails.
        for arguments in (["delete"], ["delete", "a.pdf"], ["rapor.pdf"]):
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("Usage:", result.stderr)
                self.assertIn("error", result.stderr)
                self.assertEqual(result.stdout, "")

    def test_help_exits_zero(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        for text in ("Orvessa Context Menu Handler", "Uygulanacak eylem", "PDF dosyasının yolu"):
            self.assertIn(text, result.stdout)


class Report(Folder):
    def test_summary_of_a_metadata_file(self):
        with open(self.path("rapor_metadata.json"), "w", encoding="utf-8") as stream:
            json.dump({"entities": [{}, {}], "date_entities": [], "indirect_identifiers": [{}]}, stream)
        result = run("report", self.path("rapor_masked.pdf"))
        self.assertEqual(result.returncode, 0, result.stderr)
        rule = "-" * 41
        self.assertEqual(result.stdout, "Gizlilik Raporu\n" + "\n".join([
            "Gizlilik Raporu Özeti", rule, "📄 Dosya: rapor_masked.pdf", rule,
            "Kişi / Kurum / Adres : 2", "Tarih                : 0", "Dolaylı Bilgiler     : 1", rule,
            "Toplam Maskelenecek Öğe: 3"]) + "\n")

    def test_missing_metadata_warns(self):
        result = run("report", self.path("rapor.pdf"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Metadata JSON bulunamadı!\n(rapor_metadata.json)", result.stderr)

    def test_unreachable_display_falls_back_to_the_console(self):
        # A stale DISPLAY (a remote shell) must not abort the program: it reports on the console.
        with open(self.path("rapor_metadata.json"), "w", encoding="utf-8") as stream:
            json.dump({"entities": [{}]}, stream)
        env = console_environment()
        env["DISPLAY"] = "unix:987"
        env["WAYLAND_DISPLAY"] = "orvessa-no-such-wayland-display"
        env.pop("QT_QPA_PLATFORM", None)
        result = run("report", self.path("rapor.pdf"), env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Toplam Maskelenecek Öğe: 1", result.stdout)


class MaskUnmaskReport(Folder):
    def test_example_round_trip(self):
        for example in ("sozlesme", "dilekce", "kimlik"):
            with self.subTest(example=example):
                self.round_trip(example)

    def round_trip(self, example):
        source = self.copy_example(example + ".pdf")
        values = known_values(example + ".values.txt") if os.path.exists(
            os.path.join(EXAMPLES, example + ".values.txt")) else []

        masked_run = run("mask", source)
        self.assertEqual(masked_run.returncode, 0, masked_run.stderr)
        self.assertIn("Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: %s_masked.pdf\nMetadata JSON: %s_metadata.json"
                      % (example, example), masked_run.stdout)
        masked_pdf, metadata_path = self.path(example + "_masked.pdf"), self.path(example + "_metadata.json")
        with open(metadata_path, encoding="utf-8") as stream:
            document = json.load(stream)
        check_metadata(self, document)

        masked = flat(pdf_text(masked_pdf))
        # The values the patterns find (addresses, e-mails, phones, dates, identity and account
        # numbers, cards, plates) must never be left;
        # the names the model finds are checked by test_model_recall.py.
        self.assertEqual([value for value in values if flat(value) in masked], [],
                         "personal values left in the masked PDF")
        self.assertRegex(masked, MASK_CODE)

        unmask_run = run("unmask", source)  # started on the source: the masked PDF is restored
        self.assertEqual(unmask_run.returncode, 0, unmask_run.stderr)
        self.assertIn("Oluşturulan dosya:\n%s_unmasked.pdf" % example, unmask_run.stdout)
        restored = flat(pdf_text(self.path(example + "_unmasked.pdf")))
        self.assertIsNone(MASK_CODE.search(restored), "a mask code was not restored")
        # Every code comes back as exactly what it replaced: the restored text is the source's
        # own text (row by row, as the example's text file has it), word for word; only line
        # breaks may differ, as the restored PDF is laid out anew.
        with open(os.path.join(EXAMPLES, example + ".txt"), encoding="utf-8") as stream:
            self.assertEqual(re.findall(r"\w+", restored), re.findall(r"\w+", stream.read()))

        report_run = run("report", masked_pdf)
        self.assertEqual(report_run.returncode, 0, report_run.stderr)
        self.assertIn("Kişi / Kurum / Adres : %d\n" % len(document["entities"]), report_run.stdout)
        self.assertIn("Dolaylı Bilgiler     : %d\n" % len(document["indirect_identifiers"]), report_run.stdout)
        self.assertIn("Toplam Maskelenecek Öğe: %d\n" % sum(
            len(document[s]) for s in ("entities", "date_entities", "indirect_identifiers")), report_run.stdout)
        # Then the groups whose codes the masked PDF holds.
        applied = [item for s in ("entities", "date_entities", "indirect_identifiers") for item in document[s]
                   if item["mask"] in masked]
        self.assertIn("\n\nMaskeli PDF'te uygulanan gruplar (%s_masked.pdf):\n" % example, report_run.stdout)
        self.assertIn("\nToplam Uygulanan Öğe: %d\n" % len(applied), report_run.stdout)

        # Masking the masked PDF is refused: the metadata file, the only key to the identities,
        # stays byte for byte, and nothing is written.
        before = {name: open(self.path(name), "rb").read() for name in os.listdir(self.folder)}
        again = run("mask", masked_pdf)
        self.assertEqual(again.returncode, 1, again.stderr)
        self.assertIn("Maskelemek için özgün dosyayı seçin: '%s.pdf'" % example, again.stderr)
        self.assertEqual({name: open(self.path(name), "rb").read() for name in os.listdir(self.folder)}, before)

    def test_any_name_the_file_system_accepts(self):
        # A name in the old Turkish code page (not UTF-8), and the longest name whose companion
        # "_metadata.json" still fits the 255-byte limit (241 bytes before ".pdf").
        for name in (b"g\xfcl \xdeirket.pdf", ("ş" * 120).encode() + b"a.pdf"):
            with self.subTest(name=name):
                source = os.path.join(os.fsencode(self.folder), name)
                shutil.copyfile(os.path.join(EXAMPLES, "kimlik.pdf"), source)
                for command in ("mask", "unmask"):
                    result = subprocess.run([ORVESSA, command, source], capture_output=True,
                                            env=console_environment(), timeout=600)
                    self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
                stem = name[:-len(b".pdf")]
                restored = os.path.join(os.fsencode(self.folder), stem + b"_unmasked.pdf")
                self.assertIn("28461935716", pdf_text(restored))

    def test_unmask_without_a_masked_pdf_reads_the_given_file(self):
        source = self.copy_example("sozlesme.pdf", "rapor.pdf")
        with open(self.path("rapor_metadata.json"), "w", encoding="utf-8") as stream:
            json.dump({"entities": [], "date_entities": [], "indirect_identifiers": []}, stream)
        result = run("unmask", source)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The source's own text, row by row (pdftotext reads its signature block column by column).
        with open(os.path.join(EXAMPLES, "sozlesme.txt"), encoding="utf-8") as stream:
            self.assertEqual(flat(pdf_text(self.path("rapor_unmasked.pdf"))), flat(stream.read()))


class AnswerRestore(Folder):
    def test_an_ai_answer_with_altered_codes_is_restored_with_the_metadata_named(self):
        source = self.copy_example("sozlesme.pdf")
        self.assertEqual(run("mask", source).returncode, 0)
        with open(self.path("sozlesme_metadata.json"), encoding="utf-8") as stream:
            person = json.load(stream)["entities"][0]
        number = int(re.search(r"(\d+)\]$", person["mask"]).group(1))
        os.makedirs(self.path("cevaplar"))
        answer = self.path("cevaplar/cevap.md")
        with open(answer, "w", encoding="utf-8") as stream:
            stream.write("# Özet\n\n**[KİŞİ_%d]** ve (kisi_%03d) aynı kişidir.\n" % (number, number))
        result = run("unmask", answer, "--metadata", self.path("sozlesme_metadata.json"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Oluşturulan dosya:\ncevap_unmasked.md", result.stdout)
        with open(self.path("cevaplar/cevap_unmasked.md"), encoding="utf-8") as stream:
            self.assertEqual(stream.read(), "# Özet\n\n**%s** ve %s aynı kişidir.\n"
                             % (person["canonical_value"], person["canonical_value"]))

    def test_without_metadata_the_console_warns(self):
        with open(self.path("cevap.txt"), "w", encoding="utf-8") as stream:
            stream.write("[KISI_001]")
        result = run("unmask", self.path("cevap.txt"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("JSON dosyası bulunamadı!\n(cevap_metadata.json)", result.stderr)
        self.assertEqual(os.listdir(self.folder), ["cevap.txt"])


class Batch(Folder):
    def test_three_files_one_damaged_in_one_run(self):
        first = self.copy_example("kimlik.pdf", "bir.pdf")
        damaged = self.path("iki.pdf")
        with open(damaged, "wb") as stream:
            stream.write(b"%PDF-1.7\nthis is not really a PDF\n")
        third = self.copy_example("kimlik.pdf", "uc.pdf")

        result = run("mask", first, damaged, third)
        self.assertEqual(result.returncode, 1, result.stderr)
        # The damaged file does not stop the third, and the one summary at the end names it.
        for name in ("bir", "uc"):
            self.assertTrue(os.path.exists(self.path(name + "_masked.pdf")), name)
            self.assertNotIn("28461935716", pdf_text(self.path(name + "_masked.pdf")))
        self.assertFalse(os.path.exists(self.path("iki_masked.pdf")))
        summary = result.stdout[result.stdout.index("Toplu İşlem Özeti\n"):]
        self.assertIn("3 dosyadan 2 tanesi tamamlandı.", summary)
        self.assertIn("✔ bir.pdf\n✘ iki.pdf: İşlem sırasında hata oluştu.\n    Ne yapmalı: PDF okunamadı", summary)
        self.assertIn("\n✔ uc.pdf", summary)
        self.assertIn("Dosya 2/3: iki.pdf", result.stderr)

        # The same batch restores and reports in one run each.
        restored = run("unmask", first, third)
        self.assertEqual(restored.returncode, 0, restored.stderr)
        self.assertIn("2 dosyadan 2 tanesi tamamlandı.", restored.stdout)
        self.assertIn("28461935716", pdf_text(self.path("uc_unmasked.pdf")))
        reported = run("report", first, damaged, third)
        self.assertEqual(reported.returncode, 1)
        self.assertIn("✘ iki.pdf: Metadata JSON bulunamadı!", reported.stdout)


class Failures(Folder):
    def test_mask_missing_file(self):
        path = self.path("yok.pdf")
        result = run("mask", path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "Hata\n'%s' bulunamadı!\n" % path)
        self.assertEqual(os.listdir(self.folder), [])

    def test_mask_damaged_pdf_writes_the_log(self):
        path = self.path("bozuk.pdf")
        with open(path, "wb") as stream:
            stream.write(b"%PDF-1.7\nthis is not really a PDF\n")
        result = run("mask", path)
        self.assertEqual(result.returncode, 1)
        log = self.path("orvessa_error.log")
        self.assertIn("İşlem sırasında hata oluştu:\n", result.stderr)
        self.assertIn("\n\nAyrıntılı hata kaydı:\n%s\n" % log, result.stderr)
        with open(log, encoding="utf-8") as stream:
            self.assertIn("extracting the text of the PDF", stream.read())
        self.assertFalse(os.path.exists(self.path("bozuk_metadata.json")))
        self.assertFalse(os.path.exists(self.path("bozuk_masked.pdf")))

    def test_mask_refuses_a_scan_without_readable_text(self):
        # Two grey image pages: text recognition runs on both and finds nothing.
        fixture = os.path.join(EXAMPLES, os.pardir, "tests", "fixtures", "documents", "no-text-layer.pdf")
        path = self.path("tarama.pdf")
        shutil.copyfile(fixture, path)
        result = run("mask", path)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("Başarılı", result.stdout + result.stderr)
        self.assertIn("Belgede okunabilir metin bulunamadı. Taranmış bir belgeyse metin tanıma (OCR) da "
                      "metin çıkaramadı; belge maskelenmedi.", result.stderr)
        self.assertIn("Sayfa 2/2: taranmış sayfa, metin tanıma (OCR) ile okunuyor...", result.stderr)
        self.assertFalse(os.path.exists(self.path("tarama_metadata.json")))
        self.assertFalse(os.path.exists(self.path("tarama_masked.pdf")))

    def test_mask_damaged_or_missing_model(self):
        source = self.copy_example("sozlesme.pdf")
        # A damaged model in the store under the program's model identifier.
        model = self.path("store/models--savasy--bert-base-turkish-ner-cased")
        snapshot = os.path.join(model, "snapshots", "r1")
        os.makedirs(snapshot)
        os.makedirs(os.path.join(model, "refs"))
        with open(os.path.join(model, "refs", "main"), "w") as stream:
            stream.write("r1")
        for name, content in (("config.json", "{}"), ("vocab.txt", "[PAD]\n"), ("model.safetensors", "garbage")):
            with open(os.path.join(snapshot, name), "w") as stream:
                stream.write(content)
        env = console_environment()
        env["HF_HUB_CACHE"] = self.path("store")
        # A copy of the program without the bundled model beside it.
        lonely = self.path("bin/orvessa")
        os.makedirs(os.path.dirname(lonely))
        shutil.copyfile(ORVESSA, lonely)
        os.chmod(lonely, 0o755)
        for program, environment in ((ORVESSA, env), (lonely, console_environment())):
            with self.subTest(program=program):
                result = subprocess.run([program, "mask", source], capture_output=True, text=True, env=environment,
                                        timeout=600)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("İşlem sırasında hata oluştu:\n", result.stderr)
                self.assertIn("\n\nAyrıntılı hata kaydı:\n%s\n" % self.path("orvessa_error.log"), result.stderr)
                with open(self.path("orvessa_error.log"), encoding="utf-8") as stream:
                    self.assertIn("loading the named-entity model", stream.read())
                self.assertFalse(os.path.exists(self.path("sozlesme_masked.pdf")))
                os.remove(self.path("orvessa_error.log"))

    def test_mask_relative_path_logs_into_the_current_folder(self):
        with open(self.path("bozuk.pdf"), "wb") as stream:
            stream.write(b"not a pdf")
        result = run("mask", "bozuk.pdf", cwd=self.folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn(self.path("orvessa_error.log"), result.stderr)
        self.assertTrue(os.path.exists(self.path("orvessa_error.log")))

    def test_mask_unwritable_folder_shows_the_log_placeholder(self):
        source = self.copy_example("sozlesme.pdf")
        # Root ignores permission bits; folders standing where the files must go block it too.
        for name in ("orvessa_error.log", "sozlesme_metadata.json", "sozlesme_masked.pdf"):
            os.makedirs(os.path.join(self.path(name), "occupied"))
        result = run("mask", source)
        self.assertEqual(result.returncode, 1)
        self.assertIn("\n\nAyrıntılı hata kaydı:\n(log dosyası yazılamadı)\n", result.stderr)

    def test_unmask_missing_metadata_only_warns(self):
        source = self.copy_example("sozlesme.pdf", "rapor_unmasked.pdf")
        result = run("unmask", source)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "Hata\nGeri yükleme işlemi için JSON dosyası bulunamadı!\n(rapor_unmasked_metadata.json)\n")
        self.assertEqual(sorted(os.listdir(self.folder)), ["rapor_unmasked.pdf"])

    def test_unmask_invalid_metadata_and_unreadable_pdf(self):
        source = self.copy_example("sozlesme.pdf", "rapor.pdf")
        cases = {"invalid JSON": (b"{ not json", None), "not UTF-8": (b'{"entities": ["\xff"]}', None),
                 "damaged PDF": (b"{}", b"not a pdf")}
        for name, (metadata, masked) in cases.items():
            with self.subTest(case=name):
                with open(self.path("rapor_metadata.json"), "wb") as stream:
                    stream.write(metadata)
                if masked is not None:
                    with open(self.path("rapor_masked.pdf"), "wb") as stream:
                        stream.write(masked)
                result = run("unmask", source)
                self.assertEqual(result.returncode, 1)
                message = result.stdout.rstrip("\n")  # the console line
                self.assertTrue(message)
                self.assertTrue(result.stderr.endswith("Hata\nGeri yükleme sırasında hata oluştu:\n%s\n" % message),
                                result.stderr)
                self.assertFalse(os.path.exists(self.path("rapor_unmasked.pdf")))

    def test_unmask_unwritable_target(self):
        source = self.copy_example("sozlesme.pdf", "rapor.pdf")
        with open(self.path("rapor_metadata.json"), "w", encoding="utf-8") as stream:
            stream.write("{}")
        os.makedirs(os.path.join(self.path("rapor_unmasked.pdf"), "occupied"))
        result = run("unmask", source)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Geri yükleme sırasında hata oluştu:\n", result.stderr)


class Interrupted(Folder):
    """A run killed while it puts the new pair in place (strace kills it at the Nth rename)."""

    def test_kill_at_each_rename_leaves_a_pair_that_restores_correctly_or_refuses(self):
        self.assertIsNotNone(shutil.which("strace"), "strace is needed to kill a run at a chosen step")
        source = self.copy_example("kimlik.pdf", "belge.pdf")
        self.assertEqual(run("mask", source).returncode, 0)
        old_pair = {name: self.read_bytes(name) for name in ("belge_masked.pdf", "belge_metadata.json")}
        old_values = known_values("kimlik.values.txt")
        new_values = known_values("sozlesme.values.txt")
        self.copy_example("sozlesme.pdf", "belge.pdf")
        renames = "rename,renameat,renameat2"
        for step in (1, 2, 3):
            with self.subTest(rename=step):
                for name, content in old_pair.items():
                    with open(self.path(name), "wb") as stream:
                        stream.write(content)
                killed = subprocess.run(
                    ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=" + renames,
                     "-e", "inject=%s:signal=KILL:when=%d" % (renames, step), ORVESSA, "mask", source],
                    capture_output=True, text=True, env=console_environment(), timeout=600)
                self.assertNotEqual(killed.returncode, 0, "the run was not killed")
                if os.path.exists(self.path("belge_unmasked.pdf")):
                    os.remove(self.path("belge_unmasked.pdf"))
                restored_run = run("unmask", source)
                if restored_run.returncode != 0:
                    self.assertIn("birbirine ait değil", restored_run.stderr)
                    self.assertFalse(os.path.exists(self.path("belge_unmasked.pdf")))
                    continue
                # Restored: the identities must be those of the masked PDF that is in place.
                masked_is_old = (os.path.exists(self.path("belge_masked.pdf")) and
                                 self.read_bytes("belge_masked.pdf") == old_pair["belge_masked.pdf"])
                restored = flat(pdf_text(self.path("belge_unmasked.pdf")))
                expected, other = (old_values, new_values) if masked_is_old else (new_values, old_values)
                self.assertTrue(any(flat(value) in restored for value in expected), restored[:300])
                self.assertEqual([v for v in other if flat(v) in restored and v not in expected], [])

        # The next complete run removes what the killed ones left behind.
        self.assertEqual(run("mask", source).returncode, 0)
        self.assertEqual([name for name in os.listdir(self.folder) if name.endswith(".tmp")], [])


def main():
    global ORVESSA, EXAMPLES
    ORVESSA, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])


if __name__ == "__main__":
    main()
