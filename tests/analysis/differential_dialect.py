#!/usr/bin/env python3
"""Differential test of the pattern dialect against Python's re module.

Random patterns (literals from the Turkish alphabet, classes with ranges and
negation, \\d \\s \\w \\b and their negations, the dot, groups, alternation, greedy
and lazy quantifiers) are run by the program's find_all, through the driver given
on the command line, and by re.finditer on random texts; the lists of matched
texts must be equal.

Python's \\s, \\d, \\w, \\b and dot follow the program's rules, but its IGNORECASE
does not: it also joins µ and μ, σ and ς, and other Greek pairs, which the program's
rule (equal simple lowercase mappings, plus i/I/ı/İ and s/ſ) keeps apart. So the
Python side never uses IGNORECASE: the oracle writes every literal and class out
with its case partners under that rule, computed here from str.lower.

Usage: differential_dialect.py DRIVER [--seed N] [--patterns N]
Runs a fixed seed and a fresh random one unless --seed is given; a failure prints
the seed, the pattern and the text.
"""

import argparse
import json
import random
import re
import subprocess
import sys

FIXED_SEED = 1512
LITERALS = list("aAbeiIıİsSſkK\u212açÇğĞşŞöÖüÜnN0159_-.@ '’:") + ["\t", "\n"]
TEXT_EXTRA = list("σςΣµμΜ\u00a0\u2028\u0085\u200b٣０²\u0307xyz()[]")
RANGES = [("a", "z"), ("A", "Z"), ("0", "9"), ("a", "ğ"), ("ç", "ş"), ("İ", "ı"), ("-", "9"), ("k", "s")]
ESCAPES = ["d", "s", "w", "D", "S", "W"]


def simple_lower(c):
    lower = c.lower()
    if len(lower) == 1:
        return lower
    return "i" if c == "\u0130" else c


def partner_key(c):
    key = simple_lower(c)
    return {"\u0131": "i", "\u017f": "s"}.get(key, key)


def build_partners():
    groups = {}
    for code in range(0x110000):
        if 0xD800 <= code <= 0xDFFF:
            continue
        c = chr(code)
        key = partner_key(c)
        if key != c:
            groups.setdefault(key, {key}).add(c)
    partners = {}
    for members in groups.values():
        for c in members:
            partners[c] = members
    return partners


PARTNERS = build_partners()


def escape_literal(c):
    return "\\" + c if c in "\\.^$|?*+()[]{}-" else c


def escape_in_class(c):
    return "\\" + c if c in "\\]^-[" else c


def render(node, ci, for_python):
    kind = node[0]
    if kind == "lit":
        c = node[1]
        if for_python and ci and c in PARTNERS:
            return "[" + "".join(escape_in_class(p) for p in sorted(PARTNERS[c])) + "]"
        return escape_literal(c)
    if kind == "esc":
        return "\\" + node[1]
    if kind == "dot":
        return "."
    if kind == "class":
        negated, items = node[1], node[2]
        body = ""
        if for_python and ci:
            members = set()
            for item in items:
                if item[0] == "char":
                    members.add(item[1])
                elif item[0] == "range":
                    members.update(chr(x) for x in range(ord(item[1]), ord(item[2]) + 1))
                else:
                    body += "\\" + item[1]
            for c in list(members):
                members |= PARTNERS.get(c, set())
            body += "".join(escape_in_class(c) for c in sorted(members))
        else:
            for item in items:
                if item[0] == "char":
                    body += escape_in_class(item[1])
                elif item[0] == "range":
                    body += escape_in_class(item[1]) + "-" + escape_in_class(item[2])
                else:
                    body += "\\" + item[1]
        return "[" + ("^" if negated else "") + body + "]"
    if kind == "group":
        opener = "(" if node[1] else "(?:"
        return opener + "|".join("".join(render(n, ci, for_python) for n in seq) for seq in node[2]) + ")"
    if kind == "quant":
        return render(node[1], ci, for_python) + node[2] + ("?" if node[3] else "")
    if kind == "assert":
        return node[1]
    raise ValueError(kind)


