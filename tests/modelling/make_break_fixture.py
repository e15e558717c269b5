#!/usr/bin/python3
"""Writes the fixture of template_breaks_test.py into tests/data/breaks/.

Template: chain A (the C1a domain of type V adenylyl cyclase) of PDB 1CS4,
/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent of the Debian package
emboss-test, less residues 405-407, 454-456 and 528-529, so that its chain
breaks three times (the C atom before each cut lies 5-11 A from the N atom
after it).  Target: the sequence of chain B (the homologous C2a domain of
type II adenylyl cyclase) of the same entry.  Alignment: EMBOSS needle
(BLOSUM62, gap opening 10, extension 0.5) of the target's sequence with the template's as its atom file holds it,
unchanged: no gap is put at the breaks by hand, and needle aligns consecutive
target residues to the residues on both sides of each break.

Run: /usr/bin/python3 tests/modelling/make_break_fixture.py   (needs needle)
"""
import os
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = '/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent'
OUT = os.path.join(ROOT, 'tests', 'data', 'breaks')
CUTS = [(405, 407), (454, 456), (528, 529)]
ONE = {'ALA': 'A', 'ARG': 'R', 'ASN': 'N', 'ASP': 'D', 'CYS': 'C', 'GLN': 'Q', 'GLU': 'E', 'GLY': 'G',
       'HIS': 'H', 'ILE': 'I', 'LEU': 'L', 'LYS': 'K', 'MET': 'M', 'PHE': 'F', 'PRO': 'P', 'SER': 'S',
       'THR': 'T', 'TRP': 'W', 'TYR': 'Y', 'VAL': 'V'}


def target():
    """The sequence of chain B's ATOM records."""
    seq, last = [], None
    for line in open(SOURCE):
        if line.startswith('ATOM') and line[21] == 'B' and line[22:27] != last:
            seq.append(ONE[line[17:20]])
            last = line[22:27]
    return ''.join(seq)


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
    target_row, template_row = needle(target(), seq)
    os.makedirs(OUT, exist_ok=True)
    open(os.path.join(OUT, '1cs4a.pdb'), 'w').write(pdb)
    cuts = ', '.join('%d-%d' % c for c in CUTS)
    open(os.path.join(OUT, 'c2a_from_c1a.ali'), 'w').write(
        'C; adenylyl cyclase C2a (1CS4 chain B) on C1a (chain A) with residues %s missing;\n'
        'C; EMBOSS needle, BLOSUM62, 10/0.5; made by tests/modelling/make_break_fixture.py\n\n'
        '>P1;1cs4a\nstructureX:1cs4a:FIRST:A:LAST:A:adenylyl cyclase C1a, residues %s missing:emboss-test: -1.00: -1.00\n'
        '%s*\n\n>P1;1cs4b\nsequence:1cs4b:1:B:190:B:adenylyl cyclase C2a:emboss-test: -1.00: -1.00\n%s*\n'
        % (cuts, cuts, wrap(template_row), wrap(target_row)))


if __name__ == '__main__':
    main()
