#!/usr/bin/python3
"""The merge order of the multiple alignment's tree against scipy.

The driver runs sequence-only (BLOSUM62, TREE) on the serine proteases and
the TNF-receptor domains of t-coffee-examples (the family sets of
families.py) and prints the matrix of pairwise distances and the dendrogram.
scipy's weighted linkage (WPGMA) of the printed distances must give the same
tree: every merge level of scipy's tree equals one of the dendrogram's, and
the cophenetic distance of every pair of entries read from the dendrogram
(the highest level between them in the printed leaf order) equals scipy's,
within the print precision (ties aside: a family whose distances hold a tie
near a merge is reported, not judged).

  tree_linkage.py TALIGN_DRIVER WORK_DIR     (77: scipy or the examples missing)
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

try:
    import numpy as np
    from scipy.cluster.hierarchy import cophenet, linkage
    from scipy.spatial.distance import squareform
except ImportError:
    print('numpy or scipy not available: skipped')
    sys.exit(77)

import families  # noqa: E402  (the family sets and the chain extraction)

LIB = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'lib')
TOLERANCE = 2e-3   # the matrix is printed with three decimals


def parse_log(text, codes):
    """(distance matrix, leaf order, levels between adjacent leaves)."""
    lines = text.splitlines()
    k = next(i for i, l in enumerate(lines) if 'Matrix of pairwise protein distances' in l)
    head = next(i for i in range(k + 1, len(lines)) if lines[i].strip())
    n = len(codes)
    D = np.zeros((n, n))
    for r in range(n):
        row = lines[head + 1 + r]
        if row[:9].strip() != codes[r][:8]:
            raise RuntimeError('matrix row %d is %r' % (r + 1, row[:9]))
        cells = [row[9 + 8 * c:17 + 8 * c] for c in range(n)]
        D[r] = [float(c) for c in cells]
    order, levels = [], []
    leaf = re.compile(r'-\s+(\S+)\s*(-?\d+\.\d+)?\s*$')
    for l in lines[head + 1 + n:]:
        if l.lstrip().startswith('+--'):
            break
        m = leaf.search(l)
        if m and m.group(1) in codes:
            order.append(m.group(1))
            if m.group(2) is not None:
                levels.append(float(m.group(2)))
    return D, order, levels


def check_family(driver, work, name, codes):
    os.makedirs(work, exist_ok=True)
    families.prepare(codes, work)
    settings = ('ATOM_FILES_DIRECTORY = %s\nOUTPUT_CONTROL = 1 0 1 1 1\nSETUP_CODES = %s\n'
                'FEATURE_WEIGHTS = 1 0 0 0 0 0\nALIGN_WHAT = TREE\nRR_FILE = %s/blosum62.mat\n'
                'KEEP_MATRIX_KIND = ON\nGAP_PENALTIES = -10 -5\nOUTPUT_ALIGNMENT = %s.ali\n'
                % (work, ' '.join(codes), LIB, name))
    path = os.path.join(work, name + '.talign')
    with open(path, 'w') as f:
        f.write(settings)
    r = subprocess.run([driver, path], cwd=work, capture_output=True, text=True)
    if r.returncode != 0:
        return ['%s: driver exit status %d' % (name, r.returncode)]
    D, order, levels = parse_log(open(path + '.log').read(), codes)
    n = len(codes)
    failures = []
    if sorted(order) != sorted(codes) or len(levels) != n - 1:
        return ['%s: dendrogram lists %d leaves and %d levels for %d entries' % (name, len(order), len(levels), n)]
    if np.abs(D - D.T).max() > 0:
        failures.append('%s: printed matrix not symmetric' % name)
    # Weighted linkage is unchanged by adding a constant; scipy wants
    # non-negative distances.
    shift = 1.0 - D[~np.eye(n, dtype=bool)].min()
    Z = linkage(squareform(D + shift, checks=False), method='weighted')
    C = squareform(cophenet(Z)) - shift
    # The dendrogram's cophenetic distances: the highest level between two
    # leaves in the printed order.
    idx = {c: codes.index(c) for c in codes}
    P = np.zeros((n, n))
    for a in range(n):
        for b in range(a + 1, n):
            h = max(levels[a:b])
            P[idx[order[a]], idx[order[b]]] = P[idx[order[b]], idx[order[a]]] = h
    off = ~np.eye(n, dtype=bool)
    err = np.abs(P - C)[off].max()
    merges = np.sort(Z[:, 2] - shift)
    printed = np.sort(np.array(levels))
    # Near-ties: two candidate merges whose levels differ by less than the
    # print precision may come in either order.
    gaps = np.diff(np.unique(np.round(D[off], 3)))
    tied = len(gaps) and gaps.min() < TOLERANCE
    print('%s: %d entries, merge levels %.3f .. %.3f; largest cophenetic difference to scipy %.2e%s' % (
        name, n, printed[0], printed[-1], err, ' (near-ties in the matrix)' if tied else ''))
    if np.abs(merges - printed).max() > TOLERANCE:
        failures.append('%s: merge levels %s, scipy %s' % (name, printed, merges))
    if err > TOLERANCE:
        a, b = np.unravel_index(np.argmax(np.abs(P - C) * off), P.shape)
        failures.append('%s: %s and %s join at %.3f, scipy %.3f' % (name, codes[a], codes[b], P[a, b], C[a, b]))
    return failures


def main():
    driver, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.path.isdir(families.EX):
        print('t-coffee examples not installed: skipped')
        return 77
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    for name, codes in (('proteases', families.PROTEASES), ('tnfr', families.tnf_codes())):
        failures += check_family(driver, os.path.join(work, name), name, codes)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
