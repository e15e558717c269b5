#!/usr/bin/python3
"""The sequence comparison (COMPARE_SEQUENCES) against numpy.

The 1EUFA chain (t-coffee examples; its letters read by gemmi) is aligned by
clustalo with the eight proteases of proteases2_small.fasta least like it;
the program reads the model and the alignment and compares the sequences
with BLOSUM62 and with lib/rr_distance.mat (a distance matrix: message 384),
allowing 0 and 2 gaps.  For each run the comparison matrix file, the
variability file and the labels must equal a numpy recomputation from the
alignment and the matrix file, and the model's temperature factors must be
0.1 x the variability of the position of each 1EUFA residue.

  comparison_oracle.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR   (77: a tool or the data missing)
"""
import gzip
import os
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

EXAMPLES = '/usr/share/doc/t-coffee/examples'
try:
    import numpy as np
    import gemmi
    from Bio import SeqIO
    from Bio.Align import PairwiseAligner, substitution_matrices
except ImportError as e:
    skip(e)
if not shutil.which('clustalo') or not os.path.exists(os.path.join(EXAMPLES, '1EUFA.pdb.gz')):
    skip('clustalo or the t-coffee examples missing')

TYPES = 'ACDEFGHIKLMNPQRSTVWY-'   # the program's residue types 1..21


def read_matrix(path):
    """21 x 21 scores of the types, the gap completed as the reader does;
    distance matrices turned into similarities (largest minus each)."""
    lines = [l.rstrip('\n') for l in open(path)]
    kind = 'DISTANCE' if lines[0].upper().startswith('#DISTANCE') else 'SIMILARITY'
    body = [l for l in lines[1:] if not l.startswith('#') and l.strip()]
    codes = body[0].strip()
    values = ' '.join(body[1:]).replace(',', ' ').split()
    n = len(codes)
    M = np.array([float(v) for v in values[:n * n]]).reshape(n, n)
    S = np.zeros((21, 21))
    idx = {c: i for i, c in enumerate(codes)}
    known = [t for t in range(20) if TYPES[t] in idx]
    for a in known:
        for b in known:
            S[a, b] = M[idx[TYPES[a]], idx[TYPES[b]]]
    if '-' in idx:
        for t in range(21):
            if TYPES[t] in idx:
                S[20, t] = M[idx['-'], idx[TYPES[t]]]
                S[t, 20] = M[idx[TYPES[t]], idx['-']]
    else:
        block = S[np.ix_(known, known)]
        lo, hi = block.min(), block.max()
        worst, best = (hi, lo) if kind == 'DISTANCE' else (lo, hi)
        S[20, :] = worst
        S[:, 20] = worst
        S[20, 20] = best
    if kind == 'DISTANCE':
        S = S.max() - S
    return S.astype(np.float32), kind


