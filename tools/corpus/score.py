#!/usr/bin/env python3
"""Scores Orvessa on the producer corpus (tests/fixtures/corpus).

For each document NAME.pdf, with its reader's text NAME.txt and its list of personal
values NAME.truth.json:
  - extraction word accuracy: `orvessa-inspect extract` and `pdftotext` against NAME.txt;
  - masking: `orvessa mask` on a copy (console mode), then the masked PDF read back
    with `pdftotext`;
  - leak % per category: occurrences of listed values still readable in the masked text
    / occurrences in NAME.txt;
  - over-masking %: words of NAME.txt outside every listed value that the masked text
    replaced by a mask code / all such words;
  - person recall of the engine alone: person-name occurrences in our extracted text that
    `orvessa-inspect ner` labels PER word for word / all of them (names inside e-mail
    and web addresses left out).
Matching is described in tools/corpus/README.md. Standard library only.

usage: score.py [--build DIR] [--corpus DIR] [--json] [--details] [NAME...]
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
import time
import unicodedata
from pathlib import Path

CATEGORIES = ["KISI", "KURUM_VEYA_ADRES", "ADRES", "TARIH", "EPOSTA", "TELEFON", "TCKN", "VKN",
              "IBAN", "KART", "PLAKA", "WEB"]
MASK_TOKEN = "\x00mask"
# The words of an address that say nothing of where it is (folded): a readable one is no leak.
ADDRESS_KEYWORDS = {"mahallesi", "mah", "caddesi", "cadde", "cad", "cd", "sokak", "sokagi", "sok", "sk",
                    "bulvari", "blv", "yolu", "km", "no", "daire", "d", "kat", "k", "blok", "apt",
                    "apartmani", "sitesi", "koyu", "mevkii", "bolgesi", "organize", "sanayi", "osb", "ili",
                    "ilcesi", "ada", "parsel"}
# The floor or flat number after these says nothing of where the building is.
FLOOR_KEYWORDS = {"daire", "d", "kat", "k"}
REPO = Path(__file__).resolve().parents[2]


# ---- text normalisation -------------------------------------------------------------

def fold_char(c):
    """The letters a reader recognises in c, lower case, without accents: the dotted and
    dotless i are one letter, spacing and combining accents vanish, ligatures expand."""
    if c in "İIıi":
        return "i"
    out = []
    for d in unicodedata.normalize("NFKD", c):
        cat = unicodedata.category(d)
        if cat in ("Mn", "Sk", "Cf"):  # combining marks, spacing accents, soft hyphen
            continue
        out.append(d.lower())
    return "".join(out).replace("ı", "i")


LINE_END_HYPHEN = re.compile(r"(\w)[-\u2010\u00ad][ \t]*\n\s*(\w)")


def fold_text(text):
    """Folded text with words split by a hyphen at a line end joined again."""
    folded = "".join(fold_char(c) if not c.isspace() else c for c in text)
    return LINE_END_HYPHEN.sub(r"\1\2", folded)


def compact(folded):
    """The folded text without whitespace, as (chars, space_before flags, index in folded)."""
    chars, spaced, where = [], [], []
    pending = False
    for i, c in enumerate(folded):
        if c.isspace():
            pending = True
            continue
        chars.append(c)
        spaced.append(pending)
        where.append(i)
        pending = False
    return "".join(chars), spaced, where


def value_key(value):
    return "".join(c for c in fold_text(value) if not c.isspace())


def suffix_end(text, spaced, end):
    """End of an apostrophe suffix written onto a value ("Yılmaz'a"): the suffix belongs
    to the value's occurrence, so that masking it with the name is not over-masking."""
    if end < len(text) and text[end] in "'’" and not spaced[end]:
        after = end + 1
        while after < len(text) and text[after].isalpha() and not spaced[after]:
            after += 1
        if after > end + 1:
            return after
    return end


