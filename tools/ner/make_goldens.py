#!/usr/bin/python3
"""Writes the named-entity engine's test fixtures (tests/fixtures/ner/):

  tiny-model/              a tiny random BERT token classifier in HuggingFace layout (F32)
  tiny-model-f16.safetensors, tiny-model-bf16.safetensors   the same weights in F16 and BF16
  tokenizer_goldens.json   WordPiece tokens from HuggingFace's tokenizer library (cased and uncased)
  model_goldens.json       reference logits and "simple"-aggregated results for several texts,
                           and per-token labels and results for a text of about 3000 tokens

Run from the repository root: /usr/bin/python3 tools/ner/make_goldens.py
(needs python3-torch and `npm install` in tools/ner for the tokenizer oracle)."""
import json
import os
import subprocess
import sys

import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from reference_bert import bert_logits, random_weights, write_safetensors  # noqa: E402

OUT = os.path.join(HERE, "..", "..", "tests", "fixtures", "ner")
SEED = 7
WINDOW, OVERLAP = 510, 128

LABELS = ["O", "B-PER", "I-PER", "B-ORG", "I-ORG", "B-LOC", "I-LOC", "MISC"]

WORDS = """Ahmet Yılmaz Ayşe Kaya Mehmet Öz Zeynep Demir Ali Veli İstanbul İzmir Ankara Türkiye Büyükşehir
Belediye Barosu Av Dr Prof T C Mah Cad Sok No ve ile bir bu da de tarihinde başvurdu çalışıyor buluştu
dilekçe onaylandı Merhaba dünya Şırnak Ünal Iğdır Çanakkale Ğ ahmet yılmaz ayşe istanbul izmir ankara
türkiye büyükşehir belediye şırnak ünal ığdır çanakkale merhaba cafe naive emile resume ali mehmet
Yıl Ank İst Bel Kay Dem""".split()
PIECES = """##maz ##ara ##anbul ##ediye ##si ##sı ##nin ##nın ##nde ##de ##da ##ta ##te ##lar ##ler ##ı ##i
##u ##ü ##e ##a ##'e ##ya ##ye ##na ##ne ##in ##un ##miş ##mış ##dır ##dir ##lik ##lık ##ci ##cı
##é ##ï ##ç ##ş ##ğ ##ö""".split()
EXTRA = ["中", "国", "é", "ï", "😀", "❤", "Ω", "ş", "ğ", "ı", "İ", "ç", "ö", "ü", "Ş", "Ğ", "Ç", "Ö", "Ü",
         "â", "î", "û", "’", "—", "«", "»", "…", "한"]


def make_vocab():
    vocab = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    for c in range(33, 127):
        vocab.append(chr(c))
    for c in "abcdefghijklmnopqrstuvwxyz0123456789":
        vocab.append("##" + c)
    for token in WORDS + PIECES + EXTRA:
        if token not in vocab:
            vocab.append(token)
    # Leave out a few ASCII letters as continuations so that some words have no pieces.
    for missing in ("##q", "##x"):
        vocab.remove(missing)
    return vocab


def oracle(request):
    answer = subprocess.run(["node", os.path.join(HERE, "tokenizer_oracle.js")], input=json.dumps(request).encode(),
                            capture_output=True, check=True, cwd=HERE)
    return json.loads(answer.stdout)


def byte_offsets(text, offsets):
    """Code-point offsets -> UTF-8 byte offsets."""
    prefix = [0]
    for c in text:
        prefix.append(prefix[-1] + len(c.encode("utf-8")))
    return [[prefix[a], prefix[b]] for a, b in offsets]


TOKENIZER_TEXTS = [
    "Ahmet Yılmaz, 12.03.2024 tarihinde İstanbul Büyükşehir Belediyesi'ne başvurdu.",
    'Av. Ayşe Kaya\'nın (T.C. 12345678901) dilekçesi: "ÇĞİÖŞÜ çğıöşü" — onaylandı!',
    "Ali\u0000Veli\u0007\tMehmet\r\nAnkara\u200bKonya\ufeffİzmir\u0085x\u000by\u000cz\ue000w\ufffdv",
    "東京 中国 Ahmet中国Yılmaz 한국어",
    "café naïve Émile Ünal İĞDE Şırnak résumé ÂLİ â î û e\u0301 I\u0307stanbul",
    "Merhaba 😀 dünya 👨\u200d👩\u200d👧 🇹🇷 ❤️ Ω",
    "a" * 100 + " " + "a" * 101 + " " + "ş" * 101 + " " + "Ahmet" * 21,
    "qqq xq Axq §§ ∑ Ωq ζ",
    "Türkiye'nin Ankara’da 'tırnak' `ters` ´akut´ «alıntı» …",
    "  a\u00a0b\u2003c\u3000d\u2028e  ",
    "",
    "   \t\n ",
    "$100 +90 (532) 123-45-67 a@b.com %50 ^_^ |x| <tag> ~ 3,5 €",
    "İIıi İSTANBUL ıstanbul ISTANBUL",
]
SETTINGS = [(False, False), (True, True), (True, False), (False, True)]  # (lowercase, strip_accents)

