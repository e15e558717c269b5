#!/usr/bin/python3
"""The modelling road (lib/modelling.top) on examples/data/1ubq.pdb with its
waters kept (HETATM_IO and WATER_IO on), the last water turned into a zinc
ion in place: the alignment's template and target rows are ubiquitin's
sequence, a chain break and one `w` per water, then `z`.

Checks: the job ends with exit status 0 and no error line; every water of
the model is its one O atom and the zinc its one ZN atom (no terminal patch
gave them N, CA, C or OT1/OT2, nor took a water's O), the zinc within 0.5 A
of its template place; the protein chain keeps its own termini (N of MET 1,
OT1 and OT2 of GLY 76); no peptide-plane restraint joins the protein to a
water or two waters (the restraint file names the atoms).  Plain Python; no
other tool.

    kept_waters_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_support import ONE_LETTER, Checks, residue_records, run_job, xyz  # noqa: E402

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION HETATM_IO = ON, WATER_IO = ON
NO_OPERATION ALIGNMENT_FILE = 'ubw.ali', TARGET_CODE = 'ubw', ;
  TEMPLATE_CODES = '1ubqw', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1, ;
  CG_ITERATIONS = 5, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

ZINC_LIMIT = 0.5  # A

check = Checks()


def template(src, data):
    """Writes data/1ubqw.pdb (the last water a zinc); returns its sequence, water count and zinc place."""
    lines = open(os.path.join(src, 'examples', 'data', '1ubq.pdb')).read().splitlines()
    waters = [k for k, l in enumerate(lines) if l.startswith('HETATM') and l[17:20] == 'HOH']
    last = lines[waters[-1]]
    lines[waters[-1]] = last[:12] + 'ZN    ZN' + last[20:76] + 'ZN'
    open(os.path.join(data, '1ubqw.pdb'), 'w').write('\n'.join(lines) + '\n')
    seq, seen = '', set()
    for l in lines:
        if l.startswith('ATOM') and l[22:27] not in seen:
            seen.add(l[22:27])
            seq += ONE_LETTER[l[17:20]]
    zinc = xyz(last)
    return seq, len(waters) - 1, zinc


def main():
    trv, libs, src, work = (os.path.abspath(a) for a in sys.argv[1:5])
    shutil.rmtree(work, ignore_errors=True)
    data = os.path.join(work, 'data')
    os.makedirs(data)
    seq, nwat, zinc = template(src, data)
    row = seq + '/' + 'w' * nwat + 'z'
    open(os.path.join(work, 'ubw.ali'), 'w').write(
        '>P1;1ubqw\nstructureX:1ubqw:FIRST:A:LAST:A:ubiquitin::-1.00:-1.00\n%s*\n\n'
        '>P1;ubw\nsequence:ubw:::::ubiquitin::-1.00:-1.00\n%s*\n' % (row, row))
    open(os.path.join(work, 'job.top'), 'w').write(JOB)
    run = run_job(trv, libs, work)
    log = open(os.path.join(work, 'job.log'), errors='replace').read()
    check(run.returncode == 0, 'the job ends with exit status 0 (%d)' % run.returncode)
    errors = re.findall(r'^\S+E> .*$', log, re.M)
    check(not errors, 'no error line in the log (%d, first: %s)' % (len(errors), errors[:2]))
    model_file = os.path.join(work, 'ubw.B99990001.pdb')
    check(os.path.exists(model_file), 'the model is written')
    if not os.path.exists(model_file):
        return 1
    model = residue_records(model_file)
    waters = [r for r in model if r[0] == 'HOH']
    check(len(waters) == nwat, 'the model has the %d waters (%d)' % (nwat, len(waters)))
    bad = [(r[1], [a for a, _ in r[2]]) for r in waters if [a for a, _ in r[2]] != ['O']]
    check(not bad, 'every water is one O atom (%d are not, first %s)' % (len(bad), bad[:2]))
    zn = [r for r in model if r[0] == 'ZN']
    check(len(zn) == 1 and [a for a, _ in zn[0][2]] == ['ZN'],
          'the zinc is one ZN atom (%s)' % [[a for a, _ in r[2]] for r in zn])
    if len(zn) == 1 and zn[0][2] and zn[0][2][0][0] == 'ZN':
        moved = math.dist(zn[0][2][0][1], zinc)
        check(moved <= ZINC_LIMIT, 'the zinc stays within %.1f A of its template place (%.2f)' % (ZINC_LIMIT, moved))
    protein = [r for r in model if r[0] in ONE_LETTER]
    check(len(protein) == len(seq), 'the protein has its %d residues (%d)' % (len(seq), len(protein)))
    if protein:
        first = [a for a, _ in protein[0][2]]
        last = [a for a, _ in protein[-1][2]]
        check('N' in first and 'CA' in first, 'the first residue keeps N and CA')
        check('OT1' in last and 'OT2' in last and 'O' not in last, 'the last residue has OT1 and OT2 (%s)' % last)
    # Peptide-plane restraints (group 13) of the restraint file: the atom
    # serials of the model read above.
    owner = {}
    serial = 0
    for r in model:
        for _ in r[2]:
            serial += 1
            owner[serial] = r[0]
    across = 0
    for line in open(os.path.join(work, 'ubw.rsr')):
        w = line.split()
        if w[:1] == ['R'] and len(w) > 8 and w[4] == '13':
            atoms = [int(a) for a in w[8:8 + int(w[5])]]
            across += any(owner.get(a) not in ONE_LETTER for a in atoms)
    check(across == 0, 'no peptide-plane restraint on a water or the zinc (%d)' % across)
    return check.status()


if __name__ == '__main__':
    sys.exit(main())
