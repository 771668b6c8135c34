"""The news NER corpus: parsing, the fixed held-out split, rendering as text."""

import re

TYPES = ("PER", "ORG", "LOC")
LABELS = ["O", "B-PER", "I-PER", "B-ORG", "I-ORG", "B-LOC", "I-LOC"]
LABEL_ID = {label: i for i, label in enumerate(LABELS)}

# Apostrophe characters found in text extracted from PDFs.
APOSTROPHES = ("'", "\u2019")


def parse_line(line):
    """(tokens, entities) of one corpus line; entities are (type, first, end) token ranges."""
    tokens, entities = [], []
    open_type, open_start = None, 0
    for item in line.split():
        if item in ("[PER", "[ORG", "[LOC") and open_type is None:
            open_type, open_start = item[1:], len(tokens)
        elif item == "]" and open_type is not None:
            if len(tokens) > open_start:
                entities.append((open_type, open_start, len(tokens)))
            open_type = None
        else:
            tokens.append(item)
    return tokens, entities


# The ENAMEX markup of other copies of the corpus: <b_enamex TYPE="PERSON">Ali Veli<e_enamex>.
ENAMEX_TYPES = {"PERSON": "PER", "ORGANIZATION": "ORG", "LOCATION": "LOC"}
ENAMEX_ENTITY = re.compile(r'<b_enamex TYPE="([A-Z]+)">(.*?)<e_enamex>')


def enamex_to_brackets(line):
    """A line in ENAMEX markup in the corpus's bracket format; types other than person,
    organisation and location (time, money) become plain text."""

    def bracket(match):
        kind = ENAMEX_TYPES.get(match.group(1))
        return f" [{kind} {match.group(2)} ] " if kind else f" {match.group(2)} "

    return ENAMEX_ENTITY.sub(bracket, line)


def read_corpus(path):
    """Sentences of a corpus file, in the bracket format or in ENAMEX markup."""
    sentences = []
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            if "<b_enamex" in line:
                line = enamex_to_brackets(line)
            tokens, entities = parse_line(line)
            if tokens:
                sentences.append((tokens, entities))
    return sentences


def format_line(tokens, entities):
    """A sentence back in the corpus's own format."""
    starts = {start: (kind, end) for kind, start, end in entities}
    out, i = [], 0
    while i < len(tokens):
        if i in starts:
            kind, end = starts[i]
            out.append("[" + kind + " " + " ".join(tokens[i:end]) + " ]")
            i = end
        else:
            out.append(tokens[i])
            i += 1
    return " ".join(out)


def split_corpus(sentences, heldout_fraction=0.1, dev_size=1000):
    """Fixed split: the last tenth is held out for testing (other articles than the
    training text), the dev_size sentences before it choose checkpoints."""
    test_start = len(sentences) - int(len(sentences) * heldout_fraction)
    dev_start = test_start - dev_size
    return sentences[:dev_start], sentences[dev_start:test_start], sentences[test_start:]


def new_sentences(extra, corpus, protected, n=6):
    """The sentences of another copy of the corpus that are not in ours and share no run of
    n tokens with the protected sentences (validation and held-out), so that training on
    them cannot see what measures it."""

    def runs(tokens):
        return {tuple(tokens[i : i + n]) for i in range(len(tokens) - n + 1)}

    known = {tuple(tokens) for tokens, _ in corpus}
    protected_runs = set().union(*(runs(tokens) for tokens, _ in protected))
    return [(tokens, entities) for tokens, entities in extra
            if tuple(tokens) not in known and not runs(tokens) & protected_runs]


def is_suffix(token):
    return len(token) > 1 and token[0] in APOSTROPHES and token[1:].isalpha()


def render(tokens, entities, attach_suffixes=True):
    """Text of a sentence and the (type, start, end) character spans of its entities.

    Apostrophe suffixes are attached to the preceding word, as in running text
    ("Ayvalık'ta"); everything else is separated by one space."""
    parts, token_start, token_end = [], [], []
    length = 0
    for i, token in enumerate(tokens):
        if i > 0 and not (attach_suffixes and is_suffix(token)):
            parts.append(" ")
            length += 1
        token_start.append(length)
        parts.append(token)
        length += len(token)
        token_end.append(length)
    spans = [(kind, token_start[a], token_end[b - 1]) for kind, a, b in entities]
    return "".join(parts), spans


def encode(wordpiece, text, spans, max_tokens):
    """Token ids and labels for text, in the IOB1 scheme: every piece of an entity is I-,
    except the first piece of an entity that directly follows another entity of the same
    type, which is B-. The engine's "simple" aggregation starts a new group where the type
    changes or a B- label comes, so a name is one group however it is split into pieces,
    and a piece inside a name that the model doubts between B- and I- cannot cut it in two."""
    ids, starts, _ = wordpiece.tokenize(text)
    owner = [-1] * (len(text) + 1)
    for index, (_, s, e) in enumerate(spans):
        for c in range(s, e):
            owner[c] = index
    labels, previous = [], -1
    for start in starts:
        index = owner[start]
        if index < 0:
            labels.append(LABEL_ID["O"])
        else:
            kind = spans[index][0]
            follows_same_type = index != previous and previous >= 0 and spans[previous][0] == kind
            labels.append(LABEL_ID[("B-" if follows_same_type else "I-") + kind])
        previous = index
    return ids[: max_tokens - 2], labels[: max_tokens - 2], starts


def group_spans(tags, starts, ends):
    """Entity spans the engine's "simple" aggregation makes from token tags."""
    spans, current = [], None
    for tag, s, e in zip(tags, starts, ends):
        label = LABELS[tag]
        if label == "O":
            if current:
                spans.append(tuple(current))
            current = None
            continue
        bi, kind = label.split("-")
        if current and current[0] == kind and bi == "I":
            current[2] = e
        else:
            if current:
                spans.append(tuple(current))
            current = [kind, s, e]
    if current:
        spans.append(tuple(current))
    return spans


def score(gold, predicted):
    result = {}
    for kind in ("overall",) + TYPES:
        tp = fp = fn = 0
        for g, p in zip(gold, predicted):
            gs = {x for x in g if kind == "overall" or x[0] == kind}
            ps = {x for x in p if kind == "overall" or x[0] == kind}
            tp += len(gs & ps)
            fp += len(ps - gs)
            fn += len(gs - ps)
        precision = tp / (tp + fp) if tp + fp else 0.0
        recall = tp / (tp + fn) if tp + fn else 0.0
        f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
        result[kind] = {"precision": round(precision, 4), "recall": round(recall, 4), "f1": round(f1, 4)}
    return result


def main():
    import sys

    if len(sys.argv) != 3 or sys.argv[1] not in ("--heldout", "--validation"):
        sys.exit("usage: corpus.py --heldout|--validation CORPUS > PART")
    _, dev, heldout = split_corpus(read_corpus(sys.argv[2]))
    for tokens, entities in heldout if sys.argv[1] == "--heldout" else dev:
        print(format_line(tokens, entities))


if __name__ == "__main__":
    main()