def find_values(folded, values):
    """Occurrences of each value in the folded text, whitespace-insensitive and on word
    boundaries; longest values first, and a shorter value inside a longer one's occurrence
    is not counted again. Returns ({value index: count}, [(start, end, value index, end
    without the suffix)] in folded); end takes in an apostrophe suffix."""
    text, spaced, where = compact(folded)
    claimed = bytearray(len(text))
    counts = {i: 0 for i in range(len(values))}
    spans = []
    order = sorted(range(len(values)), key=lambda i: -len(value_key(values[i]["value"])))
    for i in order:
        key = value_key(values[i]["value"])
        start = text.find(key) if key else -1
        while start >= 0:
            end = start + len(key)
            open_left = start == 0 or spaced[start] or not text[start - 1].isalnum()
            open_right = end == len(text) or spaced[end] or not text[end].isalnum()
            if open_left and open_right and not any(claimed[start:end]):
                claimed[start:end] = b"\x01" * (end - start)
                counts[i] += 1
                spans.append((where[start], where[suffix_end(text, spaced, end) - 1] + 1, i,
                              where[end - 1] + 1))
            start = text.find(key, start + 1)
    return counts, spans


def mask_words(folded):
    """Words of a folded text as (word, start, end); a mask code is one word, MASK_TOKEN."""
    return [(MASK_TOKEN if m.group().startswith("[") else m.group(), m.start(), m.end())
            for m in re.finditer(r"\[[a-z_]+_\d+\]|\w+", folded)]


def reader_words(text):
    """Words as written, for extraction accuracy: case and accents count."""
    return re.findall(r"\w+", unicodedata.normalize("NFC", text))


def word_accuracy(expected, actual):
    """difflib's matching ratio over words: 2 * matched words / (expected + actual words)."""
    a, b = reader_words(expected), reader_words(actual)
    if not a and not b:
        return 100.0
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    return 100.0 * matcher.ratio()


def rows_kept(rows, text):
    """Percentage of the table rows whose words stand together, in order, on one line."""
    if not rows:
        return None
    lines = ["\x01" + "\x01".join(reader_words(line)) + "\x01" for line in text.splitlines()]
    kept = 0
    for row in rows:
        wanted = "\x01" + "\x01".join(reader_words(row)) + "\x01"
        kept += any(wanted in line for line in lines)
    return 100.0 * kept / len(rows)


# ---- running the programs -----------------------------------------------------------

def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def pdftotext(pdf, *options):
    result = run(["pdftotext", *options, "-enc", "UTF-8", str(pdf), "-"])
    if result.returncode != 0:
        raise RuntimeError(f"pdftotext {pdf}: {result.stderr.strip()}")
    return result.stdout


def inspect_extract(inspect, pdf):
    result = run([str(inspect), "extract", str(pdf)])
    return result.stdout if result.returncode == 0 else ""


def engine_person_recall(inspect, text, values):
    """(person-name occurrences in our extracted text, those the engine alone labels PER, the
    missed ones as they stand in the text):
    an occurrence is found when every word of it, of two letters or more, starts inside a
    PER result of `orvessa-inspect ner --offsets` on the whole text. Names inside e-mail
    and web addresses are not counted."""
    result = subprocess.run([str(inspect), "ner", "--offsets"], input=text.encode("utf-8"),
                            capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"orvessa-inspect ner: {result.stderr.decode(errors='replace').strip()}")
    encoded = text.encode("utf-8")
    person = bytearray(len(text) + 1)  # per character: inside a PER result
    for found in json.loads(result.stdout):
        if found["entity_group"] == "PER":
            first = len(encoded[:found["start"]].decode("utf-8", errors="ignore"))
            last = len(encoded[:found["end"]].decode("utf-8", errors="ignore"))
            person[first:last] = b"\x01" * (last - first)
    # The folded text, each folded character with the index of the character it came from.
    folded, origin = [], []
    for i, c in enumerate(text):
        for f in (c if c.isspace() else fold_char(c)):
            folded.append(f)
            origin.append(i)
    people = [v for v in values if v["category"] == "KISI"]
    _, spans = find_values("".join(folded), people)
    found = counted = 0
    missed = []
    for start, _, _, core_end in spans:
        first, last = origin[start], origin[core_end - 1] + 1
        # A name inside an e-mail or web address is the address's pattern's to mask, not the engine's.
        token_start = max(text.rfind(c, 0, first) for c in " \t\n") + 1
        token_end = min([i for i in (text.find(c, last) for c in " \t\n") if i >= 0] or [len(text)])
        if re.search(r"[@/]|^www\.|\.(?:com|net|org|tr)\b", text[token_start:token_end]):
            continue
        counted += 1
        words = [m.start() + first for m in re.finditer(r"\w{2,}", text[first:last])]
        if all(person[w] for w in words):
            found += 1
        else:
            missed.append(text[first:last])
    return counted, found, missed


