#!/usr/bin/env python3
"""Writes the word lists the name rules read, from the npm package nlptoolkit-dictionary.

    cd tools/lexicon && npm install && python3 make_lexicon.py

resources/lexicon/common_words.txt: the Turkish words of the dictionary that are not proper
nouns (no IS_OA flag), three letters or more, lower case, one a line, sorted. A part of a
person's name that is one of these ("Kaya" is also a noun, but it is a proper noun too and so
is not listed; "Fatura" is listed) is not masked wherever it stands, only inside the name.

The generated files are committed, so that neither the build nor CI needs npm.
"""
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]


def read_dictionary(path):
    """(word, flags) of every entry of turkish_dictionary.txt."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                yield parts[0], set(parts[1:])


def common_words(entries):
    words = set()
    for word, flags in entries:
        if "IS_OA" in flags or "IS_HEADER" in flags:
            continue
        if word.isalpha() and len(word) >= 3:
            words.add(word)
    return sorted(words)


def main():
    dictionary = HERE / "node_modules" / "nlptoolkit-dictionary" / "turkish_dictionary.txt"
    if not dictionary.exists():
        sys.exit(f"{dictionary} not found: run npm install in {HERE.relative_to(REPO)} first")
    out = REPO / "resources" / "lexicon"
    out.mkdir(parents=True, exist_ok=True)
    words = common_words(read_dictionary(dictionary))
    (out / "common_words.txt").write_text("".join(w + "\n" for w in words), encoding="utf-8")
    print(f"common_words.txt: {len(words)} words")


if __name__ == "__main__":
    main()
