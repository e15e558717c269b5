#!/usr/bin/python3
"""Multiple sequence alignment against curated reference alignments.

Families (Debian packages; none of them is used anywhere else in the tests):

  set     family       file                                            package
  tuning  kinase       EMBOSS/test/data/hmmnew/pkinase.sto (PF00069)   emboss-test
  tuning  kinase2      doc/hmmer/examples/tutorial/Pkinase.sto         hmmer-examples
  tuning  rrm          EMBOSS/test/data/hmmnew/rrm.sto (PF00076)       emboss-test
  tuning  rrm2         doc/hmmer/examples/testsuite/RRM_1.sto.gz       hmmer-examples
  tuning  cytb         EMBOSS/test/data/PF00032_seed.sth               emboss-test
  tuning  caudal       doc/hmmer/examples/testsuite/Caudal_act.sto.gz  hmmer-examples
  check   fn3          EMBOSS/test/data/hmmnew/fn3.sto (PF00041)       emboss-test
  check   fn3b         doc/hmmer/examples/tutorial/fn3.sto             hmmer-examples
  check   globins50    EMBOSS/test/data/hmmnew/globins50.msf           emboss-test
  check   globins4     doc/hmmer/examples/tutorial/globins4.sto        hmmer-examples
  check   luxc         doc/hmmer/examples/testsuite/LuxC.sto.gz        hmmer-examples
  check   patched      doc/hmmer/examples/testsuite/Patched.sto.gz     hmmer-examples
  check   smc          doc/hmmer/examples/testsuite/SMC_N.sto.gz       hmmer-examples

The settings of the programs were chosen on the tuning families only; the
check families say whether a figure carries over.  The sequences are the
residues of the reference rows (gaps removed, upper case).  An alignment's
agreement is the share of the reference's residue pairs (two residues in
one column, both in upper case: Stockholm insert columns are not aligned)
that it also puts in one column.

Programs: clustalo and muscle (peers), ALIGN_MANY_SEQUENCES at its
defaults, and the multi-purpose aligner's driver in sequence mode at its
defaults (RR_FILE given, nothing else).

  reference_families.py TREVANIX LIBS_LIB TALIGN_DRIVER WORK_DIR [--family NAME] [--set tuning|check] [--check]

With --check (exit status 1 when one fails): over each set, the median
agreement of ALIGN_MANY_SEQUENCES is at least 0.95 of clustalo's and that of
the driver at least 0.9 of clustalo's, and no alignment of ours is longer
than its longest sequence plus the reference's length.  (The figures these
floors guard are in src/aligncmds/README.md and src/multialign/README.md.)
Exit status 77 when clustalo or both packages are missing.
"""
import gzip
import os
import shutil
import statistics
import subprocess
import sys

from families import read_fasta, read_pir

EMBOSS = '/usr/share/EMBOSS/test/data'
HMMER = '/usr/share/doc/hmmer/examples'
FAMILIES = [
    ('tuning', 'kinase', EMBOSS + '/hmmnew/pkinase.sto'),
    ('tuning', 'kinase2', HMMER + '/tutorial/Pkinase.sto'),
    ('tuning', 'rrm', EMBOSS + '/hmmnew/rrm.sto'),
    ('tuning', 'rrm2', HMMER + '/testsuite/RRM_1.sto.gz'),
    ('tuning', 'cytb', EMBOSS + '/PF00032_seed.sth'),
    ('tuning', 'caudal', HMMER + '/testsuite/Caudal_act.sto.gz'),
    ('check', 'fn3', EMBOSS + '/hmmnew/fn3.sto'),
    ('check', 'fn3b', HMMER + '/tutorial/fn3.sto'),
    ('check', 'globins50', EMBOSS + '/hmmnew/globins50.msf'),
    ('check', 'globins4', HMMER + '/tutorial/globins4.sto'),
    ('check', 'luxc', HMMER + '/testsuite/LuxC.sto.gz'),
    ('check', 'patched', HMMER + '/testsuite/Patched.sto.gz'),
    ('check', 'smc', HMMER + '/testsuite/SMC_N.sto.gz'),
]
GAPS = '-.~'


