#!/usr/bin/python3
"""Independent statistics of the energy command's violation summary.

Arguments: a PDB file, a restraint list, the two cuts (RVIOL, energy).
Restraint list lines: "form feature group atoms... mean sd" with forms 1
(lower bound), 2 (upper bound), 3 (Gaussian) on distances (feature 1, two
atoms) and angles (feature 2, three atoms); atoms are 1-based indices of the
ATOM records.  Output: one line per group present,
"group NUM NUMVI NUMVP RMS_1 RMS_2 energy", then the 16 counts of the
short-contact bins over every pair of atoms (no pair excluded), then the 150
counts of the minimal-distance histogram.
"""
import sys

import numpy as np

RT = 0.5900991


def main():
    pdb, rsr, cut1, cut2 = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    xyz = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])]
                    for l in open(pdb) if l.startswith('ATOM')], dtype=np.float64)
    groups = {}
    for line in open(rsr):
        w = line.split()
        form, feat, group = int(w[0]), int(w[1]), int(w[2])
        atoms = [int(a) - 1 for a in w[3:-2]]
        mean, sd = float(w[-2]), float(w[-1])
        if feat == 1:
            v = np.linalg.norm(xyz[atoms[0]] - xyz[atoms[1]])
        else:
            a = xyz[atoms[0]] - xyz[atoms[1]]
            b = xyz[atoms[2]] - xyz[atoms[1]]
            v = np.arccos(np.clip(a.dot(b) / np.linalg.norm(a) / np.linalg.norm(b), -1, 1))
        d = v - mean
        if form == 1:
            d = min(d, 0.0)
        elif form == 2:
            d = max(d, 0.0)
        e = RT * 0.5 * (d / sd) ** 2
        g = groups.setdefault(group, [0, 0, 0, 0.0, 0.0, 0.0, feat])
        g[0] += 1
        g[1] += abs(d / sd) > cut1
        g[2] += e > cut2
        g[3] += d * d
        g[4] += d * d
        g[5] += e
    for group in sorted(groups):
        n, vi, vp, s1, s2, e, feat = groups[group]
        r1, r2 = np.sqrt(s1 / n), np.sqrt(s2 / n)
        if feat == 2:
            r1, r2 = np.degrees(r1), np.degrees(r2)
        print(group, n, vi, vp, '%.6f %.6f %.8g' % (r1, r2, e))
    dist = np.sqrt(((xyz[:, None, :] - xyz[None, :, :]) ** 2).sum(-1))
    iu = np.triu_indices(len(xyz), 1)
    pair = dist[iu]
    bins = np.where(pair >= 3.5, 15, np.minimum((10 * np.maximum(0, pair - 2.0)).astype(int), 15))
    print(' '.join(str(int(c)) for c in np.bincount(bins, minlength=16)))
    upper = np.where(np.triu(np.ones_like(dist, dtype=bool), 1), dist, np.inf)
    dmin = upper[:-1].min(axis=1)
    k = np.minimum((50 * np.maximum(0, dmin - 2.0)).astype(int), 149)
    print(' '.join(str(int(c)) for c in np.bincount(k, minlength=150)))


if __name__ == '__main__':
    main()
