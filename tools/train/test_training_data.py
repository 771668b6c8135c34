#!/usr/bin/env python3
"""Checks of the training data path that need only the standard library: tokenizer,
vocabulary, corpus format and piece labels. Run: python3 tools/train/test_training_data.py"""

import os
import sys
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from augment import upper_tr  # noqa: E402
from bert_tokenizer import WordPiece, basic_words  # noqa: E402
from corpus import (LABELS, enamex_to_brackets, encode, format_line, group_spans, new_sentences,  # noqa: E402
                    parse_line, render)
from wordpiece_vocab import SPECIAL_TOKENS, build_vocab  # noqa: E402
import office  # noqa: E402


def wordpiece(tokens):
    return WordPiece({t: i for i, t in enumerate(SPECIAL_TOKENS + tokens)})


class TokenizerTest(unittest.TestCase):
    def test_pieces_and_offsets(self):
        wp = wordpiece(["Ayvalık", "'", "\u2019", "ta", "Yıl", "##maz", "A", "##li", ".", "\u4e2d", "x"])
        cases = [
            # apostrophe (ASCII or typographic) is a word of its own
            ("Ayvalık'ta", ["Ayvalık", "'", "ta"], [(0, 7), (7, 8), (8, 10)]),
            ("Ayvalık\u2019ta", ["Ayvalık", "\u2019", "ta"], [(0, 7), (7, 8), (8, 10)]),
            # control characters vanish, any whitespace splits, offsets stay in the original text
            ("Yıl\u00admaz\tA.li", ["Yıl", "##maz", "A", ".", "[UNK]"], [(0, 3), (4, 7), (8, 9), (9, 10), (10, 12)]),
            # a word without a full split, or over 100 characters, is one [UNK]
            ("Yılx " + "x" * 101, ["[UNK]", "[UNK]"], [(0, 4), (5, 106)]),
            ("x\u4e2dx", ["x", "\u4e2d", "x"], [(0, 1), (1, 2), (2, 3)]),
        ]
        for text, pieces, offsets in cases:
            with self.subTest(text=text):
                ids, starts, ends = wp.tokenize(text)
                names = SPECIAL_TOKENS + ["Ayvalık", "'", "\u2019", "ta", "Yıl", "##maz", "A", "##li", ".", "\u4e2d", "x"]
                self.assertEqual([names[i] for i in ids], pieces)
                self.assertEqual(list(zip(starts, ends)), offsets)

    def test_vocabulary_covers_its_training_words(self):
        words = Counter({"Ankara": 9, "Ankaralı": 3, "İSTANBUL": 2, "çalışmalar": 5, "ğ": 1})
        tokens = build_vocab(words, 60, "abc")
        self.assertEqual(tokens[: len(SPECIAL_TOKENS)], SPECIAL_TOKENS)
        self.assertEqual(len(tokens), len(set(tokens)))
        self.assertLessEqual(len(tokens), 60)
        wp = WordPiece({t: i for i, t in enumerate(tokens)})
        for word in words:
            ids, _, _ = wp.tokenize(word)
            self.assertNotIn(wp.unk, ids, word)


