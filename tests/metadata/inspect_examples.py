#!/usr/bin/env python3
"""The worked examples of draft collection, grouping, companion paths, numbering, masking and
restoring, run through orvessa-inspect.

usage: inspect_examples.py ORVESSA_INSPECT
"""
import json
import os
import subprocess
import sys
import tempfile

INSPECT = sys.argv[1]
failures = []


def run(args, stdin=""):
    done = subprocess.run([INSPECT] + args, input=stdin.encode("utf-8"), capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{args}: exit {done.returncode}: {done.stderr.decode('utf-8', 'replace')}")
    return done.stdout.decode("utf-8")


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")


def drafts(text, engine):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        json.dump(engine, f, ensure_ascii=False)
    try:
        return json.loads(run(["drafts", "--engine-json", f.name], text))
    finally:
        os.unlink(f.name)


def group(entries):
    return json.loads(run(["group"], json.dumps(entries, ensure_ascii=False)))


# Draft collection.
check("engine words are trimmed, lose ##, and need three characters; labels are renamed",
      drafts("Ahmet Yılmaz geldi", {"Ahmet Yılmaz geldi\n": [
          {"word": " Ahmet Yılmaz ", "entity_group": "PER"}, {"word": "## Can", "entity_group": "PER"},
          {"word": "Öz", "entity_group": "PER"}, {"word": "##ab", "entity_group": "ORG"},
          {"word": "Ankara", "entity_group": "LOC"}, {"word": "Avrupa", "entity_group": "MISC"}]}),
      ["Ahmet Yılmaz (KISI)", " Can (KISI)", "Ankara (LOKASYON)", "Avrupa (MISC)"])
long_paragraph = "a" * 1600
check("a long paragraph is one chunk; whitespace-only chunks are never sent; the same name in two chunks is one entry",
      drafts(long_paragraph + "\n\n\n" + long_paragraph + "x", {
          long_paragraph + "\n": [{"word": "Ali Veli", "entity_group": "PER"}],
          "\n\n": [{"word": "Hayalet", "entity_group": "PER"}],
          long_paragraph + "x\n": [{"word": "Ali Veli", "entity_group": "PER"},
                                   {"word": "Ali Veli", "entity_group": "ORG"}]}),
      ["Ali Veli (KISI)", "Ali Veli (KURUM)"])
check("pattern findings are added under their own labels",
      drafts("Yazı: ali@firma.com", {}), ["ali@firma.com (EPOSTA)"])

# Grouping.
family = group(["Ahmet Yılmaz (KISI)", "Ahmet Yılmaz'ın (KISI)", "Sayın Ahmet Yılmaz (KISI)", "Yılmaz (KISI)",
                "A. Yılmaz (KISI)", "Ahmet (KISI)", "Yılmaz'ın (KISI)"])
check("the Ahmet Yılmaz family is one group", family["entities"], [{
    "category": "KISI", "canonical_value": "Ahmet Yılmaz",
    "aliases": ["Ahmet Yılmaz", "Ahmet Yılmaz'ın", "Sayın Ahmet Yılmaz", "Yılmaz", "A. Yılmaz", "Ahmet", "Yılmaz'ın"],
    "role": "unknown"}])
check("Ayşe Hanım joins Ayşe Kaya", group(["Ayşe Kaya (KISI)", "Ayşe Hanım (KISI)"])["entities"][0]["aliases"],
      ["Ayşe Kaya", "Ayşe Hanım"])
check("Dr. Ahmet Yılmaz keeps its title and its own group",
      [r["canonical_value"] for r in group(["Ahmet Yılmaz (KISI)", "Dr. Ahmet Yılmaz (KISI)"])["entities"]],
      ["Ahmet Yılmaz", "Dr. Ahmet Yılmaz"])
check("a bare title joins the first anchor",
      group(["Ali Veli (KISI)", "Sayın (KISI)"])["entities"][0]["aliases"], ["Ali Veli", "Sayın"])
check("a bare title without anchors founds the empty group",
      [(r["canonical_value"], r["aliases"]) for r in group(["Sayın (KISI)"])["entities"]], [("", ["Sayın", ""])])
check("an e-mail address loses its title word in the canonical value only",
      group(["bey@firma.com (EPOSTA)"])["indirect_identifiers"],
      [{"category": "EPOSTA", "canonical_value": "@firma.com", "aliases": ["bey@firma.com"]}])
check("ABC joins ABC Holding; Ankara joins Ankara Üniversitesi",
      [(r["canonical_value"], r["aliases"]) for r in
       group(["ABC (KURUM)", "ABC Holding (ORG)", "Ankara (LOC)", "Ankara Üniversitesi (KURUM)"])["entities"]],
      [("Ankara Üniversitesi", ["Ankara Üniversitesi", "Ankara"]), ("ABC Holding", ["ABC Holding", "ABC"])])
check("an unlisted label produces no record; no entries give three empty lists",
      group(["1.500 TL (FIYAT_TEKLIFI)"]), {"entities": [], "date_entities": [], "indirect_identifiers": []})
check("no entries", group([]), {"entities": [], "date_entities": [], "indirect_identifiers": []})

# Companion paths.
for path, base in [("C:\\Belgeler\\Sözleşme.PDF", "C:\\Belgeler\\Sözleşme"), ("rapor_masked.pdf", "rapor"),
                   ("rapor_MASKED.pdf", "rapor"), ("rapor_unmasked.pdf", "rapor_unmasked"), ("rapor", "rapor"),
                   ("rapor.pdf_masked", "rapor.pdf")]:
    check(f"paths {path}", json.loads(run(["paths", path])), {
        "original_pdf": base + ".pdf", "masked_pdf": base + "_masked.pdf",
        "unmasked_pdf": base + "_unmasked.pdf", "json_path": base + "_metadata.json"})

# Numbering, and the document as it is written.
newline = "\r\n" if os.name == "nt" else "\n"
empty = run(["assign", "--pdf", "rapor_masked.pdf"], '{"entities": [], "date_entities": []}')
check("a document without findings", empty, newline.join([
    "{", '  "document_id": "RAPOR",', '  "language": "tr",',
    '  "anonymization_version": "v9_deterministic_heuristic",', '  "entities": [],', '  "date_entities": [],',
    '  "indirect_identifiers": []', "}"]))
for pdf, document_id in [("Sözleşme 2. Sürüm.pdf", "S_ZLE_ME_2__S_R_M"), ("a.pdf.b.pdf", "A_B")]:
    check(f"identifier of {pdf}", json.loads(run(["assign", "--pdf", pdf], "{}"))["document_id"], document_id)
groups = {
    "entities": [{"category": "KISI", "canonical_value": f"K{i}", "aliases": [f"K{i}"], "role": "unknown"}
                 for i in range(3)] +
                [{"category": "KURUM_VEYA_ADRES", "canonical_value": f"O{i}", "aliases": [f"O{i}"], "role": "unknown"}
                 for i in range(2)],
    "indirect_identifiers": [{"category": "EPOSTA", "canonical_value": "a@b.com", "aliases": ["a@b.com"]},
                             {"category": "EPOSTA", "canonical_value": "c@d.com", "aliases": ["c@d.com"]},
                             {"category": "TELEFON", "canonical_value": "05321234567", "aliases": ["05321234567"]}]}
document = json.loads(run(["assign", "--pdf", "x.pdf"], json.dumps(groups)))
check("people and organisations", [(i["entity_id"], i["mask"]) for i in document["entities"]], [
    ("PERSON_001", "[KISI_001]"), ("PERSON_002", "[KISI_002]"), ("PERSON_003", "[KISI_003]"),
    ("KURUM_VEYA_ADRES_001", "[KURUM_VEYA_ADRES_001]"), ("KURUM_VEYA_ADRES_002", "[KURUM_VEYA_ADRES_002]")])
check("e-mail addresses and a phone number", [(i["entity_id"], i["mask"]) for i in document["indirect_identifiers"]],
      [("INDIRECT_001", "[EPOSTA_001]"), ("INDIRECT_002", "[EPOSTA_002]"), ("INDIRECT_001", "[TELEFON_001]")])

# Masking and restoring with the family group, an organisation ending in a full stop, a phone
# number with a plus sign and an e-mail address whose canonical value lost its title word.
metadata = {"entities": [
    {"canonical_value": "Ahmet Yılmaz", "mask": "[KISI_001]", "aliases": family["entities"][0]["aliases"]},
    {"canonical_value": "Ali", "mask": "[KISI_002]", "aliases": ["Ali"]},
    {"canonical_value": "Mavi A.Ş.", "mask": "[KURUM_VEYA_ADRES_001]", "aliases": ["Mavi A.Ş."]},
    {"canonical_value": "", "mask": "[KISI_003]", "aliases": []}],
    "indirect_identifiers": [
        {"value": "@firma.com", "mask": "[EPOSTA_001]", "aliases": ["bey@firma.com"]},
        {"value": "+905321234567", "mask": "[TELEFON_001]", "aliases": ["+905321234567"]}]}
with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
    json.dump(metadata, f, ensure_ascii=False)
try:
    for text, masked in [
            ("Sayın Ahmet Yılmaz'ın dosyası", "[KISI_001] dosyası"),
            ("Prof. Ahmet Yılmaz geldi", "Prof. [KISI_001] geldi"),
            ("Ahmet'İN", "[KISI_001]'İN"),
            ("Ahmet’in ve Ahmet ' in", "[KISI_001] ve [KISI_001]"),
            ("AHMET YILMAZ", "[KISI_001]"),  # any letter case
            ("Aliye ile Ali", "Aliye ile [KISI_002]"),
            # Aliases that begin or end with a non-word character are masked beside a space too.
            ("Mavi A.Ş. ile Tel: +905321234567", "[KURUM_VEYA_ADRES_001] ile Tel: [TELEFON_001]"),
            ("Mavi A.Ş.nin x+905321234567", "[KURUM_VEYA_ADRES_001]nin x[TELEFON_001]")]:
        check(f"mask {text}", run(["mask", f.name], text), masked)
    check("restore", run(["restore", f.name], "[KISI_001] ve [KISI_001]'in, [EPOSTA_001] [KISI_003]"),
          "Ahmet Yılmaz ve Ahmet Yılmaz'in, @firma.com [KISI_003]")
finally:
    os.unlink(f.name)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all inspect examples reproduced")
