#!/usr/bin/python3
"""Writes a corpus file in Turkish capitals (i→İ, ı→I), keeping the entity markup."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from augment import upper_tr  # noqa: E402


def upper_line(line):
    return " ".join(item if item in ("[PER", "[ORG", "[LOC", "]") else upper_tr(item) for item in line.split())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: upper_corpus.py CORPUS > UPPER")
    with open(sys.argv[1], encoding="utf-8-sig") as f:
        for line in f:
            print(upper_line(line))


if __name__ == "__main__":
    main()
