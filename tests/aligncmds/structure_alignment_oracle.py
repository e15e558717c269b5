#!/usr/bin/python3
"""Structure alignment commands against independent computations.

ALIGN_STRUCTURES (code 75), multi-start on, on serine-protease pairs of the
Debian t-coffee-examples package:
  - the aligned CA pairs reproduce at least 0.85 of TMalign's pairs closer than
    5 A, number at least 0.85 of TMalign's aligned pairs, and their RMS after
    a least-squares fit is at most TMalign's RMSD;
  - the reported counts, RMS and DRMS values equal a numpy Kabsch fit over the
    CA pairs of the written alignment (1e-3 A);
  - a structure aligned with an identical copy gives the identity alignment
    and its last alternation stops after cycle 3.

Usage: structure_alignment_oracle.py <trevanix> <library list> <work dir>
Exit status 0 when all holds, 77 (skipped) without numpy, TMalign or the
examples package.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

EXAMPLES = '/usr/share/doc/t-coffee/examples'
PAIRS = [('1AE5A', '1GVZA'), ('1PPG', '1SGFX'), ('1MZDA', '4YM9A'), ('2RDLB', '4KGAB'),
         ('1EUFA', '1OP8F'), ('3G01B', '4Q2KD')]

try:
    import numpy as np
except ImportError:
    print('numpy not available: skipped')
    sys.exit(77)
TMALIGN = shutil.which('TMalign')
if TMALIGN is None or not os.path.isdir(EXAMPLES):
    print('TMalign or t-coffee-examples not installed: skipped')
    sys.exit(77)

FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print('FAIL:', text)


def unpack(code, work):
    path = os.path.join(work, code + '.pdb')
    if not os.path.exists(path):
        with gzip.open(os.path.join(EXAMPLES, code + '.pdb.gz'), 'rb') as f, open(path, 'wb') as g:
            g.write(f.read())
    return path


def ca_coordinates(path):
    """CA position (or None) of each residue of the ATOM records, in file order."""
    out, last = [], None
    with open(path) as f:
        for line in f:
            if line.startswith('ENDMDL'):
                break
            if not line.startswith('ATOM'):
                continue
            key = line[21:27]
            if key != last:
                out.append(None)
                last = key
            if line[12:16].strip() == 'CA' and out[-1] is None:
                out[-1] = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
    return out


def read_pir(path):
    entries, code, text = [], None, None
    with open(path) as f:
        lines = f.read().split('\n')
    i = 0
    while i < len(lines):
        if lines[i].startswith('>P1;'):
            code = lines[i][4:].strip()
            i += 2
            text = ''
            while i < len(lines) and not lines[i].startswith('>P1;'):
                text += lines[i].strip()
                i += 1
            entries.append((code, text.rstrip('*')))
        else:
            i += 1
    return entries


def residue_columns(text):
    """Residue index (1-based) at every alignment position, 0 for a gap."""
    out, r = [], 0
    for c in text:
        if c in '-/':
            out.append(0)
        else:
            r += 1
            out.append(r)
    return out


def kabsch(p, q):
    """RMS after the least-squares fit of q onto p, and the fitted q."""
    pc, qc = p - p.mean(0), q - q.mean(0)
    h = qc.T @ pc
    u, _, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rot = vt.T @ np.diag([1, 1, d]) @ u.T
    qf = qc @ rot.T + p.mean(0)
    return float(np.sqrt(((qf - p) ** 2).sum(1).mean())), qf, rot


def run(trv, libs, work, script, name):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=libs)
    p = subprocess.run([trv, name + '.top'], cwd=work, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    with open(os.path.join(work, name + '.log'), errors='replace') as f:
        return p.returncode, f.read()


def last_report(log):
    i = log.rfind('Least-squares dynamic programming alignment:')
    vals = {}
    for line in log[i:].split('\n')[1:16]:
        if ':' in line:
            k, v = line.split(':', 1)
            vals[k.strip()] = v.split()
    return vals


def tmalign_pairs(a, b):
    out = subprocess.run([TMALIGN, a, b], capture_output=True, text=True).stdout
    m = re.search(r'Aligned length=\s*(\d+), RMSD=\s*([\d.]+)', out)
    lines = out.rstrip('\n').split('\n')
    s1, mark, s2 = lines[-3], lines[-2], lines[-1]
    r1, r2, close, aligned = 0, 0, set(), 0
    for k in range(len(s1)):
        g1, g2 = s1[k] != '-', s2[k] != '-'
        r1 += g1
        r2 += g2
        if g1 and g2:
            aligned += 1
            if k < len(mark) and mark[k] == ':':
                close.add((r1, r2))
    return int(m.group(1)), float(m.group(2)), close, aligned


def align_pair(trv, libs, work, a, b, name, extra=''):
    script = (f"ALIGN_STRUCTURES ALIGN_CODES = '{a}' '{b}', ATOM_FILES_DIRECTORY = '.', "
              f"RESIDUE_CAPACITY = 800, MULTIPLE_STARTS = ON{extra}\n"
              f"WRITE_ALIGNMENT FILE_NAME = '{name}.ali'\n")
    status, log = run(trv, libs, work, script, name)
    return status, log, read_pir(os.path.join(work, name + '.ali'))


def test_pairs(trv, libs, work):
    for a, b in PAIRS:
        pa, pb = unpack(a, work), unpack(b, work)
        status, log, ali = align_pair(trv, libs, work, a, b, 'pair_' + a)
        check(status == 0, f'{a}/{b}: exit status {status}')
        if status != 0 or len(ali) != 2:
            continue
        c1, c2 = residue_columns(ali[0][1]), residue_columns(ali[1][1])
        ca1, ca2 = ca_coordinates(pa), ca_coordinates(pb)
        ours = {(i, j) for i, j in zip(c1, c2) if i and j}
        atom_pairs = [(i, j) for i, j in sorted(ours) if ca1[i - 1] and ca2[j - 1]]
        p = np.array([ca1[i - 1] for i, _ in atom_pairs])
        q = np.array([ca2[j - 1] for _, j in atom_pairs])
        rms, qf, _ = kabsch(p, q)
        d = np.sqrt(((qf - p) ** 2).sum(1))
        within = d <= 3.5
        rms_cut = float(np.sqrt((d[within] ** 2).mean()))
        dp = np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(2))
        dq = np.sqrt(((q[:, None, :] - q[None, :, :]) ** 2).sum(2))
        iu = np.triu_indices(len(p), 1)
        diff = np.abs(dp[iu] - dq[iu])
        drms_all = float(np.sqrt((diff ** 2).mean()))
        drms_cut = float(np.sqrt((diff[diff <= 3.5] ** 2).mean()))
        rep = last_report(log)
        check(int(rep['Numb of aligned residues'][0]) == len(ours), f'{a}/{b}: residue pairs')
        check([int(x) for x in rep['Numb of aligned atoms']] == [int(within.sum()), len(atom_pairs)],
              f'{a}/{b}: atom pairs {rep["Numb of aligned atoms"]} vs {int(within.sum())} {len(atom_pairs)}')
        check([int(x) for x in rep['Numb of aligned atom-atom distanc']] ==
              [int((diff <= 3.5).sum()), len(diff)], f'{a}/{b}: distance pairs')
        r = [float(x) for x in rep['RMS after superposition']]
        check(abs(r[0] - rms_cut) < 1e-3 and abs(r[1] - rms) < 1e-3, f'{a}/{b}: RMS {r} vs {rms_cut} {rms}')
        dr = [float(x) for x in rep['DRMS']]
        check(abs(dr[0] - drms_cut) < 1e-3 and abs(dr[1] - drms_all) < 1e-3,
              f'{a}/{b}: DRMS {dr} vs {drms_cut} {drms_all}')
        tm_len, tm_rmsd, ref, tm_aligned = tmalign_pairs(pa, pb)
        frac = len(ours & ref) / len(ref)
        print(f'{a}/{b}: {len(ours)} pairs (TMalign {tm_len}), RMS {rms:.3f} (TMalign {tm_rmsd}), '
              f'reference pairs reproduced {frac:.3f}')
        check(frac >= 0.85, f'{a}/{b}: reference pairs reproduced {frac:.3f}')
        check(len(ours) >= 0.85 * tm_len, f'{a}/{b}: {len(ours)} pairs against {tm_len}')
        check(rms <= tm_rmsd, f'{a}/{b}: RMS {rms:.3f} above {tm_rmsd}')


def test_identical(trv, libs, work):
    src = unpack('1AE5A', work)
    shutil.copy(src, os.path.join(work, 'copyA.pdb'))
    status, log, ali = align_pair(trv, libs, work, '1AE5A', 'copyA', 'identical', extra='')
    check(status == 0 and len(ali) == 2, 'identical: run')
    if len(ali) == 2:
        check(ali[0][1] == ali[1][1] and '-' not in ali[0][1], 'identical: identity alignment')
    tail = log[log.rfind('align3d_324'):]
    cycles = re.findall(r'inialig_318_> Cycle\s+(\d+):', tail)
    check(cycles == ['1', '2', '3'], f'identical: last alternation cycles {cycles}')


def main():
    trv, libs, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    test_pairs(trv, libs, work)
    test_identical(trv, libs, work)
    if FAILURES:
        print(len(FAILURES), 'failure(s)')
        sys.exit(1)
    print('all checks passed')


if __name__ == '__main__':
    main()
