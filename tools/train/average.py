#!/usr/bin/python3
"""Averages the weights of saved checkpoints of one run (same shape and vocabulary) into a
new model folder: checkpoints a few hundred steps apart on the same schedule lie in one
basin, and their mean is often better than each of them and less dependent on where the
validation happened to fall.

    /usr/bin/python3 tools/train/average.py --out DIR CHECKPOINT_DIR CHECKPOINT_DIR...
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from model import read_safetensors, write_safetensors  # noqa: E402

COPIED = ("config.json", "vocab.txt", "tokenizer_config.json", "special_tokens_map.json")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("checkpoints", nargs="+")
    args = parser.parse_args()
    first = args.checkpoints[0]
    for other in args.checkpoints[1:]:
        for name in ("config.json", "vocab.txt"):
            with open(os.path.join(first, name), "rb") as a, open(os.path.join(other, name), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{other}: another {name} than {first}")
    total = None
    for directory in args.checkpoints:
        tensors = read_safetensors(os.path.join(directory, "model.safetensors"))
        if total is None:
            total = tensors
        else:
            if tensors.keys() != total.keys():
                sys.exit(f"{directory}: other tensors than {first}")
            for name, tensor in tensors.items():
                total[name] += tensor
    os.makedirs(args.out, exist_ok=True)
    for name in COPIED:
        if os.path.exists(os.path.join(first, name)):
            shutil.copyfile(os.path.join(first, name), os.path.join(args.out, name))
    write_safetensors(os.path.join(args.out, "model.safetensors"),
                      {name: tensor / len(args.checkpoints) for name, tensor in total.items()})
    print(f"{args.out}: the mean of {len(args.checkpoints)} checkpoints")


if __name__ == "__main__":
    main()
