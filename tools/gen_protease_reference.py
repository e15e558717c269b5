#!/usr/bin/python3
"""Writes the serine-protease test data of the multiple alignment tests.

  tests/data/sequences/proteases16.fasta: the chain sequences of the 16
      structures of the Debian t-coffee-examples list
      proteases_small_pdb1.template_list (in its order) that are not kept for
      independent checks, one residue per residue of the ATOM records.
  tests/data/sequences/proteases16_tmalign.txt: TMalign's alignment of every
      pair (i < j, in that order): a line "> code_i code_j", then TMalign's three
      alignment lines (sequence i, the distance marks, sequence j).

Usage: tools/gen_protease_reference.py   (needs TMalign and t-coffee-examples)
"""
import gzip
import os
import subprocess
import sys
import tempfile

import pdb_sample

EXAMPLES = '/usr/share/doc/t-coffee/examples'
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'sequences')
ONE = {'ALA': 'A', 'CYS': 'C', 'ASP': 'D', 'GLU': 'E', 'PHE': 'F', 'GLY': 'G', 'HIS': 'H', 'ILE': 'I',
       'LYS': 'K', 'LEU': 'L', 'MET': 'M', 'ASN': 'N', 'PRO': 'P', 'GLN': 'Q', 'ARG': 'R', 'SER': 'S',
       'THR': 'T', 'VAL': 'V', 'TRP': 'W', 'TYR': 'Y'}


def codes():
    out = []
    with open(os.path.join(EXAMPLES, 'proteases_small_pdb1.template_list')) as f:
        for line in f:
            w = line.split()
            if len(w) >= 3 and w[-1][:4].upper() not in pdb_sample.HELD_OUT:
                out.append(w[-1])
    return out


def sequence(path):
    seq, last = [], None
    with open(path) as f:
        for line in f:
            if line.startswith('ATOM'):
                key = line[21:27]
                if key != last:
                    seq.append(ONE[line[17:20]])
                    last = key
    return ''.join(seq)


def main():
    cs = codes()
    assert len(cs) == 16, cs
    tmp = tempfile.mkdtemp()
    paths = {}
    for c in cs:
        paths[c] = os.path.join(tmp, c + '.pdb')
        with gzip.open(os.path.join(EXAMPLES, c + '.pdb.gz'), 'rb') as f, open(paths[c], 'wb') as g:
            g.write(f.read())
    with open(os.path.join(OUT, 'proteases16.fasta'), 'w') as f:
        for c in cs:
            s = sequence(paths[c])
            f.write('>%s\n' % c)
            for k in range(0, len(s), 60):
                f.write(s[k:k + 60] + '\n')
    with open(os.path.join(OUT, 'proteases16_tmalign.txt'), 'w') as f:
        for i, a in enumerate(cs):
            for b in cs[i + 1:]:
                out = subprocess.run(['TMalign', paths[a], paths[b]], capture_output=True, text=True).stdout
                lines = out.rstrip('\n').split('\n')
                f.write('> %s %s\n%s\n%s\n%s\n' % (a, b, lines[-3], lines[-2], lines[-1]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
