#!/usr/bin/python3
"""1UBQ randomised and optimised back under restraints of its own geometry.

Writes, in the working directory: the native's restraints (Gaussian
distances, sd 0.1 A: every pair of atoms of one or two neighbouring residues
closer than 3.0 A, standing in for the stereochemistry, every CA-CA pair and
every main-chain N-O pair closer than 10 A), the native with every coordinate
moved by a uniform random amount of up to 3 A, and a TOP script that
optimises it with section 1 of the schedule library (variable target
function, step by step) and then section 2 (molecular dynamics, then
conjugate gradients).  Runs the program and prints the CA RMSD of the result
to the native after least-squares superposition (numpy Kabsch); exit status 1
when it is 1.0 A or more, 77 (skipped) without numpy.

Usage: optimise_ubiquitin.py TREVANIX LIBS_LIB NATIVE_PDB WORK_DIR
"""
import os
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    print('numpy not available: skipped')
    sys.exit(77)


def atoms_of(path):
    out = []
    for line in open(path):
        if line.startswith('ATOM'):
            out.append((line[12:16].strip(), int(line[22:26]), line))
    return out


def coords(lines):
    return np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in lines])


def kabsch_rmsd(a, b):
    a = a - a.mean(0)
    b = b - b.mean(0)
    u, s, vt = np.linalg.svd(a.T @ b)
    d = np.sign(np.linalg.det(u @ vt))
    s[-1] *= d
    e = (a * a).sum() + (b * b).sum() - 2 * s.sum()
    return np.sqrt(max(e, 0.0) / len(a))


def main():
    trv, libs, native, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    atoms = atoms_of(native)
    xyz = coords([a[2] for a in atoms])
    n = len(atoms)
    d = np.sqrt(((xyz[:, None] - xyz[None]) ** 2).sum(-1))
    res = np.array([a[1] for a in atoms])
    name = [a[0] for a in atoms]
    lines = ['TREVANIX5 VERSION: TREVANIX FORMAT']
    for i in range(n):
        for j in range(i + 1, n):
            local = abs(res[i] - res[j]) <= 1 and d[i, j] < 3.0
            ca = name[i] == 'CA' and name[j] == 'CA' and d[i, j] < 10.0
            no = {name[i], name[j]} == {'N', 'O'} and d[i, j] < 10.0
            if local or ca or no:
                group = 1 if local else 9
                lines.append('R    3   1   1 %3d   2   2   0 %5d %5d %12.4f %9.4f' % (group, i + 1, j + 1, d[i, j], 0.1))
    open('native.rsr', 'w').write('\n'.join(lines) + '\n')
    rng = np.random.default_rng(20261214)
    moved = xyz + rng.uniform(-3.0, 3.0, xyz.shape)
    with open('random.pdb', 'w') as f:
        for (_, _, line), c in zip(atoms, moved):
            f.write(line[:30] + '%8.3f%8.3f%8.3f' % tuple(c) + line[54:])
        f.write('END\n')
    steps = ['NO_OPERATION DYNAMIC_SPHERE = OFF, DYNAMIC_PAIRS = OFF, MAX_ITERATIONS = 300',
             "READ_MODEL FILE_NAME = 'random.pdb'",
             "READ_RESTRAINTS FILE_NAME = 'native.rsr'",
             'MAKE_SCHEDULE SCHEDULE_SECTION = 1']
    steps += ['OPTIMIZE SCHEDULE_STEP = %d' % k for k in range(1, 15)]
    steps += ['MAKE_SCHEDULE SCHEDULE_SECTION = 2',
              'OPTIMIZE SCHEDULE_STEP = 1, MAX_ITERATIONS = 200, MD_TIME_STEP = 2.0',
              'OPTIMIZE SCHEDULE_STEP = 2, MAX_ITERATIONS = 1000',
              "WRITE_MODEL FILE_NAME = 'optimised.pdb'"]
    open('optimise.top', 'w').write('\n'.join(steps) + '\n')
    env = dict(os.environ, LIBS_LIB100=libs)
    st = subprocess.run([trv, 'optimise.top'], env=env).returncode
    if st != 0:
        print('trevanix exit status', st)
        return 1
    out = atoms_of('optimised.pdb')
    ca = [i for i, a in enumerate(atoms) if a[0] == 'CA']
    got = coords([out[i][2] for i in ca])
    before = kabsch_rmsd(moved[ca], xyz[ca])
    after = kabsch_rmsd(got, xyz[ca])
    print('CA RMSD to the native: randomised %.3f A, optimised %.3f A' % (before, after))
    return 0 if after < 1.0 else 1


if __name__ == '__main__':
    sys.exit(main())
