#!/usr/bin/env python3
"""Whether the bundled named-entity model finds the names of the example contract.

Usage: test_model_recall.py ORVESSA_BINARY EXAMPLES_DIR
Masks examples/sozlesme.pdf in console mode with the bundled model only and checks that
none of the people, organisations and places listed in sozlesme.names.txt is left readable
in the masked PDF. This measures the model more than the program's logic: it carries the
CTest label model_quality, so that a retrained model can be checked on its own
(ctest -L model_quality).
"""
import os
import sys
import unittest

import test_commands as e2e


class ModelRecall(e2e.Folder):
    def test_names_of_the_contract_are_masked(self):
        source = self.copy_example("sozlesme.pdf")
        result = e2e.run("mask", source)
        self.assertEqual(result.returncode, 0, result.stderr)
        masked = e2e.flat(e2e.pdf_text(self.path("sozlesme_masked.pdf")))
        names = e2e.known_values("sozlesme.names.txt")
        self.assertEqual([name for name in names if e2e.flat(name) in masked], [],
                         "names left readable in the masked PDF")


if __name__ == "__main__":
    e2e.ORVESSA, e2e.EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
