#!/usr/bin/python3
"""Masked-language-model training of the compact model's encoder on Turkish text
available offline, before (or between) token-classification stages.

    /usr/bin/python3 tools/train/pretrain_mlm.py --corpus news-train.txt \
        --init-from models/turkish-ner-compact --run-dir tools/train/runs/mlm --minutes 30

Text: the training part of the news corpus (never the validation or held-out
sentences), generated office documents (training templates), and where installed
Debian's LibreOffice help in Turkish (libreoffice-help-tr) and Turkish manual
pages (manpages-tr). A quarter of the text is put in Turkish capitals. 15% of the
pieces are chosen: 80% become [MASK], 10% a random piece, 10% stay. The
prediction head (dense, GELU, LayerNorm, output tied to the word embeddings) is
dropped at the end: the run directory gets the model with its encoder updated and
the classifier of --init-from unchanged (best/, lowest loss on held-back text), and
state.pt to --resume from.
"""

import argparse
import glob
import gzip
import html
import os
import random
import re
import sys

import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import augment  # noqa: E402
import office  # noqa: E402
from bert_tokenizer import WordPiece  # noqa: E402
from corpus import LABELS, read_corpus, render, split_corpus  # noqa: E402
from model import BertForTokenClassification, make_config, save_pretrained  # noqa: E402
from train import Clock, load_init, log, read_vocab  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TURKISH_LETTERS = set("çğıöşüÇĞİÖŞÜ")


def looks_turkish(line):
    """Untranslated help pages are left in English: keep lines with Turkish letters."""
    return len(line.split()) >= 4 and any(ch in TURKISH_LETTERS for ch in line)