class CorpusTest(unittest.TestCase):
    LINE = "[PER Ali Öztürk ] 'ün [LOC Ayvalık ] [LOC İzmir ] 've [ORG T.C. Merkez Bankası ] 'na gitti"

    def test_line_round_trip(self):
        tokens, entities = parse_line(self.LINE)
        self.assertEqual(entities, [("PER", 0, 2), ("LOC", 3, 4), ("LOC", 4, 5), ("ORG", 6, 9)])
        self.assertEqual(format_line(tokens, entities).split(), self.LINE.split())

    def test_piece_labels_give_back_the_entities(self):
        """Labels made for training, grouped the engine's way, must give exactly the
        gold spans: continuation pieces carry I- of their entity, never B-, and two
        neighbouring entities of one type stay two. B- marks only an entity that directly
        follows one of its own type (IOB1)."""
        vocab_words = Counter()
        for word, _ in basic_words(self.LINE):
            vocab_words[word] += 1
        tokens = build_vocab(vocab_words, 40)  # small: names split into several pieces
        wp = WordPiece({t: i for i, t in enumerate(tokens)})
        parsed = parse_line(self.LINE)
        for text, spans in [render(*parsed), render([upper_tr(t) for t in parsed[0]], parsed[1])]:
            with self.subTest(text=text):
                ids, labels, _ = encode(wp, text, spans, 512)
                _, starts, ends = wp.tokenize(text)
                self.assertGreater(len(ids), len(basic_words(text)))
                self.assertEqual(group_spans(labels, starts, ends), spans)
                for token_id, label in zip(ids, labels):
                    if tokens[token_id].startswith("##"):
                        self.assertFalse(LABELS[label].startswith("B-"), tokens[token_id])
                b_starts = [s for s, label in zip(starts, labels) if LABELS[label].startswith("B-")]
                self.assertEqual(b_starts, [spans[2][1]])  # İzmir, right after Ayvalık
        self.assertEqual(render(*parsed)[0][:16], "Ali Öztürk'ün Ay")

    def test_enamex_markup_reads_as_brackets(self):
        line = ('<b_enamex TYPE="PERSON">Ali Öztürk<e_enamex> \'ün <b_enamex TYPE="LOCATION">Ayvalık<e_enamex> '
                '<b_enamex TYPE="LOCATION">İzmir<e_enamex> \'ve <b_enamex TYPE="ORGANIZATION">T.C. Merkez Bankası'
                '<e_enamex> \'na <b_enamex TYPE="TIME">Pazartesi<e_enamex> gitti')
        expected = parse_line(self.LINE.replace("gitti", "Pazartesi gitti"))
        self.assertEqual(parse_line(enamex_to_brackets(line)), expected)

    def test_new_sentences_skip_ours_and_anything_near_the_measuring_sets(self):
        def sentence(text):
            return text.split(), []

        ours = [sentence("Ali dün Ankara'ya gitti"), sentence("bir iki üç dört beş altı yedi sekiz")]
        protected = ours[1:]
        extra = [
            sentence("Ali dün Ankara'ya gitti"),  # ours
            sentence("sıfır iki üç dört beş altı yedi dokuz"),  # six tokens of a measuring sentence
            sentence("sıfır iki üç dört beş altı on on bir"),  # five only: kept
        ]
        self.assertEqual(new_sentences(extra, ours, protected), extra[2:])

    def test_turkish_capitals_keep_length(self):
        self.assertEqual(upper_tr("istanbul ılık ß"), "İSTANBUL ILIK ß")


class OfficeDocumentsTest(unittest.TestCase):
    RESOURCES = {
        "given": ["Mehmet", "Ayşe", "Kübra"], "surnames": ["Yıldız", "Işık", "Öztürk"],
        "cities": [["İstanbul"], ["Ankara"]], "districts": [["Kadıköy"], ["Çankaya"]],
        "places": [["Hacı", "Murat", "Mah", "(Yuvacık", "Köyü)"], ["Gazi"]],
    }

    def test_spans_and_corpus_lines(self):
        """Every span covers a whole value (no blanks at its edges), and the corpus-format
        lines the held-out file is made of give back the same entities, type and text."""
        import random

        rng = random.Random(3)
        forms = [office.random_form(rng) for _ in range(20)] + [office.random_prose(rng) for _ in range(20)]
        for names, templates in [("train", office.TRAIN_TEMPLATES + forms), ("heldout", office.HELDOUT_TEMPLATES)]:
            generator = office.Generator(self.RESOURCES, rng, names)
            for template in templates:
                for _ in range(5):
                    text, spans = generator.fill(template)
                    with self.subTest(template=template[0], text=text):
                        found = [(kind, text[s:e]) for kind, s, e in spans]
                        for _, value in found:
                            self.assertEqual(value, value.strip())
                            self.assertNotIn("\n", value)
                            self.assertNotIn("(", value)
                        back = []
                        for line in office.to_corpus_lines(text, spans):
                            tokens, entities = parse_line(line)
                            back.extend((kind, " ".join(tokens[a:b])) for kind, a, b in entities)
                        self.assertEqual(back, [(kind, " ".join(value.split())) for kind, value in found])

    def test_held_out_documents_do_not_change(self):
        """The held-out office documents are what every model is compared on: a change to the
        generator must leave them as they are (a new digest means a new measuring set, and
        every model's figures measured again)."""
        import hashlib
        import random

        documents = office.documents(self.RESOURCES, random.Random(2027), 30, heldout=True)
        self.assertEqual(hashlib.sha256(repr(documents).encode("utf-8")).hexdigest(),
                         "f6ddbd20b7b6c90b361da35a8b2707c7f579da8aae5fc68874329a88770f80fb")

    def test_held_out_names_are_never_trained_on(self):
        pools = {pool: office.name_pools(self.RESOURCES, pool) for pool in office.NAME_POOLS}
        for trained, measured in [("train", "heldout"), ("train-only", "heldout"), ("train-only", "validation"),
                                  ("validation", "heldout")]:
            for trained_pool, measured_pool in zip(pools[trained], pools[measured]):
                with self.subTest(trained=trained, measured=measured):
                    self.assertTrue(measured_pool)
                    self.assertFalse(set(trained_pool) & set(measured_pool))


if __name__ == "__main__":
    unittest.main()
