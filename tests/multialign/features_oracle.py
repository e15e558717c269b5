#!/usr/bin/python3
"""Recomputes the structural features (2 to 5), their min-max rescaling and
standardising, and the sequence feature (mode 1) of the multiple alignment
with numpy from the inputs the C++ test dumps, and compares them with the
program's values (relative 1e-5 of the matrix range, absolute 1e-4 below it).

Input (argument 1): blocks "name rows cols" followed by the values, one
block per quantity.  Exit status 0 when everything matches, 1 otherwise.
"""
import sys

import numpy as np


def read_blocks(path):
    blocks, words = {}, open(path).read().split()
    k = 0
    while k < len(words):
        name, r, c = words[k], int(words[k + 1]), int(words[k + 2])
        k += 3
        vals = np.array([float(x) for x in words[k:k + r * c]])
        k += r * c
        blocks[name] = vals.reshape((c, r)).T   # column-major, as written
    return blocks


def averages(ialn, members, n, X, fit):
    out = np.full((n, 3), np.nan)
    for p in range(n):
        pts = []
        for m in members:
            r = int(ialn[p, m - 1])
            if r >= 1 and fit[r - 1, m - 1] > 0:
                pts.append(X[m - 1][r - 1])
        if pts:
            out[p] = np.mean(pts, axis=0)
    return out


def dist_matrix(A, B, saturate=False):
    D = np.zeros((len(A), len(B)))
    for i in range(len(A)):
        for j in range(len(B)):
            if np.isnan(A[i, 0]) or np.isnan(B[j, 0]):
                continue
            d = np.linalg.norm(A[i] - B[j])
            D[i, j] = 20.0 - 20.0 / (5.0 * d * d + 1.0) if saturate else d
    return D


def kabsch(P, Q):
    """Rotation R and translation t with R q + t ~ p."""
    pc, qc = P.mean(axis=0), Q.mean(axis=0)
    H = (Q - qc).T @ (P - pc)
    U, S, Vt = np.linalg.svd(H)
    d = np.sign(np.linalg.det(Vt.T @ U.T))
    R = Vt.T @ np.diag([1, 1, d]) @ U.T
    return R, pc - R @ qc


def minmax(F):
    lo, hi = np.trunc(F.min()), np.trunc(F.max())
    return (F - lo) * (1.0 / (hi - lo)) * 1000.0


def standardise(F):
    m = F.mean()
    sd = max(np.sqrt(((F - m) ** 2).mean()), 1e-4)
    return (F - m) / sd


def main():
    b = read_blocks(sys.argv[1])
    ialn = b['ialn']
    g1 = [int(x) for x in b['g1'].ravel()]
    g2 = [int(x) for x in b['g2'].ravel()]
    n1, n2 = int(b['n'][0, 0]), int(b['n'][1, 0])
    nent = ialn.shape[1]
    X = [np.column_stack([b['x%d' % e].ravel(), b['y%d' % e].ravel(), b['z%d' % e].ravel()]) for e in range(1, nent + 1)]
    fit = b['fit']
    acc, ss, nres = b['acc'], b['ss'], b['nres'].ravel().astype(int)
    a1, a2 = averages(ialn, g1, n1, X, fit), averages(ialn, g2, n2, X, fit)
    want = {}
    want['f2_nofit'] = dist_matrix(a1, a2)
    # The fit over the equivalent positions of the input alignment.
    eq = [(int(p) - 1, int(q) - 1) for p, q in b['eq'].T]
    ok = [(p, q) for p, q in eq if not np.isnan(a1[p, 0]) and not np.isnan(a2[q, 0])]
    R, t = kabsch(np.array([a1[p] for p, _ in ok]), np.array([a2[q] for _, q in ok]))
    a2f = np.where(np.isnan(a2), np.nan, (R @ np.nan_to_num(a2).T).T + t)
    want['f2_fit'] = dist_matrix(a1, a2f)

    def class3(v):
        return 1 if v < 15.0 else (3 if v >= 30.0 else 2)

    tab = [[0, 2, 1], [2, 0, 1], [1, 1, 0]]
    f3, f4, f5 = np.zeros((n1, n2)), np.zeros((n1, n2)), np.zeros((n1, n2))
    for i in range(n1):
        for j in range(n2):
            c, s3, s4, s5 = 0, 0.0, 0.0, 0.0
            for a in g1:
                r1 = int(ialn[i, a - 1])
                if r1 <= 0:
                    continue
                for bb in g2:
                    r2 = int(ialn[j, bb - 1])
                    if r2 <= 0:
                        continue
                    c += 1
                    s3 += abs(class3(acc[r1 - 1, a - 1]) - class3(acc[r2 - 1, bb - 1]))
                    k1, k2 = max(int(ss[r1 - 1, a - 1]), 0), max(int(ss[r2 - 1, bb - 1]), 0)
                    s4 += tab[min(k1, 2)][min(k2, 2)]
                    nn, s = 0, 0.0
                    for p in range(r1 - 2, r1 + 1):
                        for p2 in range(p + 2, r1 + 3):
                            q, q2 = p - r1 + r2, p2 - r1 + r2
                            if min(p, p2, q, q2) < 1 or max(p, p2) > nres[a - 1] or max(q, q2) > nres[bb - 1]:
                                continue
                            if min(fit[p - 1, a - 1], fit[p2 - 1, a - 1], fit[q - 1, bb - 1], fit[q2 - 1, bb - 1]) <= 0:
                                continue
                            d1 = np.linalg.norm(X[a - 1][p - 1] - X[a - 1][p2 - 1])
                            d2 = np.linalg.norm(X[bb - 1][q - 1] - X[bb - 1][q2 - 1])
                            s += (d1 - d2) ** 2
                            nn += 1
                    s5 += np.sqrt(s / max(nn, 1))
            f3[i, j], f4[i, j], f5[i, j] = s3 / max(c, 1), s4 / max(c, 1), s5 / max(c, 1)
    want['f3'], want['f4'], want['f5'] = f3, f4, f5
    want['f5_minmax'] = minmax(f5)
    want['f5_standard'] = standardise(f5)
    # Feature 1, mode 1: mean residue-matrix value over member pairs.
    M, types = b['rr'], b['types']
    f1 = np.zeros((n1, n2))
    for i in range(n1):
        for j in range(n2):
            s = 0.0
            for a in g1:
                r1 = int(ialn[i, a - 1])
                t1 = 21 if r1 <= 0 else min(int(types[r1 - 1, a - 1]), 21)
                for bb in g2:
                    r2 = int(ialn[j, bb - 1])
                    t2 = 21 if r2 <= 0 else min(int(types[r2 - 1, bb - 1]), 21)
                    s += M[t1 - 1, t2 - 1]
            f1[i, j] = s / (len(g1) * len(g2))
    want['f1'] = f1

    bad = 0
    for name, w in want.items():
        got = b[name]
        scale = max(np.abs(w).max(), 1.0)
        err = np.abs(got - w).max()
        status = 'ok' if err <= 1e-5 * scale + 1e-4 else 'MISMATCH'
        print('%-12s max |diff| %.3g (scale %.3g) %s' % (name, err, scale, status))
        bad += status != 'ok'
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
