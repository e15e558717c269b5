#!/usr/bin/env python3
"""Makes the data of the example modelling jobs in examples/data/.

The target is trypsin-like serine protease 1FI8 (chain A); the templates are serine proteases of
the same family, all from the Debian package t-coffee-examples
(/usr/share/doc/t-coffee/examples/<CODE>.pdb.gz):
  - each template is written unchanged (decompressed) as examples/data/<code>.pdb;
  - each template's sequence (the amino-acid residues of its ATOM records, in file order) is
    aligned to the target's by EMBOSS needle (BLOSUM62, gap opening 10, extension 0.5); where a
    template's chain has a break (no peptide bond: residues missing from the file), as many
    unknown residues (X) as the gap between the two CA atoms must at least hold stand in for the
    missing ones during the alignment and become gaps after it, so that the target residues
    facing the break are aligned to gaps.  Otherwise two target residues next to each other may
    be aligned across the break, and their template distances (up to 18 A between neighbours
    here) restrain them as if the template chain were continuous.  The target's own breaks are
    not used: the target of a modelling job is a sequence whose structure is not known;
  - the pairwise alignments are merged on the target's residues (template insertions get gap
    columns in the target and the other templates) into one PIR alignment per job.
Run: /usr/bin/python3 tools/make_example_alignment.py     (needs gemmi and needle; deterministic)
"""
import gzip
import math
import os
import subprocess
import sys
import tempfile

import gemmi

SRC = '/usr/share/doc/t-coffee/examples'
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'examples', 'data')
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdb_sample  # noqa: E402  (the held-out list)

TARGET = '1FI8'
JOBS = {
    'protease_one_template.ali': ['1NN6'],
    'protease_three_templates.ali': ['1NN6', '3G01B', '1EUFA'],
}


def chain_sequence(code):
    st = gemmi.read_structure(os.path.join(SRC, code + '.pdb.gz'))
    ch = st[0][0]
    residues = [r for r in ch if r.het_flag == 'A']
    seq = gemmi.one_letter_code([r.name for r in residues]).upper()
    return ch.name, residues, seq


CA_STEP = 3.8     # the largest CA-CA distance of two bonded residues (trans peptide), A
PEPTIDE_BOND = 2.0  # a C-N distance above this is a chain break, A


def missing_after(residues):
    """{i: n}: n residues at least are missing from the chain after residues[i] (0-based), where
    the peptide bond to the next residue is absent: the CA atoms are d apart, and a chain of
    k residues spans at most (k + 1) x 3.8 A."""
    gaps = {}
    for i in range(len(residues) - 1):
        c, n = residues[i].find_atom('C', '*'), residues[i + 1].find_atom('N', '*')
        a, b = residues[i].find_atom('CA', '*'), residues[i + 1].find_atom('CA', '*')
        if c is None or n is None or a is None or b is None or c.pos.dist(n.pos) <= PEPTIDE_BOND:
            continue
        gaps[i] = max(1, math.ceil(a.pos.dist(b.pos) / CA_STEP) - 1)
    return gaps


def with_missing(seq, gaps):
    """The sequence with an unknown residue (X) for each missing one."""
    return ''.join(c + 'X' * gaps.get(i, 0) for i, c in enumerate(seq))


def pair_alignment(target, template):
    """(target row, template row) of the alignment of two chains (codes): needle on the target's
    sequence and the template's with its missing residues as X, which then become gaps (columns
    gapped in both dropped)."""
    _, _, tseq = chain_sequence(target)
    _, sres, sseq = chain_sequence(template)
    a, b = needle(tseq, with_missing(sseq, missing_after(sres)))
    cols = [(x if x != 'X' else '-', y if y != 'X' else '-') for x, y in zip(a, b)]
    cols = [(x, y) for x, y in cols if (x, y) != ('-', '-')]
    a, b = ''.join(x for x, _ in cols), ''.join(y for _, y in cols)
    assert a.replace('-', '') == tseq and b.replace('-', '') == sseq
    return a, b


def needle(a, b):
    """The two aligned strings of a global alignment of sequences a and b."""
    with tempfile.TemporaryDirectory() as d:
        fa, fb, out = (os.path.join(d, n) for n in ('a.fa', 'b.fa', 'ab.txt'))
        open(fa, 'w').write('>a\n%s\n' % a)
        open(fb, 'w').write('>b\n%s\n' % b)
        subprocess.run(['needle', '-asequence', fa, '-bsequence', fb, '-gapopen', '10', '-gapextend', '0.5',
                        '-aformat3', 'fasta', '-outfile', out, '-auto'], check=True)
        recs, cur = [], None
        for line in open(out):
            if line.startswith('>'):
                cur = []
                recs.append(cur)
            elif cur is not None:
                cur.append(line.strip())
        return ''.join(recs[0]), ''.join(recs[1])


def merge(target, pairs):
    """Rows of a multiple alignment built on the target's residues from (target row, template row)
    pairs; the first row is the target's."""
    n = len(target)
    per = []
    for t_row, s_row in pairs:
        ins = [[] for _ in range(n + 1)]  # template residues before target residue i (n: after the last)
        at = ['-'] * n
        i = 0
        for tc, sc in zip(t_row, s_row):
            if tc == '-':
                ins[i].append(sc)
            else:
                at[i] = sc
                i += 1
        assert i == n
        per.append((ins, at))
    rows = [''] * (len(pairs) + 1)
    for i in range(n + 1):
        width = max(len(ins[i]) for ins, _ in per)
        if width:
            rows[0] += '-' * width
            for k, (ins, _) in enumerate(per):
                rows[k + 1] += ''.join(ins[i]).ljust(width, '-')
        if i < n:
            rows[0] += target[i]
            for k, (_, at) in enumerate(per):
                rows[k + 1] += at[i]
    return rows


def wrap(s, width=75):
    return '\n'.join(s[i:i + width] for i in range(0, len(s), width)) + '*'


def main():
    for code in [TARGET] + sorted({c for cs in JOBS.values() for c in cs}):
        assert not pdb_sample.held_out(code + '.pdb'), code
    _, _, target = chain_sequence(TARGET)
    for job, templates in JOBS.items():
        pairs, heads = [], []
        for code in templates:
            chain, residues, seq = chain_sequence(code)
            pairs.append(pair_alignment(TARGET, code))
            first, last = residues[0].seqid, residues[-1].seqid
            num = lambda s: ('%d%s' % (s.num, s.icode)).strip()
            heads.append('structureX:%s:%s:%s:%s:%s:serine protease:t-coffee-examples: -1.00: -1.00'
                         % (code.lower(), num(first), chain, num(last), chain))
            with gzip.open(os.path.join(SRC, code + '.pdb.gz'), 'rb') as f:
                open(os.path.join(OUT, code.lower() + '.pdb'), 'wb').write(f.read())
        rows = merge(target, pairs)
        text = ['C; %s: target %s from template(s) %s (EMBOSS needle, BLOSUM62, 10/0.5, merged on the target);'
                % (job, TARGET, ' '.join(templates)),
                'C; made by tools/make_example_alignment.py', '']
        for code, head, row in zip(templates, heads, rows[1:]):
            text += ['>P1;%s' % code.lower(), head, wrap(row), '']
        text += ['>P1;%s' % TARGET.lower(), 'sequence:%s: : : : :serine protease:t-coffee-examples: -1.00: -1.00'
                 % TARGET.lower(), wrap(rows[0]), '']
        open(os.path.join(OUT, job), 'w').write('\n'.join(text))


if __name__ == '__main__':
    main()