def help_pages():
    lines = []
    for path in glob.glob("/usr/share/libreoffice/help/tr/**/*.html", recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = re.sub(r"<(script|style)\b.*?</\1>", " ", text, flags=re.S)
        text = html.unescape(re.sub(r"<[^>]+>", "\n", text))
        lines.extend(line.strip() for line in text.split("\n") if looks_turkish(line.strip()))
    return lines


def manual_pages():
    lines = []
    for path in glob.glob("/usr/share/man/tr/**/*.gz", recursive=True):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith((".", "'")):
                    continue
                line = re.sub(r"\\f[BIRP]|\\-|\\&|\\\(..|\\[a-z]", "", line).strip()
                if looks_turkish(line):
                    lines.append(line)
    return lines


def texts(corpus_path, resources, rng, office_count):
    train, _, _ = split_corpus(read_corpus(corpus_path))
    news = [render(t, e)[0] for t, e in train]
    # Consecutive sentences together, as in the articles.
    out = [" ".join(news[i : i + 4]) for i in range(0, len(news), 4)]
    out += [text for text, _ in office.documents(resources, rng, office_count)]
    extra = help_pages() + manual_pages()
    out += [" ".join(extra[i : i + 6]) for i in range(0, len(extra), 6)]
    return out, len(news), len(extra)


class MaskedLM(nn.Module):
    def __init__(self, model):
        super().__init__()
        hidden = model.cfg["hidden_size"]
        self.model = model
        self.dense = nn.Linear(hidden, hidden)
        self.norm = nn.LayerNorm(hidden, eps=model.cfg["layer_norm_eps"])
        self.bias = nn.Parameter(torch.zeros(model.cfg["vocab_size"]))

    def forward(self, ids, mask):
        x = self.norm(F.gelu(self.dense(self.model.hidden(ids, mask))))
        return x @ self.model.bert.embeddings.word_embeddings.weight.t() + self.bias


def mask_pieces(ids, vocab_size, special, mask_id, rng_torch):
    labels = ids.clone()
    chosen = (torch.rand(ids.shape, generator=rng_torch) < 0.15) & ~special
    labels[~chosen] = -100
    ids = ids.clone()
    r = torch.rand(ids.shape, generator=rng_torch)
    ids[chosen & (r < 0.8)] = mask_id
    random_piece = chosen & (r >= 0.8) & (r < 0.9)
    ids[random_piece] = torch.randint(5, vocab_size, (int(random_piece.sum()),), generator=rng_torch)
    return ids, labels


def batches(encoded, rng, batch_tokens, cls, sep):
    order = list(range(len(encoded)))
    rng.shuffle(order)
    current = []
    for i in order:
        current.append(encoded[i])
        width = max(len(x) for x in current) + 2
        if width * len(current) >= batch_tokens:
            yield pack(current, cls, sep)
            current = []
    if current:
        yield pack(current, cls, sep)


def pack(sequences, cls, sep):
    width = max(len(x) for x in sequences) + 2
    ids = torch.zeros(len(sequences), width, dtype=torch.long)
    mask = torch.zeros(len(sequences), width, dtype=torch.long)
    for row, seq in enumerate(sequences):
        seq = [cls] + seq + [sep]
        ids[row, : len(seq)] = torch.tensor(seq)
        mask[row, : len(seq)] = 1
    return ids, mask


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--init-from", required=True, help="model directory (its vocabulary and weights)")
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--layers", type=int, help="more layers than --init-from: its layers repeated")
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--clock", choices=("wall", "cpu"), default="wall")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--lr", type=float, default=2e-4)
    parser.add_argument("--batch-tokens", type=int, default=4096)
    parser.add_argument("--max-pieces", type=int, default=192)
    parser.add_argument("--office-docs", type=int, default=5000)
    parser.add_argument("--eval-minutes", type=float, default=10)
    parser.add_argument("--seed", type=int, default=77)
    parser.add_argument("--resume", action="store_true")
    args = parser.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = random.Random(args.seed)
    rng_torch = torch.Generator().manual_seed(args.seed)
    os.makedirs(args.run_dir, exist_ok=True)
    state_path = os.path.join(args.run_dir, "state.pt")

    import json

    with open(os.path.join(args.init_from, "config.json"), encoding="utf-8") as f:
        saved = json.load(f)
    vocab_tokens = read_vocab(os.path.join(args.init_from, "vocab.txt"))
    vocab = {t: i for i, t in enumerate(vocab_tokens)}
    wordpiece = WordPiece(vocab)
    cfg = make_config(len(vocab_tokens), LABELS, saved["hidden_size"], args.layers or saved["num_hidden_layers"],
                      saved["num_attention_heads"], saved["intermediate_size"])
    model = BertForTokenClassification(cfg)
    load_init(model, args.init_from)
    mlm = MaskedLM(model)

    train_split, _, _ = split_corpus(read_corpus(args.corpus))
    resources = augment.load_resources(os.path.join(HERE, "node_modules"), train_split)
    all_texts, news_count, extra_count = texts(args.corpus, resources, random.Random(args.seed + 1), args.office_docs)
    log(f"texts: {len(all_texts)} (news sentences {news_count}, help and manual lines {extra_count})")
    encoded = []
    for text in all_texts:
        if rng.random() < 0.25:
            text = augment.upper_tr(text)
        ids, _, _ = wordpiece.tokenize(text)
        for i in range(0, len(ids), args.max_pieces):
            if len(ids[i : i + args.max_pieces]) >= 8:
                encoded.append(ids[i : i + args.max_pieces])
    rng.shuffle(encoded)
    held_back, encoded = encoded[:300], encoded[300:]
    log(f"sequences: {len(encoded)} training, {len(held_back)} held back for the loss")

    special_ids = torch.tensor([vocab[t] for t in ("[PAD]", "[CLS]", "[SEP]")])
    optimizer = torch.optim.AdamW(mlm.parameters(), lr=args.lr, weight_decay=0.01)
    step, best, used = 0, float("inf"), 0.0
    if args.resume:
        state = torch.load(state_path)
        mlm.load_state_dict(state["mlm"])
        optimizer.load_state_dict(state["optimizer"])
        step, best, used = state["step"], state["best"], state["used"]
        rng.setstate(state["rng"])
        log(f"resumed at step {step}, {used / 60:.1f} min used")
    clock = Clock(args.clock, args.threads, used)
    budget = args.minutes * 60
    last_eval = clock.used()

    def loss_of(ids, mask):
        special = torch.isin(ids, special_ids)
        masked, labels = mask_pieces(ids, len(vocab_tokens), special, vocab["[MASK]"], rng_torch)
        logits = mlm(masked, mask)
        return F.cross_entropy(logits.view(-1, logits.shape[-1]), labels.view(-1), ignore_index=-100)

    @torch.no_grad()
    def held_back_loss():
        mlm.eval()
        generator_state = rng_torch.get_state()
        rng_torch.manual_seed(12345)  # the same masks every time
        losses = [loss_of(ids, mask).item() for ids, mask in batches(held_back, random.Random(0), 8192,
                                                                     vocab["[CLS]"], vocab["[SEP]"])]
        rng_torch.set_state(generator_state)
        mlm.train()
        return sum(losses) / len(losses)

    def checkpoint():
        nonlocal best
        start = clock.used()
        value = held_back_loss()
        log(f"step {step} held-back loss {value:.4f}")
        if value < best:
            best = value
            save_pretrained(model, vocab_tokens, os.path.join(args.run_dir, "best"))
            log("saved best/")
        tmp = state_path + ".tmp"
        torch.save({"mlm": mlm.state_dict(), "optimizer": optimizer.state_dict(), "step": step, "best": best,
                    "used": clock.used(), "rng": rng.getstate(), "args": vars(args)}, tmp)
        os.replace(tmp, state_path)
        clock.leave_out(clock.used() - start)

    if not args.resume:
        checkpoint()
    mlm.train()
    loss_sum, loss_count, done = 0.0, 0, False
    while not done:
        for ids, mask in batches(encoded, rng, args.batch_tokens, vocab["[CLS]"], vocab["[SEP]"]):
            fraction = clock.used() / budget
            if fraction >= 1:
                done = True
                break
            for group in optimizer.param_groups:
                group["lr"] = args.lr * min(1.0, (step + 1) / 50) * max(0.02, 1.0 - fraction)
            loss = loss_of(ids, mask)
            optimizer.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(mlm.parameters(), 1.0)
            optimizer.step()
            step += 1
            loss_sum, loss_count = loss_sum + loss.item(), loss_count + 1
            if step % 50 == 0:
                log(f"step {step} loss {loss_sum / loss_count:.4f} used {clock.used() / 60:.1f} min")
                loss_sum, loss_count = 0.0, 0
            if clock.used() - last_eval > args.eval_minutes * 60:
                checkpoint()
                last_eval = clock.used()
    checkpoint()
    log(f"finished: {step} steps, {clock.used() / 60:.1f} min, best held-back loss {best:.4f}")


if __name__ == "__main__":
    main()
