#!/usr/bin/python3
"""The profile-profile scan (ppscan_driver) against numpy.

The scan of tests/scripts/ppscan_statistics (a three-row query against its
family, a two-row family profile, a one-position profile and forty random
sequences) runs with statistics, the score file and the output profiles:

 - the score of every entry equals a numpy recomputation: weight matrices
   from the Henikoff weights and the pseudo-count formula, column
   correlations standardised over the whole matrix, cell scores 500 x, the
   local alignment of the profile search's recurrence on them;
 - E-values equal n (1 - exp(-exp(-gamma - z pi / sqrt 6))) of the printed
   z-scores, and the z-scores are (score - A - B ln L) / sigma for one A, B
   and sigma: those of the fit printed in the log;
 - the two-row family profile ranks first;
 - every output profile reads back (READ_PROFILE) with the rows of both
   profiles, and with statistics off every entry is aligned with z 0 and
   written (root_0001.ali and on).

verify_scan() serves the scan of real profiles as well (scan_tursiops_oracle.py).

  scan_oracle.py PPSCAN_DRIVER TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR   (77: numpy missing)
"""
import math
import os
import re
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip
import profile_reference

try:
    import numpy as np
except ImportError as e:
    skip(e)

TYPES = 'ACDEFGHIKLMNPQRSTVWY'
BACKGROUND = [0.074, 0.025, 0.054, 0.054, 0.047, 0.074, 0.026, 0.068, 0.058, 0.099,
              0.025, 0.045, 0.039, 0.034, 0.052, 0.057, 0.051, 0.073, 0.013, 0.032]
MOFF, O, E, LAMBDA = -250, -700, -70, 0.3


def read_blosum(path):
    body = [l for l in open(path).read().splitlines()[1:] if l.strip() and not l.startswith('#')]
    codes = body[0].strip()
    vals = ' '.join(body[1:]).split()
    n = len(codes)
    M = np.array([float(v) for v in vals[:n * n]]).reshape(n, n)
    idx = [codes.index(c) for c in TYPES]
    return np.vectorize(lambda x: int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1))(M[np.ix_(idx, idx)])


def read_profile_rows(path):
    lines = open(path).read().splitlines()
    return [l[108:] for l in lines[6:] if l.strip()]


def weight_matrix(rows, R):
    """npos x 20 weights (float32 as the program computes them)."""
    f32 = np.float32
    npos = len(rows[0]) if rows else 0
    T = np.array([[TYPES.find(c) for c in r] for r in rows])   # -1: gap
    W = np.zeros((npos, 20), dtype=np.int64)
    cnt = np.array([[np.sum(T[:, k] == t) for t in range(20)] for k in range(npos)])
    N = (cnt > 0).sum(axis=1)
    w = np.zeros(len(rows), dtype=np.float64)
    for k in range(npos):
        if N[k] == 0:
            continue
        for r in range(len(rows)):
            t = T[r, k]
            if t >= 0:
                w[r] += 1.0 / (N[k] * cnt[k, t])
    w = w / w.sum()
    p = np.array(BACKGROUND)
    e = p[:, None] * np.exp(LAMBDA * (R + MOFF))           # e[j, a]
    for k in range(npos):
        if N[k] == 0:
            W[k, :] = -MOFF
            continue
        f = np.array([w[T[:, k] == a].sum() for a in range(20)])
        g = e @ f
        Q = ((N[k] - 1) * f + 10 * g) / (N[k] - 1 + 10) / p
        W[k, :] = [int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1) for v in np.log(Q) / f32(LAMBDA)]
        W[k, :] -= MOFF
    return W


def cell_scores(W1, W2):
    X = W1 - W1.mean(axis=1, keepdims=True)
    Y = W2 - W2.mean(axis=1, keepdims=True)
    den = np.sqrt(np.outer((X ** 2).sum(axis=1), (Y ** 2).sum(axis=1)))
    C = np.where(den > 0, (X @ Y.T) / np.where(den > 0, den, 1), 0.0)
    if C.size < 2 or C.std(ddof=1) == 0:
        return np.zeros(C.shape, dtype=np.int64)
    Z = 500.0 * (C - C.mean()) / C.std(ddof=1)
    return (np.sign(Z) * np.floor(np.abs(Z) + 0.5)).astype(np.int64)


