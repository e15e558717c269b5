#!/usr/bin/python3
"""Progress records and snapshots of the optimisers, read back with gemmi.

Ubiquitin shaken by 4 A under its CA-CA restraints is optimised by
conjugate gradients (at most 60 evaluations, a record every 10 iterations)
and by molecular dynamics (100 steps, a record every 10) with REPORT_PDB.  The
records on the auxiliary file are those of iterations 0, 10, 20, ... and of
the last one the report gives, and of steps 0, 10, ..., 100, 101; each snapshot file (number = record / 10, the last record taking
the number of the one before it) is read by gemmi with the model's atoms in
order (the file's less its water), at defined coordinates.

    snapshot_files_test.py TREVANIX LIBS_LIST SCRIPT_DATA_DIR WORK_DIR

Exits 77 (skipped) without gemmi.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

try:
    import gemmi
except ImportError:
    print('gemmi missing: skipped')
    sys.exit(77)

SCRIPT = """NO_OPERATION STOP_ON_ERROR = 1, DYNAMIC_SPHERE = OFF, DYNAMIC_PAIRS = OFF
READ_MODEL FILE_NAME = '1ubq.pdb'
READ_RESTRAINTS FILE_NAME = 'ca.rsr'
RANDOMIZE_COORDINATES RANDOM_DEVIATION = 4.0, RAND_SEED = -7
OPEN_AUXILIARY_FILE FILE_NAME = 'cg.dat'
OPTIMIZE OPTIMIZATION_METHOD = 1, MAX_ITERATIONS = 60, MIN_ATOM_SHIFT = 0.0, PROGRESS_INTERVAL = 10, ;
  OUTPUT = 'REPORT_PDB', FILE_NAME_ROOT = 'cg'
OPEN_AUXILIARY_FILE FILE_NAME = 'md.dat'
OPTIMIZE OPTIMIZATION_METHOD = 3, MAX_ITERATIONS = 100, PROGRESS_INTERVAL = 10, OUTPUT = 'REPORT_PDB', ;
  FILE_NAME_ROOT = 'md', RAND_SEED = -3
OPEN_AUXILIARY_FILE FILE_NAME = 'none.dat'
"""


def records(path):
    return [int(line.split()[0]) for line in open(path) if line.strip()]


def main():
    trv, libs, data, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for f in ('1ubq.pdb', 'ca.rsr'):
        shutil.copy(os.path.join(data, f), work)
    open(os.path.join(work, 'snap.top'), 'w').write(SCRIPT)
    env = dict(os.environ, LIBS_LIB100=libs)
    run = subprocess.run([trv, 'snap.top'], cwd=work, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        print(open(os.path.join(work, 'snap.log')).read()[-3000:])
        print('trevanix failed')
        return 1
    native = gemmi.read_structure(os.path.join(work, '1ubq.pdb'))
    native.remove_ligands_and_waters()   # the model is read without water
    model = native[0]
    names = [(r.seqid.num, a.name) for ch in model for r in ch for a in r]
    log = open(os.path.join(work, 'snap.log')).read()
    last = int(re.search(r'Number of iterations +: +(\d+)', log).group(1))
    print('conjugate-gradient iterations', last)
    errors = 0 if last > 20 else 1
    cg_records = list(range(0, last, 10)) + [last]
    for root, want_records, want_numbers in (('cg', cg_records, {r // 10 for r in cg_records}),
                                             ('md', list(range(0, 101, 10)) + [101], set(range(11)))):
        got = records(os.path.join(work, root + '.dat'))
        files = sorted(glob.glob(os.path.join(work, root + '.B*')))
        print(root, 'records', got, 'snapshots', [os.path.basename(f) for f in files])
        if got != want_records:
            errors += 1
        if len(files) != len(want_numbers):
            errors += 1
        for f in files:
            st = gemmi.read_pdb(f)
            atoms = [(r.seqid.num, a.name) for ch in st[0] for r in ch for a in r]
            far = [a for ch in st[0] for r in ch for a in r if max(abs(a.pos.x), abs(a.pos.y), abs(a.pos.z)) > 500]
            if atoms != names or far:
                print(os.path.basename(f), 'atoms differ or undefined:', len(atoms), len(names), len(far))
                errors += 1
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
