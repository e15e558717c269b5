"""Second derivatives and end slopes of scipy's natural cubic spline.

Input lines: dx followed by the values y(1..n).  Output per line: the n
second derivatives at the knots, then the slopes at both ends.
"""
import sys

import numpy as np
from scipy.interpolate import CubicSpline

for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    if not v:
        continue
    dx, y = v[0], np.array(v[1:])
    x = np.arange(len(y)) * dx
    s = CubicSpline(x, y, bc_type="natural")
    second = s(x, 2)
    ends = s(np.array([x[0], x[-1]]), 1)
    print(" ".join("%.9g" % t for t in list(second) + list(ends)))