def random_atom(rng, depth):
    roll = rng.random()
    if roll < 0.4:
        return ("lit", rng.choice(LITERALS))
    if roll < 0.55:
        return ("esc", rng.choice(ESCAPES))
    if roll < 0.62:
        return ("dot",)
    if roll < 0.8:
        items = []
        for _ in range(rng.randint(1, 3)):
            pick = rng.random()
            if pick < 0.4:
                items.append(("char", rng.choice(LITERALS)))
            elif pick < 0.8:
                items.append(("range",) + rng.choice(RANGES))
            else:
                items.append(("esc", rng.choice(ESCAPES)))
        return ("class", rng.random() < 0.3, items)
    if depth < 2:
        return ("group", rng.random() < 0.5, [random_sequence(rng, depth + 1) for _ in range(rng.randint(1, 3))])
    return ("lit", rng.choice(LITERALS))


def nullable(node):
    """Whether the node can match the empty text."""
    kind = node[0]
    if kind == "assert":
        return True
    if kind == "group":
        return any(all(nullable(n) for n in seq) for seq in node[2])
    if kind == "quant":
        return node[2] in ("?", "*") or node[2].startswith(("{0", "{,")) or nullable(node[1])
    return False


def random_sequence(rng, depth):
    sequence = []
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.12:
            sequence.append(("assert", rng.choice(["\\b", "\\B", "\\b", "^", "$"])))
            continue
        atom = random_atom(rng, depth)
        # Python's re and PCRE2 end a repetition differently when one of its rounds matches the
        # empty text; our patterns never repeat a part that can match nothing, so neither do these.
        if rng.random() < 0.35 and not nullable(atom):
            low = rng.randint(0, 2)
            quantifier = rng.choice(["?", "*", "+", "{%d}" % low, "{%d,}" % low, "{%d,%d}" % (low, low + 2),
                                     "{,%d}" % (low + 1)])
            atom = ("quant", atom, quantifier, rng.random() < 0.3)
        sequence.append(atom)
    return sequence


def random_text(rng, alphabet):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 14)))


def run(driver, seed, count):
    rng = random.Random(seed)
    alphabet = LITERALS + TEXT_EXTRA
    cases = []
    while len(cases) < count:
        tree = ("group", False, [random_sequence(rng, 0) for _ in range(rng.randint(1, 2))])
        ci = rng.random() < 0.5
        dot_all = rng.random() < 0.3
        source = render(tree, ci, False)[3:-1]
        oracle = render(tree, ci, True)[3:-1]
        try:
            compiled = re.compile(oracle, re.DOTALL if dot_all else 0)
        except re.error:
            continue
        for _ in range(3):
            text = random_text(rng, alphabet)
            if not text and "\\B" in source:
                # Python before 3.14 never matches \B in the empty text; the program does, as
                # both sides of that position are non-word sides.
                text = rng.choice(alphabet)
            want = [m.group(0) for m in compiled.finditer(text)]
            cases.append((source, ci, dot_all, text, want))
    lines = "".join(json.dumps({"pattern": s, "case_insensitive": ci, "dot_all": d, "text": t}) + "\n"
                    for s, ci, d, t, _ in cases)
    result = subprocess.run([driver], input=lines.encode("utf-8"), capture_output=True, timeout=300)
    if result.returncode != 0:
        print(f"driver failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return False
    # Split at line feeds only: answers hold U+2028 and U+0085 unescaped.
    answers = result.stdout.decode("utf-8").split("\n")[:-1]
    if len(answers) != len(cases):
        print(f"driver answered {len(answers)} of {len(cases)} cases")
        return False
    skipped = 0
    for (source, ci, dot_all, text, want), answer in zip(cases, answers):
        got = json.loads(answer)
        if "match limit exceeded" in got.get("error", ""):
            # A random pattern with nested quantifiers over empty-matching groups can
            # backtrack exponentially; the engine stops it with an error, which is no
            # disagreement about what matches.
            skipped += 1
            continue
        if got.get("found") != want:
            print(f"seed {seed}: pattern {json.dumps(source, ensure_ascii=False)} "
                  f"(case_insensitive={ci}, dot_all={dot_all}) on {json.dumps(text, ensure_ascii=False)}")
            print(f"  program: {json.dumps(got, ensure_ascii=False)}")
            print(f"  python:  {json.dumps(want, ensure_ascii=False)}")
            return False
    if skipped > len(cases) // 100:
        print(f"seed {seed}: {skipped} of {len(cases)} cases hit the engine's match limit")
        return False
    print(f"seed {seed}: {len(cases) - skipped} pattern and text pairs agree ({skipped} hit the match limit)")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--patterns", type=int, default=3000)
    args = parser.parse_args()
    seeds = [args.seed] if args.seed is not None else [FIXED_SEED, random.SystemRandom().randrange(2**32)]
    ok = True
    for seed in seeds:
        ok = run(args.driver, seed, args.patterns) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
