"""Cased BERT tokenization as the engine does it: basic split, then WordPiece.

Mirrors HuggingFace's fast BERT tokenizer for a vocab.txt model with
do_lower_case false: control characters dropped, whitespace split, every
punctuation character a word of its own, CJK ideographs padded, then WordPiece
with "##" continuations, longest match first, [UNK] for words over 100
characters or without a full split. Offsets are code-point indices into the
original text.
"""

import unicodedata

MAX_CHARS_PER_WORD = 100


def is_whitespace(ch):
    if ch in (" ", "\t", "\n", "\r"):
        return True
    return unicodedata.category(ch) == "Zs"


def is_control(ch):
    if ch in ("\t", "\n", "\r"):
        return False
    return unicodedata.category(ch).startswith("C")


def is_punctuation(ch):
    cp = ord(ch)
    if 33 <= cp <= 47 or 58 <= cp <= 64 or 91 <= cp <= 96 or 123 <= cp <= 126:
        return True
    return unicodedata.category(ch).startswith("P")


def is_cjk(cp):
    return (
        0x4E00 <= cp <= 0x9FFF
        or 0x3400 <= cp <= 0x4DBF
        or 0x20000 <= cp <= 0x2A6DF
        or 0x2A700 <= cp <= 0x2B73F
        or 0x2B740 <= cp <= 0x2B81F
        or 0x2B820 <= cp <= 0x2CEAF
        or 0xF900 <= cp <= 0xFAFF
        or 0x2F800 <= cp <= 0x2FA1F
    )


def basic_words(text):
    """Words as (string, [original index of each char]) after the basic split."""
    words = []
    chars, positions = [], []

    def flush():
        if chars:
            words.append(("".join(chars), list(positions)))
            chars.clear()
            positions.clear()

    for i, ch in enumerate(text):
        cp = ord(ch)
        if cp == 0 or cp == 0xFFFD or is_control(ch):
            continue
        if is_whitespace(ch):
            flush()
        elif is_punctuation(ch) or is_cjk(cp):
            flush()
            words.append((ch, [i]))
        else:
            chars.append(ch)
            positions.append(i)
    flush()
    return words


class WordPiece:
    def __init__(self, vocab):
        self.vocab = vocab  # token -> id
        self.unk = vocab["[UNK]"]
        self.cache = {}

    def split(self, word):
        """Piece (start, end) char ranges within the word, or None for [UNK]."""
        if word in self.cache:
            return self.cache[word]
        result = None
        if len(word) <= MAX_CHARS_PER_WORD:
            pieces = []
            start = 0
            while start < len(word):
                end = len(word)
                found = None
                while start < end:
                    sub = word[start:end]
                    if start > 0:
                        sub = "##" + sub
                    if sub in self.vocab:
                        found = self.vocab[sub]
                        break
                    end -= 1
                if found is None:
                    pieces = None
                    break
                pieces.append((found, start, end))
                start = end
            result = pieces
        self.cache[word] = result
        return result

    def tokenize(self, text):
        """(ids, starts, ends) of the text's tokens, offsets in code points."""
        ids, starts, ends = [], [], []
        for word, positions in basic_words(text):
            pieces = self.split(word)
            if pieces is None:
                ids.append(self.unk)
                starts.append(positions[0])
                ends.append(positions[-1] + 1)
                continue
            for token_id, s, e in pieces:
                ids.append(token_id)
                starts.append(positions[s])
                ends.append(positions[e - 1] + 1)
        return ids, starts, ends


def load_vocab(path):
    with open(path, encoding="utf-8") as f:
        tokens = [line.rstrip("\n") for line in f]
    return {t: i for i, t in enumerate(tokens)}