def run(driver, work, name, text):
    path = os.path.join(work, name + '.ppscan')
    open(path, 'w').write(text)
    r = subprocess.run([driver, path], cwd=work, capture_output=True, text=True)
    return r.returncode, open(path + '.log').read() if os.path.exists(path + '.log') else ''


def scan_settings(query, entries, libs_dir):
    return ('QUERY_PROFILE = %s\nPROFILE_LIST = %s\nRR_FILE = %s\nMATRIX_OFFSET = %d\n'
            'GAP_PENALTIES_1D = %d %d\nPSEUDO_COUNT_SCALE = %s\nOUTPUT_CONTROL = 2 1 1 1 0\n'
            % (query, entries, libs_dir, MOFF, O, E, LAMBDA))


def verify_scan(driver, trv, src, work, query, entries, top_entry):
    """Runs the scan of QUERY over the list ENTRIES (paths relative to WORK)
    with statistics and again without, and checks it from outside; the entry
    TOP_ENTRY must rank first."""
    base = scan_settings(query, entries, '$(LIB)blosum62.mat')
    rc, log = run(driver, work, 'scan', base + 'EVALUE_CUTOFF = 0.5\nWRITE_PROFILES = ON\nOUTPUT_ROOT = hit\n'
                  'WRITE_SCORES = ON\nSCORE_FILE = scan.scores\n')
    check(rc == 0, 'scan: exit status %d' % rc)
    names = open(os.path.join(work, entries)).read().split()
    recs = []
    for l in open(os.path.join(work, 'scan.scores')):
        recs.append(dict(i=int(l[8:16]), L=int(l[38:46]), score=float(l[56:66]), z=float(l[66:76]),
                         ev=float(l[78:88])))
    n = len(names)
    check(len(recs) == n, '%d score records for %d entries' % (len(recs), n))
    # Scores from numpy cell scores and the reference recurrence.
    R = read_blosum(os.path.join(src, 'lib', 'blosum62.mat'))
    W1 = weight_matrix(read_profile_rows(os.path.join(work, query)), R)
    exact = 0
    for rec, name in zip(recs, names):
        W2 = weight_matrix(read_profile_rows(os.path.join(work, name)), R)
        S = cell_scores(W1, W2)
        if S.size and (MOFF + S).mean() > 0:
            want = 0
        else:
            want, _ = profile_reference.prof4(None, None, S.shape[0], S.shape[1], O, E, MOFF, 0,
                                              diag=lambda j, k: int(S[j - 1, k - 1]))
        exact += rec['score'] == want
        check(abs(rec['score'] - want) <= 0.002 * abs(want) + 1, '%s: score %.0f, numpy %d' % (name, rec['score'], want))
    check(exact >= n - 2, 'scores equal to the last unit: %d of %d' % (exact, n))
    # E from z; z from one line and spread, those of the printed fit.
    gamma, c6 = 0.577215672, math.pi / math.sqrt(6.0)
    for rec in recs:
        want = n * (1.0 - math.exp(-math.exp(-gamma - rec['z'] * c6)))
        # (g10.4 keeps four digits; z printed to 4 decimals moves E by at most 0.5 n x 5e-5)
        check(abs(rec['ev'] - want) <= 5e-4 * want + 3e-5 * n + 1e-4,
              'entry %d: E %.4g, from z %.4g' % (rec['i'], rec['ev'], want))
    y = np.array([r['score'] for r in recs])
    X = np.column_stack([np.ones(n), np.log(np.array([r['L'] for r in recs], dtype=np.float64)),
                         np.array([r['z'] for r in recs])])
    coef, *_ = np.linalg.lstsq(X, y, rcond=None)
    A, B, sigma = coef
    check(np.abs(X @ coef - y).max() <= 1e-4 * sigma * 3 + 1.0, 'z linear in score and ln L: residual %.3g'
          % np.abs(X @ coef - y).max())
    # "(a,2x,i8,6f10.4)": the count, A, B, ... (a number too wide for its field widens it)
    fits = [l.split()[4] for l in log.splitlines() if l.startswith('FIT PARAMETERS:')]
    sd = re.findall(r'AVERAGE RESIDUAL STANDARD DEVIATION:\s+([\d.]+)', log)
    check(bool(sd) and abs(float(sd[-1]) - sigma) <= 1e-3 * sigma, 'sigma %.3f, log %s' % (sigma, sd[-1:]))
    check(bool(fits) and abs(float(fits[-1]) - B) <= 1e-3 * abs(B), 'B %.3f, log %s' % (B, fits[-1:]))
    top = max(recs, key=lambda r: r['z'])
    check(names[top['i'] - 1] == top_entry, 'the family profile ranks first (%s)' % names[top['i'] - 1])
    lines = [l for l in log.splitlines() if l.startswith('>   ')]
    hits = sorted(f for f in os.listdir(work) if f.startswith('hit_') and f.endswith('.ali'))
    check(len(hits) == len(lines) and hits, '%d output profiles, %d hit lines' % (len(hits), len(lines)))
    check_output_profiles(trv, work, query, names, hits)
    # Statistics off: every entry aligned with z 0, each output profile
    # written (root_0001.ali ...).
    rc, log = run(driver, work, 'all', base + 'STATISTICS = OFF\nWRITE_PROFILES = ON\nOUTPUT_ROOT = root\n')
    lines = [l for l in log.splitlines() if l.startswith('>   ')]
    check(rc == 0 and len(lines) == n and all(float(l[-24:-12]) == 0.0 for l in lines),
          'statistics off: %d of %d entries aligned with z 0' % (len(lines), n))
    roots = sorted(f for f in os.listdir(work) if f.startswith('root_') and f.endswith('.ali'))
    check(roots == ['root_%04d.ali' % i for i in range(1, n + 1)], 'statistics off: %d output profiles' % len(roots))
    check_output_profiles(trv, work, query, names, roots)


