#!/usr/bin/python3
"""A numpy-vectorised evaluation of the terms that bench_energy times, from
the same term file, for the per-term cost comparison.

Input (argument 1): "natm" then natm lines "x y z"; then sections
"bonds n" (i j mean sd), "angles n" (i j k mean sd), "cosines n"
(i j k l phase force periodicity), "mgauss n" (i j w1 w2 m1 m2 s1 s2) and
"pairs n" (i j bound sd); atoms from 1.
Output: one line "ns_per_term energy" (energy and gradient, best of several
repetitions).
"""
import sys
import time

import numpy as np

RT = 0.5900991


def read(path):
    lines = open(path).read().split("\n")
    natm = int(lines[0])
    xyz = np.array([list(map(float, l.split())) for l in lines[1:1 + natm]])
    pos = 1 + natm
    sec = {}
    while pos < len(lines) and lines[pos].strip():
        name, n = lines[pos].split()
        n = int(n)
        sec[name] = np.array([list(map(float, l.split())) for l in lines[pos + 1:pos + 1 + n]]).reshape(n, -1)
        pos += 1 + n
    return xyz, sec


def energy(xyz, s):
    g = np.zeros_like(xyz)
    e = 0.0
    for name in ("bonds", "pairs"):
        t = s[name]
        if not len(t):
            continue
        i = t[:, 0].astype(int) - 1
        j = t[:, 1].astype(int) - 1
        d = xyz[i] - xyz[j]
        r = np.sqrt((d * d).sum(1))
        dev = r - t[:, 2]
        if name == "pairs":
            dev = np.minimum(dev, 0.0)
        z = dev / t[:, 3]
        e += 0.5 * RT * (z * z).sum()
        f = (RT * z / t[:, 3] / np.maximum(r, 1e-15))[:, None] * d
        np.add.at(g, i, f)
        np.add.at(g, j, -f)
    t = s["angles"]
    i, j, k = (t[:, c].astype(int) - 1 for c in range(3))
    a = xyz[i] - xyz[j]
    b = xyz[k] - xyz[j]
    la = np.sqrt((a * a).sum(1))
    lb = np.sqrt((b * b).sum(1))
    c = np.clip((a * b).sum(1) / (la * lb), -1, 1)
    th = np.arccos(c)
    z = (th - t[:, 3]) / t[:, 4]
    e += 0.5 * RT * (z * z).sum()
    de = RT * z / t[:, 4]
    sn = np.maximum(np.abs(np.sin(th)), 1e-15)
    ua = a / la[:, None]
    ub = b / lb[:, None]
    g1 = (ua * c[:, None] - ub) / (la * sn)[:, None] * de[:, None]
    g3 = (ub * c[:, None] - ua) / (lb * sn)[:, None] * de[:, None]
    np.add.at(g, i, g1)
    np.add.at(g, k, g3)
    np.add.at(g, j, -(g1 + g3))
    t = s["cosines"]
    i, j, k, l = (t[:, c].astype(int) - 1 for c in range(4))
    F = xyz[i] - xyz[j]
    G = xyz[k] - xyz[j]
    H = xyz[k] - xyz[l]
    A = np.cross(F, G)
    B = np.cross(G, H)
    gl = np.sqrt((G * G).sum(1))
    phi = np.arctan2((np.cross(A, B) * G).sum(1) / gl, (A * B).sum(1))
    n = t[:, 6]
    e += (np.abs(t[:, 5]) - t[:, 5] * np.cos(n * phi + t[:, 4])).sum()
    de = t[:, 5] * n * np.sin(n * phi + t[:, 4])
    s1 = (gl / (A * A).sum(1))[:, None] * A
    s4 = (-gl / (B * B).sum(1))[:, None] * B
    p = ((F * G).sum(1) / gl ** 2)[:, None]
    q = ((G * H).sum(1) / gl ** 2)[:, None]
    for idx, v in ((i, s1), (j, (p - 1) * s1 - q * s4), (k, (q - 1) * s4 - p * s1), (l, s4)):
        np.add.at(g, idx, v * de[:, None])
    t = s["mgauss"]
    i = t[:, 0].astype(int) - 1
    j = t[:, 1].astype(int) - 1
    d = xyz[i] - xyz[j]
    r = np.sqrt((d * d).sum(1))
    z1 = (r - t[:, 4]) / t[:, 6]
    z2 = (r - t[:, 5]) / t[:, 7]
    t1 = t[:, 2] * np.exp(-0.5 * z1 * z1) / (2.5066283 * t[:, 6])
    t2 = t[:, 3] * np.exp(-0.5 * z2 * z2) / (2.5066283 * t[:, 7])
    sm = np.maximum(t1 + t2, 1e-37)
    e += (-RT * np.log(sm)).sum()
    de = RT * (t1 * z1 / t[:, 6] + t2 * z2 / t[:, 7]) / sm
    f = (de / r)[:, None] * d
    np.add.at(g, i, f)
    np.add.at(g, j, -f)
    return e, g


def main():
    xyz, s = read(sys.argv[1])
    nterms = sum(len(v) for v in s.values())
    best = 1e30
    e = 0.0
    for _ in range(5):
        t0 = time.perf_counter()
        e, _g = energy(xyz, s)
        best = min(best, time.perf_counter() - t0)
    print("%.3f %.6f" % (best * 1e9 / nterms, e))


main()