def text_of(path):
    if path.endswith('.gz'):
        with gzip.open(path, 'rt') as f:
            return f.read()
    with open(path) as f:
        return f.read()


def read_reference(path):
    """The rows of a Stockholm or MSF alignment, in file order."""
    rows, order, names = {}, [], None
    lines = text_of(path).split('\n')
    if path.endswith('.msf'):
        k = next(i for i, l in enumerate(lines) if l.strip() == '//')
        names = {l.split()[1] for l in lines[:k] if l.split()[:1] == ['Name:']}
        lines = lines[k + 1:]
    for l in lines:
        if not l.strip() or l.startswith('#') or l.startswith('//'):
            continue
        w = l.split()
        if len(w) < 2 or (names is not None and w[0] not in names):
            continue
        if w[0] not in rows:
            rows[w[0]] = ''
            order.append(w[0])
        rows[w[0]] += ''.join(w[1:])
    return [(name, rows[name]) for name in order]


def reference_pairs(rows):
    """Per pair of rows (a, b), a < b: the set of (i, j) residue pairs
    (0-based) in one column with both residues in upper case."""
    per_col = []
    idx = [0] * len(rows)
    length = len(rows[0][1])
    for c in range(length):
        col = []
        for r, (_, t) in enumerate(rows):
            x = t[c] if c < len(t) else '-'
            if x in GAPS:
                continue
            if x.isupper():
                col.append((r, idx[r]))
            idx[r] += 1
        per_col.append(col)
    pairs = {}
    for col in per_col:
        for p in range(len(col)):
            for q in range(p + 1, len(col)):
                (a, i), (b, j) = col[p], col[q]
                pairs.setdefault((a, b), []).append((i, j))
    return pairs


def agreement(aligned, pairs):
    """Share of the reference pairs that the aligned rows (same order as the
    reference) put in one column."""
    cols = [[p for p, x in enumerate(t) if x not in GAPS] for t in aligned]
    hit = tot = 0
    for (a, b), lst in pairs.items():
        ca, cb = cols[a], cols[b]
        for i, j in lst:
            tot += 1
            hit += ca[i] == cb[j]
    return hit / max(tot, 1)


def ordered(aln, codes, seqs):
    rows = []
    for c, s in zip(codes, seqs):
        t = aln.get(c)
        if t is None or ''.join(x for x in t if x not in GAPS).upper() != s:
            raise RuntimeError('entry %s missing or its residues changed' % c)
        rows.append(t)
    return rows


