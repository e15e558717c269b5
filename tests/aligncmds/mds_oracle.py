#!/usr/bin/env python3
"""Classical multidimensional scaling of a labelled distance matrix file with
numpy: prints the eigenvalues of the double-centred matrix (largest first),
then one line per point with its coordinates in two dimensions."""
import sys

import numpy as np

lines = open(sys.argv[1]).read().splitlines()
n = int(lines[0].split()[0])
d = np.array([[float(x) for x in ln[10:].split()[:n]] for ln in lines[1:n + 1]], dtype=float)
j = np.eye(n) - np.ones((n, n)) / n
b = -0.5 * j @ (d * d) @ j
w, v = np.linalg.eigh(b)
order = np.argsort(w)[::-1]
w, v = w[order], v[:, order]
print(" ".join("%.8g" % x for x in w))
for i in range(n):
    print(" ".join("%.8g" % (np.sqrt(w[k]) * v[i, k] if w[k] > 1e-8 else 0.0) for k in range(min(2, n))))
