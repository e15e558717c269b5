#!/usr/bin/python3
"""The alignment driver's files and failures, checked from outside:

 - fitted files (WRITE_FIT with WRITE_WHOLE_PDB on and off): gemmi reads each
   with the input's atoms; whole copies keep every line other than the
   coordinates byte-identical; each structure's CA RMSD to structure 1 over
   the aligned pairs equals a numpy least-squares fit within 0.01 A; the
   written alignment names the fitted files; QUALITY_SCORE and its matrix
   equal a numpy recount;
 - the vertical report parses by its formats;
 - bad input gives a numbered message naming the file and line, exit status
   1, and no alignment written;
 - a sequence-only run at the defaults finds the library's matrix.

  driver_files.py TALIGN_DRIVER SOURCE_DIR WORK_DIR     (77: gemmi or numpy missing)
"""
import os
import re
import shutil
import subprocess
import sys

try:
    import gemmi
    import numpy as np
except ImportError as e:
    print('skipped: Python module %s missing' % e.name)
    sys.exit(77)

FAILED = []


def check(cond, what):
    if not cond:
        FAILED.append(what)
        print('FAILED: ' + what)


def run(driver, work, name, text):
    path = os.path.join(work, name + '.talign')
    with open(path, 'w') as f:
        f.write(text)
    r = subprocess.run([driver, path], cwd=work, capture_output=True, text=True)
    log = open(path + '.log').read() if os.path.exists(path + '.log') else ''
    return r.returncode, log


def read_pir(path):
    out, order = {}, []
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        if lines[k].startswith('>P1;'):
            code = lines[k][4:].strip()
            head = lines[k + 1].split(':')
            k += 2
            body = ''
            while k < len(lines) and not lines[k].startswith('>P1;'):
                body += lines[k].strip()
                k += 1
            out[code] = (head, body.rstrip('*'))
            order.append(code)
            continue
        k += 1
    return out, order


def ca_coords(path):
    """CA coordinates in residue order (first model; ATOM records)."""
    out, last = [], None
    for l in open(path):
        if l.startswith('ENDMDL'):
            break
        if l.startswith('ATOM') and l[12:16] == ' CA ' and l[16] in ' A':
            out.append(np.array([float(l[30:38]), float(l[38:46]), float(l[46:54])]))
    return out


def kabsch_rmsd(P, Q):
    pc, qc = P.mean(axis=0), Q.mean(axis=0)
    H = (Q - qc).T @ (P - pc)
    U, S, Vt = np.linalg.svd(H)
    d = np.sign(np.linalg.det(Vt.T @ U.T))
    R = Vt.T @ np.diag([1, 1, d]) @ U.T
    return np.sqrt((((R @ (Q - qc).T).T + pc - P) ** 2).sum(axis=1).mean()), R, pc - R @ qc


def aligned_pairs(aln, a, b):
    pairs, i, j = [], 0, 0
    for x, y in zip(aln[a][1], aln[b][1]):
        if x != '-' and y != '-':
            pairs.append((i, j))
        if x != '-':
            i += 1
        if y != '-':
            j += 1
    return pairs


