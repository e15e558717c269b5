#!/usr/bin/python3
"""Helix restraints (MAKE_RESTRAINTS, type ALPHA) against the native helix of
ubiquitin (1UBQ) as mkdssp assigns it.

The alpha helix of 1UBQ is taken from mkdssp's secondary structure (the
longest run of "H").  The program derives ALPHA restraints over exactly those
residues; every derived distance restraint (one Gaussian between two atoms) is
then measured in the native structure (gemmi), and at least 90 % of them must
lie within 3 standard deviations of their means.  The closed-form counts are
checked as well: one O(i)-N(i+4) hydrogen-bond restraint per residue i with
i + 4 in the helix, and one main-chain dihedral-class restraint per residue.

Usage: helix_oracle.py <trevanix> <library list>
Exit status 0 when all holds, 77 (skipped) without mkdssp or gemmi.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsr_jobs import read_restraints, run_job  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, '..', '..', 'examples', 'data', '1ubq.pdb')
MKDSSP = shutil.which('mkdssp')

try:
    import gemmi
except ImportError:
    print('gemmi not available: skipped')
    sys.exit(77)
if MKDSSP is None:
    print('mkdssp not available: skipped')
    sys.exit(77)


def helix_residues(work):
    """(first, last) residue numbers of the longest "H" run mkdssp assigns."""
    out = os.path.join(work, 'ubq.dssp')
    subprocess.run([MKDSSP, '--output-format', 'dssp', MODEL, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        lines = f.read().split('\n')
    start = next(i for i, l in enumerate(lines) if l.startswith('  #  RESIDUE'))
    runs, cur = [], []
    for line in lines[start + 1:]:
        if len(line) < 17 or line[13] == '!':
            if cur:
                runs.append(cur)
            cur = []
            continue
        if line[16] == 'H':
            cur.append(int(line[5:10]))
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    best = max(runs, key=len)
    return best[0], best[-1]


def main():
    trv, libs = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix='trv_helix_')
    failures = []
    try:
        first, last = helix_residues(work)
        shutil.copy(MODEL, os.path.join(work, 'ubq.pdb'))
        script = f"""NO_OPERATION STOP_ON_ERROR = 99
READ_MODEL FILE_NAME = 'ubq.pdb'
WRITE_MODEL FILE_NAME = 'model.pdb'
MAKE_RESTRAINTS RESTRAINT_TYPE = 'ALPHA', RESIDUE_LIST = '{first}:A' '{last}:A', ADD_RESTRAINTS = ON
WRITE_RESTRAINTS FILE_NAME = 'helix.rsr'
"""
        run_job(trv, libs, work, script)
        st = gemmi.read_structure(os.path.join(work, 'model.pdb'))
        atoms = [(res.seqid.num, a.name, a.pos) for res in st[0][0] for a in res]
        rs = read_restraints(os.path.join(work, 'helix.rsr'))
        distances = [(a, p) for rec, a, p in rs if rec[0] == 3 and rec[4] == 2]
        within = 0
        hbonds = 0
        for (i, j), (mean, sd) in distances:
            ri, ni, pi = atoms[i - 1]
            rj, nj, pj = atoms[j - 1]
            if not first <= ri <= last or not first <= rj <= last:
                failures.append('restraint %d-%d outside the helix %d-%d' % (ri, rj, first, last))
            if ni == 'O' and nj == 'N' and rj == ri + 4:
                hbonds += 1
            if abs(pi.dist(pj) - mean) <= 3.0 * sd:
                within += 1
        others = len(rs) - len(distances)
        n = last - first + 1
        print('helix %d-%d: %d distance restraints, %d within 3 SD of the native (%.1f %%); '
              '%d O-N(i+4); %d other restraints' % (first, last, len(distances), within,
                                                    100.0 * within / max(len(distances), 1), hbonds, others))
        if not distances or within < 0.9 * len(distances):
            failures.append('%d of %d distance restraints within 3 SD (90 %% needed)' % (within, len(distances)))
        if hbonds != n - 4:
            failures.append('%d O(i)-N(i+4) restraints, %d expected' % (hbonds, n - 4))
        if others != n:
            failures.append('%d main-chain class restraints, %d expected' % (others, n))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