MODEL_TEXTS = [
    "Ahmet Yılmaz İstanbul Büyükşehir Belediyesi'nde çalışıyor.",
    "Av. Ayşe Kaya, Ankara Barosu'na 12.03.2024 tarihinde başvurdu.",
    "Dr. Mehmet Öz ile Prof. Zeynep Demir Türkiye'nin İzmir ilinde buluştu.",
    "Xqq §ß Ωmega 中国 Ahmet. 😀 Ali'nin",
    "T.C. Şırnak Valiliği, Çanakkale Cad. No: 5 Ünal Mah.",
]


def long_text():
    sentences = MODEL_TEXTS[:3] + ["Merhaba dünya, bu bir dilekçe ve Ali Veli ile Ayşe Kaya onaylandı."]
    parts = []
    for i in range(180):
        parts.append(sentences[i % len(sentences)].replace("12.03.2024", f"{i % 28 + 1}.0{i % 9 + 1}.2024"))
    return "\n".join(parts)


def windows(count):
    """The engine's window plan: as many windows as full ones WINDOW - OVERLAP apart need,
    each as short as keeps OVERLAP between neighbours once spread evenly."""
    if count <= WINDOW:
        return [(0, count)]
    stride = WINDOW - OVERLAP
    n = (count - WINDOW + stride - 1) // stride + 1
    spacing = lambda size: (count - size + n - 2) // (n - 1)  # noqa: E731
    size = (count + (n - 1) * OVERLAP + n - 1) // n
    while size < WINDOW and size - min(size, spacing(size)) < OVERLAP:
        size += 1
    return [(w * spacing(size), size) for w in range(n - 1)] + [(count - size, size)]


def labels_for(w, config, ids, cls_id, sep_id):
    """Per-token class ids, each token read in the window where it has the most context."""
    plan = windows(len(ids))
    best = [None] * len(ids)
    for index, (first, count) in enumerate(plan):
        with torch.no_grad():
            logits = bert_logits(w, config, torch.tensor([[cls_id] + ids[first:first + count] + [sep_id]]))[0]
        for i in range(first, first + count):
            context = min(i - first, first + count - 1 - i)
            if best[i] is None or context > best[i][0]:
                row = logits[i - first + 1]
                top2 = torch.topk(row, 2).values
                best[i] = (context, int(torch.argmax(row)), float(top2[0] - top2[1]))
    # float32 inference must not be able to flip a choice
    print("smallest margin", min(gap for _, _, gap in best), file=sys.stderr)
    assert min(gap for _, _, gap in best) > 2e-4, "near tie in the reference; change SEED"
    return [label for _, label, _ in best], plan


def get_tag(name):
    if name.startswith("B-"):
        return "B", name[2:]
    if name.startswith("I-"):
        return "I", name[2:]
    return "I", name


def simple_groups(text, vocab, encoding, labels):
    """The token-classification pipeline's "simple" aggregation; words decoded by the oracle later."""
    entities = []
    for token_id, (start, end), label in zip(encoding["ids"], encoding["offsets"], labels):
        word = text[start:end] if vocab[token_id] == "[UNK]" else vocab[token_id]
        entities.append({"entity": LABELS[label], "word": word})
    groups, current = [], []
    for entity in entities:
        if current:
            bi, tag = get_tag(entity["entity"])
            _, last_tag = get_tag(current[-1]["entity"])
            if not (tag == last_tag and bi != "B"):
                groups.append(current)
                current = []
        current.append(entity)
    if current:
        groups.append(current)
    return [{"entity_group": g[0]["entity"].split("-", 1)[-1], "pieces": [e["word"] for e in g]} for g in groups]


