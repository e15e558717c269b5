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
  wider   ldh          doc/theseus/examples/ldh/ldh.a2m.gz             theseus-examples
  wider   cytc         doc/theseus/examples/cytochromes/cytc.aln       theseus-examples
  wider   tnfr         doc/t-coffee/examples/sample_3Dseq1.aln         t-coffee-examples
  wider   hmg          doc/t-coffee/examples/sample_aln1.aln           t-coffee-examples
  wider   sv           doc/t-coffee/examples/sv.aln                    t-coffee-examples
  wider   atcase       EMBOSS/test/data/structure/54894.daf (SCOP)     emboss-test
  wider   cyclase      EMBOSS/test/data/structure/55074.daf (SCOP)     emboss-test

The wider set was added after the settings of the tuning set were chosen;
its references are of three kinds: curated (ldh: a profile alignment of
lactate/malate dehydrogenases; atcase, cyclase: SCOP domain alignments),
structure-based (tnfr: T-Coffee's structure mode on the domains' PDB
files), and another program's (cytc: ClustalW's, near-identical sequences;
hmg, sv: T-Coffee's default mode), so the last three say how close we come
to another program rather than to the truth.  Rows whose residues repeat an
earlier row's are left out (ldh: 126 of 228).

The settings of the programs were chosen on the tuning families only; the
check families say whether a figure carries over.  The sequences are the
residues of the reference rows (gaps removed, upper case).  An alignment's
agreement is the share of the reference's residue pairs (two residues in
one column, both in upper case: Stockholm insert columns are not aligned)
that it also puts in one column.

Programs: clustalo and muscle (peers), ALIGN_MANY_SEQUENCES at its
defaults, and the multi-purpose aligner's driver in sequence mode at its
defaults (RR_FILE given, nothing else).

  reference_families.py TREVANIX LIBS_LIB TALIGN_DRIVER WORK_DIR [--family NAME] [--set tuning|check|wider] [--check]
                        [--options 'NAME = VALUE, ...'] [--code80-only] [--tree-order]

--options adds settings to the ALIGN_MANY_SEQUENCES statement (for scans);
--code80-only runs ALIGN_MANY_SEQUENCES alone and scores the alignments of
the peers and the driver already in WORK_DIR; --tree-order gives
ALIGN_MANY_SEQUENCES its entries in the order of the leaves of clustalo's
guide tree (the command adds them in the order it is given).

With --check (exit status 1 when one fails): over each set, the median
agreement of ALIGN_MANY_SEQUENCES is at least 0.95 of clustalo's (0.85 on the
wider set, the figure it gave before any change) and that of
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
import time

from families import read_fasta, read_pir

EMBOSS = '/usr/share/EMBOSS/test/data'
HMMER = '/usr/share/doc/hmmer/examples'
THESEUS = '/usr/share/doc/theseus/examples'
TCOFFEE = '/usr/share/doc/t-coffee/examples'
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
    ('wider', 'ldh', THESEUS + '/ldh/ldh.a2m.gz'),
    ('wider', 'cytc', THESEUS + '/cytochromes/cytc.aln'),
    ('wider', 'tnfr', TCOFFEE + '/sample_3Dseq1.aln'),
    ('wider', 'hmg', TCOFFEE + '/sample_aln1.aln'),
    ('wider', 'sv', TCOFFEE + '/sv.aln'),
    ('wider', 'atcase', EMBOSS + '/structure/54894.daf'),
    ('wider', 'cyclase', EMBOSS + '/structure/55074.daf'),
]
GAPS = '-.~'


def text_of(path):
    if path.endswith('.gz'):
        with gzip.open(path, 'rt') as f:
            return f.read()
    with open(path) as f:
        return f.read()


