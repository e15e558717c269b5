#!/usr/bin/python3
"""Recomputes the PSSM variant of the multiple alignment's sequence feature
with numpy from the inputs the C++ test dumps (features_oracle.py's block
format) and the library's background frequencies and generalised residue
matrix, and compares:

  - the log-odds profiles Q of both groups: position-based entry weights
    (increment 1 / (c(p, t) r(p)) per counted residue, normalised), weighted
    frequencies f, the pseudo-count frequencies g(p, t) = sum_u f(p, u) bg(t)
    m(u, t), alpha = r(p) - 1 and Q = the nearest integer (halves away from
    zero) of ln((beta g + alpha f) / (alpha + beta) / bg), 0 where the
    argument is not positive or no residue is counted;
  - F(i, j) = 1000 cos^2(Q1 row i, Q2 row j) (0 for a zero row), and with the
    score switch on cos^2 times the residue-matrix score of the first members.

  pssm_oracle.py DUMP LIB_DIR      exit status 0 when everything matches
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from features_oracle import read_blocks  # noqa: E402

CODES = 'ACDEFGHIKLMNPQRSTVWY'


def read_background(path):
    lines = [l for l in open(path).read().splitlines() if l.strip()]
    letters = lines[1].strip()
    values = [float(x) for x in lines[2].split()]
    table = dict(zip(letters, values))
    return np.array([table[c] for c in CODES])


def read_generalized(path):
    rows = [l for l in open(path).read().splitlines() if l.strip() and not l.startswith('#')]
    letters = rows[0].strip()
    m = np.array([[float(x) for x in r.split()] for r in rows[1:1 + len(letters)]])
    order = [letters.index(c) for c in CODES]
    return m[np.ix_(order, order)]


def nearest(x):
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def log_odds(types, ialn, members, npos, beta, bg, m):
    T = np.zeros((npos, len(members)), int)
    for k, e in enumerate(members):
        for p in range(npos):
            r = int(ialn[p, e - 1])
            T[p, k] = int(types[r - 1, e - 1]) if r > 0 else 0
    counted = (T >= 1) & (T <= 20)
    c = np.zeros((npos, 21))
    for p in range(npos):
        for t in T[p][counted[p]]:
            c[p, t] += 1
    r = (c[:, 1:] > 0).sum(axis=1).astype(float)
    w = np.zeros(len(members))
    for p in range(npos):
        for k in range(len(members)):
            if counted[p, k]:
                w[k] += 1.0 / (c[p, T[p, k]] * r[p])
    w /= w.sum()
    f = np.zeros((npos, 20))
    for p in range(npos):
        for k in range(len(members)):
            if counted[p, k]:
                f[p, T[p, k] - 1] += w[k] / w.sum()
    g = (f @ m) * bg[None, :]
    alpha = (r - 1.0)[:, None]
    x = (beta * g + alpha * f) / (alpha + beta) / bg[None, :]
    with np.errstate(divide='ignore', invalid='ignore'):
        Q = np.where(x > 0, nearest(np.log(np.where(x > 0, x, 1.0))), 0.0)
    Q[r <= 0] = 0.0
    return Q, x


def cos2(a, b):
    na, nb = (a * a).sum(), (b * b).sum()
    if na == 0 or nb == 0:
        return 0.0
    return (a @ b) ** 2 / (na * nb)


def main():
    b = read_blocks(sys.argv[1])
    lib = sys.argv[2]
    bg = read_background(os.path.join(lib, 'background.frq'))
    m = read_generalized(os.path.join(lib, 'blosum62_generalized.mat'))
    ialn, types, rr = b['ialn'], b['types'], b['rr']
    g1 = [int(x) for x in b['g1'].ravel()]
    g2 = [int(x) for x in b['g2'].ravel()]
    n1, n2 = int(b['n'][0, 0]), int(b['n'][1, 0])
    beta = float(b['beta'][0, 0])
    bad = 0
    Qs = []
    for name, members, npos in (('Q1', g1, n1), ('Q2', g2, n2)):
        Q, x = log_odds(types, ialn, members, npos, beta, bg, m)
        got = b[name][:, :20]
        diff = got != Q
        # A rounding on the other side of a half is allowed only where the
        # logarithm lies within float precision of one.
        frac = np.abs(np.log(np.where(x > 0, x, 1.0)) % 1.0 - 0.5)
        real = diff & ~(frac < 1e-5)
        print('%s: %d x 20 values, %d differ (%d at a half), values %d .. %d' % (
            name, npos, diff.sum(), (diff & ~real).sum(), Q.min(), Q.max()))
        bad += int(real.sum() > 0)
        Qs.append(got)
    Q1, Q2 = Qs
    F = np.array([[1000.0 * cos2(Q1[i], Q2[j]) for j in range(n2)] for i in range(n1)])
    first1, first2 = g1[0], g2[0]
    S = np.zeros((n1, n2))
    for i in range(n1):
        r1 = int(ialn[i, first1 - 1])
        t1 = 21 if r1 <= 0 else min(int(types[r1 - 1, first1 - 1]), 21)
        for j in range(n2):
            r2 = int(ialn[j, first2 - 1])
            t2 = 21 if r2 <= 0 else min(int(types[r2 - 1, first2 - 1]), 21)
            S[i, j] = rr[t1 - 1, t2 - 1]
    for name, want in (('pssm', F), ('pssm_switch', F / 1000.0 * S)):
        got = b[name]
        scale = max(np.abs(want).max(), 1.0)
        err = np.abs(got - want).max()
        ok = err <= 1e-5 * scale + 1e-4
        print('%-12s max |diff| %.3g (scale %.3g) %s' % (name, err, scale, 'ok' if ok else 'MISMATCH'))
        bad += not ok
    # The case the test is built for: positions with two residue types
    # (alpha > 0) and positions of one type (pseudo-count term alone).
    r1 = np.array([len({int(types[int(ialn[p, e - 1]) - 1, e - 1]) for e in g1 if ialn[p, e - 1] > 0})
                   for p in range(n1)])
    if not ((r1 == 2).any() and (r1 == 1).any()):
        print('group 1 lacks positions of one and of two types')
        bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
