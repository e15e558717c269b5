#!/usr/bin/python3
"""Writes examples/data/1ubq_native.rsr: restraints of 1UBQ's own geometry for
the optimisation example (Gaussian distances, sd 0.1 A: every pair of atoms of
one or two neighbouring residues closer than 3.0 A, every CA-CA pair and every
main-chain N-O pair closer than 10 A).  Standard library only.

Usage: make_example_restraints.py [examples directory]
"""
import math
import os
import sys


def main():
    ex = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), 'examples')
    atoms = [(l[12:16].strip(), int(l[22:26]), (float(l[30:38]), float(l[38:46]), float(l[46:54])))
             for l in open(os.path.join(ex, 'data', '1ubq.pdb')) if l.startswith('ATOM')]
    out = ['TREVANIX5 VERSION: TREVANIX FORMAT',
           '# 1UBQ: distances of its own geometry (tools/make_example_restraints.py)']
    for i in range(len(atoms)):
        for j in range(i + 1, len(atoms)):
            (ni, ri, xi), (nj, rj, xj) = atoms[i], atoms[j]
            d = math.dist(xi, xj)
            local = abs(ri - rj) <= 1 and d < 3.0
            ca = ni == 'CA' and nj == 'CA' and d < 10.0
            no = {ni, nj} == {'N', 'O'} and d < 10.0
            if local or ca or no:
                out.append('R    3   1   1 %3d   2   2   0 %5d %5d %12.4f %9.4f' % (1 if local else 9, i + 1, j + 1, d, 0.1))
    with open(os.path.join(ex, 'data', '1ubq_native.rsr'), 'w', encoding='ascii') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
