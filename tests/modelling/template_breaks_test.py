#!/usr/bin/python3
"""The modelling road on a template with missing residues, aligned by plain
needle (tests/data/breaks/, made by make_break_fixture.py): an adenylyl
cyclase C2a domain from its C1a homologue with three stretches of residues
cut out.  Needle aligns consecutive target residues to the residues on both
sides of each break, so the template's main-chain dihedrals measured across
a break (nonsense values, omega -102, 149 and 82 degrees here) would
restrain the target there.

Checks: the job ends cleanly; every omega restraint of a target peptide
facing a template break is a single trans component (library data only: the
template's peptide across the break is not measured); and no model has a
cis non-proline peptide unless the template peptide aligned to it is cis
(the template has none).  Plain Python; no other tool.

    template_breaks_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import shutil
import subprocess
import sys

PEPTIDE_BREAK = 2.0  # C-N distance above which a chain breaks, A
CIS_LIMIT = 90.0     # |omega| below this is not trans, degrees

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'c2a_from_c1a.ali', TARGET_CODE = '1cs4b', ;
  TEMPLATE_CODES = '1cs4a', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 2, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

failures = []


def check(ok, what):
    print(('ok      ' if ok else 'FAILED  ') + what)
    if not ok:
        failures.append(what)


def residues(path):
    """[(name, number, {atom: (x, y, z)}, {atom: serial})] in file order."""
    out, key = [], None
    for line in open(path):
        if not line.startswith('ATOM'):
            continue
        k = (line[21], line[22:27])
        if k != key:
            out.append((line[17:20], line[22:27].strip(), {}, {}))
            key = k
        name = line[12:16].strip()
        out[-1][2][name] = tuple(float(line[c:c + 8]) for c in (30, 38, 46))
        out[-1][3][name] = int(line[6:11])
    return out


def dihedral(p0, p1, p2, p3):
    def sub(a, b):
        return [a[i] - b[i] for i in range(3)]

    def cross(a, b):
        return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

    def dot(a, b):
        return sum(a[i] * b[i] for i in range(3))
    b1, b2, b3 = sub(p1, p0), sub(p2, p1), sub(p3, p2)
    n1, n2 = cross(b1, b2), cross(b2, b3)
    m = cross(n1, b2)
    return math.degrees(math.atan2(dot(m, n2) / math.sqrt(dot(b2, b2)), dot(n1, n2)))


def omegas(res):
    """{k: omega of the peptide after residue k (0-based)} where both residues hold CA, C / N, CA."""
    out = {}
    for k in range(len(res) - 1):
        a, b = res[k][2], res[k + 1][2]
        if all(n in a for n in ('CA', 'C')) and all(n in b for n in ('N', 'CA')):
            out[k] = dihedral(a['CA'], a['C'], b['N'], b['CA'])
    return out


def alignment(path):
    """{code: aligned text} of a PIR file."""
    rows, code, text = {}, None, []
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        if lines[k].startswith('>P1;'):
            code, text = lines[k][4:].strip(), []
            k += 2
            while k < len(lines):
                text.append(lines[k].strip())
                if lines[k].rstrip().endswith('*'):
                    break
                k += 1
            rows[code] = ''.join(text).rstrip('*')
        k += 1
    return rows


def main():
    trv, libs, src, work = sys.argv[1:5]
    fixture = os.path.join(src, 'tests', 'data', 'breaks')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, 'data'))
    shutil.copy(os.path.join(fixture, '1cs4a.pdb'), os.path.join(work, 'data'))
    shutil.copy(os.path.join(fixture, 'c2a_from_c1a.ali'), work)
    open(os.path.join(work, 'job.top'), 'w').write(JOB)
    run = subprocess.run([trv, 'job.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    check(run.returncode == 0, 'the job ends with exit status 0 (%d)' % run.returncode)
    if run.returncode != 0:
        print(run.stdout[-3000:])
        return 1

    # The template's breaks and cis peptides, and which target residue each
    # template residue is aligned to.
    tmpl = residues(os.path.join(fixture, '1cs4a.pdb'))
    breaks = set()
    for k in range(len(tmpl) - 1):
        c, n = tmpl[k][2].get('C'), tmpl[k + 1][2].get('N')
        if c and n and math.dist(c, n) > PEPTIDE_BREAK:
            breaks.add(k)
    check(len(breaks) == 3, 'the template breaks three times (%d)' % len(breaks))
    template_cis = {k for k, w in omegas(tmpl).items() if abs(w) < CIS_LIMIT and k not in breaks}
    rows = alignment(os.path.join(work, 'c2a_from_c1a.ali'))
    to_template = {}   # target residue (0-based) -> template residue (0-based)
    i = j = 0
    for a, b in zip(rows['1cs4b'], rows['1cs4a']):
        if a != '-' and b != '-':
            to_template[i] = j
        i += a != '-'
        j += b != '-'
    facing = sorted(i for i, j in to_template.items() if j in breaks)
    # Consecutive target residues on both sides of a break: the plain
    # alignment puts no gap there.
    across = [i for i in facing if to_template.get(i + 1) == to_template[i] + 1]
    check(len(across) >= 2, 'needle aligns consecutive target residues across the breaks (%d)' % len(across))

    model = residues(os.path.join(work, '1cs4b.B99990001.pdb'))
    serial = {}
    for k, r in enumerate(model):
        for name, s in r[3].items():
            serial[s] = (k, name)
    # Omega restraints (group 13) of the peptides after the facing residues.
    single_trans, seen = True, 0
    for line in open(os.path.join(work, '1cs4b.rsr')):
        w = line.split()
        if not w or w[0] != 'R' or int(w[4]) != 13:
            continue
        atoms = [int(x) for x in w[8:12]]
        k, name = serial[atoms[0]]
        if k not in facing or name != 'CA':
            continue
        seen += 1
        form, modality, params = int(w[1]), int(w[2]), [float(x) for x in w[12:]]
        mean = params[0]
        if not (form == 3 and modality == 1 and abs(abs(mean) - math.pi) < 0.2):
            single_trans = False
            print('  omega restraint of %s%s-%s%s: %s' % (model[k][0], model[k][1], model[k + 1][0],
                                                          model[k + 1][1], ' '.join(w[1:3] + w[12:])))
    check(seen == len(facing), 'every residue facing a break has an omega restraint (%d of %d)'
          % (seen, len(facing)))
    check(single_trans, 'the omega restraints facing the breaks are single trans components')

    for m in (1, 2):
        path = os.path.join(work, '1cs4b.B9999%04d.pdb' % m)
        res = residues(path)
        bad = []
        for k, w in omegas(res).items():
            if abs(w) >= CIS_LIMIT or res[k + 1][0] == 'PRO':
                continue
            if to_template.get(k) in template_cis:
                continue
            bad.append('%s%s-%s%s %.0f' % (res[k][0], res[k][1], res[k + 1][0], res[k + 1][1], w))
        check(not bad, 'model %d: no cis non-proline peptide where the template has none %s' % (m, bad))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