def mask(orvessa, pdf, folder):
    """Masks a copy of pdf in folder in console mode; returns (exit code, seconds, masked
    text or None when no masked PDF was written)."""
    copy = Path(folder) / pdf.name
    shutil.copy(pdf, copy)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    started = time.monotonic()
    result = run([str(orvessa), "mask", str(copy)], env=env, timeout=900)
    seconds = time.monotonic() - started
    masked = copy.with_name(copy.stem + "_masked.pdf")
    text = pdftotext(masked) if result.returncode == 0 and masked.exists() else None
    return result.returncode, seconds, text


# ---- scoring one document -----------------------------------------------------------

def align_words(source_folded, value_spans, values, masked_folded):
    """Aligns the source's words with the masked text's words (difflib). Returns
    (other words, the other words replaced by a mask code, the person names of the occurrences
    with a word still readable, the addresses of the occurrences with a word still readable).
    A source word outside every value counts as over-masked when its aligned stretch of the
    masked text holds a mask code (or, when it was dropped, a mask code stands right beside
    the gap). A person-name occurrence counts as partly readable
    when one of its words of two letters or more is aligned unchanged; an address occurrence
    when one of its words other than the street keywords (ADDRESS_KEYWORDS) and a floor or
    flat number is: a neighbourhood's or street's name, a house or parcel number."""
    source = mask_words(source_folded)
    output = [w for w, _, _ in mask_words(masked_folded)]
    in_value = [any(s < e2 and s2 < e for s2, e2, _, _ in value_spans) for _, s, e in source]
    others = sum(1 for v in in_value if not v)
    matcher = difflib.SequenceMatcher(None, [w for w, _, _ in source], output, autojunk=False)
    masked = []
    readable = [False] * len(source)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            readable[i1:i2] = [True] * (i2 - i1)
            continue
        if tag == "insert":
            continue
        near = output[max(j1 - 1, 0):j2 + 1] if tag == "delete" else output[j1:j2]
        if MASK_TOKEN in near:
            masked += [source[i][0] for i in range(i1, i2) if not in_value[i]]
    partly_readable, addresses_partly_readable = [], []
    for start, _, index, core_end in value_spans:
        words = [(readable[i], w) for i, (w, s, e) in enumerate(source) if start <= s and e <= core_end]
        if values[index]["category"] == "KISI":
            if any(kept and len(w) >= 2 and w.isalpha() for kept, w in words):
                partly_readable.append(values[index]["value"])
        elif values[index]["category"] == "ADRES":
            floors = {i for i in range(1, len(words)) if words[i - 1][1] in FLOOR_KEYWORDS}
            if any(kept and w not in ADDRESS_KEYWORDS and i not in floors for i, (kept, w) in enumerate(words)):
                addresses_partly_readable.append(values[index]["value"])
    return others, masked, partly_readable, addresses_partly_readable


