#!/usr/bin/python3
"""The named-entity engine's forward pass against a PyTorch reference on a
bert-base-sized random model (12 layers, hidden 768, vocabulary 32k), same token
sequences (128, 384, 510 tokens), same two threads. Also reports torch's fused
nn.TransformerEncoderLayer path, the machine's sgemm peak measured in the same run,
model load time (packing the weights, and mapping the packed copy an earlier load kept)
and peak memory; then the whole `orvessa-inspect ner` process on a text of LONG_TOKENS
tokens against torch's fused forward over the same tokens in the fewest windows of up to
510 tokens (its first, untimed run keeps the packed copy, as a user's first run does).

    cmake --build BUILD --target bench_ner orvessa-inspect
    /usr/bin/python3 bench/ner_vs_torch.py --bench BUILD/bin/bench_ner [--model DIR]

ORVESSA_MAX_ISA=avx512_vnni times the kernels of a processor without AMX (bytes on VNNI),
avx512 those of one without VNNI either (single precision), avx2 (with
OPENBLAS_CORETYPE=Haswell so that torch's OpenBLAS does the same) those of one without
AVX-512 (bytes on AVX2).

The model (about 440 MB, never committed) is generated into DIR on first use
(default: build-bench/ner-model under the repository). Needs Debian's python3-torch.
Machines are shared: compare the ratios of one run, not absolute times."""
import argparse
import json
import os
import subprocess
import sys
import time

# Both sides on the same two cores, whatever the machine has: the engine sizes its worker pool
# by the process's affinity mask, which the benchmark processes inherit.
if hasattr(os, "sched_setaffinity"):
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
os.environ["OMP_WAIT_POLICY"] = "PASSIVE"  # torch's OpenMP pool must not spin against OpenBLAS
os.environ.setdefault("OMP_NUM_THREADS", "2")
import torch  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools", "ner"))
from reference_bert import bert_logits, fused_encoder, random_weights, read_safetensors, write_safetensors  # noqa: E402

LENGTHS = [128, 384, 510]
LONG_TOKENS = 1440
ROUNDS, REPEATS = 2, 3
CONFIG = {
    "architectures": ["BertForTokenClassification"], "model_type": "bert", "vocab_size": 32000, "hidden_size": 768,
    "num_hidden_layers": 12, "num_attention_heads": 12, "intermediate_size": 3072, "hidden_act": "gelu",
    "max_position_embeddings": 512, "type_vocab_size": 2, "layer_norm_eps": 1e-12,
    "id2label": {str(i): l for i, l in enumerate(["O", "B-PER", "I-PER", "B-ORG", "I-ORG", "B-LOC", "I-LOC"])},
}


def make_model(directory):
    os.makedirs(directory, exist_ok=True)
    weights = random_weights(CONFIG, torch.Generator().manual_seed(1))
    write_safetensors(os.path.join(directory, "model.safetensors"), weights)
    with open(os.path.join(directory, "config.json"), "w") as out:
        json.dump(CONFIG, out)
    with open(os.path.join(directory, "tokenizer_config.json"), "w") as out:
        json.dump({"do_lower_case": False}, out)
    with open(os.path.join(directory, "vocab.txt"), "w") as out:
        out.write("[PAD]\n[UNK]\n[CLS]\n[SEP]\n[MASK]\n" + "".join(f"t{i}\n" for i in range(5, CONFIG["vocab_size"])))


def sequence(length):
    """The ids bench_ner uses."""
    vocab = CONFIG["vocab_size"]
    return [2] + [1000 + (i * 7919) % (vocab - 1000) for i in range(length - 2)] + [3]


def time_call(fn, repeats=REPEATS):
    """The fastest of several calls: on a shared machine the minimum is the least disturbed."""
    fn()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


