#!/usr/bin/python3
"""Structure comparison (code 36) against numpy on gemmi coordinates.

Four serine proteases of the Debian t-coffee-examples package (1EUFA, 1FI8,
3G01B, 1NN6) with their clustalo alignment (tests/data/compare/
proteases4.ali), FIT on and off, FIT_ATOMS CA, ALL and All (the word is read in any case):
  - the position RMS table (pairs within the cut-off, counts exact) and the
    distance RMS table equal numpy on the gemmi coordinates, the structures
    superposed on the first entry by a Kabsch fit on the FIT_ATOMS pairs
    when FIT is on (1e-3 A);
  - the matrix files (".rms" beside the named file when both RMS and DRMS
    are asked) hold the symmetric tables;
  - the phi, psi and chi2 tables equal gemmi's angles (chi2 of ASP, TYR and
    PHE folded into 0..180; a bridged cysteine's chi2 through its partner's
    SG) with the 60-degree cut-off (1e-3 degrees, counts
    exact); the identity table equals a count over the alignment;
  - "posdif.qplt" equals the CA variability about the average position.

Usage: compare_oracle.py <trevanix> <library list> <work dir>
Exit status 0 when all holds, 77 (skipped) without numpy, gemmi or the
examples package.
"""
import gzip
import math
import os
import shutil
import subprocess
import sys

from pir_entries import read_pir

EXAMPLES = '/usr/share/doc/t-coffee/examples'
CODES = ['1EUFA', '1FI8', '3G01B', '1NN6']
CUT = 3.5
ANGLE_CUT = 60.0

try:
    import numpy as np
    import gemmi
except ImportError:
    print('numpy or gemmi not available: skipped')
    sys.exit(77)
if not os.path.isdir(EXAMPLES):
    print('t-coffee-examples not installed: skipped')
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
ALIGNMENT = os.path.join(HERE, '..', 'data', 'compare', 'proteases4.ali')
FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print('FAIL:', text)


def columns(text):
    out, r = [], 0
    for c in text:
        if c == '-':
            out.append(-1)
        else:
            out.append(r)
            r += 1
    return out


def kabsch(p, q):
    """Rotation and translation that map q onto p."""
    pm, qm = p.mean(0), q.mean(0)
    h = (q - qm).T @ (p - pm)
    u, _, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rot = vt.T @ np.diag([1, 1, d]) @ u.T
    return rot, pm - qm @ rot.T


def read_table(lines, start, n):
    """The n x n matrix printed after line index `start` (labels first)."""
    i = start
    while not lines[i].split() or lines[i].split() != CODES:
        i += 1
    rows = []
    for k in range(n):
        rows.append([float(v) for v in lines[i + 1 + k].split()[1:]])
    return np.array(rows)


def angle(atoms, names):
    if any(a not in atoms for a in names):
        return None
    return math.degrees(gemmi.calculate_dihedral(*[atoms[a] for a in names]))


