#!/usr/bin/python3
"""Reference of the profile search's weight matrix (numpy, double precision),
written from the formulas, for the sequence tests.

Input (argv[1]): a line "MATRIX_FILE gap_open gap_extend offset lambda", the
number of profiles, then per profile a line "n npos" and n lines of npos
residue types (1..20 residues, 21 the gap, others counted as no residue).
Output: a line "O E moff lambda'" of the scaling, then per profile npos lines
of 20 entries "w" or "w?" (the unrounded value lies within 0.01 of a half:
either neighbour is a correct single-precision result).
"""
import math
import sys

import numpy as np

TYPES = 'ACDEFGHIKLMNPQRSTVWY'
BACKGROUND = np.array([0.074, 0.025, 0.054, 0.054, 0.047, 0.074, 0.026, 0.068, 0.058, 0.099,
                       0.025, 0.045, 0.039, 0.034, 0.052, 0.057, 0.051, 0.073, 0.013, 0.032])


def nint(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def read_matrix(path):
    """The 21 x 21 similarity matrix of the 20 types and the gap (0)."""
    body = [l for l in open(path).read().splitlines() if l.strip() and not l.startswith('#')]
    codes = body[0].strip()
    vals = ' '.join(body[1:]).split()
    n = len(codes)
    full = np.array([float(v) for v in vals[:n * n]]).reshape(n, n)
    M = np.zeros((21, 21))
    idx = [codes.index(c) for c in TYPES]
    M[:20, :20] = full[np.ix_(idx, idx)]
    return M


def main():
    lines = open(sys.argv[1]).read().splitlines()
    head = lines[0].split()
    M = read_matrix(head[0])
    gap_open, gap_ext, offset, lam = [float(v) for v in head[1:5]]
    lo, hi = M.min(), M.max()
    s = 1000.0 / (hi - lo)
    R = np.vectorize(nint)((M - lo) * s)
    O, E, moff = nint(gap_open * s), nint(gap_ext * s), nint((offset + lo) * s)
    lam = lam / s
    print(O, E, moff, repr(lam))
    e = BACKGROUND[:, None] * np.exp(lam * (R[:20, :20] + moff))     # e[j, a]
    count = int(lines[1])
    at = 2
    for _ in range(count):
        n, npos = [int(v) for v in lines[at].split()]
        T = np.array([[int(v) for v in lines[at + 1 + r].split()] for r in range(n)]).reshape(n, npos)
        at += 1 + n
        # Henikoff weights: 1 / (N(k) cnt(k, t)) summed over the positions.
        res = (T >= 1) & (T <= 20)
        cnt = np.array([[np.sum(T[:, k] == t) for t in range(1, 21)] for k in range(npos)]).reshape(npos, 20)
        N = (cnt > 0).sum(axis=1)
        w = np.zeros(n)
        for k in range(npos):
            for r in range(n):
                if res[r, k]:
                    w[r] += 1.0 / (N[k] * cnt[k, T[r, k] - 1])
        if w.sum() > 0:
            w = w / w.sum()
        for k in range(npos):
            if N[k] == 0:
                print(' '.join([str(-moff)] * 20))
                continue
            f = np.array([w[T[:, k] == a].sum() for a in range(1, 21)]) / w.sum()
            g = e @ f
            q = ((N[k] - 1) * f + 10.0 * g) / (N[k] - 1 + 10.0) / BACKGROUND
            out = []
            for j in range(20):
                v = math.log(q[j]) / lam
                frac = abs(v) - math.floor(abs(v))
                out.append('%d%s' % (nint(v) - moff, '?' if abs(frac - 0.5) < 0.01 else ''))
            print(' '.join(out))


if __name__ == '__main__':
    main()