def read_a2m(text):
    """The rows of an A2M alignment (FASTA; upper case and '-' are the match
    columns, lower case and '.' inserts), with the inserts between two match
    columns padded to one width so that the rows share their columns."""
    names, raw = [], []
    for l in text.split('\n'):
        if l.startswith('>'):
            names.append(l[1:].split()[0])
            raw.append('')
        elif names:
            raw[-1] += l.strip()
    split = []
    for t in raw:
        parts, cur = [''], ''
        for x in t:
            if x.isupper() or x == '-':
                parts[-1] = cur
                parts.append(x)
                parts.append('')
                cur = ''
            elif x != '.':
                cur += x
        parts[-1] = cur
        split.append(parts)
    width = [max(len(p[k]) for p in split) for k in range(0, len(split[0]), 2)]
    rows = []
    for name, parts in zip(names, split):
        out = []
        for k in range(0, len(parts), 2):
            out.append(parts[k] + '.' * (width[k // 2] - len(parts[k])))
            if k + 1 < len(parts):
                out.append(parts[k + 1])
        rows.append((name, ''.join(out)))
    return rows


def read_reference(path):
    """The rows of a Stockholm, MSF, CLUSTAL, EMBOSS domain-alignment (.daf)
    or A2M alignment, in file order.  CLUSTAL and .daf rows are taken in
    upper case (every residue aligned); rows whose residues repeat an earlier
    row's are left out (an identical pair says nothing of an aligner)."""
    text = text_of(path)
    if '.a2m' in path:
        return unique_rows(read_a2m(text))
    rows, order, names = {}, [], None
    lines = text.split('\n')
    if path.endswith('.aln') or path.endswith('.daf'):
        k = 0
        for l in lines:
            w = l.split()
            if not l.strip():
                k = 0
            if not l.strip() or l[0] in ' #' or l.startswith('CLUSTAL'):
                continue
            seq = w[2] if path.endswith('.daf') and len(w) >= 4 else w[1] if len(w) >= 2 else ''
            if path.endswith('.daf'):
                # rows by their place in the block (a file may spell a name two ways)
                w[0] = order[k] if k < len(order) else w[0]
                k += 1
            if w[0] not in rows:
                rows[w[0]] = ''
                order.append(w[0])
            rows[w[0]] += seq.upper()
        return unique_rows([(name, rows[name]) for name in order])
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


def unique_rows(rows):
    seen, out = set(), []
    for name, t in rows:
        s = ''.join(x for x in t if x not in GAPS).upper()
        if s not in seen:
            seen.add(s)
            out.append((name, t))
    return out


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


def run_family(name, path, work, trv, libs, driver, lib, options='', peers=True, tree_order=False):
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
    seconds = {}

    def timed(key, *a, **k):
        t0 = time.perf_counter()
        subprocess.run(*a, **k)
        seconds[key] = time.perf_counter() - t0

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
    if not peers and os.path.exists(out):
        score('clustalo', read_fasta(out))
    else:
        timed('clustalo', ['clustalo', '-i', fasta, '-o', out, '--threads=1', '--force'], check=True,
              capture_output=True)
        score('clustalo', read_fasta(out))
    out = os.path.join(d, 'muscle.fasta')
    if not peers and os.path.exists(out):
        score('muscle', read_fasta(out))
    elif shutil.which('muscle'):
        timed('muscle', ['muscle', '-align', fasta, '-output', out, '-threads', '1'], check=True,
              capture_output=True)
        score('muscle', read_fasta(out))
    env = dict(os.environ, LIBS_LIB100=libs)
    source = 'family.fasta'
    if tree_order:
        # the entries in the order of the leaves of clustalo's guide tree
        tree = os.path.join(d, 'clustalo_tree_order.fasta')
        subprocess.run(['clustalo', '-i', fasta, '-o', tree, '--threads=1', '--force', '--output-order=tree-order'],
                       check=True, capture_output=True)
        with open(os.path.join(d, 'family_tree_order.fasta'), 'w') as f:
            for c in read_fasta(tree):
                f.write('>%s\n%s\n' % (c, seqs[codes.index(c)]))
        source = 'family_tree_order.fasta'
    with open(os.path.join(d, 'm80.top'), 'w') as f:
        f.write("READ_ALIGNMENT FILE_NAME = '%s', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                "ALIGN_MANY_SEQUENCES%s\n"
                "WRITE_ALIGNMENT FILE_NAME = 'm80.fasta', ALIGNMENT_FORMAT = 'FASTA'\n" % (source, options))
    timed('code80', [trv, 'm80.top'], cwd=d, env=env, capture_output=True)
    score('code80', read_fasta(os.path.join(d, 'm80.fasta')) if os.path.exists(os.path.join(d, 'm80.fasta'))
          else {})
    with open(os.path.join(d, 'seq.talign'), 'w') as f:
        f.write('ALIGNMENT_FILE = family.fasta\nALIGNMENT_FORMAT = FASTA\nALIGN_CODES = %s\n'
                'RR_FILE = %s/blosum62.mat\nOUTPUT_CONTROL = 1 0 1 1 1\nOUTPUT_ALIGNMENT = seq.ali\n'
                % (' '.join(codes), lib))
    if peers or not os.path.exists(os.path.join(d, 'seq.ali')):
        timed('talign', [driver, 'seq.talign'], cwd=d, env=env, capture_output=True)
    score('talign', read_pir(os.path.join(d, 'seq.ali')) if os.path.exists(os.path.join(d, 'seq.ali')) else {})
    res['lengths'] = lengths
    res['seconds'] = seconds
    return res


def main():
    args = sys.argv[1:]
    check = '--check' in args
    only = args[args.index('--family') + 1] if '--family' in args else None
    only_set = args[args.index('--set') + 1] if '--set' in args else None
    options = args[args.index('--options') + 1] if '--options' in args else ''
    pos = [a for a in args if not a.startswith('--') and a not in (only, only_set, options)]
    peers = '--code80-only' not in args
    trv, libs, driver, work = (os.path.abspath(p) for p in pos[:4])
    if shutil.which('clustalo') is None:
        print('clustalo not installed: skipped')
        return 77
    lib = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'lib')
    results = {}
    for kind, name, path in FAMILIES:
        if (only and name != only) or (only_set and kind != only_set) or not os.path.exists(path):
            continue
        r = run_family(name, path, work, trv, libs, driver, lib, (' ' + options) if options else '', peers,
                       '--tree-order' in args)
        results[name] = (kind, r)
        print('%-6s %-10s n %3d longest %4d reference %4d | agreement clustalo %.3f muscle %s code80 %.3f '
              'talign %.3f | columns %s | seconds %s'
              % (kind, name, r['n'], r['longest'], r['reference'], r['clustalo'],
                 '%.3f' % r['muscle'] if 'muscle' in r else '-', r['code80'], r['talign'],
                 ' '.join('%s %d' % kv for kv in r['lengths'].items()),
                 ' '.join('%s %.2f' % kv for kv in r['seconds'].items())),
              flush=True)
    if not results:
        print('no reference family installed (emboss-test, hmmer-examples): skipped')
        return 77
    ok = True
    for kind in ('tuning', 'check', 'wider'):
        rs = [r for k, r in results.values() if k == kind]
        if not rs:
            continue
        med = {key: statistics.median(r[key] for r in rs) for key in ('clustalo', 'code80', 'talign')}
        if all('muscle' in r for r in rs):
            med['muscle'] = statistics.median(r['muscle'] for r in rs)
        print('median %-6s (%d families): %s' % (kind, len(rs), ' '.join('%s %.3f' % kv for kv in med.items())))
        print('mean   %-6s (%d families): %s' % (kind, len(rs), ' '.join(
            '%s %.3f' % (key, statistics.mean(r[key] for r in rs)) for key in med)))
        if check:
            # the wider set was not tuned on: its floors are the figures it gave
            for key, share in (('code80', 0.85 if kind == 'wider' else 0.95), ('talign', 0.9)):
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