def main():
    trv, libs, src, work = [os.path.abspath(a) for a in sys.argv[1:5]]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with gzip.open(os.path.join(EXAMPLES, '1EUFA.pdb.gz'), 'rt') as f:
        open(os.path.join(work, '1EUFA.pdb'), 'w').write(f.read())
    st = gemmi.read_structure(os.path.join(work, '1EUFA.pdb'))
    chain = st[0][0]
    model_seq = ''.join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper() for r in chain
                        if r.het_flag == 'A')
    records = list(SeqIO.parse(os.path.join(EXAMPLES, 'proteases2_small.fasta'), 'fasta'))
    aligner = PairwiseAligner(mode='local', substitution_matrix=substitution_matrices.load('BLOSUM62'),
                              open_gap_score=-10, extend_gap_score=-1)
    ranked = sorted(records, key=lambda r: aligner.score(model_seq, str(r.seq)))
    others = ranked[:8]
    with open(os.path.join(work, 'in.fa'), 'w') as f:
        f.write('>1EUFA\n%s\n' % model_seq)
        for r in others:
            f.write('>%s\n%s\n' % (r.id.split('|')[2], str(r.seq)))
    subprocess.run(['clustalo', '-i', 'in.fa', '-o', 'aln.fa', '--force', '--threads=1'], cwd=work, check=True)
    aln = [(r.id, str(r.seq)) for r in SeqIO.parse(os.path.join(work, 'aln.fa'), 'fasta')]
    check(aln[0][0] == '1EUFA' and aln[0][1].replace('-', '') == model_seq, 'the alignment keeps 1EUFA first')
    # PIR: the structure entry with resolution 2.3, the sequences without one.
    with open(os.path.join(work, 'aln.pir'), 'w') as f:
        for code, seq in aln:
            if code == '1EUFA':
                f.write('>P1;1EUFA\nstructureX:1EUFA.pdb:FIRST:A:LAST:A:::2.30:-1.00\n%s*\n\n' % seq)
            else:
                f.write('>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s*\n\n' % (code, code, seq))
    runs = [('b0', 'blosum62.mat', 0), ('b2', 'blosum62.mat', 2), ('d0', 'rr_distance.mat', 0),
            ('d2', 'rr_distance.mat', 2)]
    top = ("READ_MODEL FILE_NAME = '1EUFA.pdb'\n"
           "READ_ALIGNMENT FILE_NAME = 'aln.pir', ALIGN_CODES = 'all'\n")
    for tag, mat, gaps in runs:
        top += ("COMPARE_SEQUENCES RR_FILE = '$(LIB)%s', MATRIX_FILE = 'cmp_%s.mat', VARIABILITY_FILE = 'var_%s.dat', "
                "ALLOWED_GAPS = %d\nWRITE_MODEL FILE_NAME = 'model_%s.pdb'\n" % (mat, tag, tag, gaps, tag))
    open(os.path.join(work, 'compare.top'), 'w').write(top)
    r = subprocess.run([trv, 'compare.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs))
    check(r.returncode == 0, 'exit status %d (see %s/compare.log)' % (r.returncode, work))
    if r.returncode != 0:
        return
    log = open(os.path.join(work, 'compare.log')).read()
    check('_384' in log, 'the distance matrix is announced (message 384)')
    n = len(aln)
    T = np.array([[TYPES.index(c) if c in TYPES else 20 for c in seq] for _, seq in aln])   # n x positions
    labels = ['1EUFA@2.3'] + [(code[:6] + '@1.0') for code, _ in aln[1:]]
    for tag, mat, gaps in runs:
        S, kind = read_matrix(os.path.join(src, 'lib', mat))
        gapc = (T == 20).astype(int)
        # Comparison matrix.
        C = np.zeros((n, n))
        for k in range(n):
            for t in range(n):
                ok = gapc[k] + gapc[t] <= gaps
                C[k, t] = S[T[k, ok], T[t, ok]].astype(np.float64).mean() if ok.any() else 0.0
        rows = open(os.path.join(work, 'cmp_%s.mat' % tag)).read().splitlines()
        check(int(rows[0]) == n, '%s: matrix size %s' % (tag, rows[0]))
        got_labels = [l[:10].strip() for l in rows[1:n + 1]]
        check(got_labels == labels, '%s: labels %s, expected %s' % (tag, got_labels, labels))
        got = np.array([[float(l[10 + 8 * j:18 + 8 * j]) for j in range(n)] for l in rows[1:n + 1]])
        check(np.abs(got - C).max() <= 0.0051, '%s: comparison matrix differs by %.4f' % (tag, np.abs(got - C).max()))
        # Variability per position and the temperature factors.
        var = []
        for l in open(os.path.join(work, 'var_%s.dat' % tag)).read().splitlines():
            var.append((int(l[0:5]), float(l[5:13]), int(l[13:19])))
        check(len(var) == T.shape[1], '%s: %d variability lines for %d positions' % (tag, len(var), T.shape[1]))
        worst = 0.0
        for j in range(T.shape[1]):
            vals = [S[T[a, j], T[b, j]] for a in range(n) for b in range(a + 1, n) if gapc[a, j] + gapc[b, j] <= gaps]
            sd = float(np.std(np.array(vals, dtype=np.float64))) if vals else 0.0
            check(var[j][0] == j + 1 and var[j][2] == len(vals), '%s: position %d count %d, numpy %d'
                  % (tag, j + 1, var[j][2], len(vals)))
            worst = max(worst, abs(var[j][1] - sd))
        check(worst <= 0.0051, '%s: variability differs by %.4f' % (tag, worst))
        m = gemmi.read_structure(os.path.join(work, 'model_%s.pdb' % tag))
        residues = [res for res in m[0][0] if res.het_flag == 'A']
        pos = [j for j, c in enumerate(aln[0][1]) if c != '-']
        check(len(residues) == len(pos), '%s: %d model residues, %d in the alignment' % (tag, len(residues), len(pos)))
        bad = 0
        for res, j in zip(residues, pos):
            for atom in res:
                if abs(atom.b_iso - 0.1 * var[j][1]) > 0.0051 + 0.001 * abs(var[j][1]):
                    bad += 1
        check(bad == 0, '%s: %d atoms with B not 0.1 x the variability' % (tag, bad))


if __name__ == '__main__':
    main()
    finish()
