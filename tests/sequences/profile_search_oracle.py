#!/usr/bin/python3
"""The profile files, the profile search's statistics and its hits against
independent tools.

  profile_search_oracle.py files TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
      The nine serine proteases of t-coffee-examples, aligned by clustalo,
      as the seed: the profile made from the alignment, written as text, read
      and written again gives the same file, and so does the binary form; a
      fixed-column reader of the text file gives the seed's codes and rows;
      the profile turned back into an alignment (also appended to an
      alignment) gives the seed's letters and gaps (Biopython).  The model
      1guz_ac as an alignment entry gives gemmi's letters.
  profile_search_oracle.py statistics TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
      One iteration of a one-sequence profile over part of the tursiops
      database, scores file on: the z-scores and E-values of the file and chi
      and D of the iteration's report equal a numpy recomputation of the
      length fit from the file's scores and lengths (single precision as the
      program computes them) to the printed digits; D also equals
      scipy.stats.kstest against the standardised extreme-value distribution.
  profile_search_oracle.py hits TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
      Hits (E <= 0.01, the default settings) of nine one-sequence profiles of
      query.fa and of the protease seed against phmmer, hmmsearch (hmmbuild
      profile of the seed) and jackhmmer -N 3 on the cleaned tursiops
      database: at least 90 % of our hits are theirs and ours include at
      least 60 % of theirs; after three iterations at least 85 % of the added
      rows are jackhmmer hits.  Takes minutes.
  profile_search_oracle.py memory TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
      The peak memory (/usr/bin/time) of reading the tursiops database and
      of one search iteration over it grows by at most 3 bytes a residue and
      600 bytes a sequence when the database is doubled.

Exit status 77 when a tool or data set is missing.
"""
import gzip
import math
import os
import re
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

PROTEASES = '/usr/share/doc/t-coffee/examples/proteases2_small.fasta'
TURSIOPS = '/usr/share/doc/plast-example/db/tursiops.fa.gz'
QUERIES = '/usr/share/doc/plast-example/db/query.fa.gz'
STD = set('ACDEFGHIKLMNPQRSTVWY')


def need(path):
    if not os.path.exists(path):
        skip('%s not installed' % path)


def need_tool(name):
    if shutil.which(name) is None:
        skip('%s not installed' % name)


