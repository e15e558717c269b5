#!/usr/bin/python3
"""Standard deviations of template distance restraints (MAKE_RESTRAINTS,
type DISTANCE, the models of lib/trvprm.lib) recomputed per restraint.

Two target <- template pairs of the serine proteases of t-coffee-examples,
1FI8 <- 3G01B and 1MZDA <- 1OP8F (lower identity), aligned as the library's
generator aligns its training pairs (tools/gen_trvprm.py: BLOSUM62, gap 10 +
0.5, free end gaps).  For every restraint of C-alpha pairs (model 1: three
features, quadratic; model 5: four features, cubic) and of C-beta pairs
(models 2 and 4) the features are computed here from the alignment and the
structures: the template distance (numpy), the mean template accessibility
(the program's own ".psa" of the template), the identity fraction and the
mean gap distance (the generator's definitions, a chain break of the
template counting as a gap).  The library polynomial
with the gap penalty, evaluated on them, must give the restraint's SD within
1e-4, plus the polynomial's slope times half the .psa's print step of the
accessibility.  Then, per model, the median SD rises over the template-distance
bins 0-5, 5-10 and 10-15 A, and in each bin is larger for the lower-identity
pair (one known exception, KNOWN_INVERSIONS).

Usage: sd_oracle.py <trevanix> <library list>
Exit status 0 when all holds, 77 (skipped) without gemmi, numpy, Biopython or
t-coffee-examples.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsr_jobs import read_restraints, run_job  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'tools'))

try:
    import numpy as np
    import Bio  # noqa: F401
    import gen_trvprm as gen
except ImportError as e:
    print('skipped: %s' % e)
    sys.exit(77)

PAIRS = [(('1FI8', 'A'), ('3G01B', 'B')), (('1MZDA', 'A'), ('1OP8F', 'F'))]
MAX_DISTANCE = 15.0
SPAN = 2
TOLERANCE = 1e-4
PSA_STEP = 0.01  # the accessibility's print precision in the .psa file
RUNS = [('CA', 1), ('CA', 5), ('CB', 2), ('CB', 4)]
BINS = ((0.0, 5.0), (5.0, 10.0), (10.0, 15.0001))
# (model, bin) where the lower-identity pair's median is not expected above
# the other's: at short distances the quadratic of model 1 gives buried
# residues a slightly smaller SD at lower identity (0-5 A: 0.212 against 0.222).
KNOWN_INVERSIONS = {(1, 0)}


def source(code):
    path = os.path.join(gen.TCOFFEE, code[:4] + '.pdb.gz')
    if not os.path.exists(path):
        path = os.path.join(gen.TCOFFEE, code + '.pdb.gz')
    return path


def read_sets(path):
    sets = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            w = [float(x) for x in line.split()]
            sets.append((round(w[0]), np.array(w[2:])))
    return sets


def write_pir(path, target, template, ia, ib, res_t, res_s):
    rows = []
    for code, idx, res in ((template, ib, res_s), (target, ia, res_t)):
        seq = gen.one_letter(res)
        text = ''.join(seq[i] if i >= 0 else '-' for i in idx)
        kind = 'structureX' if code == template else 'sequence'
        rows.append('>P1;%s\n%s:%s:1:A:%d:A::::\n%s*\n' % (code, kind, code, len(res), text))
    with open(path, 'w') as f:
        f.write('\n'.join(rows))


def model_atoms(residues):
    """(residue index 0-based, atom name) of each atom as write_pdb writes them."""
    return [(i, an) for i, (_, atoms) in enumerate(residues) for an in atoms]


def derive(trv, libs, work, target, template):
    """The restraints of every run of RUNS, one file each, from one program run."""
    lines = ["NO_OPERATION STOP_ON_ERROR = 99",
             # The template atoms are typed by the heavy-atom topology, as in
             # the modelling road and the library's fit.
             "READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'",
             f"READ_MODEL FILE_NAME = '{target}.pdb'",
             f"READ_ALIGNMENT FILE_NAME = '{target}.ali', ALIGN_CODES = '{template}' '{target}', "
             "ATOM_FILES_DIRECTORY = '.'"]
    for atom, model in RUNS:
        lines += [f"SELECT_ATOMS SELECTION_SET = 2, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' 'END:', "
                  f"SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = '{atom}'",
                  "SELECT_ATOMS SELECTION_SET = 3",
                  f"MAKE_RESTRAINTS RESTRAINT_TYPE = 'DISTANCE', RESTRAINT_SPAN_RANGE = {SPAN} 99999, "
                  f"MAX_TEMPLATE_DISTANCE = {MAX_DISTANCE}, DISTANCE_SD_MODEL = {model}, COMPONENT_CUTOFF = 0.0, "
                  "ADD_RESTRAINTS = OFF",
                  f"WRITE_RESTRAINTS FILE_NAME = '{target}_{atom}_{model}.rsr'"]
    run_job(trv, libs, work, '\n'.join(lines) + '\n')
    return {(atom, model): read_restraints(os.path.join(work, '%s_%s_%d.rsr' % (target, atom, model)))
            for atom, model in RUNS}


def main():
    trv, libs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for (t, _), (s, _) in PAIRS:
        for code in (t, s):
            if not os.path.exists(source(code)):
                print('%s not found (t-coffee-examples): skipped' % code)
                return 77
    sets = read_sets(os.path.join(ROOT, 'lib', 'trvprm.lib'))
    work = tempfile.mkdtemp(prefix='trv_sd_')
    failures = []
    medians = {}
    try:
        for (target, tch), (template, sch) in PAIRS:
            res_t = gen.load_chain(source(target), tch)
            res_s = gen.load_chain(source(template), sch)
            gen.write_pdb(res_t, os.path.join(work, target + '.pdb'))
            gen.write_pdb(res_s, os.path.join(work, template + '.pdb'))
            ia, ib = gen.align(gen.one_letter(res_t), gen.one_letter(res_s))
            write_pir(os.path.join(work, target + '.ali'), target, template, ia, ib, res_t, res_s)
            acc = gen.accessibilities([res_s], trv, libs)[0]
            both = (ia >= 0) & (ib >= 0)
            seq_t, seq_s = gen.one_letter(res_t), gen.one_letter(res_s)
            ident = sum(1 for a, b in zip(ia[both], ib[both]) if seq_t[a] == seq_s[b]) / min(len(res_t), len(res_s))
            gaps = gen.gap_distances(ia, ib, gen.chain_breaks(res_s))
            pos_t = {a: p for p, a in enumerate(ia) if a >= 0}
            atoms_t = model_atoms(res_t)
            derived = derive(trv, libs, work, target, template)
            for atom, model in RUNS:
                rs = derived[(atom, model)]
                nfeat, coef = sets[model - 1]
                rows, sds = [], []
                bad_mean = 0
                for rec, (a1, a2), p in rs:
                    r1, n1 = atoms_t[a1 - 1]
                    r2, n2 = atoms_t[a2 - 1]
                    p1, p2 = pos_t[r1], pos_t[r2]
                    j1, j2 = ib[p1], ib[p2]
                    c1 = float(np.linalg.norm(res_s[j1][1][n1] - res_s[j2][1][n2]))
                    if rec[0] != 3 or abs(p[0] - c1) > 1e-3:
                        bad_mean += 1
                    rows.append([0.0, c1, 0.5 * (acc[j1] + acc[j2]), ident, 0.5 * (gaps[p1] + gaps[p2])])
                    sds.append(p[1])
                rows, sds = np.array(rows), np.array(sds)
                want = gen.model_sd(rows, coef, nfeat)
                err = np.abs(want - sds)
                # The mean accessibility is read here at the .psa's precision:
                # half a step of each residue's value may move the SD by the
                # polynomial's slope times that.
                shifted = rows.copy()
                shifted[:, 2] += 1.0
                slope = np.abs(gen.model_sd(shifted, coef, nfeat) - want)
                allowed = TOLERANCE + slope * 0.5 * PSA_STEP
                over = np.flatnonzero(err > allowed)
                print('%s <- %s, %s model %d: %d restraints, SD %.3f-%.3f, largest difference %.2e, '
                      'beyond tolerance %d, means off %d' % (target, template, atom, model, len(rs), sds.min(),
                                                             sds.max(), err.max(), len(over), bad_mean))
                if len(rs) < 1000:
                    failures.append('%s %s model %d: only %d restraints' % (target, atom, model, len(rs)))
                if bad_mean:
                    failures.append('%s %s model %d: %d restraints not one Gaussian at the template distance'
                                    % (target, atom, model, bad_mean))
                if len(over):
                    k = over[0]
                    failures.append('%s %s model %d: %d SDs off, e.g. %.5f where the polynomial gives %.5f '
                                    '(features %s)' % (target, atom, model, len(over), sds[k], want[k], rows[k, 1:]))
                medians[(target, atom, model)] = [float(np.median(sds[(rows[:, 1] >= lo) & (rows[:, 1] < hi)]))
                                                  for lo, hi in BINS]
        high_code, low_code = PAIRS[0][0][0], PAIRS[1][0][0]
        for atom, model in RUNS:
            high, low = medians[(high_code, atom, model)], medians[(low_code, atom, model)]
            print('%s model %d, median SD by template distance 0-5, 5-10, 10-15 A: %s %s, %s %s' % (
                atom, model, high_code, ' '.join('%.3f' % x for x in high), low_code,
                ' '.join('%.3f' % x for x in low)))
            for name, m in ((high_code, high), (low_code, low)):
                if not m[0] < m[1] < m[2]:
                    failures.append('%s %s model %d: median SD does not rise over the distance bins: %s'
                                    % (name, atom, model, m))
            for b, (x, y) in enumerate(zip(high, low)):
                if y <= x and (model, b) not in KNOWN_INVERSIONS:
                    failures.append('%s model %d, bin %d: median SD of %s (%.3f) not above %s (%.3f)'
                                    % (atom, model, b + 1, low_code, y, high_code, x))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
