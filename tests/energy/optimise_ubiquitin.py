#!/usr/bin/python3
"""1UBQ randomised and optimised back under its stereochemical restraints and
distances of its own geometry.

The program first builds the model of 1UBQ from its own structure (topology
of the heavy-atom library from the sequence, coordinates transferred, the
rest built), derives its stereochemical restraints (bonds, angles,
dihedrals, impropers from the parameter library) and writes them with the
model.  The test adds the native's Gaussian distances (sd 0.1 A) of every
CA-CA pair and every main-chain N-O pair closer than 10 A, moves every
coordinate of the model by a uniform random amount of up to 3 A, and writes
a TOP script that optimises it with section 1 of the schedule library
(variable target function, step by step) and then section 2 (molecular
dynamics, then conjugate gradients).  Runs the program and prints the CA
RMSD of the result to the native after least-squares superposition (numpy
Kabsch); exit status 1 when it is 1.0 A or more, 77 (skipped) without numpy.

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

from ubiquitin_model import model_script, write_model_inputs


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


def run(trv, libs, script):
    env = dict(os.environ, LIBS_LIB100=libs)
    return subprocess.run([trv, script], env=env).returncode


def main():
    trv, libs, native, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    # The model of 1UBQ and its stereochemical restraints.
    write_model_inputs('.', native)
    open('build.top', 'w').write(model_script('stereo.rsr', 'model.pdb'))
    st = run(trv, libs, 'build.top')
    if st != 0:
        print('trevanix exit status', st, 'building the model')
        return 1
    native_atoms = atoms_of(native)
    native_ca = coords([a[2] for a in native_atoms if a[0] == 'CA'])
    atoms = atoms_of('model.pdb')
    xyz = coords([a[2] for a in atoms])
    n = len(atoms)
    d = np.sqrt(((xyz[:, None] - xyz[None]) ** 2).sum(-1))
    name = [a[0] for a in atoms]
    lines = open('stereo.rsr').read().splitlines()
    stereo = sum(1 for l in lines if l.startswith('R '))
    for i in range(n):
        for j in range(i + 1, n):
            ca = name[i] == 'CA' and name[j] == 'CA' and d[i, j] < 10.0
            no = {name[i], name[j]} == {'N', 'O'} and d[i, j] < 10.0
            if ca or no:
                lines.append('R    3   1   1   9   2   2   0 %5d %5d %12.4f %9.4f' % (i + 1, j + 1, d[i, j], 0.1))
    print('%d stereochemical restraints, %d distances' % (stereo, sum(1 for l in lines if l.startswith('R ')) - stereo))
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
    st = run(trv, libs, 'optimise.top')
    if st != 0:
        print('trevanix exit status', st)
        return 1
    out = atoms_of('optimised.pdb')
    ca = [i for i, a in enumerate(atoms) if a[0] == 'CA']
    got = coords([out[i][2] for i in ca])
    if len(ca) != len(native_ca):
        print('%d CA atoms in the model, %d in the native' % (len(ca), len(native_ca)))
        return 1
    before = kabsch_rmsd(moved[ca], native_ca)
    after = kabsch_rmsd(got, native_ca)
    print('CA RMSD to the native: randomised %.3f A, optimised %.3f A' % (before, after))
    return 0 if after < 1.0 else 1


if __name__ == '__main__':
    sys.exit(main())