def score_document(name, corpus, orvessa, inspect):
    pdf = corpus / f"{name}.pdf"
    truth = json.loads((corpus / f"{name}.truth.json").read_text(encoding="utf-8"))
    source = (corpus / f"{name}.txt").read_text(encoding="utf-8")
    values = truth["values"]
    result = {"producer": truth.get("producer", ""), "words": len(reader_words(source))}

    texts = {"ours": inspect_extract(inspect, pdf), "pdftotext": pdftotext(pdf),
             "pdftotext_layout": pdftotext(pdf, "-layout")}
    rows = truth.get("table_rows", [])
    result["extraction"] = {reader: round(word_accuracy(source, text), 2)
                            for reader, text in texts.items()}
    result["extraction"]["table_rows"] = len(rows)
    for reader, text in texts.items():
        kept = rows_kept(rows, text)
        result["extraction"]["rows_kept_" + reader] = None if kept is None else round(kept, 2)

    occurrences, found, missed = engine_person_recall(inspect, texts["ours"], values)
    result["engine_person_recall"] = {"occurrences": occurrences, "found": found, "missed": missed}

    source_folded = fold_text(source)
    source_counts, value_spans = find_values(source_folded, values)
    missing = [values[i]["value"] for i, n in source_counts.items() if n == 0]
    if missing:
        raise RuntimeError(f"{name}: listed values not found in {name}.txt: {missing}")

    with tempfile.TemporaryDirectory() as folder:
        code, seconds, masked = mask(orvessa, pdf, folder)
    result["mask"] = {"exit_code": code, "seconds": round(seconds, 2),
                      "output_words": len(reader_words(masked)) if masked is not None else 0}

    leaks = {}
    leaked_values = []
    if masked is not None:
        masked_folded = fold_text(masked)
        output_counts, _ = find_values(masked_folded, values)
    else:  # nothing written: nothing readable
        masked_folded = ""
        output_counts = {i: 0 for i in source_counts}
    for i, value in enumerate(values):
        entry = leaks.setdefault(value["category"], {"occurrences": 0, "leaked": 0})
        entry["occurrences"] += source_counts[i]
        leaked = min(output_counts[i], source_counts[i])
        entry["leaked"] += leaked
        if leaked:
            leaked_values.append({"value": value["value"], "category": value["category"],
                                  "leaked": leaked, "occurrences": source_counts[i]})
    result["leaks"] = leaks
    result["leaked_values"] = leaked_values
    if masked is not None:
        others, overmasked, partly, partly_addresses = align_words(source_folded, value_spans, values,
                                                                   masked_folded)
    else:
        others, overmasked, partly, partly_addresses = len(mask_words(source_folded)), [], [], []
    result["over_masking"] = {"other_words": others, "masked": len(overmasked),
                              "masked_words": overmasked}
    result["names_partly_readable"] = len(partly)
    result["partly_readable_names"] = partly
    result["addresses_partly_readable"] = len(partly_addresses)
    result["partly_readable_addresses"] = partly_addresses
    return result


# ---- report -------------------------------------------------------------------------

def percent(part, whole):
    return 100.0 * part / whole if whole else 0.0


def totals(documents):
    leaks = {}
    others = overmasked = partly = partly_addresses = 0
    for doc in documents.values():
        partly += doc["names_partly_readable"]
        partly_addresses += doc["addresses_partly_readable"]
        for category, entry in doc["leaks"].items():
            total = leaks.setdefault(category, {"occurrences": 0, "leaked": 0})
            total["occurrences"] += entry["occurrences"]
            total["leaked"] += entry["leaked"]
        others += doc["over_masking"]["other_words"]
        overmasked += doc["over_masking"]["masked"]
    occurrences = sum(e["occurrences"] for e in leaks.values())
    leaked = sum(e["leaked"] for e in leaks.values())
    engine = [d["engine_person_recall"] for d in documents.values()]
    return {
        "engine_person_recall_percent": round(percent(sum(e["found"] for e in engine),
                                                      sum(e["occurrences"] for e in engine)), 2),
        "leaks": {c: dict(e, percent=round(percent(e["leaked"], e["occurrences"]), 2))
                  for c, e in sorted(leaks.items(), key=lambda kv: CATEGORIES.index(kv[0]))},
        "leak_percent": round(percent(leaked, occurrences), 2),
        "names_partly_readable_percent": round(
            percent(partly, leaks.get("KISI", {}).get("occurrences", 0)), 2),
        "addresses_partly_readable_percent": round(
            percent(partly_addresses, leaks.get("ADRES", {}).get("occurrences", 0)), 2),
        "over_masking_percent": round(percent(overmasked, others), 2),
        "extraction_mean": {
            reader: round(sum(d["extraction"][reader] for d in documents.values())
                          / max(len(documents), 1), 2)
            for reader in ("ours", "pdftotext", "pdftotext_layout")},
    }


def optional(figure):
    return "-" if figure is None else f"{figure:.1f}"


