"""Independent computations for the structure-feature tests (gemmi, numpy,
mkdssp).  Residues are those of model 1 without waters, hetero groups,
hydrogens and alternative conformations, in file order.

usage:
  structure_oracle.py classes FILE LIBDIR   per residue: index phi psi chi1 main-chain-class chi1-class near-bound
  structure_oracle.py dssp FILE             per residue: index and the DSSP letter ("-" for none)
  structure_oracle.py neighbours FILE CUT [side|side_topology]
                                            per residue: index, count, neighbour indices (brute force)
  structure_oracle.py curvature FILE        per residue: index and the window curvature in degrees
"""
import math
import os
import subprocess
import sys
import tempfile

import gemmi
import numpy as np


def read(path):
    # Old files carry an identifier and line number in columns 73-80, where
    # current readers expect the element and charge.
    text = "".join(l[:72].rstrip() + "\n" if l.startswith(("ATOM", "HETATM")) else l for l in open(path))
    return gemmi.read_pdb_string(text)


def residues(path):
    st = read(path)
    st.setup_entities()
    st.remove_alternative_conformations()
    st.remove_hydrogens()
    st.remove_ligands_and_waters()
    return [(ch.name, r) for ch in st[0] for r in ch]


def dih(a, b, c, d):
    if None in (a, b, c, d):
        return -999.0
    return math.degrees(gemmi.calculate_dihedral(a.pos, b.pos, c.pos, d.pos))


def get(r, name):
    if r is None:
        return None
    return r.find_atom(name, "*")


def wrap(x):
    x = math.fmod(x, 360.0)
    if x < -180.0:
        x += 360.0
    if x > 180.0:
        x -= 360.0
    return x


def read_maps(path):
    lines = open(path).read().split("\n")
    letters = lines[0].strip()
    maps = {}
    i = 1
    while i < len(lines):
        if lines[i].startswith("RESIDUE"):
            name = lines[i].split()[1]
            maps[name] = [lines[i + 2 + k][2:38] for k in range(36)]
            i += 38
        else:
            i += 1
    return letters, maps


def read_resdih(path):
    lines = open(path).read().split("\n")
    i = next(k for k, l in enumerate(lines) if l.startswith("# START:")) + 3
    out = {}
    kmax = 0
    while i < len(lines) and lines[i].strip():
        name, n = lines[i].split()
        n = int(n)
        dihs = []
        for k in range(n):
            w = lines[i + 1 + k].split()
            atoms, nc = w[:4], int(w[4])
            vals = [float(v) for v in w[5:]]
            bins = vals[3 * nc:3 * nc + 2 * nc]
            dihs.append((atoms, [(bins[2 * j], bins[2 * j + 1]) for j in range(nc)]))
            kmax = max(kmax, nc)
        out[name] = dihs
        i += 1 + n
    return out, kmax


def classes(path, libdir):
    letters, maps = read_maps(os.path.join(libdir, "mnchdef.lib"))
    lib, kmax = read_resdih(os.path.join(libdir, "resdih.lib"))
    res = residues(path)
    for i, (_, r) in enumerate(res):
        prev = res[i - 1][1] if i > 0 else None
        nxt = res[i + 1][1] if i + 1 < len(res) else None
        phi = dih(get(prev, "C"), get(r, "N"), get(r, "CA"), get(r, "C"))
        psi = dih(get(r, "N"), get(r, "CA"), get(r, "C"), get(nxt, "N"))
        near = False
        if phi == -999.0 or psi == -999.0:
            mclass = len(letters) + 1
        else:
            a, b = wrap(phi), wrap(psi)
            for v in (a, b):
                if abs(v / 10.0 - round(v / 10.0)) * 10.0 < 0.01:
                    near = True
            c = 19 + int(a / 10.0)
            rr = 19 - int(b / 10.0)
            c = min(c, 36)
            rr = min(rr, 36)
            name = r.name if r.name in maps else "TYR"
            mclass = letters.index(maps[name][rr - 1][c - 1]) + 1
        chi1 = -999.0
        cclass = kmax + 1
        dl = lib.get(r.name, [])
        if len(dl) >= 5:
            atoms, bins = dl[4]
            chi1 = dih(get(r, atoms[0]), get(r, atoms[1]), get(r, atoms[2]), get(r, atoms[3]))
            if chi1 != -999.0:
                e = wrap(chi1)
                for k, (lo, hi) in enumerate(bins):
                    for edge in (lo, hi):
                        if abs(wrap(e - edge)) < 0.01:
                            near = True
                    if lo <= e <= hi or lo <= e + 360 <= hi or lo <= e - 360 <= hi:
                        cclass = k + 1
                        break
        print("%d %.4f %.4f %.4f %d %d %d" % (i + 1, phi, psi, chi1, mclass, cclass, 1 if near else 0))