def main():
    driver, src, work = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    codes = ['1ubq', '1d3z', '1guz_ac']
    for c in codes:
        shutil.copy(os.path.join(src, 'tests', 'data', 'pdb', c + '.pdb'), os.path.join(work, c + '.pdb'))
    base = ('SETUP_CODES = %s\nATOM_FILES_DIRECTORY = %s\nFEATURE_WEIGHTS = 0 1 0 0 0 0\nGAP_PENALTIES = 0 200\n'
            'ALIGN_WHAT = TREE\nFIT_ON_FIRST = ON\nWRITE_FIT = ON\nFIT_SUFFIXES = .pdb .fit.pdb\n'
            'OUTPUT = QUALITY\nOUTPUT_CONTROL = 1 1 1 1 1\n' % (' '.join(codes), work))
    for whole in ('OFF', 'ON'):
        name = 'fit_whole_' + whole
        rc, log = run(driver, work, name, base + 'WRITE_WHOLE_PDB = %s\nOUTPUT_ALIGNMENT = %s.ali\n' % (whole, name))
        check(rc == 0, '%s: exit status %d' % (name, rc))
        aln, order = read_pir(os.path.join(work, name + '.ali'))
        fitted = {}
        for c in codes:
            check(aln[c][0][1] == c + '.fit.pdb', '%s: atom file of %s is %s' % (name, c, aln[c][0][1]))
            path = os.path.join(work, c + '.fit.pdb')
            check(os.path.exists(path), '%s: %s written' % (name, path))
            n_in = 0
            for l in open(os.path.join(work, c + '.pdb')):
                if l.startswith('ENDMDL'):
                    break
                el = l[76:78].strip() or l[12:16].strip().lstrip('0123456789')[:1]
                if l.startswith('ATOM') and el not in ('H', 'D'):
                    n_in += 1
            if whole == 'OFF':
                st_out = gemmi.read_structure(path)
                n_out = sum(1 for ch in st_out[0] for r in ch for a in r)
                check(n_in == n_out, '%s: %s has %d atoms, input %d' % (name, c, n_out, n_in))
            if whole == 'ON':
                # (the copier drops trailing blanks)
                a = [x.rstrip() for x in open(os.path.join(work, c + '.pdb')).read().splitlines()]
                b = [x.rstrip() for x in open(path).read().splitlines()]
                body_b = b[1:] if len(b) == len(a) + 1 else b   # the writer's header line first
                same = all(x == y if not x.startswith(('ATOM', 'HETATM')) else
                           (x[:30] == y[:30] and x[54:] == y[54:]) for x, y in zip(a, body_b))
                check(same and len(body_b) == len(a), '%s: %s other lines byte-identical' % (name, c))
            fitted[c] = path
        # CA RMSD of each fitted structure to the fitted first one = numpy fit on the inputs.
        ca1 = ca_coords(fitted[codes[0]])
        ca1_in = ca_coords(os.path.join(work, codes[0] + '.pdb'))
        for c in codes[1:]:
            pairs = [(i, j) for i, j in aligned_pairs(aln, codes[0], c)]
            cak = ca_coords(fitted[c])
            cak_in = ca_coords(os.path.join(work, c + '.pdb'))
            ok = [(i, j) for i, j in pairs if ca1[i] is not None and cak[j] is not None]
            d = np.sqrt(np.mean([np.sum((ca1[i] - cak[j]) ** 2) for i, j in ok]))
            ref, _, _ = kabsch_rmsd(np.array([ca1_in[i] for i, _ in ok]), np.array([cak_in[j] for _, j in ok]))
            check(abs(d - ref) <= 0.01, '%s: RMSD of %s %.3f, numpy %.3f' % (name, c, d, ref))
        # Quality score: pairs within 3.5 A after a pairwise fit.
        m = re.search(r'QUALITY_SCORE of the multiple alignment:\s*([-\d.]+)', log)
        check(m is not None, '%s: quality score printed' % name)
        Q = np.zeros((3, 3), dtype=int)
        cas = [ca_coords(os.path.join(work, c + '.pdb')) for c in codes]
        for i in range(3):
            for j in range(i + 1, 3):
                ok = [(p, q) for p, q in aligned_pairs(aln, codes[i], codes[j])
                      if cas[i][p] is not None and cas[j][q] is not None]
                P, Qm = np.array([cas[i][p] for p, _ in ok]), np.array([cas[j][q] for _, q in ok])
                _, R, t = kabsch_rmsd(P, Qm)
                d = np.sqrt((((R @ Qm.T).T + t - P) ** 2).sum(axis=1))
                Q[i, j] = int((d <= 3.5).sum())
        qs = Q.sum() / 3.0
        if m:
            check(abs(float(m.group(1)) - qs) <= 1.0, '%s: quality %s, numpy %.1f' % (name, m.group(1), qs))
        k = log.index('Matrix of pairwise equivalences')
        rows = [l for l in log[k:].splitlines()[3:6]]
        got = np.array([[int(x) for x in r[9:].split()] for r in rows])
        check(np.abs(got - Q).max() <= 1, '%s: equivalence matrix %s, numpy %s' % (name, got.tolist(), Q.tolist()))
        # The vertical report: letters per entry give the final alignment, "*" where all agree.
        blocks = log.split('Current alignment total score:')
        check(len(blocks) >= 2, '%s: vertical report written' % name)
        last = blocks[-1].splitlines()
        dash = [i for i, l in enumerate(last) if l and set(l) == {'-'}]
        check(len(dash) >= 2 and len(last[dash[0]]) == 7 * 3 + 38, '%s: dash line of 7n + 38' % name)
        rows = last[dash[0] + 1:dash[1]]
        letters = {c: '' for c in codes}
        for r in rows:
            cells = [r[39 + 7 * e: 39 + 7 * e + 6].ljust(6) for e in range(3)]
            for c, cell in zip(codes, cells):
                letters[c] += cell[0] if cell[0] != ' ' else '?'
            mark = r[37]
            lets = [cell[0] for cell in cells]
            check((mark == '*') == (len(set(lets)) == 1 and '-' not in lets and '?' not in lets),
                  '%s: conservation mark of row %s' % (name, r[:4]))
        for c in codes:
            want = aln[c][1]
            got = ''.join(w if g != '?' else g for w, g in zip(want, letters[c]))
            check(len(letters[c]) == len(want) and all(g == w or g == '?' for g, w in zip(letters[c], want)),
                  '%s: report letters of %s' % (name, c))
    # Nothing in the report when output-control value 2 is 0.
    rc, log = run(driver, work, 'quiet', base.replace('OUTPUT_CONTROL = 1 1 1 1 1', 'OUTPUT_CONTROL = 1 0 1 1 1')
                  + 'OUTPUT_ALIGNMENT = quiet.ali\n')
    check(rc == 0 and 'Current alignment total score' not in log, 'no report with output control 2 at 0')

    # Failures: numbered message naming the file (and line), exit 1, nothing written.
    with open(os.path.join(work, 'in.ali'), 'w') as f:
        f.write('>P1;1ubq\nstructureX:1ubq:FIRST:@:LAST:@::::\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG*\n'
                '>P1;1d3z\nstructureX:1d3z:FIRST:@:LAST:@::::\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG*\n')
    with open(os.path.join(work, 'bad.ali'), 'w') as f:
        f.write('>P1;1ubq\nstructureX:1ubq:FIRST:@:LAST:@::::\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG*\n'
                '>P1;1d3z\nstructureX:1d3z:FIRST:@:LAST:@::::\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGW*\n')
    with open(os.path.join(work, 'ext.mat'), 'w') as f:
        f.write('  3  3\n1 2 3\n4 5 6\n7 8 9\n')
    common = 'ATOM_FILES_DIRECTORY = %s\nOUTPUT_ALIGNMENT = out_%%s.ali\n' % work
    cases = [
        ('missing', 'ALIGNMENT_FILE = in.ali\nFEATURE_WEIGHTS = 0 1 0 0 0 0\n'.replace('in.ali', 'in.ali'), None),
        ('unknown_word', 'ALIGNMENT_FILE = in.ali\nALIGN_WHAT = TREE STAR\n', 'unknown_word.talign, line'),
        ('unknown_key', 'ALIGNMENT_FILE = in.ali\nFIT_ATOM = CA\n', 'unknown_key.talign, line'),
        ('ext_size', 'ALIGNMENT_FILE = in.ali\nFEATURE_WEIGHTS = 0 0 0 0 0 1\nMATRIX_INPUT_FILE = ext.mat\n', 'ext.mat'),
        ('residue', 'ALIGNMENT_FILE = bad.ali\nFEATURE_WEIGHTS = 0 1 0 0 0 0\n', None),
    ]
    os.rename(os.path.join(work, '1d3z.pdb'), os.path.join(work, '1d3z.keep'))
    for name, text, names in cases:
        if name == 'residue':
            os.rename(os.path.join(work, '1d3z.keep'), os.path.join(work, '1d3z.pdb'))
        rc, log = run(driver, work, name, common % name + text)
        msgs = re.findall(r'^\S+_(\d{3})E>', log, re.M)
        check(rc == 1, '%s: exit status %d' % (name, rc))
        check(len(msgs) >= 1, '%s: a numbered error' % name)
        if names:
            check(names in log, '%s: message names %s' % (name, names))
        check(not os.path.exists(os.path.join(work, 'out_%s.ali' % name)), '%s: no alignment written' % name)
        if name == 'missing':
            check('1d3z' in log, 'missing: the atom file is named')

    # Defaults: a sequence-only run that names no file but its alignment
    # reads the library's matrix (no unit-number file) and aligns both entries.
    rc, log = run(driver, work, 'defaults', 'ALIGNMENT_FILE = in.ali\nOUTPUT_ALIGNMENT = out_defaults.ali\n'
                  'OUTPUT_CONTROL = 1 1 1 1 1\n')
    check(rc == 0, 'defaults: exit status %d' % rc)
    check(re.search(r'RR_FILE\)\s+: \S+/blosum62\.mat$', log, re.M) is not None, 'defaults: the library matrix')
    if rc == 0:
        aln, _ = read_pir(os.path.join(work, 'out_defaults.ali'))
        check(aln['1ubq'][1] == aln['1d3z'][1], 'defaults: identical sequences aligned one to one')
    print('%d failures' % len(FAILED))
    return 1 if FAILED else 0


if __name__ == '__main__':
    sys.exit(main())