def print_tables(documents, summary, details):
    print(f"{'':<12} {'':>5} {'word accuracy %':^20} {'table rows kept %':^24} {'mask':^14}")
    print(f"{'document':<12} {'words':>5} {'ours':>6} {'ptt':>6} {'ptt-l':>6} {'rows':>4} "
          f"{'ours':>6} {'ptt':>6} {'ptt-l':>6} {'exit':>4} {'words':>9} {'leak%':>6} "
          f"{'name part%':>10} {'overmask%':>9}  producer")
    for name, doc in documents.items():
        occurrences = sum(e["occurrences"] for e in doc["leaks"].values())
        leaked = sum(e["leaked"] for e in doc["leaks"].values())
        om = doc["over_masking"]
        ex = doc["extraction"]
        names = doc["leaks"].get("KISI", {}).get("occurrences", 0)
        print(f"{name:<12} {doc['words']:>5} {ex['ours']:>6.1f} {ex['pdftotext']:>6.1f} "
              f"{ex['pdftotext_layout']:>6.1f} {ex['table_rows']:>4} "
              + " ".join(f"{optional(ex['rows_kept_' + r]):>6}"
                         for r in ("ours", "pdftotext", "pdftotext_layout"))
              + f" {doc['mask']['exit_code']:>4} {doc['mask']['output_words']:>9} "
              f"{percent(leaked, occurrences):>6.1f} "
              f"{percent(doc['names_partly_readable'], names):>10.1f} "
              f"{percent(om['masked'], om['other_words']):>9.1f}  {doc['producer']}")
    print()
    used = list(summary["leaks"])
    print(f"{'leaked/occurrences':<18} " + " ".join(f"{c[:10]:>10}" for c in used))
    for name, doc in documents.items():
        cells = []
        for c in used:
            e = doc["leaks"].get(c)
            cells.append(f"{e['leaked']}/{e['occurrences']}" if e and e["occurrences"] else "-")
        print(f"{name:<18} " + " ".join(f"{cell:>10}" for cell in cells))
    print(f"{'leak %':<18} " + " ".join(f"{summary['leaks'][c]['percent']:>10.1f}" for c in used))
    print()
    print(f"all values leaked: {summary['leak_percent']:.1f}%   "
          f"person names partly readable: {summary['names_partly_readable_percent']:.1f}%   "
          f"addresses partly readable: {summary['addresses_partly_readable_percent']:.1f}%   "
          f"over-masking: {summary['over_masking_percent']:.1f}%   "
          f"person recall of the engine alone: {summary['engine_person_recall_percent']:.1f}%   "
          f"mean extraction accuracy: ours {summary['extraction_mean']['ours']:.1f}%, "
          f"pdftotext {summary['extraction_mean']['pdftotext']:.1f}%, "
          f"pdftotext -layout {summary['extraction_mean']['pdftotext_layout']:.1f}%")
    if details:
        print("\nleaked values:")
        for name, doc in documents.items():
            for leak in doc["leaked_values"]:
                print(f"  {name}: {leak['category']} {leak['value']!r} "
                      f"{leak['leaked']}/{leak['occurrences']}")
        print("\nperson names partly readable:")
        for name, doc in documents.items():
            if doc["partly_readable_names"]:
                print(f"  {name}: " + ", ".join(repr(v) for v in doc["partly_readable_names"]))
        print("\naddresses partly readable:")
        for name, doc in documents.items():
            if doc["partly_readable_addresses"]:
                print(f"  {name}: " + ", ".join(repr(v) for v in doc["partly_readable_addresses"]))
        print("\nperson names the engine alone misses:")
        for name, doc in documents.items():
            if doc["engine_person_recall"]["missed"]:
                print(f"  {name}: " + ", ".join(repr(v) for v in doc["engine_person_recall"]["missed"]))
        print("\nover-masked words (folded):")
        for name, doc in documents.items():
            if doc["over_masking"]["masked_words"]:
                print(f"  {name}: " + " ".join(doc["over_masking"]["masked_words"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=REPO / "build",
                        help="build folder holding bin/orvessa and bin/orvessa-inspect")
    parser.add_argument("--corpus", type=Path, default=REPO / "tests" / "fixtures" / "corpus")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    parser.add_argument("--details", action="store_true",
                        help="list every leaked value, partly readable name and address, name the engine "
                             "alone misses and over-masked word")
    parser.add_argument("names", nargs="*", help="documents to score (default: all)")
    args = parser.parse_args()

    orvessa, inspect = args.build / "bin" / "orvessa", args.build / "bin" / "orvessa-inspect"
    for program in (orvessa, inspect):
        if not program.exists():
            sys.exit(f"{program} not found: build it first")
    if shutil.which("pdftotext") is None:
        sys.exit("pdftotext not found: install poppler-utils")
    names = args.names or sorted(p.name[:-len(".truth.json")]
                                 for p in args.corpus.glob("*.truth.json"))
    documents = {name: score_document(name, args.corpus, orvessa, inspect) for name in names}
    summary = totals(documents)
    if args.json:
        json.dump({"documents": documents, "summary": summary}, sys.stdout, ensure_ascii=False,
                  indent=1)
        print()
    else:
        print_tables(documents, summary, args.details)


if __name__ == "__main__":
    main()