def dssp(path):
    res = residues(path)
    with tempfile.TemporaryDirectory() as d:
        inp = os.path.join(d, "in.pdb")
        with open(inp, "w") as f:
            f.write("HEADER    TEST                                    01-JAN-00   1ABC              \n")
            f.write("CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1          \n")
            for line in open(path):
                if line.startswith("ATOM"):
                    f.write(line)
                if line.startswith("ENDMDL"):
                    break
            f.write("END\n")
        out = os.path.join(d, "out.dssp")
        subprocess.run(["mkdssp", "--output-format", "dssp", inp, out], check=True, capture_output=True)
        ss = {}
        started = False
        for line in open(out):
            if line.startswith("  #  RESIDUE"):
                started = True
                continue
            if started and len(line) > 16 and line[13] != "!":
                ss[(line[11], line[5:11].strip())] = line[16] if line[16] != " " else "-"
    for i, (ch, r) in enumerate(res):
        key = (ch, (str(r.seqid.num) + r.seqid.icode).strip())
        print("%d %s" % (i + 1, ss.get(key, "-")))


MAIN = ("N", "CA", "C", "O")


def neighbours(path, cut, mode):
    res = residues(path)
    pts, owner = [], []
    for i, (_, r) in enumerate(res):
        for a in r:
            if mode and a.name in MAIN:
                continue
            pts.append((a.pos.x, a.pos.y, a.pos.z))
            owner.append(i)
    p = np.array(pts, dtype=np.float64)
    owner = np.array(owner)
    n = len(res)
    near = [set() for _ in range(n)]
    for k in range(len(p)):
        d = np.sqrt(((p - p[k]) ** 2).sum(axis=1))
        for j in owner[np.nonzero(d <= cut)[0]]:
            if j != owner[k]:
                near[owner[k]].add(int(j))
    for i in range(n):
        lst = sorted(near[i])
        print(" ".join(str(v) for v in [i + 1, len(lst)] + [j + 1 for j in lst]))


def axis(points):
    p = np.array(points, dtype=np.float64)
    c = p - p.mean(axis=0)
    _, _, vt = np.linalg.svd(c)
    u = vt[0]
    if np.dot(c[-1] - c[0], u) < 0:
        u = -u
    return u


def curvature(path):
    res = residues(path)
    ca = [get(r, "CA") for _, r in res]
    n = len(res)
    out = [40.0] * n
    if n > 6:
        for i in range(3, n - 3):
            w1 = [(a.pos.x, a.pos.y, a.pos.z) for a in ca[i - 3:i + 1] if a is not None]
            if len(w1) < 2:
                continue
            w2 = [(a.pos.x, a.pos.y, a.pos.z) for a in ca[i:i + 4] if a is not None]
            if len(w2) < 2:
                continue
            u, v = axis(w1), axis(w2)
            out[i] = math.degrees(math.acos(max(-1.0, min(1.0, float(np.dot(u, v))))))
    for i in range(n):
        print("%d %.4f" % (i + 1, out[i]))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "classes":
        classes(sys.argv[2], sys.argv[3])
    elif cmd == "dssp":
        dssp(sys.argv[2])
    elif cmd == "neighbours":
        neighbours(sys.argv[2], float(sys.argv[3]), len(sys.argv) > 4)
    elif cmd == "curvature":
        curvature(sys.argv[2])