def main():
    torch.manual_seed(SEED)
    generator = torch.Generator().manual_seed(SEED)
    vocab = make_vocab()
    config = {
        "architectures": ["BertForTokenClassification"], "model_type": "bert", "vocab_size": len(vocab) + 3,
        "hidden_size": 32, "num_hidden_layers": 2, "num_attention_heads": 4, "intermediate_size": 64,
        "hidden_act": "gelu", "max_position_embeddings": 512, "type_vocab_size": 2, "layer_norm_eps": 1e-12,
        "id2label": {str(i): label for i, label in enumerate(LABELS)},
        "label2id": {label: i for i, label in enumerate(LABELS)},
    }
    weights = random_weights(config, generator, std=0.2, classifier_std=1.5)
    # Values that F16 and BF16 both hold exactly, so that every stored dtype gives the same logits.
    for name, tensor in weights.items():
        t = tensor.to(torch.bfloat16).to(torch.float32)
        t[t.abs() < 2.0 ** -14] = 0.0
        weights[name] = t

    model_dir = os.path.join(OUT, "tiny-model")
    os.makedirs(model_dir, exist_ok=True)
    with open(os.path.join(model_dir, "config.json"), "w") as out:
        json.dump(config, out, indent=2, ensure_ascii=False)
    with open(os.path.join(model_dir, "tokenizer_config.json"), "w") as out:
        json.dump({"do_lower_case": False, "strip_accents": None, "tokenize_chinese_chars": True,
                   "unk_token": "[UNK]", "cls_token": "[CLS]", "sep_token": "[SEP]", "pad_token": "[PAD]",
                   "mask_token": "[MASK]", "model_max_length": 512}, out, indent=2)
    with open(os.path.join(model_dir, "vocab.txt"), "w", encoding="utf-8") as out:
        out.write("".join(token + "\n" for token in vocab))
    write_safetensors(os.path.join(model_dir, "model.safetensors"), weights)
    write_safetensors(os.path.join(OUT, "tiny-model-f16.safetensors"), weights, torch.float16)
    write_safetensors(os.path.join(OUT, "tiny-model-bf16.safetensors"), weights, torch.bfloat16)

    # Tokenizer goldens.
    requests = [{"text": t, "lowercase": lc, "strip_accents": sa} for t in TOKENIZER_TEXTS for lc, sa in SETTINGS]
    decode_cases = [["Ahmet", "##maz", "."], ["##si", "ve", ","], ["do", "not", "'", "s"], ["a", " .", "b ' c"],
                    ["x", "n't", "'m", "'s", "'ve", "'re", "?", "!"], ["[UNK]", "##", "####a"]]
    answer = oracle({"vocab": vocab, "encode": requests, "decode": decode_cases})
    cases = []
    for request, encoding in zip(requests, answer["encode"]):
        cases.append({**request, "ids": encoding["ids"], "tokens": encoding["tokens"],
                      "offsets": byte_offsets(request["text"], encoding["offsets"])})
    with open(os.path.join(OUT, "tokenizer_goldens.json"), "w", encoding="utf-8") as out:
        json.dump({"vocab": "tiny-model/vocab.txt", "cases": cases,
                   "decode": [{"pieces": p, "text": t} for p, t in zip(decode_cases, answer["decode"])]},
                  out, ensure_ascii=False, indent=1)

    # Model goldens: exact logits in double precision, and aggregated results.
    w64 = {name: t.double() for name, t in weights.items()}
    texts = MODEL_TEXTS + [long_text()]
    encodings = oracle({"vocab": vocab, "encode": [{"text": t, "lowercase": False, "strip_accents": False}
                                                   for t in texts]})["encode"]
    cls_id, sep_id = vocab.index("[CLS]"), vocab.index("[SEP]")
    golden = {"short": [], "long": None}
    pending = []
    for text, encoding in zip(texts, encodings):
        labels, plan = labels_for(w64, config, encoding["ids"], cls_id, sep_id)
        groups = simple_groups(text, vocab, encoding, labels)
        pending.append(groups)
        entry = {"text": text, "ids": [cls_id] + encoding["ids"] + [sep_id], "labels": labels}
        if len(plan) == 1:
            with torch.no_grad():
                logits = bert_logits(w64, config, torch.tensor([entry["ids"]]))[0]
            entry["logits"] = [[round(float(v), 7) for v in row] for row in logits]
            golden["short"].append(entry)
        else:
            entry["windows"] = [list(p) for p in plan]
            golden["long"] = entry
    words = oracle({"vocab": vocab, "decode": [g["pieces"] for groups in pending for g in groups]})["decode"]
    it = iter(words)
    for entry, groups in zip(golden["short"] + [golden["long"]], pending):
        decoded = [{"word": next(it), "entity_group": g["entity_group"]} for g in groups]
        entry["results"] = [d for d in decoded if d["entity_group"] != "O"]
    print(f"long text: {len(golden['long']['ids']) - 2} tokens in {len(golden['long']['windows'])} windows")
    with open(os.path.join(OUT, "model_goldens.json"), "w", encoding="utf-8") as out:
        json.dump(golden, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