class TorchModels:
    def __init__(self, directory):
        torch.set_num_threads(2)
        self.w = read_safetensors(os.path.join(directory, "model.safetensors"))
        self.fused = fused_encoder(self.w, CONFIG)

    def times(self, n):
        w, fused, H = self.w, self.fused, CONFIG["hidden_size"]
        ids = torch.tensor([sequence(n)])
        with torch.inference_mode():
            reference = time_call(lambda: bert_logits(w, CONFIG, ids))

            def fused_forward():
                x = (w["bert.embeddings.word_embeddings.weight"][ids] + w["bert.embeddings.position_embeddings.weight"][:n]
                     + w["bert.embeddings.token_type_embeddings.weight"][0])
                x = torch.nn.functional.layer_norm(x, (H,), w["bert.embeddings.LayerNorm.weight"],
                                                   w["bert.embeddings.LayerNorm.bias"], 1e-12)
                return torch.nn.functional.linear(fused(x), w["classifier.weight"], w["classifier.bias"])

            fused_time = time_call(fused_forward)
            # Both paths compute the same function.
            assert torch.allclose(bert_logits(w, CONFIG, ids), fused_forward(), atol=1e-3)
        return reference, fused_time

    def fused_time_over(self, ids, longest=510):
        """The best of: the fewest windows of up to `longest` tokens (each with [CLS] and [SEP])
        as one batch, or one after another."""
        w, fused, H = self.w, self.fused, CONFIG["hidden_size"]
        count = -(-len(ids) // longest)
        size = -(-len(ids) // count)
        windows = [[2] + ids[i:i + size] + [3] for i in range(0, len(ids), size)]

        def forward(batch):
            n = batch.shape[1]
            x = (w["bert.embeddings.word_embeddings.weight"][batch] + w["bert.embeddings.position_embeddings.weight"][:n]
                 + w["bert.embeddings.token_type_embeddings.weight"][0])
            x = torch.nn.functional.layer_norm(x, (H,), w["bert.embeddings.LayerNorm.weight"],
                                               w["bert.embeddings.LayerNorm.bias"], 1e-12)
            return torch.nn.functional.linear(fused(x), w["classifier.weight"], w["classifier.bias"])

        with torch.inference_mode():
            width = max(len(window) for window in windows)
            padded = torch.tensor([window + [0] * (width - len(window)) for window in windows])
            batched = time_call(lambda: forward(padded))
            one_by_one = time_call(lambda: [forward(torch.tensor([window])) for window in windows])
        return min(batched, one_by_one), count


def ours(binary, directory, name_filter, repetitions=1):
    """name -> the benchmark's fastest repetition."""
    env = dict(os.environ, ORVESSA_NER_BENCH_MODEL=directory)
    env.pop("OMP_NUM_THREADS", None)
    out = subprocess.run([binary, f"--benchmark_filter={name_filter}", "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}"], env=env,
                         capture_output=True, text=True, check=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"].split("/min_time")[0].split("/real_time")[0]
        if name not in result or b["real_time"] < result[name]["real_time"]:
            result[name] = b
    return result


def whole_command(inspect, directory, ids, repeats=REPEATS):
    """The fastest wall time of `orvessa-inspect ner` on a text whose words are the given
    token ids' pieces (each a whole word of the generated vocabulary)."""
    path = os.path.join(directory, "long-text.txt")
    with open(path, "w") as out:
        out.write(" ".join(f"t{i}" for i in ids))
    env = dict(os.environ)
    env.pop("OMP_NUM_THREADS", None)
    times = []
    for _ in range(repeats + 1):
        start = time.perf_counter()
        subprocess.run([inspect, "ner", "--model", directory, path], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return min(times[1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", required=True, help="the bench_ner binary")
    parser.add_argument("--model", default=os.path.join(ROOT, "build-bench", "ner-model"))
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.model, "model.safetensors")):
        print(f"generating the model in {args.model} ...", file=sys.stderr)
        make_model(args.model)
    model_mb = os.path.getsize(os.path.join(args.model, "model.safetensors")) / 2**20

    peak = ours(args.bench, args.model, "BM_sgemm")
    sgemm_peak = max(b["GFLOPS"] for b in peak.values() if "openblas" in b["name"]) / 1e9
    eigen_peak = max(b["GFLOPS"] for b in peak.values() if "eigen" in b["name"]) / 1e9
    loads = ours(args.bench, args.model, "BM_load")
    # Ours and torch's alternate length by length, round after round, so that a burst of
    # load elsewhere hits both; each keeps its fastest time.
    models = TorchModels(args.model)
    mine, theirs = {}, {}
    for _ in range(ROUNDS):
        for n in LENGTHS:
            m = ours(args.bench, args.model, f"BM_forward/{n}/", REPEATS)[f"BM_forward/{n}"]
            if n not in mine or m["real_time"] < mine[n]["real_time"]:
                mine[n] = m
            reference, fused = models.times(n)
            best = theirs.get(n, {"torch": float("inf"), "torch_fused": float("inf")})
            theirs[n] = {"torch": min(best["torch"], reference), "torch_fused": min(best["torch_fused"], fused)}

    print(f"model file {model_mb:.0f} MB; sgemm peak (OpenBLAS, 2 threads) {sgemm_peak:.1f} GFLOP/s, "
          f"Eigen {eigen_peak:.1f} GFLOP/s")
    packing, mapping = loads["BM_load/cached:0"], loads["BM_load/cached:1"]
    print(f"load {packing['real_time']:.1f} ms packing the weights (peak RSS {packing['max_rss_MB']:.0f} MB), "
          f"{mapping['real_time']:.1f} ms mapping the packed copy an earlier load kept")
    print(f"{'tokens':>6} {'ours ms':>9} {'torch ms':>9} {'fused ms':>9} {'ours/torch':>10} {'ours/fused':>10} "
          f"{'GFLOP/s':>8} {'of peak':>7} {'RSS MB':>7} {'logit diff':>10}")
    for n in LENGTHS:
        m = mine[n]
        ours_ms = m["real_time"]
        torch_ms, fused_ms = theirs[n]["torch"] * 1e3, theirs[n]["torch_fused"] * 1e3
        gflops = m["GFLOPS"] / 1e9
        print(f"{n:>6} {ours_ms:>9.1f} {torch_ms:>9.1f} {fused_ms:>9.1f} {ours_ms / torch_ms:>10.2f} "
              f"{ours_ms / fused_ms:>10.2f} {gflops:>8.1f} {gflops / sgemm_peak:>7.0%} {m['max_rss_MB']:>7.0f} "
              f"{m['logit_diff_vs_sgemm']:>10.1e}")
    kernels = ["OpenBLAS sgemm (portable)", "AVX2 packed", "AVX-512 packed", "bytes on AVX-512 VNNI", "AMX",
               "bytes on AVX2"]
    print(f"dense kernel: {kernels[int(mine[LENGTHS[0]]['kernel'])]}; logit diff: the largest "
          f"difference from the same pass on OpenBLAS's sgemm (logits up to {mine[LENGTHS[0]]['largest_logit']:.1f})")

    inspect = os.path.join(os.path.dirname(os.path.abspath(args.bench)), "orvessa-inspect")
    long_ids = sequence(LONG_TOKENS + 2)[1:-1]
    command = whole_command(inspect, args.model, long_ids)
    torch_long, windows = models.fused_time_over(long_ids)
    print(f"whole `orvessa-inspect ner` on {LONG_TOKENS} tokens: {command * 1e3:.0f} ms; torch fused forward over "
          f"the same tokens ({windows} windows): {torch_long * 1e3:.0f} ms; ratio {command / torch_long:.2f}")


if __name__ == "__main__":
    main()
