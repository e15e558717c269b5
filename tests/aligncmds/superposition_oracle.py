#!/usr/bin/python3
"""Superposition, residue-number transfer and cross-reference commands
against independent computations.

SUPERPOSE_MODELS (code 35):
  - 1UBQ onto model 1 of 1D3Z (tests/data/pdb), no alignment current, and
    5EEP with model 1 of 1NI7 through the needle alignment of
    tests/data/sequences: the equivalent atom pairs (aligned residues, same
    atom name) fitted by Biopython's Superimposer and by
    gemmi.superpose_positions give the reported pair count, RMS before and
    after (1e-3 A) and rotation (1e-4 per element); the second model written
    by WRITE_SECOND_MODEL equals the oracle's transformed coordinates
    (0.001 A);
  - refinement at 1 and 2 A equals a numpy replay of the stop rule (pairs,
    RMS, written coordinates);
  - a copy of 1UBQ whose ASP 52 OD1 and OD2 were exchanged: swapped back
    (one message 356, RMS 0); the other listed residues' swaps would raise
    the RMS and are undone (coordinates unchanged).
TRANSFER_RESIDUE_NUMBERS (code 48): 1FI8 renumbered after 3G01B
  (t-coffee-examples, needle alignment of tests/data/sequences) equals a
  Python mapping of the rule, and gemmi reads the insertion codes back.
WRITE_RESIDUE_CROSS_REF (code 105): the 1UBQ cross-reference equals a gemmi
  listing, whole and for a range.

Usage: superposition_oracle.py <trevanix> <library list> <work dir>
Exit status 0 when all holds, 77 (skipped) without numpy, gemmi or
Biopython (t-coffee-examples missing skips the code 48 part only).
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

try:
    import numpy as np
    import gemmi
    from Bio.PDB import Superimposer
    from Bio.PDB.Atom import Atom
except ImportError as e:
    print('numpy, gemmi or Biopython not available (%s): skipped' % e)
    sys.exit(77)

TRV, LIBS, WORK = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'data')
EXAMPLES = '/usr/share/doc/t-coffee/examples'
FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print('FAIL:', text)


def run(name, script):
    path = os.path.join(WORK, name + '.top')
    with open(path, 'w') as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=LIBS)
    p = subprocess.run([TRV, name + '.top'], cwd=WORK, env=env, capture_output=True, text=True)
    with open(os.path.join(WORK, name + '.log')) as f:
        log = f.read()
    check(p.returncode == 0, '%s: exit status %d' % (name, p.returncode))
    return log


def residues(path):
    """Residues as the program reads them: first model, no water, no
    hetero atoms, no hydrogen atoms."""
    st = gemmi.read_structure(path)
    st.remove_hydrogens()
    st.remove_ligands_and_waters()
    out = []
    for ch in st[0]:
        for r in ch:
            if r.het_flag == 'H':
                continue
            out.append((ch.name, r))
    return out


def reports(log):
    """Every superposition report of a log: counts, RMS values, rotation."""
    out = []
    for block in log.split('SUPERPOSITION OF TWO 3D STRUCTURES')[1:]:
        d = {}
        for key, label in [('npairs', 'Numb of aligned equiv positions'), ('before', 'RMS before superposition'),
                           ('after', 'RMS after superposition'), ('ncut', 'Numb of equiv cutoff positions'),
                           ('rmscut', 'Cutoff RMS after superposition')]:
            m = re.search(r'%s\s*:\s*(\S+)' % re.escape(label), block)
            d[key] = float(m.group(1)) if m else None
        m = re.search(r'Rotation matrix   :(.*)\n {20}(.*)\n {20}(.*)\nTranslation vector:(.*)', block)
        if m:
            d['rot'] = np.array([[float(v) for v in m.group(k).split()] for k in (1, 2, 3)])
            d['trans'] = np.array([float(v) for v in m.group(4).split()])
        d['swapped'] = [int(v) for v in re.findall(r'match___356.> Residue\s+(\d+)', block)]
        out.append(d)
    return out


def pairs(res1, res2, columns):
    """Equivalent atom pairs: aligned residues, first atom of the same name."""
    p1, p2 = [], []
    for i, j in columns:
        r1, r2 = res1[i][1], res2[j][1]
        for a in r1:
            for b in r2:
                if b.name == a.name:
                    p1.append(a.pos.tolist())
                    p2.append(b.pos.tolist())
                    break
    return np.array(p1), np.array(p2)


def kabsch(x, y):
    """R, t with R y + t fitted onto x (least squares)."""
    cx, cy = x.mean(0), y.mean(0)
    h = (y - cy).T @ (x - cx)
    u, s, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    r = vt.T @ np.diag([1, 1, d]) @ u.T
    return r, cx - r @ cy


def rms(a, b):
    return float(np.sqrt(((a - b) ** 2).sum(1).mean())) if len(a) else 0.0


def all_coords(res):
    return np.array([a.pos.tolist() for _, r in res for a in r])


def written_coords(path):
    return all_coords(residues(path))


def bio_atoms(coords):
    return [Atom('CA', c, 0, 1, ' ', 'CA', k, element='C') for k, c in enumerate(coords)]


def oracle_fit(name, x, y, rep):
    """Biopython and gemmi against the report of one fit."""
    sup = Superimposer()
    sup.set_atoms(bio_atoms(x), bio_atoms(y))
    rot, tran = sup.rotran
    r_bio = np.array(rot).T  # Biopython moves row vectors: y @ rot + tran
    g = gemmi.superpose_positions([gemmi.Position(*p) for p in x], [gemmi.Position(*p) for p in y])
    r_gemmi = np.array(g.transform.mat.tolist())
    check(rep['npairs'] == len(x), '%s: %s pairs reported, %d by the oracle' % (name, rep['npairs'], len(x)))
    check(abs(rep['before'] - rms(x, y)) <= 1e-3, '%s: RMS before %s, oracle %.4f' % (name, rep['before'], rms(x, y)))
    for label, value in [('Biopython', sup.rms), ('gemmi', g.rmsd)]:
        check(abs(rep['after'] - value) <= 1e-3, '%s: RMS after %s, %s %.4f' % (name, rep['after'], label, value))
    for label, r in [('Biopython', r_bio), ('gemmi', r_gemmi)]:
        check(np.abs(rep['rot'] - r).max() <= 1e-4,
              '%s: rotation differs from %s by %.1e' % (name, label, np.abs(rep['rot'] - r).max()))
    print('%s: %d pairs, RMS before %.4f after %.4f (Biopython %.5f, gemmi %.5f), rotation within %.1e'
          % (name, len(x), rep['before'], rep['after'], sup.rms, g.rmsd,
             max(np.abs(rep['rot'] - r_bio).max(), np.abs(rep['rot'] - r_gemmi).max())))
    return r_bio, np.array(tran)


def superposition_cases():
    ubq = os.path.join(DATA, 'pdb', '1ubq.pdb')
    nmr = os.path.join(DATA, 'pdb', '1d3z.pdb')
    for f in ('1ubq.pdb', '1d3z.pdb', '5eep.pdb', '1ni7_1.pdb'):
        shutil.copy(os.path.join(DATA, 'pdb', f), WORK)
    shutil.copy(os.path.join(DATA, 'sequences', '5eep_1ni7_needle.ali'), WORK)

    # 1. No alignment current: residues by index.
    log = run('fit_ubq', "READ_MODEL FILE_NAME = '1ubq.pdb'\n"
                         "READ_SECOND_MODEL FILE_NAME = '1d3z.pdb'\n"
                         "SUPERPOSE_MODELS\n"
                         "WRITE_SECOND_MODEL FILE_NAME = 'ubq_fit.pdb'\n")
    res1, res2 = residues(ubq), residues(nmr)
    n = min(len(res1), len(res2))
    x, y = pairs(res1, res2, [(i, i) for i in range(n)])
    rep = reports(log)
    check(len(rep) == 1, 'fit_ubq: one report')
    if rep:
        r, t = oracle_fit('1UBQ/1D3Z', x, y, rep[0])
        moved = all_coords(res2) @ r.T + t
        got = written_coords(os.path.join(WORK, 'ubq_fit.pdb'))
        check(got.shape == moved.shape and np.abs(got - moved).max() <= 1e-3,
              '1UBQ/1D3Z: written second model differs from the oracle by %.4f' % np.abs(got - moved).max())

    # 2. The needle alignment of 5EEP and 1NI7 model 1; refinement at 1 and 2 A.
    aln = "READ_ALIGNMENT FILE_NAME = '5eep_1ni7_needle.ali', ALIGN_CODES = '5eep' '1ni7_1'\n"
    log = run('fit_csde', aln + "READ_MODEL FILE_NAME = '5eep.pdb'\n"
                                "READ_SECOND_MODEL FILE_NAME = '1ni7_1.pdb'\n"
                                "SUPERPOSE_MODELS\n"
                                "WRITE_SECOND_MODEL FILE_NAME = 'csde_fit.pdb'\n"
                                "READ_SECOND_MODEL FILE_NAME = '1ni7_1.pdb'\n"
                                "SUPERPOSE_MODELS REFINE_EQUIVALENCES = ON, RMS_CUTOFFS = 1.0\n"
                                "WRITE_SECOND_MODEL FILE_NAME = 'csde_ref1.pdb'\n"
                                "READ_SECOND_MODEL FILE_NAME = '1ni7_1.pdb'\n"
                                "SUPERPOSE_MODELS REFINE_EQUIVALENCES = ON, RMS_CUTOFFS = 2.0\n"
                                "WRITE_SECOND_MODEL FILE_NAME = 'csde_ref2.pdb'\n")
    res1, res2 = residues(os.path.join(WORK, '5eep.pdb')), residues(os.path.join(WORK, '1ni7_1.pdb'))
    rows = [l.strip() for l in open(os.path.join(WORK, '5eep_1ni7_needle.ali')) if re.match(r'^[A-Z-]+\*?$', l.strip())]
    s1 = ''.join(rows[:2]).rstrip('*')
    s2 = ''.join(rows[2:]).rstrip('*')
    columns, i, j = [], -1, -1
    for a, b in zip(s1, s2):
        i += a != '-'
        j += b != '-'
        if a != '-' and b != '-':
            columns.append((i, j))
    x, y = pairs(res1, res2, columns)
    rep = reports(log)
    check(len(rep) == 3, 'fit_csde: three reports')
    if len(rep) == 3:
        r, t = oracle_fit('5EEP/1NI7', x, y, rep[0])
        moved = all_coords(res2) @ r.T + t
        got = written_coords(os.path.join(WORK, 'csde_fit.pdb'))
        check(np.abs(got - moved).max() <= 1e-3,
              '5EEP/1NI7: written second model differs from the oracle by %.4f' % np.abs(got - moved).max())
        # The index of each pair's second atom among all atoms of model 2.
        idx = []
        for a, b in columns:
            r1, r2 = res1[a][1], res2[b][1]
            for at in r1:
                for bt in r2:
                    if bt.name == at.name:
                        idx.append(k_of(r2, bt, res2, b))
                        break
        idx = np.array(idx)
        for cut, report, written in [(1.0, rep[1], 'csde_ref1.pdb'), (2.0, rep[2], 'csde_ref2.pdb')]:
            yall = all_coords(res2)
            r0, t0 = kabsch(x, yall[idx])
            yall = yall @ r0.T + t0
            n0 = int((np.sqrt(((x - yall[idx]) ** 2).sum(1)) <= cut).sum())
            for _ in range(20):
                near = np.sqrt(((x - yall[idx]) ** 2).sum(1)) <= cut
                ri, ti = kabsch(x[near], yall[idx][near])
                yall = yall @ ri.T + ti
                after = np.sqrt(((x[near] - yall[idx][near]) ** 2).sum(1))
                n = int((after <= cut).sum())
                if n == n0:
                    break
            name = 'refinement at %.0f A' % cut
            check(report['npairs'] == int(near.sum()), '%s: %s pairs, numpy %d' % (name, report['npairs'], near.sum()))
            check(report['ncut'] == n, '%s: %s within the cut-off, numpy %d' % (name, report['ncut'], n))
            check(abs(report['after'] - rms(x[near], yall[idx][near])) <= 1e-3,
                  '%s: RMS %s, numpy %.4f' % (name, report['after'], rms(x[near], yall[idx][near])))
            got = written_coords(os.path.join(WORK, written))
            check(np.abs(got - yall).max() <= 1e-3,
                  '%s: written coordinates differ by %.4f' % (name, np.abs(got - yall).max()))

    # 3. ASP 52 OD1 and OD2 exchanged in a copy of 1UBQ.
    lines = open(ubq).read().splitlines(True)
    at = {l[12:16].strip(): k for k, l in enumerate(lines)
          if l.startswith('ATOM') and l[17:20] == 'ASP' and int(l[22:26]) == 52}
    a, b = lines[at['OD1']], lines[at['OD2']]
    lines[at['OD1']] = a[:30] + b[30:54] + a[54:]
    lines[at['OD2']] = b[:30] + a[30:54] + b[54:]
    with open(os.path.join(WORK, 'ubq_d52.pdb'), 'w') as f:
        f.write(''.join(lines))
    log = run('swap_ubq', "READ_MODEL FILE_NAME = '1ubq.pdb'\n"
                          "READ_SECOND_MODEL FILE_NAME = 'ubq_d52.pdb'\n"
                          "SUPERPOSE_MODELS SWAP_RESIDUE_TYPES = 'DELV', FIT = OFF\n"
                          "WRITE_SECOND_MODEL FILE_NAME = 'ubq_swapped.pdb'\n")
    rep = reports(log)
    check(len(rep) == 1 and rep[0]['swapped'] == [52], 'swaps: residues %s swapped, expected [52]'
          % (rep[0]['swapped'] if rep else None))
    check(len(rep) == 1 and rep[0]['after'] == 0.0, 'swaps: RMS after %s' % (rep[0]['after'] if rep else None))
    got, want = written_coords(os.path.join(WORK, 'ubq_swapped.pdb')), all_coords(residues(ubq))
    check(np.abs(got - want).max() == 0.0, 'swaps: the second model is not the model again')


def k_of(r2, atom, res2, b):
    """Index of `atom` of residue b among all atoms of the second model."""
    k = sum(len(res2[i][1]) for i in range(b))
    for a in r2:
        if a.name == atom.name:
            return k
        k += 1
    raise ValueError(atom.name)


def transfer_case():
    if not os.path.isdir(EXAMPLES):
        print('t-coffee-examples not installed: residue-number transfer skipped')
        return
    for code in ('1FI8', '3G01B'):
        with gzip.open(os.path.join(EXAMPLES, code + '.pdb.gz'), 'rb') as f, \
                open(os.path.join(WORK, code + '.pdb'), 'wb') as g:
            g.write(f.read())
    shutil.copy(os.path.join(DATA, 'sequences', '3g01b_1fi8_needle.ali'), WORK)
    log = run('renumber', "READ_ALIGNMENT FILE_NAME = '3g01b_1fi8_needle.ali', ALIGN_CODES = '3g01b' '1fi8'\n"
                          "READ_MODEL FILE_NAME = '1FI8.pdb'\n"
                          "READ_SECOND_MODEL FILE_NAME = '3G01B.pdb'\n"
                          "TRANSFER_RESIDUE_NUMBERS\n"
                          "WRITE_MODEL FILE_NAME = '1fi8_renumbered.pdb'\n")
    src = residues(os.path.join(WORK, '3G01B.pdb'))
    model = residues(os.path.join(WORK, '1FI8.pdb'))
    rows = [l.strip() for l in open(os.path.join(WORK, '3g01b_1fi8_needle.ali'))
            if re.match(r'^[A-Z-]+\*?$', l.strip())]
    half = len(rows) // 2
    s1, s2 = ''.join(rows[:half]).rstrip('*'), ''.join(rows[half:]).rstrip('*')
    # The rule: aligned residues take the template's number, insertion code
    # and chain; a gap residue the number before it with the next letter
    # and keeps its own chain.
    expected = [None] * len(model)
    i = j = -1
    for a, b in zip(s1, s2):
        i += a != '-'
        j += b != '-'
        if b == '-':
            continue
        if a != '-':
            expected[j] = (src[i][1].seqid.num, src[i][1].seqid.icode, src[i][0])
        elif j > 0:
            num, ic, _ = expected[j - 1]
            expected[j] = (num, 'A' if ic == ' ' else chr(ord(ic) + 1), model[j][0])
        else:
            expected[j] = (1, ' ', model[j][0])
    # Residues in file order (the chain letter changes between pieces).
    st = gemmi.read_structure(os.path.join(WORK, '1fi8_renumbered.pdb'))
    got = []
    for ch in st[0]:
        for r in ch:
            got.append((r.seqid.num, r.seqid.icode, ch.name, r[0].serial))
    got = [g[:3] for g in sorted(got, key=lambda g: g[3])]
    check(got == expected, 'renumbering: %d of %d residues differ from the mapping'
          % (sum(a != b for a, b in zip(got, expected)) + abs(len(got) - len(expected)), len(expected)))
    check(any(ic != ' ' for _, ic, _ in got), 'renumbering: no insertion code read back')
    shared = {}
    for k, e in enumerate(expected):
        shared.setdefault(e[:2], []).append(k + 1)
    n342 = sum(len(v) * (len(v) - 1) // 2 for v in shared.values())
    check(log.count('_342') == n342, 'renumbering: %d messages 342, expected %d' % (log.count('_342'), n342))


def xref_case():
    shutil.copy(os.path.join(DATA, 'pdb', '1ubq.pdb'), WORK)
    run('xref', "READ_MODEL FILE_NAME = '1ubq.pdb'\n"
                "WRITE_RESIDUE_CROSS_REF FILE_NAME = 'ubq_all.xref'\n"
                "WRITE_RESIDUE_CROSS_REF FILE_NAME = 'ubq_part.xref', MODEL_RANGE = '10:A' '!20'\n")
    res = residues(os.path.join(WORK, '1ubq.pdb'))

    def listing(lo, hi):
        out = []
        for k in range(lo, hi + 1):
            ch, r = res[k - 1]
            label = ('%4d%s' % (r.seqid.num, r.seqid.icode)).rstrip() + ':' + ch
            out.append('INT_RESNUM PDB_RESNUM RESNAM: %6d %-7s %s' % (k, label, r.name))
        return out

    for name, lo, hi in [('ubq_all.xref', 1, len(res)), ('ubq_part.xref', 10, 20)]:
        lines = [l.rstrip('\n') for l in open(os.path.join(WORK, name))]
        body = [l for l in lines if l.startswith('INT_RESNUM')]
        check(body == listing(lo, hi), '%s: residue lines differ from the gemmi listing' % name)
        check(('Length [residues]                              : %6d' % (hi - lo + 1)) in lines,
              '%s: length line' % name)


def main():
    if os.path.isdir(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    superposition_cases()
    transfer_case()
    xref_case()
    if FAILURES:
        print('%d failures' % len(FAILURES))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
