#!/usr/bin/python3
"""Identities, sequence weights and the smoothed profile of a FASTA
alignment computed with numpy from their definitions, as the alignment
tests read them:

    block_oracle.py ALIGNMENT.fasta SMOOTHING [MATRIX_FILE]

Prints 'F i j value' (fraction identity, i < j), 'T i j value' (the
identity table: residue counts on the diagonal, identical residues above
it, percent identity of the shorter entry below it), 'W i weight' and
'P position type log-odds'.  With MATRIX_FILE (a labelled matrix in
I4 / A10 + F10.4 form) it prints 'M i j value' of that file and 'S 1' when
it is symmetric.  Exits 77 without numpy."""
import sys

try:
    import numpy as np
except ImportError:
    print('numpy missing: skipped')
    sys.exit(77)

TYPES = 'ACDEFGHIKLMNPQRSTVWY'
BACKGROUND = np.array([0.07933, 0.01695, 0.05722, 0.06391, 0.03945, 0.07415, 0.02224, 0.05494, 0.06089,
                       0.08735, 0.02146, 0.04426, 0.04655, 0.03841, 0.04869, 0.06402, 0.05877, 0.07061,
                       0.01453, 0.03624])


def read_fasta(path):
    texts, cur = [], None
    for line in open(path):
        line = line.strip()
        if line.startswith('>'):
            cur = []
            texts.append(cur)
        elif cur is not None:
            cur.append(line)
    texts = [''.join(t) for t in texts]
    n = max(len(t) for t in texts)
    return np.array([list(t.ljust(n, '-')) for t in texts])


def nearest(x):
    return int(np.sign(x) * np.floor(abs(x) + 0.5))


def main():
    L = read_fasta(sys.argv[1])
    a = float(sys.argv[2])
    nseq, naln = L.shape
    residue = (L != '-') & (L != '/')
    nres = residue.sum(axis=1)
    same = residue[:, None, :] & residue[None, :, :] & (L[:, None, :] == L[None, :, :])
    ident = same.sum(axis=2)
    shorter = np.minimum(nres[:, None], nres[None, :])
    for i in range(nseq):
        for j in range(i + 1, nseq):
            print('F', i + 1, j + 1, '%.7f' % (ident[i, j] / max(shorter[i, j], 1)))
    for i in range(nseq):
        print('T', i + 1, i + 1, nres[i])
        for j in range(i + 1, nseq):
            print('T', i + 1, j + 1, ident[i, j])
            print('T', j + 1, i + 1, nearest(ident[i, j] * 100.0 / shorter[i, j]) if shorter[i, j] else 0)

    # Types 1..20 (0: no residue of a standard type).
    T = np.zeros(L.shape, dtype=int)
    for k, c in enumerate(TYPES, start=1):
        T[L == c] = k
    # Position-based weights: 1 / (types present x entries of the same type).
    w = np.zeros(nseq)
    counted = (T > 0).sum(axis=1)
    for p in range(naln):
        col = T[:, p]
        present = col[col > 0]
        if present.size == 0:
            continue
        counts = np.bincount(present, minlength=21)
        k = np.count_nonzero(counts)
        has = col > 0
        w[has] += 1.0 / (k * counts[col[has]])
    w /= np.maximum(counted, 1)
    w /= max(w.sum(), 1e-15)
    for i in range(nseq):
        print('W', i + 1, '%.8f' % w[i])

    # Weighted frequencies mixed with the background, as log-odds.
    for p in range(naln):
        col = T[:, p]
        f = np.zeros(21)
        np.add.at(f, col[col > 0], w[col > 0])
        r = np.count_nonzero(col)
        w1 = 1.0 / (1.0 + r / (a * 20)) if a > 1e-10 and r > 0 else 0.0
        prof = w1 * f[1:] + (1.0 - w1) * BACKGROUND
        for t in range(20):
            print('P', p + 1, t + 1, '%.6f' % np.log(prof[t] / BACKGROUND[t]))

    if len(sys.argv) > 3:
        lines = open(sys.argv[3]).read().split('\n')
        n = int(lines[0])
        m = np.array([[float(line[10 + 10 * j:20 + 10 * j]) for j in range(n)] for line in lines[1:n + 1]])
        for i in range(n):
            for j in range(n):
                print('M', i + 1, j + 1, '%.4f' % m[i, j])
        print('S', int(np.array_equal(m, m.T)))


if __name__ == '__main__':
    main()
