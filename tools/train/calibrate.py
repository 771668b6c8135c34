#!/usr/bin/python3
"""Shifts a trained model's O logit (or its person logits) to trade precision for recall, on
the validation set.

    /usr/bin/python3 tools/train/calibrate.py --corpus news-train.txt --model DIR [--out DIR]
        [--shift-of o|person] [--dry-run | --shift VALUE]

A missed name is a leak, so among the shifts that score within TOLERANCE of the best
(mixed-case F1 plus half the upper-case F1) the one with the highest recall wins: the recall
of every type when the O logit is lowered, the person recall when the two person logits are
raised (which leaves organisations and places as they were). The shift is folded into the
classifier's bias, so the engine needs nothing new. Only the validation sentences are used
(never the held-out tenth). --dry-run prints the scores and writes nothing, which also serves
to compare models on the validation set; --shift applies a shift chosen elsewhere.
"""

import argparse
import json
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from augment import upper_tr  # noqa: E402
from bert_tokenizer import WordPiece  # noqa: E402
from corpus import LABELS, group_spans, read_corpus, render, score, split_corpus  # noqa: E402
from model import load_pretrained, save_pretrained  # noqa: E402

TOLERANCE = 0.01


@torch.no_grad()
def token_logits(model, wordpiece, vocab, examples):
    out = []
    for text, _ in examples:
        ids, starts, ends = wordpiece.tokenize(text)
        ids, starts, ends = ids[:510], starts[:510], ends[:510]
        x = torch.tensor([[vocab["[CLS]"]] + ids + [vocab["[SEP]"]]])
        out.append((model(x, torch.ones_like(x))[0, 1:-1], starts, ends))
    return out


PERSON_LABELS = [i for i, label in enumerate(LABELS) if label.endswith("-PER")]
SHIFTS = {"o": [0.0, -0.25, -0.5, -0.75, -1.0, -1.5, -2.0], "person": [0.0, 0.25, 0.5, 0.75, 1.0, 1.5]}


def shifted_labels(shift_of):
    return [0] if shift_of == "o" else PERSON_LABELS


def scores_with_shift(logits, examples, shift, shift_of="o"):
    predicted = []
    for values, starts, ends in logits:
        shifted = values.clone()
        shifted[:, shifted_labels(shift_of)] += shift
        predicted.append(set(group_spans(shifted.argmax(-1).tolist(), starts, ends)))
    return score([set(spans) for _, spans in examples], predicted)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", help="where to write the calibrated model (default: in place)")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--shift-of", choices=sorted(SHIFTS), default="o",
                        help="o: lower the O logit; person: raise the person logits")
    parser.add_argument("--dry-run", action="store_true", help="print the scores, write nothing")
    parser.add_argument("--shift", type=float, help="apply this shift without searching for one")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)

    model, tokens = load_pretrained(args.model)
    shift = args.shift if args.shift is not None else chosen_shift(model, tokens, args)
    if args.dry_run:
        return
    with torch.no_grad():
        model.classifier.bias[shifted_labels(args.shift_of)] += shift
    save_pretrained(model, tokens, args.out or args.model)


def chosen_shift(model, tokens, args):
    """The shift of args.shift_of that the validation sentences choose, with every score printed."""
    vocab = {t: i for i, t in enumerate(tokens)}
    wordpiece = WordPiece(vocab)
    _, dev, _ = split_corpus(read_corpus(args.corpus))
    mixed = [render(t, e) for t, e in dev]
    upper = [(upper_tr(text), spans) for text, spans in mixed]
    mixed_logits = token_logits(model, wordpiece, vocab, mixed)
    upper_logits = token_logits(model, wordpiece, vocab, upper)

    scored = []
    kind = "overall" if args.shift_of == "o" else "PER"
    for shift in SHIFTS[args.shift_of]:
        m = scores_with_shift(mixed_logits, mixed, shift, args.shift_of)
        u = scores_with_shift(upper_logits, upper, shift, args.shift_of)
        value = m["overall"]["f1"] + 0.5 * u["overall"]["f1"]
        recall = m[kind]["recall"] + 0.5 * u[kind]["recall"]
        print(f"shift {shift:+.2f} score {value:.4f} mixed {json.dumps(m)} upper {json.dumps(u)}", flush=True)
        scored.append((value, recall, shift))
    # A missed name is a leak: among the shifts that score within TOLERANCE of the best,
    # the one with the highest recall wins.
    top = max(value for value, _, _ in scored)
    best = max((s for s in scored if s[0] >= top - TOLERANCE), key=lambda s: s[1])
    print(f"chosen shift {best[2]:+.2f} of {args.shift_of}", flush=True)
    return best[2]


if __name__ == "__main__":
    main()