def check_output_profiles(trv, work, query, names, outputs):
    """Each output profile holds the rows of both profiles, one length, and
    reads back (READ_PROFILE, WRITE_PROFILE) with the same rows."""
    rq = len(read_profile_rows(os.path.join(work, query)))
    top_script = ''
    for h in outputs:
        i = int(h[-8:-4])
        re_rows = len(read_profile_rows(os.path.join(work, names[i - 1])))
        rows = read_profile_rows(os.path.join(work, h))
        check(len(rows) == rq + re_rows, '%s: %d rows, expected %d' % (h, len(rows), rq + re_rows))
        check(len(set(len(r) for r in rows)) == 1, '%s: rows of one length' % h)
        top_script += "READ_PROFILE FILE_NAME = '%s'\nWRITE_PROFILE FILE_NAME = 'again_%s'\n" % (h, h)
    open(os.path.join(work, 'readback.top'), 'w').write(top_script)
    r = subprocess.run([trv, 'readback.top'], cwd=work)
    check(r.returncode == 0, 'output profiles read back: exit status %d' % r.returncode)
    for h in outputs:
        a = open(os.path.join(work, h)).read().splitlines()[6:]
        b = open(os.path.join(work, 'again_' + h)).read().splitlines()[6:] if os.path.exists(
            os.path.join(work, 'again_' + h)) else []
        check([l[108:] for l in a] == [l[108:] for l in b], '%s: rows as read back' % h)


def main():
    driver, trv, libs, src, work = [os.path.abspath(a) for a in sys.argv[1:6]]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ['LIBS_LIB100'] = libs
    shutil.copytree(os.path.join(src, 'tests', 'scripts', 'ppscan_statistics'), os.path.join(work, 'ppscan_statistics'))
    names = open(os.path.join(work, 'ppscan_statistics', 'entries.list')).read().split()
    family = [nm for nm in names if nm.endswith('pair.prf')]
    verify_scan(driver, trv, src, work, 'ppscan_statistics/query.prf', 'ppscan_statistics/entries.list', family[0])


if __name__ == '__main__':
    main()
    finish()
