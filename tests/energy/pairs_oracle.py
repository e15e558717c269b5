#!/usr/bin/python3
"""Brute-force non-bonded pair lists for the pair-list tests.

Input file (argument 1):
  natm nlinks nexcl nsel single
  natm lines "x y z residue" (single-precision values written exactly)
  nlinks lines "residue_a residue_b" (disulfide bridges)
  nexcl lines "i j" (excluded atom pairs, i < j)
  nsel lines "atom" (the selection, for the selected-atom cases)
  then case lines "cutoff lo hi cys scope" (scope: all, sel2 (both atoms
  selected), sel1 (at least one selected) or one (pairs of the single atom)).
Output: per case one line "npairs pair_checksum natngh_checksum".

Candidates come from scipy's cKDTree; the strict distance test is repeated
in single precision as the program does it (|dx|, |dy|, |dz| < c and
dx^2 + dy^2 + dz^2 < c^2), so ties at the cut-off are decided alike.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree



def main():
    lines = open(sys.argv[1]).read().split("\n")
    natm, nlinks, nexcl, nsel, single = map(int, lines[0].split())
    pos = 1
    xyz = np.zeros((natm, 3), dtype=np.float32)
    res = np.zeros(natm, dtype=np.int64)
    for i in range(natm):
        f = lines[pos + i].split()
        xyz[i] = [np.float32(float(v)) for v in f[:3]]
        res[i] = int(f[3])
    pos += natm
    links = [tuple(map(int, lines[pos + k].split())) for k in range(nlinks)]
    pos += nlinks
    excl = np.array([int(lines[pos + k].split()[0]) * 1000003 + int(lines[pos + k].split()[1])
                     for k in range(nexcl)], dtype=np.int64)
    pos += nexcl
    sel = np.zeros(natm + 1, dtype=bool)
    for k in range(nsel):
        sel[int(lines[pos + k])] = True
    pos += nsel
    tree = cKDTree(xyz.astype(np.float64))
    out = []
    for line in lines[pos:]:
        if not line.strip():
            continue
        c, lo, hi, cys, scope = line.split()
        c = np.float32(float(c))
        lo, hi, cys = int(lo), int(hi), int(cys)
        cand = tree.query_pairs(float(c) + 0.01, output_type="ndarray")
        if len(cand) == 0:
            out.append("0 0 0")  # (no candidates)
            continue
        a, b = cand[:, 0], cand[:, 1]
        d = xyz[a] - xyz[b]  # float32 differences
        keep = (np.abs(d[:, 0]) < c) & (np.abs(d[:, 1]) < c) & (np.abs(d[:, 2]) < c)
        s2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
        keep &= s2 < np.float32(c * c)
        a, b = a[keep] + 1, b[keep] + 1
        ra, rb = res[a - 1], res[b - 1]
        dd = np.abs(ra - rb)
        if cys and links:
            bad = dd < lo
            within = dd <= hi
            for (g, h) in links:
                d1 = np.abs(ra - g) + np.abs(rb - h) + 1
                d2 = np.abs(rb - g) + np.abs(ra - h) + 1
                bad |= (d1 < lo) | (d2 < lo)
                within |= (d1 <= hi) | (d2 <= hi)
            ok = ~bad & within
        else:
            ok = (dd >= lo) & (dd <= hi)
        a, b = a[ok], b[ok]
        lo_i, hi_i = np.minimum(a, b), np.maximum(a, b)
        if len(excl):
            ok = ~np.isin(lo_i * 1000003 + hi_i, excl)
            lo_i, hi_i = lo_i[ok], hi_i[ok]
        if scope == "sel2":
            ok = sel[lo_i] & sel[hi_i]
            lo_i, hi_i = lo_i[ok], hi_i[ok]
        elif scope == "one":
            ok = (lo_i == single) | (hi_i == single)
            lo_i, hi_i = lo_i[ok], hi_i[ok]
        elif scope == "sel1":
            ok = sel[lo_i] | sel[hi_i]
            lo_i, hi_i = lo_i[ok], hi_i[ok]
        keys = lo_i.astype(np.uint64) * np.uint64(1000003) + hi_i.astype(np.uint64)
        with np.errstate(over="ignore"):
            psum = int(np.sum(keys * keys, dtype=np.uint64))
        ngh = np.bincount(np.concatenate([lo_i, hi_i]), minlength=natm + 1)
        nsum = int(np.sum(ngh * np.arange(natm + 1, dtype=np.int64) % 1000003))
        out.append("%d %d %d" % (len(keys), psum, nsum))
    print("\n".join(out))


main()
