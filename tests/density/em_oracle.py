"""Independent computations for the density-fitting tests (numpy, gemmi).

usage:
  em_oracle.py xplor MAP DUMP          parse the X-PLOR map with a reader of its own and compare it with
                                       DUMP ("i j k value" lines, grid indices): "ok N" or the differences
  em_oracle.py score CASES             the scores and model maps of the cases file (see score_cases)
  em_oracle.py masses PDB              total mass and centre of mass of the ATOM records of model 1
  em_oracle.py gemmi_map PDB N P Q OUT the gemmi density (electron scattering, blur 8 pi^2 (Q/2)^2, B 0) of
                                       the model on an N^3 grid of step P, written to OUT as one value a
                                       line in the fit's memory order (z fastest), grid point i at i P
  em_oracle.py make_target PDB N P Q SEED MAP TRUE START [ROTATE [SX,SY,SZ]]
                                       the recovery set-up: the model moved off centre (TRUE, the true
                                       placement), its gemmi map written as X-PLOR to MAP, and START: the
                                       true placement turned by a uniform random rotation about its centre
                                       of mass (none when ROTATE is 0) and moved by a whole number of voxels
                                       (-2..2 per axis at random, or the given ones)
  em_oracle.py rmsd A B                RMS deviation of the ATOM coordinates of two files, atoms in order
"""
import math
import sys

import numpy as np

F = np.float32


def nint(x):
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


# ---- X-PLOR maps -------------------------------------------------------------------