def run_top(trv, libs, work, name, text, status=0):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(text)
    r = subprocess.run([trv, name + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    check(r.returncode == status, '%s: exit status %d, expected %d %s' % (name, r.returncode, status, r.stdout))
    with open(os.path.join(work, name + '.log')) as f:
        return f.read()


def write_pir(path, entries):
    """entries: (code, aligned letters with '-' gaps)."""
    with open(path, 'w') as f:
        for code, s in entries:
            lines = [s[i:i + 75] for i in range(0, len(s), 75)] or ['']
            lines[-1] += '*'
            f.write('>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s\n' % (code, code, '\n'.join(lines)))


def read_pir(path):
    """(code, letters) of each entry: the lines after the header line up to '*'."""
    out, lines = [], open(path).read().splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith('>P1;'):
            code, body, i = lines[i][4:].strip(), [], i + 2
            while i < len(lines):
                body.append(lines[i].strip())
                i += 1
                if body[-1].endswith('*'):
                    break
            out.append((code, ''.join(body)[:-1]))
        else:
            i += 1
    return out


def fasta(text):
    out, code, seq = [], None, []
    for line in text.splitlines():
        if line.startswith('>'):
            if code is not None:
                out.append((code, ''.join(seq)))
            code, seq = line[1:].split()[0], []
        elif line.strip():
            seq.append(line.strip())
    if code is not None:
        out.append((code, ''.join(seq)))
    return out


def protease_seed(work):
    """The clustalo alignment of the proteases: (code, aligned letters)."""
    need(PROTEASES)
    need_tool('clustalo')
    try:
        from Bio import SeqIO
    except ImportError as e:
        skip(e)
    src = os.path.join(work, 'proteases.fa')
    with open(src, 'w') as f:
        for r in SeqIO.parse(PROTEASES, 'fasta'):
            f.write('>%s\n%s\n' % (r.id.split('|')[2], str(r.seq)))
    aligned = os.path.join(work, 'seed.afa')
    subprocess.run(['clustalo', '-i', src, '-o', aligned, '--outfmt=fa', '--force', '--threads=1'], check=True)
    seed = [(r.id, str(r.seq)) for r in SeqIO.parse(aligned, 'fasta')]
    write_pir(os.path.join(work, 'seed.ali'), seed)
    return seed


# ---------------------------------------------------------------------------
# Profile files and conversions

def text_profile(path):
    """A fixed-column reader of the text profile: counts and rows."""
    lines = open(path).read().splitlines()
    n, npos = int(lines[0][23:29]), int(lines[1][23:29])
    rows = []
    for l in lines[6:6 + n]:
        rows.append(dict(number=int(l[0:5]), code=l[6:46].strip(), kind=l[47],
                         ints=[int(l[49 + 6 * j:54 + 6 * j]) for j in range(7)],
                         fid=float(l[91:96]), evalue=float(l[97:107]), letters=l[108:]))
    return n, npos, rows


def files(trv, libs, source, work):
    seed = protease_seed(work)
    write_pir(os.path.join(work, 'two.ali'), TWO)
    run_top(trv, libs, work, 'files', """
READ_ALIGNMENT FILE_NAME = 'seed.ali', ALIGN_CODES = 'all'
ALIGNMENT_TO_PROFILE
WRITE_PROFILE FILE_NAME = 'a.prf'
READ_PROFILE FILE_NAME = 'a.prf'
WRITE_PROFILE FILE_NAME = 'b.prf'
WRITE_PROFILE FILE_NAME = 'a.bin', PROFILE_FORMAT = 'BINARY'
READ_PROFILE FILE_NAME = 'a.bin', PROFILE_FORMAT = 'BINARY'
WRITE_PROFILE FILE_NAME = 'b.bin', PROFILE_FORMAT = 'BINARY'
WRITE_PROFILE FILE_NAME = 'c.prf', PROFILE_FORMAT = 'TEXT'
PROFILE_TO_ALIGNMENT
WRITE_ALIGNMENT FILE_NAME = 'back.ali', ALIGNMENT_FORMAT = 'PIR'
READ_ALIGNMENT FILE_NAME = 'two.ali', ALIGN_CODES = 'all'
PROFILE_TO_ALIGNMENT APPEND_FROM_PROFILE = ON
WRITE_ALIGNMENT FILE_NAME = 'appended.ali', ALIGNMENT_FORMAT = 'PIR'
""")
    rd = lambda name: open(os.path.join(work, name), 'rb').read()
    check(rd('a.prf') == rd('b.prf'), 'text profile: written, read and written again differs')
    check(rd('a.bin') == rd('b.bin'), 'binary profile: written, read and written again differs')
    check(rd('a.prf') == rd('c.prf'), 'text profile after the binary round trip differs')
    n, npos, rows = text_profile(os.path.join(work, 'a.prf'))
    check(n == len(seed) and npos == len(seed[0][1]), 'profile counts %d %d' % (n, npos))
    for k, (row, (code, s)) in enumerate(zip(rows, seed)):
        check(row['number'] == k + 1 and row['code'] == code and row['kind'] == 'S',
              'row %d header %r' % (k + 1, row))
        check(row['letters'] == s, 'row %d letters' % (k + 1))
        check(row['ints'] == [0, len(s.replace('-', '')), 1, len(s.replace('-', '')), 0, 0, 0],
              'row %d numbers %r' % (k + 1, row['ints']))
        check(row['fid'] == 0.0 and row['evalue'] == 0.0, 'row %d identity and E-value' % (k + 1))
    back = read_pir(os.path.join(work, 'back.ali'))
    check(back == seed, 'profile to alignment: letters and gaps differ from the seed')
    app = read_pir(os.path.join(work, 'appended.ali'))
    two = TWO
    width = max(len(two[0][1]), len(seed[0][1]))
    want = [(c, s + '-' * (width - len(s))) for c, s in two + seed]
    check(app == want, 'appended alignment differs: %r' % [c for c, _ in app])

    # The model as an alignment entry: gemmi's letters of both chains.
    try:
        import gemmi
    except ImportError:
        print('gemmi missing: the model entry is not compared')
        return
    pdb = os.path.join(source, 'tests', 'data', 'pdb', '1guz_ac.pdb')
    # The file's charge column does not parse in gemmi: blank it in a copy.
    with open(os.path.join(work, 'hb.pdb'), 'w') as f:
        for line in open(pdb).read().splitlines():
            if line.startswith(('ATOM', 'HETATM')):
                line = line[:78].ljust(78)
            f.write(line + '\n')
    st = gemmi.read_structure(os.path.join(work, 'hb.pdb'))
    chains = [gemmi.one_letter_code([r.name for r in ch.get_polymer()]) for ch in st[0]]
    shutil.copy(pdb, os.path.join(work, 'model.pdb'))
    run_top(trv, libs, work, 'entry', """
READ_MODEL FILE_NAME = 'model.pdb', MODEL_RANGE = 'FIRST:@' 'END:'
SEQUENCE_TO_ALIGNMENT ALIGN_CODES = 'structureX'
WRITE_ALIGNMENT FILE_NAME = 'model.ali', ALIGNMENT_FORMAT = 'PIR'
""")
    ent = read_pir(os.path.join(work, 'model.ali'))
    check(len(ent) == 1 and ent[0][0] == 'structureX', 'model entries %r' % [c for c, _ in ent])
    header = [l for l in open(os.path.join(work, 'model.ali')).read().splitlines() if l.startswith('structureX')]
    check(len(header) == 1, 'model entry header')
    if ent:
        check(ent[0][1].split('/') == chains, 'model letters %r, gemmi %r' % (ent[0][1], chains))


TWO = [('first', 'ACDEFGHIKLMNPQRSTVWY' * 15), ('second', '-' * 10 + 'ACDEFGHIKLMNPQRSTVWY' * 14 + '-' * 10)]


# ---------------------------------------------------------------------------
# Statistics of one iteration, recomputed in single precision

def seqsum(a):
    """The sum of a single-precision array in order (the program's loop)."""
    import numpy as np
    a = np.asarray(a, dtype=np.float32)
    return np.float32(0.0) if a.size == 0 else np.cumsum(a, dtype=np.float32)[-1]


def bin_scores(y, x, w):
    import numpy as np
    F = np.float32
    lo, hi = x.min(), x.max()
    nc = max(int(math.floor(abs(float((F(1.0) / w) * (hi - lo) + F(1.0))) + 0.5)), 1)
    edges_lo = lo + np.arange(nc, dtype=np.float32) * w       # lo + (b - 1) w
    edges_hi = lo + np.arange(1, nc + 1, dtype=np.float32) * w
    bins = []
    for j in range(nc):
        m = np.nonzero((edges_lo[j] <= x) & (x < edges_hi[j]))[0]
        c = len(m)
        if c == 0:
            continue
        ys = y[m]
        mean = seqsum(ys) / F(c)
        ss = seqsum((mean - ys) * (mean - ys))
        if not ss > 0:
            continue
        sd = np.sqrt((F(1.0) / F(c - 1)) * ss)
        se = sd * (F(1.0) / np.sqrt(F(c)))
        centre = F(0.5) * (edges_lo[j] + edges_hi[j])
        bins.append(dict(ys=ys, xs=x[m], mean=mean, sd=sd, se=se, centre=centre))
    return bins


def fit_line(bins):
    import numpy as np
    F = np.float32
    x = np.array([b['centre'] for b in bins], dtype=np.float32)
    y = np.array([b['mean'] for b in bins], dtype=np.float32)
    e = np.array([b['se'] for b in bins], dtype=np.float32)
    u = F(1.0) / (e * e)
    S, Sx, Sy = seqsum(u), seqsum(u * x), seqsum(u * y)
    Sxx, Sxy = seqsum(u * x * x), seqsum(u * x * y)
    d = S * Sxx - Sx * Sx
    return (Sxx * Sy - Sx * Sxy) / d, (S * Sxy - Sx * Sy) / d


def regress(y, L):
    import numpy as np
    F = np.float32
    w = F(0.1)
    x = np.log(L.astype(np.float32))
    bins = bin_scores(y, x, w)
    A, B = fit_line(bins)
    previous = len(y)
    for _ in range(5):
        ky, kx = [], []
        for b in bins:
            p = B * b['centre'] + A
            q = np.sqrt((F(1.0) / F(len(b['ys']) - 1)) * seqsum((b['ys'] - p) * (b['ys'] - p)))
            r = (b['ys'] - p) * (F(1.0) / q)
            keep = (r >= F(-3.0)) & (r <= F(5.0))
            ky.append(b['ys'][keep])
            kx.append(b['xs'][keep])
        ky, kx = np.concatenate(ky), np.concatenate(kx)
        bins = bin_scores(ky, kx, w)
        A, B = fit_line(bins)
        if len(ky) == previous:
            break
        previous = len(ky)
    r = (F(1.0) / F(len(bins))) * seqsum([abs(b['mean'] - (A + B * b['centre'])) for b in bins])
    keep = [b for b in bins if abs(b['mean'] - (A + B * b['centre'])) <= F(3.0) * r]
    ky = np.concatenate([b['ys'] for b in keep])
    kx = np.concatenate([b['xs'] for b in keep])
    bins = bin_scores(ky, kx, w)
    A, B = fit_line(bins)
    res = np.concatenate([b['ys'] - (A + B * b['centre']) for b in bins])
    sigma = np.sqrt((F(1.0) / F(len(res))) * seqsum(res * res))
    return A, B, sigma


def statistics(trv, libs, source, work):
    need(TURSIOPS)
    need(QUERIES)
    try:
        import numpy as np
        from scipy import stats
    except ImportError as e:
        skip(e)
    F = np.float32
    db = os.path.join(work, 'tursiops.fa')
    with gzip.open(TURSIOPS, 'rt') as f, open(db, 'w') as g:
        g.write(f.read())
    with gzip.open(QUERIES, 'rt') as f:
        query = [q for q in fasta(f.read()) if 143 <= len(q[1]) <= 1067][0]
    write_pir(os.path.join(work, 'query.ali'), [query])
    log = run_top(trv, libs, work, 'stats', """
READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'tursiops.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all', MINMAX_DB_SEQ_LEN = 30 600
READ_ALIGNMENT FILE_NAME = 'query.ali', ALIGN_CODES = 'all'
ALIGNMENT_TO_PROFILE
PROFILE_SEARCH N_PROF_ITERATIONS = 1, WRITE_PROFILE_SCORES = ON, PROFILE_SCORES_FILE = 'scores.dat'
""")
    rows = [l for l in open(os.path.join(work, 'scores.dat')).read().splitlines() if l.startswith('>SCORE:')]
    # (a,i8,2x,a20,i8,f10.2,f10.2,f10.4,2x,g10.4)
    L = np.array([int(l[38:46]) for l in rows])
    y = np.array([float(l[56:66]) for l in rows], dtype=np.float32)
    zf = [float(l[66:76]) for l in rows]
    ef = [float(l[78:88]) for l in rows]
    check(len(rows) > 3000, 'scores file: %d scores' % len(rows))
    n = len(rows)
    A, B, sigma = regress(y, L)
    z = ((y - (B * np.log(L.astype(np.float32)) + A)) * (F(1.0) / sigma)).astype(np.float64)
    gamma, pi, c6 = 0.577215672, 3.14159274, 0.40824827560698684
    E = n * (1.0 - np.exp(-np.exp(-gamma - z * pi * c6)))
    bad = [i for i in range(n) if abs(z[i] - zf[i]) > 1.5e-4]
    check(not bad, 'z-scores: %d differ, first %r' % (len(bad), [(zf[i], z[i]) for i in bad[:3]]))
    bad = [i for i in range(n) if abs(E[i] - ef[i]) > 1.5e-3 * max(abs(E[i]), 1e-300)]
    check(not bad, 'E-values: %d differ, first %r' % (len(bad), [(ef[i], E[i]) for i in bad[:3]]))
    # The histogram of -4.0 to 8.1 in 121 bins, chi and the Kolmogorov-Smirnov D.
    zs = z.astype(np.float32)
    lo = F(-4.0) + np.arange(121, dtype=np.float32) * F(0.1)
    hi = F(-4.0) + np.arange(1, 122, dtype=np.float32) * F(0.1)
    obs = np.array([np.sum((lo[b] <= zs) & (zs < hi[b])) for b in range(121)], dtype=np.float32)
    obs = obs * (F(1.0) / (F(n) * F(0.1)))
    b1 = np.arange(1, 122, dtype=np.float32)
    centres = F(0.5) * (b1 * F(0.1) + (b1 - F(1.0)) * F(0.1) + F(2.0) * F(-4.0))
    t = (centres - F(-0.450053215)) * F(-1.28254986)
    exp_d = F(1.28254986) * np.exp(t - np.exp(t))
    chi = seqsum(np.where(obs + exp_d > 0, (obs - exp_d) * (obs - exp_d) * (F(1.0) / (obs + exp_d)), F(0.0)))
    zsort = np.sort(z)
    cdf = np.exp(-np.exp(-gamma - zsort * pi * c6))
    fn = np.arange(1, n + 1) * (1.0 / n)
    fo = np.concatenate([[0.0], fn[:-1]])
    D = max(np.max(np.abs(fn - cdf)), np.max(np.abs(fo - cdf)))
    m = re.search(r'660_> Iteration +1: +(\d+) scores in +(\d+) bins, chi +([-\d.]+), D +([-\d.]+)', log)
    check(m is not None, 'no 660 line in the log')
    if m:
        check(int(m.group(1)) == n and int(m.group(2)) == 121, '660 counts %s %s' % (m.group(1), m.group(2)))
        check(abs(float(m.group(3)) - float(chi)) <= 1.5e-4, 'chi %s, numpy %.6f' % (m.group(3), chi))
        check(abs(float(m.group(4)) - D) <= 1.5e-4, 'D %s, numpy %.6f' % (m.group(4), D))
        ks = stats.kstest(z, stats.gumbel_r(loc=-0.4501, scale=0.7797).cdf).statistic
        check(abs(float(m.group(4)) - ks) <= 1e-3, 'D %s, scipy kstest %.6f' % (m.group(4), ks))
    # The histogram lines of the log: centres, observed and expected densities.
    zl = [l.split() for l in log.splitlines() if l.startswith('Z:')]
    check(len(zl) == 121, '%d histogram lines' % len(zl))
    for b, v in enumerate(zl[:121]):
        got = [float(a) for a in v[2:5]]
        want = [float(centres[b]), float(obs[b]), float(exp_d[b])]
        check(all(abs(g - w) <= 1.5e-5 for g, w in zip(got, want)), 'histogram bin %d: %r, numpy %r' % (b + 1, got, want))


# ---------------------------------------------------------------------------
# Hits against HMMER

def hit_codes(log, iteration=None):
    out = []
    for l in log.splitlines():
        m = re.match(r'> (\S+) +(\d+) ', l)
        if m and (iteration is None or int(m.group(2)) == iteration):
            out.append(m.group(1))
    return out


def tbl_hits(path, evalue=0.01):
    out = set()
    for l in open(path):
        if l.startswith('#'):
            continue
        f = l.split()
        if len(f) > 4 and float(f[4]) <= evalue:
            out.add(f[0])
    return out


def agreement(name, ours, theirs, precision=0.90, recall=0.60):
    ours = set(ours)
    shared = len(ours & theirs)
    p = shared / len(ours) if ours else 0.0
    r = shared / len(theirs) if theirs else 0.0
    print('%s: ours %d, theirs %d, shared %d: %.1f %% of ours are theirs, recall %.1f %%' %
          (name, len(ours), len(theirs), shared, 100 * p, 100 * r))
    check(p >= precision, '%s: %.3f of our hits are theirs' % (name, p))
    check(r >= recall, '%s: recall %.3f' % (name, r))
    return r


def hits(trv, libs, source, work):
    need(TURSIOPS)
    need(QUERIES)
    for t in ('phmmer', 'hmmsearch', 'hmmbuild', 'jackhmmer'):
        need_tool(t)
    db = os.path.join(work, 'tursiops.fa')
    with gzip.open(TURSIOPS, 'rt') as f, open(db, 'w') as g:
        g.write(f.read())
    with gzip.open(QUERIES, 'rt') as f:
        queries = [q for q in fasta(f.read()) if 143 <= len(q[1]) <= 1067][:9]
    ours1, ours3, added3 = set(), set(), set()
    phm, jack = set(), set()
    for k, (code, s) in enumerate(queries):
        write_pir(os.path.join(work, 'q%d.ali' % k), [(code, s)])
        with open(os.path.join(work, 'q%d.fa' % k), 'w') as f:
            f.write('>%s\n%s\n' % (code, s))
        log = run_top(trv, libs, work, 'q%d' % k, """
READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'tursiops.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'
READ_ALIGNMENT FILE_NAME = 'q%d.ali', ALIGN_CODES = 'all'
ALIGNMENT_TO_PROFILE
PROFILE_SEARCH N_PROF_ITERATIONS = 3
""" % k)
        ours1 |= {(k, c) for c in hit_codes(log, 1)}
        ours3 |= {(k, c) for c in hit_codes(log)}
        added3 |= {(k, c) for c in hit_codes(log) if (k, c) not in ours1}
        subprocess.run(['phmmer', '--cpu', '1', '-o', '/dev/null', '--tblout', os.path.join(work, 'p%d.tbl' % k),
                        os.path.join(work, 'q%d.fa' % k), db], check=True)
        phm |= {(k, c) for c in tbl_hits(os.path.join(work, 'p%d.tbl' % k))}
        subprocess.run(['jackhmmer', '--cpu', '1', '-N', '3', '-o', '/dev/null', '--tblout',
                        os.path.join(work, 'j%d.tbl' % k), os.path.join(work, 'q%d.fa' % k), db], check=True)
        jack |= {(k, c) for c in tbl_hits(os.path.join(work, 'j%d.tbl' % k))}
    r1 = agreement('nine queries, one iteration, phmmer', ours1, phm)
    r3 = agreement('nine queries, three iterations, jackhmmer -N 3', ours3, jack, recall=0.0)
    p_added = len(added3 & jack) / len(added3) if added3 else 1.0
    print('rows added in iterations 2 and 3: %d, %.1f %% jackhmmer hits' % (len(added3), 100 * p_added))
    check(p_added >= 0.85, 'added rows: %.3f are jackhmmer hits' % p_added)
    check(r3 >= r1, 'recall after three iterations %.3f below the first iteration %.3f' % (r3, r1))

    # The protease seed against hmmsearch with an hmmbuild profile of it.
    seed = protease_seed(work)
    subprocess.run(['hmmbuild', '--cpu', '1', '--informat', 'afa', '-o', '/dev/null',
                    os.path.join(work, 'seed.hmm'), os.path.join(work, 'seed.afa')], check=True)
    subprocess.run(['hmmsearch', '--cpu', '1', '-o', '/dev/null', '--tblout', os.path.join(work, 's.tbl'),
                    os.path.join(work, 'seed.hmm'), db], check=True)
    log = run_top(trv, libs, work, 'seed', """
READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'tursiops.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'
READ_ALIGNMENT FILE_NAME = 'seed.ali', ALIGN_CODES = 'all'
ALIGNMENT_TO_PROFILE
PROFILE_SEARCH N_PROF_ITERATIONS = 1
""")
    check(len(seed) == 9, 'seed entries')
    agreement('protease seed, one iteration, hmmsearch', hit_codes(log, 1), tbl_hits(os.path.join(work, 's.tbl')))


# ---------------------------------------------------------------------------
# Memory of the database and of a search iteration

def peak_kb(trv, libs, work, name, text):
    """The peak resident size (kB, /usr/bin/time) of a run of the script."""
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(text)
    r = subprocess.run(['/usr/bin/time', '-f', 'PEAK %M', trv, name + '.top'], cwd=work,
                       env=dict(os.environ, LIBS_LIB100=libs), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, universal_newlines=True)
    check(r.returncode == 0, '%s: exit status %d' % (name, r.returncode))
    m = re.search(r'PEAK (\d+)', r.stderr)
    return int(m.group(1)) if m else 0


def memory(trv, libs, source, work):
    """The database read (110) and one search iteration over it, with the
    database once and twice (the copy's codes renamed): the peak grows by at
    most 3 bytes a residue and 600 a sequence."""
    need(TURSIOPS)
    need(QUERIES)
    if not os.access('/usr/bin/time', os.X_OK):
        skip('/usr/bin/time missing')
    with gzip.open(TURSIOPS, 'rt') as f:
        db = fasta(f.read())
    with gzip.open(QUERIES, 'rt') as f:
        query = [q for q in fasta(f.read()) if 143 <= len(q[1]) <= 1067][0]
    write_pir(os.path.join(work, 'query.ali'), [query])
    for name, entries in (('once', db), ('twice', db + [('copy_' + c, s) for c, s in db])):
        with open(os.path.join(work, name + '.fa'), 'w') as f:
            for c, s in entries:
                f.write('>%s\n%s\n' % (c, s))
    read = """
READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '%s.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'
"""
    search = read + """
READ_ALIGNMENT FILE_NAME = 'query.ali', ALIGN_CODES = 'all'
ALIGNMENT_TO_PROFILE
PROFILE_SEARCH N_PROF_ITERATIONS = 1
"""
    residues = sum(len([a for a in s if a in STD or a in 'BZ']) for _, s in db)
    for what, text in (('database read', read), ('one iteration', search)):
        small = peak_kb(trv, libs, work, 'once', text % 'once')
        large = peak_kb(trv, libs, work, 'twice', text % 'twice')
        allowed = (3 * residues + 600 * len(db)) / 1024.0
        print('%s: peak %d kB, database doubled %d kB: +%d kB for +%d residues and +%d sequences (allowed %d kB)' %
              (what, small, large, large - small, residues, len(db), allowed))
        check(small > 0 and large > 0, '%s: no peak measured' % what)
        check(large - small <= allowed, '%s: the peak grew by %d kB, allowed %d kB' % (what, large - small, allowed))


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in ('files', 'statistics', 'hits', 'memory'):
        print(__doc__)
        sys.exit(2)
    trv, libs, source, work = [os.path.abspath(a) for a in sys.argv[2:6]]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    {'files': files, 'statistics': statistics, 'hits': hits, 'memory': memory}[sys.argv[1]](trv, libs, source, work)
    finish()


if __name__ == '__main__':
    main()
