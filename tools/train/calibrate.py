#!/usr/bin/python3
"""Shifts a trained model's O logit to trade precision for recall, on the validation set.

    /usr/bin/python3 tools/train/calibrate.py --corpus news-train.txt --model DIR [--out DIR]

A missed name is a leak, so among the shifts that score within TOLERANCE of the best
(mixed-case F1 plus half the upper-case F1) the one with the highest recall wins. The shift is folded into the classifier's bias, so the engine needs
nothing new. Only the validation sentences are used (never the held-out tenth).
"""

import argparse
import json
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from augment import upper_tr  # noqa: E402
from bert_tokenizer import WordPiece  # noqa: E402
from corpus import group_spans, read_corpus, render, score, split_corpus  # noqa: E402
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


def scores_with_shift(logits, examples, shift):
    predicted = []
    for values, starts, ends in logits:
        shifted = values.clone()
        shifted[:, 0] += shift
        predicted.append(set(group_spans(shifted.argmax(-1).tolist(), starts, ends)))
    return score([set(spans) for _, spans in examples], predicted)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", help="where to write the calibrated model (default: in place)")
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)

    model, tokens = load_pretrained(args.model)
    vocab = {t: i for i, t in enumerate(tokens)}
    wordpiece = WordPiece(vocab)
    _, dev, _ = split_corpus(read_corpus(args.corpus))
    mixed = [render(t, e) for t, e in dev]
    upper = [(upper_tr(text), spans) for text, spans in mixed]
    mixed_logits = token_logits(model, wordpiece, vocab, mixed)
    upper_logits = token_logits(model, wordpiece, vocab, upper)

    scored = []
    for shift in [0.0, -0.25, -0.5, -0.75, -1.0, -1.5, -2.0]:
        m = scores_with_shift(mixed_logits, mixed, shift)
        u = scores_with_shift(upper_logits, upper, shift)
        value = m["overall"]["f1"] + 0.5 * u["overall"]["f1"]
        recall = m["overall"]["recall"] + 0.5 * u["overall"]["recall"]
        print(f"shift {shift:+.2f} score {value:.4f} mixed {json.dumps(m)} upper {json.dumps(u)}", flush=True)
        scored.append((value, recall, shift))
    # A missed name is a leak: among the shifts that score within TOLERANCE of the best,
    # the one with the highest recall wins.
    top = max(value for value, _, _ in scored)
    best = max((s for s in scored if s[0] >= top - TOLERANCE), key=lambda s: s[1])
    print(f"chosen shift {best[2]:+.2f}", flush=True)
    with torch.no_grad():
        model.classifier.bias[0] += best[2]
    save_pretrained(model, tokens, args.out or args.model)


if __name__ == "__main__":
    main()