def read_xplor(path):
    lines = open(path).read().split('\n')
    pos = 1  # line 1 is empty
    ntitle = int(lines[pos][:8]); pos += 1
    pos += ntitle
    g = [int(lines[pos][8 * k:8 * k + 8]) for k in range(9)]; pos += 1
    pos += 1  # cell
    assert lines[pos].strip() == 'ZYX', lines[pos]; pos += 1
    na, amin, amax, nb, bmin, bmax, nc, cmin, cmax = g
    nx, ny, nz = amax - amin + 1, bmax - bmin + 1, cmax - cmin + 1
    out = {}
    for _ in range(nz):
        k = int(lines[pos][:8]); pos += 1
        vals = []
        while len(vals) < nx * ny:
            line = lines[pos]; pos += 1
            for c in range(0, len(line), 12):
                field = line[c:c + 12]
                if field.strip():
                    vals.append(float(field))
        for m, v in enumerate(vals):
            out[(amin + m % nx, bmin + m // nx, k)] = v
    footer = int(lines[pos][:8])
    return out, footer


def cmd_xplor(path, dump):
    vals, footer = read_xplor(path)
    bad = []
    count = 0
    for line in open(dump):
        i, j, k, v = line.split()
        key = (int(i), int(j), int(k))
        v = float(v)
        count += 1
        got = vals.get(key)
        if got is None or abs(got - v) > 5e-5 * max(abs(v), 1e-30):
            bad.append('%s: file %s, memory %r' % (key, got, v))
    if len(vals) != count:
        bad.append('file holds %d values, memory %d' % (len(vals), count))
    if footer != -9999:
        bad.append('footer %d' % footer)
    print('ok %d' % count if not bad else '\n'.join(bad[:10]))


# ---- Density functions and scores ---------------------------------------------------

def kernel(function, m, r, d2, q):
    sigma = F(F(q) * F(0.5))
    sigma2 = float(F(sigma * sigma))
    e = math.exp(d2 * 0.5 * (-1.0 / sigma2))
    w = 1.0 if d2 <= r * r else 0.0
    if function == 1:
        return m if d2 <= r * r else 0.0
    if function == 2:
        return m * e
    if function == 3:
        c = float(F(F(F(2.5066283) * F(q)) * F(0.5)))
        return m * (w + (1.0 - w) * e / (c * c * c))
    if function == 4:
        denom = (float(F(12.566371)) * r * r * r +
                 float(F(9.424778)) * q * (float(F(2.5066283)) * (sigma2 + r * r) + 2.0 * r * q))
        return 3.0 * m * (w + (1.0 - w) * e) / denom
    if function == 5:
        return m
    return 0.0


def half_width(function, p, q):
    if function == 1:
        return nint(float(F(F(2.0) / F(p))))
    if function == 5:
        return 0
    return nint(float(F(F(q) / (F(2.0) * F(p)))))


def filt(v, code, t):
    if code == 0:
        return v
    if code == 1:
        return v if v >= t else 0.0
    if code == 2:
        return 1.0 if v > t else (v if v == t else 0.0)
    if code == 3:
        return v * v
    return 0.0


def boxes(atoms, p, q, function, n):
    """Per atom the (grid point, kernel value) pairs of its box inside the grid."""
    h = half_width(function, p, q)
    for x, y, z, m, r in atoms:
        c = [nint(v / p) for v in (x, y, z)]
        pts = []
        for i in range(c[0] - h, c[0] + h + 1):
            for j in range(c[1] - h, c[1] + h + 1):
                for k in range(c[2] - h, c[2] + h + 1):
                    if 1 <= i <= n and 1 <= j <= n and 1 <= k <= n:
                        d2 = (i * p - x) ** 2 + (j * p - y) ** 2 + (k * p - z) ** 2
                        pts.append(((i, j, k), kernel(function, m, r, d2, q)))
        yield c, m, pts


def score_cases(path):
    """Cases file: 'map N' and N^3 values (z fastest); then per case 'case NAME P Q FUNCTION FILTER T' and
    'atoms K' with K lines 'x y z mass radius'.  Output per case: NAME fast full, then 'map' and the
    normalised model map (z fastest)."""
    toks = open(path).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return toks[pos - 1]

    assert take() == 'map'
    n = int(take())
    grid = np.array([float(take()) for _ in range(n ** 3)]).reshape((n, n, n))  # [x][y][z]
    out = []
    while pos < len(toks):
        assert take() == 'case'
        name = take()
        p, q = float(take()), float(take())
        function, code, t = int(take()), int(take()), float(take())
        assert take() == 'atoms'
        k = int(take())
        atoms = [tuple(float(take()) for _ in range(5)) for _ in range(k)]
        fast = 0.0
        for x, y, z, m, r in atoms:
            c = [nint(v / p) for v in (x, y, z)]
            if all(1 <= v <= n for v in c):
                fast += filt(grid[c[0] - 1, c[1] - 1, c[2] - 1], code, t) * m
        full = 0.0
        model = np.zeros((n, n, n))
        for c, m, pts in boxes(atoms, p, q, function, n):
            for (i, j, kk), val in pts:
                v = filt(grid[i - 1, j - 1, kk - 1], code, t)
                full += v * val * val if code == 3 else v * val
                model[i - 1, j - 1, kk - 1] += val
        mean = model.sum() * (1.0 / n ** 3)
        ss = ((model - mean) ** 2).sum()
        norm = (model - mean) / math.sqrt(ss / (n ** 3 - 1)) if ss > 0 else np.zeros_like(model)
        out.append('%s %.17g %.17g' % (name, fast, full))
        out.append('map ' + ' '.join('%.17g' % v for v in norm.reshape(-1)))
    print('\n'.join(out))


# ---- Models ---------------------------------------------------------------------------

TABLE = {'H': (1.008, 0.2245), 'C': (12.011, 2.0), 'N': (14.007, 1.85), 'O': (15.999, 1.77), 'S': (32.06, 2.0)}


def atom_records(path):
    out = []
    for line in open(path):
        if line.startswith('END'):
            break
        if line.startswith('ATOM'):
            out.append(line.rstrip('\n').ljust(80))
    return out


def cmd_masses(path):
    import gemmi
    st = gemmi.read_structure(path)
    xyz, mass = [], []
    for ch in st[0]:
        for res in ch:
            if res.het_flag == 'H':
                continue
            for at in res:
                xyz.append((at.pos.x, at.pos.y, at.pos.z))
                mass.append(float(F(TABLE[at.element.name.upper()][0])))
    xyz, mass = np.array(xyz), np.array(mass)
    c = (mass[:, None] * xyz).sum(0) / mass.sum()
    print('%d %.17g %.17g %.17g %.17g' % (len(mass), mass.sum(), c[0], c[1], c[2]))


def structure_b0(path):
    import gemmi
    st = gemmi.read_structure(path)
    for model in st:
        for ch in model:
            for res in ch:
                for at in res:
                    at.b_iso = 0.0
                    at.occ = 1.0
    return st


def gemmi_grid(st, n, p, q):
    import gemmi
    st.cell = gemmi.UnitCell(n * p, n * p, n * p, 90, 90, 90)
    st.spacegroup_hm = 'P 1'
    dc = gemmi.DensityCalculatorE()
    dc.d_min = 2.0 * p
    dc.blur = 8 * math.pi ** 2 * (q / 2) ** 2
    dc.set_grid_cell_and_spacegroup(st)
    dc.grid.set_size(n, n, n)
    dc.grid.fill(0)
    dc.add_model_density_to_grid(st[0])
    dc.grid.symmetrize_sum()
    g = np.array(dc.grid, copy=True)  # [u][v][w], point u at u p
    # grid point i of the fit lies at i p: gemmi index i mod n
    idx = np.arange(1, n + 1) % n
    return g[np.ix_(idx, idx, idx)]  # [x][y][z], x index 1..n


def cmd_gemmi_map(path, n, p, q, out):
    st = structure_b0(path)
    g = gemmi_grid(st, n, p, q)
    np.savetxt(out, g.reshape(-1), fmt='%.9g')


def write_xplor(path, g, p):
    n = g.shape[0]
    with open(path, 'w') as f:
        f.write('\n%8d\n%-20s\n' % (1, 'target map'))
        f.write(''.join('%8d' % v for v in (n, 1, n) * 3) + '\n')
        f.write(''.join('%12.5E' % v for v in (n * p,) * 3 + (90.0,) * 3) + '\n')
        f.write('ZYX\n')
        for k in range(n):
            f.write('%8d\n' % (k + 1))
            vals = g[:, :, k].T.reshape(-1)  # x fastest, then y
            for s in range(0, len(vals), 6):
                f.write(''.join('%12.5E' % v for v in vals[s:s + 6]) + '\n')
        f.write('%8d\n%12.4E %12.4E\n' % (-9999, g.mean(), g.std()))


def random_rotation(rng):
    # Uniform on SO(3): a uniform unit quaternion.
    u1, u2, u3 = rng.random(3)
    a, b = math.sqrt(1 - u1), math.sqrt(u1)
    w, x, y, z = a * math.sin(2 * math.pi * u2), a * math.cos(2 * math.pi * u2), \
        b * math.sin(2 * math.pi * u3), b * math.cos(2 * math.pi * u3)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def write_atoms(path, records, xyz):
    with open(path, 'w') as f:
        for rec, (x, y, z) in zip(records, xyz):
            f.write(rec[:30] + '%8.3f%8.3f%8.3f' % (x, y, z) + rec[54:].rstrip() + '\n')
        f.write('END\n')


def masses_of(records):
    out = []
    for rec in records:
        e = rec[76:78].strip().upper() or rec[13]
        out.append(float(F(TABLE[e][0])))
    return np.array(out)


def cmd_make_target(path, n, p, q, seed, map_out, true_out, start_out, rotate=True, shift=None):
    import gemmi
    rng = np.random.default_rng(seed)
    records = atom_records(path)
    xyz = np.array([[float(r[30:38]), float(r[38:46]), float(r[46:54])] for r in records])
    mass = masses_of(records)
    com = (mass[:, None] * xyz).sum(0) / mass.sum()
    # Off centre: the centre of mass 5 A from the grid centre on each axis.
    target = np.full(3, 0.5 * (n + 1) * p) + np.array([5.0, -4.0, 3.0]) * p
    true = xyz - com + target
    write_atoms(true_out, records, true)
    st = gemmi.read_structure(true_out)
    for model in st:
        for ch in model:
            for res in ch:
                for at in res:
                    at.b_iso = 0.0
                    at.occ = 1.0
    write_xplor(map_out, gemmi_grid(st, n, p, q), p)
    rot = random_rotation(rng)
    if not rotate:
        rot = np.identity(3)
    shift = (rng.integers(-2, 3, size=3) if shift is None else np.array(shift)) * p
    start = (true - target) @ rot.T + target + shift
    write_atoms(start_out, records, start)


def read_xyz(path):
    return np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in open(path) if l.startswith('ATOM')])


def cmd_rmsd(a, b):
    xa, xb = read_xyz(a), read_xyz(b)
    assert xa.shape == xb.shape, (xa.shape, xb.shape)
    print('%.6f' % math.sqrt(((xa - xb) ** 2).sum(1).mean()))


def main(argv):
    cmd = argv[1]
    if cmd == 'xplor':
        cmd_xplor(argv[2], argv[3])
    elif cmd == 'score':
        score_cases(argv[2])
    elif cmd == 'masses':
        cmd_masses(argv[2])
    elif cmd == 'gemmi_map':
        cmd_gemmi_map(argv[2], int(argv[3]), float(argv[4]), float(argv[5]), argv[6])
    elif cmd == 'make_target':
        rotate = len(argv) <= 10 or argv[10] == '1'
        shift = [int(v) for v in argv[11].split(',')] if len(argv) > 11 else None
        cmd_make_target(argv[2], int(argv[3]), float(argv[4]), float(argv[5]), int(argv[6]), argv[7], argv[8],
                        argv[9], rotate, shift)
    elif cmd == 'rmsd':
        cmd_rmsd(argv[2], argv[3])
    else:
        sys.exit('unknown command ' + cmd)


if __name__ == '__main__':
    main(sys.argv)