def run_family(name, path, work, trv, libs, driver, lib):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    rows = read_reference(path)
    seqs = [''.join(x for x in t if x not in GAPS).upper() for _, t in rows]
    codes = ['s%d' % (k + 1) for k in range(len(rows))]
    pairs = reference_pairs(rows)
    fasta = os.path.join(d, 'family.fasta')
    with open(fasta, 'w') as f:
        for c, s in zip(codes, seqs):
            f.write('>%s\n%s\n' % (c, s))
    res = {'n': len(seqs), 'longest': max(map(len, seqs)), 'reference': len(rows[0][1])}
    lengths = {}

    def score(key, aln):
        try:
            got = ordered(aln, codes, seqs)
        except (RuntimeError, OSError) as e:
            print('  %s: %s' % (key, e))
            res[key] = 0.0
            lengths[key] = 0
            return
        res[key] = agreement(got, pairs)
        lengths[key] = len(got[0])

    out = os.path.join(d, 'clustalo.fasta')
    subprocess.run(['clustalo', '-i', fasta, '-o', out, '--threads=1', '--force'], check=True, capture_output=True)
    score('clustalo', read_fasta(out))
    if shutil.which('muscle'):
        out = os.path.join(d, 'muscle.fasta')
        subprocess.run(['muscle', '-align', fasta, '-output', out, '-threads', '1'], check=True,
                       capture_output=True)
        score('muscle', read_fasta(out))
    env = dict(os.environ, LIBS_LIB100=libs)
    with open(os.path.join(d, 'm80.top'), 'w') as f:
        f.write("READ_ALIGNMENT FILE_NAME = 'family.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                "ALIGN_MANY_SEQUENCES\n"
                "WRITE_ALIGNMENT FILE_NAME = 'm80.fasta', ALIGNMENT_FORMAT = 'FASTA'\n")
    subprocess.run([trv, 'm80.top'], cwd=d, env=env, capture_output=True)
    score('code80', read_fasta(os.path.join(d, 'm80.fasta')) if os.path.exists(os.path.join(d, 'm80.fasta'))
          else {})
    with open(os.path.join(d, 'seq.talign'), 'w') as f:
        f.write('ALIGNMENT_FILE = family.fasta\nALIGNMENT_FORMAT = FASTA\nALIGN_CODES = %s\n'
                'RR_FILE = %s/blosum62.mat\nOUTPUT_CONTROL = 1 0 1 1 1\nOUTPUT_ALIGNMENT = seq.ali\n'
                % (' '.join(codes), lib))
    subprocess.run([driver, 'seq.talign'], cwd=d, env=env, capture_output=True)
    score('talign', read_pir(os.path.join(d, 'seq.ali')) if os.path.exists(os.path.join(d, 'seq.ali')) else {})
    res['lengths'] = lengths
    return res


def main():
    args = sys.argv[1:]
    check = '--check' in args
    only = args[args.index('--family') + 1] if '--family' in args else None
    only_set = args[args.index('--set') + 1] if '--set' in args else None
    pos = [a for a in args if not a.startswith('--') and a not in (only, only_set)]
    trv, libs, driver, work = (os.path.abspath(p) for p in pos[:4])
    if shutil.which('clustalo') is None:
        print('clustalo not installed: skipped')
        return 77
    lib = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'lib')
    results = {}
    for kind, name, path in FAMILIES:
        if (only and name != only) or (only_set and kind != only_set) or not os.path.exists(path):
            continue
        r = run_family(name, path, work, trv, libs, driver, lib)
        results[name] = (kind, r)
        print('%-6s %-10s n %3d longest %4d reference %4d | agreement clustalo %.3f muscle %s code80 %.3f '
              'talign %.3f | columns %s' % (kind, name, r['n'], r['longest'], r['reference'], r['clustalo'],
                                            '%.3f' % r['muscle'] if 'muscle' in r else '-', r['code80'],
                                            r['talign'], ' '.join('%s %d' % kv for kv in r['lengths'].items())),
              flush=True)
    if not results:
        print('no reference family installed (emboss-test, hmmer-examples): skipped')
        return 77
    ok = True
    for kind in ('tuning', 'check'):
        rs = [r for k, r in results.values() if k == kind]
        if not rs:
            continue
        med = {key: statistics.median(r[key] for r in rs) for key in ('clustalo', 'code80', 'talign')}
        if all('muscle' in r for r in rs):
            med['muscle'] = statistics.median(r['muscle'] for r in rs)
        print('median %-6s (%d families): %s' % (kind, len(rs), ' '.join('%s %.3f' % kv for kv in med.items())))
        if check:
            for key, share in (('code80', 0.95), ('talign', 0.9)):
                if med[key] < share * med['clustalo']:
                    print('  FAILED: %s median %.3f below %.2f of clustalo %.3f' % (key, med[key], share,
                                                                                   med['clustalo']))
                    ok = False
    if check:
        for name, (kind, r) in results.items():
            for key in ('code80', 'talign'):
                if r['lengths'][key] > r['longest'] + r['reference']:
                    print('  FAILED: %s %s has %d columns (longest %d, reference %d)'
                          % (name, key, r['lengths'][key], r['longest'], r['reference']))
                    ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
