"""Independent volumes for the volume tests: the count of points of a fine
grid inside any atom (union volume), and of points inside a sphere that lie in
no atom (the cavity of a closed shell).  Input: a file of "x y z r" lines."""
import sys

import numpy as np


def load(path):
    a = np.loadtxt(path, ndmin=2)
    return a[:, :3], a[:, 3]


def covered(xyz, r, step, lo, hi):
    axes = [np.arange(lo[d] + step / 2, hi[d], step) for d in range(3)]
    grid = np.zeros((len(axes[0]), len(axes[1]), len(axes[2])), dtype=bool)
    for p, rad in zip(xyz, r):
        sl = []
        for d in range(3):
            i0 = max(0, int(np.floor((p[d] - rad - lo[d]) / step)))
            i1 = min(len(axes[d]), int(np.ceil((p[d] + rad - lo[d]) / step)) + 1)
            sl.append(slice(i0, i1))
        gx, gy, gz = np.meshgrid(axes[0][sl[0]], axes[1][sl[1]], axes[2][sl[2]], indexing="ij")
        inside = (gx - p[0]) ** 2 + (gy - p[1]) ** 2 + (gz - p[2]) ** 2 < rad * rad
        grid[sl[0], sl[1], sl[2]] |= inside
    return grid, axes


def main():
    mode, path, step = sys.argv[1], sys.argv[2], float(sys.argv[3])
    xyz, r = load(path)
    if mode == "union":
        lo = xyz.min(axis=0) - r.max() - step
        hi = xyz.max(axis=0) + r.max() + step
        grid, _ = covered(xyz, r, step, lo, hi)
        print(f"{grid.sum() * step ** 3:.3f}")
    else:  # cavity of a shell centred at the origin with radius argv[4]
        radius = float(sys.argv[4])
        lo = np.array([-radius] * 3)
        hi = np.array([radius] * 3)
        grid, axes = covered(xyz, r, step, lo, hi)
        gx, gy, gz = np.meshgrid(*axes, indexing="ij")
        ball = gx ** 2 + gy ** 2 + gz ** 2 < radius * radius
        print(f"{(ball & ~grid).sum() * step ** 3:.3f}")


if __name__ == "__main__":
    main()
