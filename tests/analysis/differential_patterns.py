#!/usr/bin/env python3
"""Differential test of the pattern detector against Python's re module.

Generates Turkish-looking documents full of e-mail addresses, mobile numbers in
every written form, street addresses (also across line breaks), dates and prices,
mixed with the four i letters, every kind of whitespace, zero-width spaces and
digits of other scripts. Each document goes through `orvessa-inspect patterns`;
the findings of every pass are compared, as sets, with what Python's re finds
with the same patterns and flags.

Python's re follows the program's text rules for these patterns: \\s is
str.isspace (general category Zs or bidi class WS, B, S), \\d is Nd, \\b uses
str.isalnum plus "_", and under IGNORECASE the classes [a-zA-Z] take ı, İ, ſ and
the Kelvin sign. The oracle checks those assumptions first, so that a Python whose
rules drift fails loudly instead of comparing against something else.

Usage: differential_patterns.py INSPECT [--seed N] [--documents N]
Runs the fixed seed and one fresh random seed unless --seed is given; a failure
prints the seed and the document, so that it can be replayed with --seed.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

PATTERNS = [
    ("EPOSTA", r"[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}", re.IGNORECASE, False),
    ("TELEFON", r"(?:\+?90\s?|0?\s?)?5\d{2}\s?\d{3}\s?\d{2}\s?\d{2}", 0, True),
    ("ADRES",
     r"(?:Mah\.|Mahallesi|Sok\.|Sokak|Cad\.|Caddesi|Bulvarı).*?"
     r"(?:No\s?:\s?\d+|\b\d{5}\b|[İi]STANBUL|[Aa]NKARA|[İi]ZMİR|[Bb]ursa|[Aa]dana)",
     re.IGNORECASE | re.DOTALL, True),
    ("TARIH",
     r"\b\d{1,2}[./-]\d{1,2}[./-]\d{2,4}\b|\b\d{1,2}\s(?:Ocak|Şubat|Mart|Nisan|Mayıs|Haziran|Temmuz|Ağustos|Eylül"
     r"|Ekim|Kasım|Aralık)\s\d{4}\b",
     re.IGNORECASE, True),
    ("FIYAT_TEKLIFI", r"\b\d{1,3}(?:\.\d{3})*(?:,\d{2})?\s?(?:TL|₺|Lira)\b", re.IGNORECASE, True),
]
FIXED_SEED = 20261215

WHITESPACE = [" ", "\t", "\n", "\r\n", "\u00a0", "\u0085", "\x1c", "\x1d", "\x1e", "\x1f", "\u2028", "\u2029",
              "\u3000", "\u202f", "\u2009", "\x0b", "\x0c"]
NOT_WHITESPACE = ["\u200b", "\u2060", "\ufeff"]
DIGIT_SETS = ["0123456789", "٠١٢٣٤٥٦٧٨٩", "۰۱۲۳۴۵۶۷۸۹", "０１２３４５６７８９"]
WORDS = ["İstanbul", "ISTANBUL", "ıstanbul", "istanbul", "İSTANBUL", "Iğdır", "şehir", "Ayşe", "Yılmaz", "Gül",
         "Çınar", "Ankara", "ANKARA", "ankara", "izmir", "İZMİR", "IZMIR", "Bursa", "BURSA", "adana", "ADANA",
         "Kızılay", "Atatürk", "dosya", "sözleşme", "ödeme", "tarih", "no", "NO", "Nolu", "Mah", "Sok",
         "i\u0307", "x²", "½", "Ⅻ", "ſ", "\u212a", "öğrenci", "KİŞİ"]
KEYWORDS = ["Mah.", "MAH.", "mah.", "Mahallesi", "MAHALLESİ", "mahallesi", "MAHALLESI", "Sok.", "SOK.", "Sokak",
            "SOKAK", "sokak", "Cad.", "CAD.", "Caddesi", "CADDESİ", "caddesi", "Bulvarı", "BULVARI", "bulvarı",
            "Bulvari", "Mah", "Sokağı"]
CITIES = ["İstanbul", "ISTANBUL", "istanbul", "ıstanbul", "Istanbul", "Ankara", "ANKARA", "ankara", "İzmir",
          "IZMIR", "izmir", "ızmır", "Bursa", "BURSA", "Adana", "adana", "ADANA"]
MONTHS = ["Ocak", "Şubat", "ŞUBAT", "şubat", "Mart", "MART", "Nisan", "Mayıs", "MAYIS", "Mayis", "mayıs",
          "Haziran", "Temmuz", "Ağustos", "AĞUSTOS", "Agustos", "Eylül", "EYLÜL", "Ekim", "Kasım", "KASIM",
          "Aralık", "ARALIK", "Aralik", "Ocakta"]
CURRENCIES = ["TL", "tl", "Tl", "₺", "Lira", "LİRA", "LIRA", "lira", "lıra", "Liralık", "TLx"]
LOCAL_CHARS = "abcxyzABCXYZ0123456789._%+-ıİşğüç"
DOMAIN_CHARS = "abcdefxyzABC0123456789.-ı"
PUNCTUATION = [".", ",", ";", ":", "(", ")", "/", "-", "_", "@", "+", "%", "'", "’", "\"", "*", "#"]


def check_oracle_rules():
    """Python's re must follow the program's rules on the characters generated here."""
    for c in WHITESPACE:
        for ch in c:
            assert re.fullmatch(r"\s", ch) and ch.isspace(), f"Python's \\s misses U+{ord(ch):04X}"
    for ch in NOT_WHITESPACE:
        assert not re.fullmatch(r"\s", ch), f"Python's \\s takes U+{ord(ch):04X}"
    for digits in DIGIT_SETS:
        for ch in digits:
            assert re.fullmatch(r"\d", ch) and unicodedata.category(ch) == "Nd"
    for ch in "²½Ⅻ":
        assert not re.fullmatch(r"\d", ch) and re.fullmatch(r"\w", ch), "numbers are word characters, not digits"
    assert not re.fullmatch(r"\w", "\u0307"), "combining marks are not word characters"
    letters = re.compile(r"[a-z]", re.IGNORECASE)
    for ch in "aZıİſ\u212a":
        assert letters.fullmatch(ch), f"[a-z] under IGNORECASE misses {ch!r}"
    for ch in "çğöşüÇĞÖŞÜ":
        assert not letters.fullmatch(ch), f"[a-z] under IGNORECASE takes {ch!r}"
    for a in "iIıİ":
        for b in "iIıİ":
            assert re.fullmatch(re.escape(a), b, re.IGNORECASE), f"{a!r} does not match {b!r}"


def digits(rng, count):
    # Mostly ASCII; now and then a whole group in another script, or a mixed one.
    roll = rng.random()
    if roll < 0.75:
        source = [DIGIT_SETS[0]]
    elif roll < 0.9:
        source = [rng.choice(DIGIT_SETS[1:])]
    else:
        source = DIGIT_SETS
    return "".join(rng.choice(rng.choice(source)) for _ in range(count))


def space(rng):
    return rng.choice(WHITESPACE) if rng.random() < 0.8 else rng.choice(NOT_WHITESPACE)


def email(rng):
    local = "".join(rng.choice(LOCAL_CHARS) for _ in range(rng.randint(1, 10)))
    domain = "".join(rng.choice(DOMAIN_CHARS) for _ in range(rng.randint(0, 8)))
    tld = "".join(rng.choice("comtrnetORGıİK") for _ in range(rng.randint(1, 4)))
    return local + "@" + domain + rng.choice([".", ".", "", ".."]) + tld


def phone(rng):
    prefix = rng.choice(["", "0", "0 ", "90", "90 ", "+90", "+90 ", " ", "+9", "00", "+90\u00a0", "0\u2028"])
    first = rng.choice(["5"] * 8 + ["4", "٥"])
    sep = lambda: rng.choice(["", "", "", " ", " ", " ", "\u00a0", "-", "\t", "\n", "  ", "\u200b"])
    return (prefix + first + digits(rng, 2) + sep() + digits(rng, 3) + sep() + digits(rng, 2) + sep() +
            digits(rng, rng.choice([2, 2, 2, 1, 3])))


def address(rng):
    parts = [rng.choice(WORDS), " " if rng.random() < 0.8 else "", rng.choice(KEYWORDS)]
    for _ in range(rng.randint(0, 4)):
        parts.append(rng.choice([" ", "\n", "\r\n", ", ", "\u00a0", "\u2028"]))
        parts.append(rng.choice(WORDS + KEYWORDS))
    parts.append(rng.choice([" ", "\n", ", ", ""]))
    roll = rng.random()
    if roll < 0.35:
        parts.append(rng.choice(["No", "NO", "no", "Nο"]) + rng.choice(["", " ", "\t"]) + rng.choice([":", ":", "."]) +
                     rng.choice(["", " ", "\n"]) + digits(rng, rng.randint(0, 4)))
    elif roll < 0.55:
        parts.append(digits(rng, rng.choice([4, 5, 5, 6])))
    elif roll < 0.85:
        parts.append(rng.choice(CITIES))
    return "".join(parts)


def date(rng):
    if rng.random() < 0.6:
        seps = "./-"
        length = lambda: rng.choice([1, 2, 2, 2, 3])
        return (digits(rng, length()) + rng.choice(seps * 3 + " ") + digits(rng, length()) + rng.choice(seps) +
                digits(rng, rng.choice([1, 2, 2, 3, 4, 4, 4, 5])))
    return (digits(rng, rng.choice([1, 2, 2, 3])) + rng.choice([" ", " ", "\u00a0", "\n", "  ", "\u200b"]) +
            rng.choice(MONTHS) + rng.choice([" ", " ", "\t", ""]) + digits(rng, rng.choice([4, 4, 3, 5])))


def price(rng):
    amount = digits(rng, rng.randint(1, 4))
    for _ in range(rng.choice([0, 0, 1, 2, 5])):
        amount += "." + digits(rng, rng.choice([3, 3, 3, 2, 4]))
    if rng.random() < 0.4:
        amount += "," + digits(rng, rng.choice([2, 2, 1, 3]))
    return amount + rng.choice(["", " ", "\u00a0", "  ", "\n"]) + rng.choice(CURRENCIES)


def noise(rng):
    roll = rng.random()
    if roll < 0.5:
        return rng.choice(WORDS)
    if roll < 0.8:
        return rng.choice(PUNCTUATION)
    return digits(rng, rng.randint(1, 12))


GENERATORS = [email, phone, address, date, price, noise, noise]


def document(rng, fragments):
    parts = []
    for _ in range(fragments):
        parts.append(rng.choice(GENERATORS)(rng))
        parts.append(rng.choice(["", " ", " ", "\n", space(rng), rng.choice(PUNCTUATION), rng.choice(WORDS) + " "]))
    return "".join(parts)


def expected(text):
    found = {}
    for label, source, flags, trimmed in PATTERNS:
        matches = re.findall(source, text, flags)
        found[label] = sorted({m.strip() if trimmed else m for m in matches})
    return found


def actual(inspect, text, workdir):
    path = os.path.join(workdir, "document.txt")
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(text)
    result = subprocess.run([inspect, "patterns", path], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"orvessa-inspect failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    found = {label: [] for label, *_ in PATTERNS}
    for record in json.loads(result.stdout.decode("utf-8")):
        found[record["entity_group"]].append(record["word"])
    return {label: sorted(words) for label, words in found.items()}, found


def run_seed(inspect, seed, documents, workdir):
    rng = random.Random(seed)
    fragments_total = 0
    findings = {label: 0 for label, *_ in PATTERNS}
    for index in range(documents):
        fragments = rng.randint(10, 60)
        fragments_total += fragments
        text = document(rng, fragments)
        want = expected(text)
        for label, words in want.items():
            findings[label] += len(words)
        got, in_order = actual(inspect, text, workdir)
        for label, *_ in PATTERNS:
            if len(in_order[label]) != len(set(in_order[label])):
                print(f"seed {seed}, document {index}: {label} repeats a word: {in_order[label]}")
                print("document:", json.dumps(text, ensure_ascii=False))
                return False
        if got != want:
            print(f"seed {seed}, document {index} differs (replay with --seed {seed})")
            print("document:", json.dumps(text, ensure_ascii=False))
            for label, *_ in PATTERNS:
                if got[label] != want[label]:
                    print(f"  {label}: program {json.dumps(got[label], ensure_ascii=False)}")
                    print(f"  {label}: python  {json.dumps(want[label], ensure_ascii=False)}")
            return False
    summary = ", ".join(f"{label} {count}" for label, count in findings.items())
    print(f"seed {seed}: {documents} documents, {fragments_total} generated fragments agree ({summary})")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("inspect")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--documents", type=int, default=40)
    args = parser.parse_args()
    check_oracle_rules()
    seeds = [args.seed] if args.seed is not None else [FIXED_SEED, random.SystemRandom().randrange(2**32)]
    ok = True
    with tempfile.TemporaryDirectory() as workdir:
        for seed in seeds:
            ok = run_seed(args.inspect, seed, args.documents, workdir) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
