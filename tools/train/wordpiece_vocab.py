"""A cased WordPiece vocabulary learned by byte-pair merges over word counts.

Word-initial pieces are plain, continuation pieces carry "##", as BERT's
vocab.txt expects. Every character seen gets both forms, so no word of the
training text becomes [UNK]."""

import heapq
from collections import Counter, defaultdict

SPECIAL_TOKENS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]


def _join(a, b):
    return a + b[2:]


def build_vocab(word_counts, size, extra_chars=""):
    """word_counts: Counter of basic-split words. Returns the token list."""
    chars = Counter()
    for word, count in word_counts.items():
        for ch in word:
            chars[ch] += count
    for ch in extra_chars:
        chars[ch] += 1
    alphabet = sorted(chars)
    tokens = list(SPECIAL_TOKENS)
    seen = set(tokens)
    for ch in alphabet:
        for piece in (ch, "##" + ch):
            if piece not in seen:
                tokens.append(piece)
                seen.add(piece)

    words = []
    counts = []
    for word, count in word_counts.items():
        if len(word) > 1:
            words.append([word[0]] + ["##" + ch for ch in word[1:]])
            counts.append(count)

    pair_counts = defaultdict(int)
    pair_words = defaultdict(set)
    for index, symbols in enumerate(words):
        for a, b in zip(symbols, symbols[1:]):
            pair_counts[(a, b)] += counts[index]
            pair_words[(a, b)].add(index)
    heap = [(-c, pair) for pair, c in pair_counts.items()]
    heapq.heapify(heap)

    while len(tokens) < size and heap:
        negative, pair = heapq.heappop(heap)
        current = pair_counts.get(pair, 0)
        if current <= 0:
            continue
        if -negative != current:
            heapq.heappush(heap, (-current, pair))
            continue
        if current < 2:
            break
        merged = _join(*pair)
        if merged not in seen:
            tokens.append(merged)
            seen.add(merged)
        changed = set()
        for index in list(pair_words[pair]):
            symbols = words[index]
            count = counts[index]
            for a, b in zip(symbols, symbols[1:]):
                pair_counts[(a, b)] -= count
            out, i = [], 0
            while i < len(symbols):
                if i + 1 < len(symbols) and (symbols[i], symbols[i + 1]) == pair:
                    out.append(merged)
                    i += 2
                else:
                    out.append(symbols[i])
                    i += 1
            words[index] = out
            for a, b in zip(out, out[1:]):
                pair_counts[(a, b)] += count
                pair_words[(a, b)].add(index)
                changed.add((a, b))
        del pair_counts[pair]
        del pair_words[pair]
        for p in changed:
            if pair_counts.get(p, 0) > 0:
                heapq.heappush(heap, (-pair_counts[p], p))
    return tokens