def main():
    trv, libs, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for c in CODES:
        with gzip.open(os.path.join(EXAMPLES, c + '.pdb.gz'), 'rb') as f, open(os.path.join(work, c + '.pdb'), 'wb') as g:
            g.write(f.read())
    shutil.copy(ALIGNMENT, work)
    aln = dict(read_pir(ALIGNMENT))
    cols = [columns(aln[c]) for c in CODES]
    npos = len(cols[0])
    residues = []
    for c in CODES:
        st = gemmi.read_structure(os.path.join(work, c + '.pdb'))
        res = []
        for r in st[0][0]:
            res.append({'name': r.name, 'atoms': {a.name: np.array(a.pos.tolist()) for a in r}})
        residues.append(res)
        seq = gemmi.one_letter_code([r['name'] for r in res])
        check(seq == aln[c].replace('-', ''), '%s: alignment sequence differs from the ATOM records' % c)

    for fit in (True, False):
        for fit_atoms in ('CA', 'ALL', 'All'):
            tag = 'fit%s_%s' % ('on' if fit else 'off', fit_atoms)
            script = os.path.join(work, tag + '.top')
            with open(script, 'w') as f:
                f.write("READ_ALIGNMENT FILE_NAME = 'proteases4.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n")
                f.write("COMPARE_STRUCTURES FIT = %s, FIT_ATOMS = '%s', OUTPUT = 'RMS DRMS SHORT', "
                        "WRITE_PLOT_DATA = on, MATRIX_FILE = '%s.mat'\n" % ('on' if fit else 'off', fit_atoms, tag))
            run = subprocess.run([trv, tag + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            check(run.returncode == 0, '%s: exit status %d' % (tag, run.returncode))
            lines = open(os.path.join(work, tag + '.log')).read().split('\n')

            # The coordinates as the command measures them.
            coords = [[{k: v.copy() for k, v in r['atoms'].items()} for r in res] for res in residues]

            def pairs(i, j):
                p, q = [], []
                for k in range(npos):
                    ri, rj = cols[i][k], cols[j][k]
                    if ri < 0 or rj < 0:
                        continue
                    for name, x in coords[i][ri].items():
                        if (fit_atoms.upper() == 'ALL' or name == fit_atoms) and name in coords[j][rj]:
                            p.append(x)
                            q.append(coords[j][rj][name])
                return np.array(p), np.array(q)

            if fit:
                for j in range(1, len(CODES)):
                    p, q = pairs(0, j)
                    rot, t = kabsch(p, q)
                    for r in coords[j]:
                        for name in r:
                            r[name] = r[name] @ rot.T + t
            n = len(CODES)
            rms = np.zeros((n, n))
            drms = np.zeros((n, n))
            # Pairs this close to a cut-off may fall either side in single
            # precision: the counts may differ by at most their number.
            slack = np.zeros((n, n))
            dslack = np.zeros((n, n))
            for i in range(n):
                for j in range(i + 1, n):
                    p, q = pairs(i, j)
                    d = np.sqrt(((p - q) ** 2).sum(1))
                    inside = d <= CUT
                    rms[i, j] = math.sqrt((d[inside] ** 2).mean()) if inside.any() else 0.0
                    rms[j, i] = inside.sum()
                    slack[j, i] = (np.abs(d - CUT) < 1e-4).sum()
                    d1 = np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(2))
                    d2 = np.sqrt(((q[:, None, :] - q[None, :, :]) ** 2).sum(2))
                    iu = np.triu_indices(len(p), 1)
                    dd = (d1 - d2)[iu]
                    inside = np.abs(dd) <= CUT
                    drms[i, j] = math.sqrt((dd[inside] ** 2).mean()) if inside.any() else 0.0
                    drms[j, i] = inside.sum()
                    dslack[j, i] = (np.abs(np.abs(dd) - CUT) < 1e-4).sum()
            start = next(k for k, l in enumerate(lines) if 'Upper = RMS, Lower' in l)
            got = read_table(lines, start, n)
            iu, il = np.triu_indices(n, 1), np.tril_indices(n, -1)
            check(np.allclose(got[iu], rms[iu], atol=1.001e-3), '%s: RMS %s != %s' % (tag, got[iu], rms[iu]))
            check((np.abs(got[il] - rms[il]) <= slack[il]).all(), '%s: RMS counts %s != %s' % (tag, got[il], rms[il]))
            start = next(k for k, l in enumerate(lines) if 'Upper = Distance RMS' in l)
            got = read_table(lines, start, n)
            check(np.allclose(got[iu], drms[iu], atol=1.001e-3), '%s: DRMS %s != %s' % (tag, got[iu], drms[iu]))
            check((np.abs(got[il] - drms[il]) <= dslack[il]).all(),
                  '%s: DRMS counts %s != %s' % (tag, got[il], drms[il]))
            for name, table in (('.mat', drms), ('.mat.rms', rms)):
                m = open(os.path.join(work, tag + name)).read().split('\n')
                check(m[0].strip() == str(n), '%s%s: count line %r' % (tag, name, m[0]))
                vals = np.array([[float(v) for v in m[1 + k][10:].split()] for k in range(n)])
                want = np.triu(table, 1) + np.triu(table, 1).T
                check(np.allclose(vals, want, atol=1.001e-4), '%s%s: matrix %s' % (tag, name, vals))

            # Variability of the CA positions about their average.
            posdif = {int(l.split()[0]): float(l.split()[1])
                      for l in open(os.path.join(work, 'posdif.qplt')) if l.strip()}
            for k in range(npos):
                xs = [coords[e][cols[e][k]]['CA'] for e in range(n)
                      if cols[e][k] >= 0 and 'CA' in coords[e][cols[e][k]]]
                if len(xs) < 2:
                    check(k + 1 not in posdif, '%s: posdif line at position %d' % (tag, k + 1))
                    continue
                xs = np.array(xs)
                v = math.sqrt(((xs - xs.mean(0)) ** 2).sum() / (len(xs) - 1))
                check(abs(posdif.get(k + 1, -1.0) - v) <= 1.5e-3,
                      '%s: posdif %d %s != %.3f' % (tag, k + 1, posdif.get(k + 1), v))

    # Angles (independent of the fit): phi, psi and folded chi2.
    lines = open(os.path.join(work, 'fiton_CA.log')).read().split('\n')
    chi2_atoms = {'ASP': 'OD1', 'ASN': 'OD1', 'TYR': 'CD1', 'PHE': 'CD1', 'TRP': 'CD1', 'HIS': 'ND1',
                  'LEU': 'CD1', 'ILE': 'CD1', 'GLU': 'CD', 'GLN': 'CD', 'LYS': 'CD', 'ARG': 'CD', 'PRO': 'CD',
                  'MET': 'SD'}

    def angles(e, kind):
        res, out = residues[e], []
        for k, r in enumerate(res):
            a = r['atoms']
            v = None
            if kind == 'PHI' and k > 0:
                prev = res[k - 1]['atoms']
                if 'C' in prev and all(x in a for x in ('N', 'CA', 'C')):
                    v = math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*x) for x in
                                                                 (prev['C'], a['N'], a['CA'], a['C'])]))
            elif kind == 'PSI' and k + 1 < len(res):
                nxt = res[k + 1]['atoms']
                if 'N' in nxt and all(x in a for x in ('N', 'CA', 'C')):
                    v = math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*x) for x in
                                                                 (a['N'], a['CA'], a['C'], nxt['N'])]))
            elif kind == 'CHI2' and r['name'] == 'CYS' and 'SG' in a:
                # Across a disulfide bridge: CA-CB-SG-SG' of the partner.
                for other in res:
                    sg = other['atoms'].get('SG')
                    if other is r or sg is None or np.linalg.norm(sg - a['SG']) >= 2.5:
                        continue
                    if all(x in a for x in ('CA', 'CB')):
                        v = math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*x) for x in
                                                                     (a['CA'], a['CB'], a['SG'], sg)]))
                    break
            elif kind == 'CHI2' and r['name'] in chi2_atoms:
                names = ('CA', 'CB', 'CG1' if r['name'] == 'ILE' else 'CG', chi2_atoms[r['name']])
                if all(x in a for x in names):
                    v = math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*a[x]) for x in names]))
                    if r['name'] in ('ASP', 'TYR', 'PHE') and v < 0:
                        v += 180.0
            out.append(v)
        return out

    n = len(CODES)
    for kind, label in (('PHI', 'PHI '), ('PSI', 'PSI '), ('CHI2', 'CHI2')):
        vals = [angles(e, kind) for e in range(n)]
        want = np.zeros((n, n))
        for i in range(n):
            for j in range(i + 1, n):
                s, c = 0.0, 0
                for k in range(npos):
                    ri, rj = cols[i][k], cols[j][k]
                    if ri < 0 or rj < 0 or vals[i][ri] is None or vals[j][rj] is None:
                        continue
                    d = (vals[j][rj] - vals[i][ri] + 180.0) % 360.0 - 180.0
                    if abs(d) <= ANGLE_CUT:
                        s += d * d
                        c += 1
                want[i, j] = math.sqrt(s / c) if c else 0.0
                want[j, i] = c
        start = next(k for k, l in enumerate(lines) if 'Upper = RMS %s, Lower' % label in l)
        got = read_table(lines, start, n)
        iu, il = np.triu_indices(n, 1), np.tril_indices(n, -1)
        check(np.allclose(got[iu], want[iu], atol=1.001e-3), '%s: %s != %s' % (kind, got[iu], want[iu]))
        check((got[il] == want[il]).all(), '%s counts: %s != %s' % (kind, got[il], want[il]))

    # The identity table.
    start = next(k for k, l in enumerate(lines) if 'Diag=numb res' in l)
    got = read_table(lines, start, n)
    for i in range(n):
        li = len(aln[CODES[i]].replace('-', ''))
        check(got[i, i] == li, 'identity diagonal %d' % i)
        for j in range(i + 1, n):
            same = sum(1 for a, b in zip(aln[CODES[i]], aln[CODES[j]]) if a == b and a != '-')
            lj = len(aln[CODES[j]].replace('-', ''))
            check(got[i, j] == same, 'identical residues %d %d' % (i, j))
            check(got[j, i] == math.floor(100.0 * same / min(li, lj) + 0.5), 'percent identity %d %d' % (i, j))

    if FAILURES:
        print('%d failures' % len(FAILURES))
        return 1
    print('all comparisons agree')
    return 0


if __name__ == '__main__':
    sys.exit(main())
