#!/usr/bin/python3
"""The classes the feature-table generator assigns to the residues of one
structure (first chain): per residue its index, the dihedral classes of
types 2-9 (phi, psi, omega, chi1-chi5) and the main-chain class, 0 where
the class is undefined.

usage: generator_classes.py FILE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'tools'))
import gen_feature_tables as gft  # noqa: E402

lib = gft.Library()
residues = gft.load_chain(sys.argv[1])
columns = []
for d in list(range(2, 10)) + [0]:
    undefined = (lib.nmnch if d == 0 else lib.nclass[d]) + 1
    columns.append([0 if c >= undefined else c for c in lib.classes(residues, d)])
for i in range(len(residues)):
    print(i + 1, ' '.join(str(col[i]) for col in columns))
