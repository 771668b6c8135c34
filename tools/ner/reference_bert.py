"""A plain PyTorch BERT token classifier with HuggingFace's weight names, and a
safetensors writer: the reference the C++ engine is checked and timed against.
Needs Debian's python3-torch (run with /usr/bin/python3)."""
import json
import math
import struct

import torch
import torch.nn.functional as F

DTYPE_NAMES = {torch.float32: "F32", torch.float16: "F16", torch.bfloat16: "BF16"}


def write_safetensors(path, tensors, dtype=torch.float32):
    """tensors: name -> tensor. Header padded so that the data starts 8-byte aligned."""
    header, blobs, offset = {}, [], 0
    for name, tensor in tensors.items():
        t = tensor.detach().to(dtype).contiguous()
        blob = t.view(torch.int16).numpy().tobytes() if dtype != torch.float32 else t.numpy().tobytes()
        header[name] = {"dtype": DTYPE_NAMES[dtype], "shape": list(t.shape),
                        "data_offsets": [offset, offset + len(blob)]}
        blobs.append(blob)
        offset += len(blob)
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * (-(len(text) + 8) % 8)
    with open(path, "wb") as out:
        out.write(struct.pack("<Q", len(text)))
        out.write(text)
        for blob in blobs:
            out.write(blob)


def random_weights(config, generator, std=0.02, classifier_std=None):
    """Weights of a BertForTokenClassification with HuggingFace's names."""
    H, I = config["hidden_size"], config["intermediate_size"]
    labels = len(config["id2label"])

    def normal(*shape, s=std):
        return torch.randn(*shape, generator=generator) * s

    w = {
        "bert.embeddings.word_embeddings.weight": normal(config["vocab_size"], H),
        "bert.embeddings.position_embeddings.weight": normal(config["max_position_embeddings"], H),
        "bert.embeddings.token_type_embeddings.weight": normal(config["type_vocab_size"], H),
        "bert.embeddings.LayerNorm.weight": 1 + normal(H, s=0.1),
        "bert.embeddings.LayerNorm.bias": normal(H, s=0.1),
    }
    for i in range(config["num_hidden_layers"]):
        p = f"bert.encoder.layer.{i}."
        for name, out_f, in_f in [("attention.self.query", H, H), ("attention.self.key", H, H),
                                  ("attention.self.value", H, H), ("attention.output.dense", H, H),
                                  ("intermediate.dense", I, H), ("output.dense", H, I)]:
            w[p + name + ".weight"] = normal(out_f, in_f)
            w[p + name + ".bias"] = normal(out_f, s=0.1)
        for name in ["attention.output.LayerNorm", "output.LayerNorm"]:
            w[p + name + ".weight"] = 1 + normal(H, s=0.1)
            w[p + name + ".bias"] = normal(H, s=0.1)
    w["classifier.weight"] = normal(labels, H, s=classifier_std or std)
    w["classifier.bias"] = normal(labels, s=0.1)
    return w


def bert_logits(w, config, ids):
    """ids: LongTensor [batch, length] without padding. Returns [batch, length, labels]."""
    H, heads = config["hidden_size"], config["num_attention_heads"]
    d = H // heads
    eps = config.get("layer_norm_eps", 1e-12)
    n = ids.shape[1]
    x = (w["bert.embeddings.word_embeddings.weight"][ids] + w["bert.embeddings.position_embeddings.weight"][:n]
         + w["bert.embeddings.token_type_embeddings.weight"][0])
    x = F.layer_norm(x, (H,), w["bert.embeddings.LayerNorm.weight"], w["bert.embeddings.LayerNorm.bias"], eps)

    def lin(v, name):
        return F.linear(v, w[name + ".weight"], w[name + ".bias"])

    def split(v):
        return v.view(v.shape[0], n, heads, d).transpose(1, 2)

    for i in range(config["num_hidden_layers"]):
        p = f"bert.encoder.layer.{i}."
        q, k, v = (split(lin(x, p + "attention.self." + m)) for m in ("query", "key", "value"))
        scores = torch.softmax(q @ k.transpose(-1, -2) / math.sqrt(d), dim=-1)
        context = (scores @ v).transpose(1, 2).reshape(x.shape)
        x = F.layer_norm(lin(context, p + "attention.output.dense") + x, (H,),
                         w[p + "attention.output.LayerNorm.weight"], w[p + "attention.output.LayerNorm.bias"], eps)
        inner = F.gelu(lin(x, p + "intermediate.dense"))
        x = F.layer_norm(lin(inner, p + "output.dense") + x, (H,), w[p + "output.LayerNorm.weight"],
                         w[p + "output.LayerNorm.bias"], eps)
    return lin(x, "classifier")


def fused_encoder(w, config):
    """The same encoder layers as torch.nn.TransformerEncoderLayer modules (torch's fused
    inference path), for timing only."""
    H, heads = config["hidden_size"], config["num_attention_heads"]
    layers = []
    for i in range(config["num_hidden_layers"]):
        p = f"bert.encoder.layer.{i}."
        layer = torch.nn.TransformerEncoderLayer(H, heads, config["intermediate_size"], dropout=0.0,
                                                 activation="gelu", layer_norm_eps=config.get("layer_norm_eps", 1e-12),
                                                 batch_first=True)
        with torch.no_grad():
            layer.self_attn.in_proj_weight.copy_(torch.cat([w[p + f"attention.self.{m}.weight"]
                                                            for m in ("query", "key", "value")]))
            layer.self_attn.in_proj_bias.copy_(torch.cat([w[p + f"attention.self.{m}.bias"]
                                                          for m in ("query", "key", "value")]))
            layer.self_attn.out_proj.weight.copy_(w[p + "attention.output.dense.weight"])
            layer.self_attn.out_proj.bias.copy_(w[p + "attention.output.dense.bias"])
            layer.linear1.weight.copy_(w[p + "intermediate.dense.weight"])
            layer.linear1.bias.copy_(w[p + "intermediate.dense.bias"])
            layer.linear2.weight.copy_(w[p + "output.dense.weight"])
            layer.linear2.bias.copy_(w[p + "output.dense.bias"])
            layer.norm1.weight.copy_(w[p + "attention.output.LayerNorm.weight"])
            layer.norm1.bias.copy_(w[p + "attention.output.LayerNorm.bias"])
            layer.norm2.weight.copy_(w[p + "output.LayerNorm.weight"])
            layer.norm2.bias.copy_(w[p + "output.LayerNorm.bias"])
        layers.append(layer.eval())
    return torch.nn.Sequential(*layers).eval()


def read_safetensors(path):
    """name -> float32 tensor, for files that write_safetensors made."""
    import numpy as np
    with open(path, "rb") as f:
        length = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(length))
        data = f.read()
    tensors = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        begin, end = entry["data_offsets"]
        assert entry["dtype"] == "F32", "only F32 files are read back"
        tensors[name] = torch.from_numpy(np.frombuffer(data[begin:end], dtype=np.float32).copy()).view(entry["shape"])
    return tensors
