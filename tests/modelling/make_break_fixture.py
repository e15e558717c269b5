#!/usr/bin/python3
"""Writes the fixture of template_breaks_test.py into tests/data/breaks/.

Template: chain A (haemoglobin alpha) of tests/data/pdb/2hhb_ac.pdb (PDB 2HHB,
from the Debian package emboss-test) less residues 31-35, 71-72 and 133-137,
so that its chain breaks three times (the C atom before each cut lies
5-11 A from the N atom after it).  Target: the sequence of chain B
(haemoglobin beta) of the same entry, /usr/share/EMBOSS/test/data/structure/
2hhb.ent.  Alignment: EMBOSS needle (BLOSUM62, gap opening 10, extension 0.5)
of the target's sequence with the template's as its atom file holds it,
unchanged: no gap is put at the breaks by hand, and needle aligns consecutive
target residues to the residues on both sides of each break.

Run: /usr/bin/python3 tests/modelling/make_break_fixture.py   (needs needle)
"""
import os
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = os.path.join(ROOT, 'tests', 'data', 'pdb', '2hhb_ac.pdb')
OUT = os.path.join(ROOT, 'tests', 'data', 'breaks')
CUTS = [(31, 35), (71, 72), (133, 137)]
BETA = ('VHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHLDNLKGTFATLSELHCDKLH'
        'VDPENFRLLGNVLVCVLAHHFGKEFTPPVQAAYQKVVAGVANALAHKYH')
ONE = {'ALA': 'A', 'ARG': 'R', 'ASN': 'N', 'ASP': 'D', 'CYS': 'C', 'GLN': 'Q', 'GLU': 'E', 'GLY': 'G',
       'HIS': 'H', 'ILE': 'I', 'LEU': 'L', 'LYS': 'K', 'MET': 'M', 'PHE': 'F', 'PRO': 'P', 'SER': 'S',
       'THR': 'T', 'TRP': 'W', 'TYR': 'Y', 'VAL': 'V'}


def template():
    """(PDB text, sequence) of chain A less the cut residues."""
    lines, seq, last = [], [], None
    for line in open(SOURCE):
        if line.startswith('ATOM') and line[21] == 'A':
            num = int(line[22:26])
            if any(a <= num <= b for a, b in CUTS):
                continue
            lines.append(line)
            if num != last:
                seq.append(ONE[line[17:20]])
                last = num
        elif line.startswith(('HEADER', 'COMPND', 'SOURCE', 'AUTHOR')):
            lines.append(line)
    return ''.join(lines) + 'TER\nEND\n', ''.join(seq)


def needle(a, b):
    with tempfile.TemporaryDirectory() as d:
        for name, s in (('a', a), ('b', b)):
            open(os.path.join(d, name + '.fa'), 'w').write('>%s\n%s\n' % (name, s))
        out = os.path.join(d, 'n.fa')
        subprocess.run(['needle', '-asequence', os.path.join(d, 'a.fa'), '-bsequence', os.path.join(d, 'b.fa'),
                        '-gapopen', '10', '-gapextend', '0.5', '-aformat3', 'fasta', '-outfile', out, '-auto'],
                       check=True)
        return [''.join(e.split('\n')[1:]) for e in open(out).read().split('>')[1:]]


def wrap(s):
    return '\n'.join(s[k:k + 75] for k in range(0, len(s), 75))


def main():
    pdb, seq = template()
    target_row, template_row = needle(BETA, seq)
    os.makedirs(OUT, exist_ok=True)
    open(os.path.join(OUT, '2hhba.pdb'), 'w').write(pdb)
    cuts = ', '.join('%d-%d' % c for c in CUTS)
    open(os.path.join(OUT, 'beta_from_alpha.ali'), 'w').write(
        'C; haemoglobin beta (2HHB chain B) on alpha (chain A) with residues %s missing;\n'
        'C; EMBOSS needle, BLOSUM62, 10/0.5; made by tests/modelling/make_break_fixture.py\n\n'
        '>P1;2hhba\nstructureX:2hhba:1:A:141:A:haemoglobin alpha, residues %s missing:emboss-test: -1.00: -1.00\n'
        '%s*\n\n>P1;2hhbb\nsequence:2hhbb:1:B:146:B:haemoglobin beta:emboss-test: -1.00: -1.00\n%s*\n'
        % (cuts, cuts, wrap(template_row), wrap(target_row)))


if __name__ == '__main__':
    main()
