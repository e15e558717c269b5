#!/usr/bin/python3
"""Sequence search as a user runs it, beside ssearch36 in the same run.

The queries are the protein examples of the Debian package fasta3
(/usr/share/doc/fasta3/examples/seq/*.aa, 100 residues or more, titin left
out, the second copy of GSTT1_DROME dropped): 21 proteins of 125 to 1,966
residues, split into a tuning set and a check set (the figures of the check
set were not used to choose anything).  The database is plast-example's
tursiops.fa, cleaned and written as FASTA by the program (16,598 chains).

Each query is one whole run of the program (database read, search, report)
and one whole run of `ssearch36 -T 1` on the same files, one after the
other, with the processor time (user + system) of each child.  Modes:

  scores    LOCAL_ALIGNMENT ON, RANDOMIZATIONS 0, RANDOMIZE_TOP_SCORES OFF,
            gaps -10 -1, BLOSUM62: the top 20 scores must equal ssearch36's
  window    LOCAL_ALIGNMENT ON, RANDOMIZE_TOP_SCORES ON (the other
            settings at their defaults)
  default   SEARCH_SEQUENCES with every setting at its default
  dbsize    mode scores on the first half of the database, for the scaling
            in database size
  ranking   what the cheap rankings find of what full shuffling finds: the
            reference is the chains that full shuffling (LOCAL_ALIGNMENT ON,
            RANDOMIZE_TOP_SCORES OFF, 20 randomisations) puts above
            SIGNIF_CUTOFF's 4.0 and that ssearch36 and phmmer both find at
            E <= 0.01; for each of the modes scores, window and default (300
            chains listed) the line gives how many of them it lists in its
            first |reference| rows and in all 300, and the CPU of each

  search_peers.py TREVANIX [MODE ...] [--set tuning|check|all] [--repeat N]
                  [--queries fasta3|plast]

--queries plast takes instead the proteins of plast-example's query.fa
(tursiops proteins, 88 to 3,055 residues) that the tests do not use (the
first nine of 143 to 1,067 residues are the tests'): every second of the
other 62 in file order, 31 proteins of 114 to 3,055 residues, X letters
removed; every third from the second on (10) is the tuning set, the other 21
the check set.

Prints one line per query and mode (CPU seconds, ratio) and the medians.
Not part of the test suite (minutes).
"""
import glob
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SEQ = '/usr/share/doc/fasta3/examples/seq'
PLAST_QUERIES = '/usr/share/doc/plast-example/db/query.fa.gz'
TURSIOPS = '/usr/share/doc/plast-example/db/tursiops.fa.gz'
LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'lib')
# The FASTA reader of the test oracles.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'sequences'))
from profile_search_oracle import fasta as fasta_records  # noqa: E402
TYPES = set('ACDEFGHIKLMNPQRSTVWY')
TUNING = {'dyr_human', 'gstt1_drome', 'hahu', 'mgstm1', 'mwkw', 'n2', 'oohu', 'qrhuld', 'xurtg', 'musplfm'}
SKIP = {'titin_hum', 'gtt1_drome'}


def plast_queries(which):
    with gzip.open(PLAST_QUERIES, 'rt') as f:
        recs = fasta_records(f.read())
    tests = [r for r in recs if 143 <= len(r[1]) <= 1067][:9]
    rest = [r for r in recs if r not in tests][::2]
    out = []
    for k, (code, seq) in enumerate(rest):
        seq = ''.join(c for c in seq.upper() if c in TYPES)
        if which == 'all' or (which == 'tuning') == (k % 3 == 1):
            out.append((code, seq))
    return out


def queries(which, source='fasta3'):
    if source == 'plast':
        return plast_queries(which)
    out = []
    for path in sorted(glob.glob(os.path.join(SEQ, '*.aa'))):
        name = os.path.basename(path)[:-3]
        if name in SKIP:
            continue
        text = open(path).read().split('>')
        if len(text) < 2:
            continue
        seq = ''.join(c for c in ''.join(text[1].split('\n')[1:]).upper() if c.isalpha())
        if len(seq) < 100 or set(seq) - TYPES:
            continue
        if which == 'all' or (which == 'tuning') == (name in TUNING):
            out.append((name, seq))
    return out


def run(argv, cwd, env=None):
    """Processor seconds (user + system) of one child and its exit status."""
    with open(os.devnull, 'w') as null:
        p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=null, env=env, text=True)
        out = p.stdout.read()
        _, status, ru = os.wait4(p.pid, 0)
    return ru.ru_utime + ru.ru_stime, status, out


def ssearch_top(out):
    """Code to Smith-Waterman score of the chains ssearch36 lists."""
    scores, listing = {}, False
    for l in out.splitlines():
        if 'The best scores are:' in l:
            listing = True
        elif listing:
            if not l.strip():
                break
            if ')' in l:
                scores.setdefault(l.split()[0], float(l[l.index(')') + 1:].split()[0]))
    return scores


def table_rows(log):
    """The rows of our table of related sequences, in order: (code, the
    row's last 56 columns, where the numbers stand)."""
    state = 0
    for l in log.splitlines():
        if l.startswith('RELATED_SEQUENCES'):
            state = 1
        elif state == 1 and l.startswith('-----'):
            state = 2
        elif state == 2:
            if not l.strip():
                return
            yield l[:-56].split()[2], l[-56:]


def our_top(log):
    """Code to score of the chains our table lists."""
    return {code: float(tail[26:35]) for code, tail in table_rows(log)}


def our_rows(log):
    """(code, SIGNI) of our table's rows, in order."""
    return [(code, float(tail[35:42])) for code, tail in table_rows(log)]


def ssearch_hits(out, evalue=0.01):
    """Codes of the chains ssearch36 lists at E <= evalue."""
    hits, listing = set(), False
    for l in out.splitlines():
        if 'The best scores are:' in l:
            listing = True
        elif listing:
            if not l.strip():
                break
            if ')' in l and float(l.split()[-1]) <= evalue:
                hits.add(l.split()[0])
    return hits


def ranking(trv, env, work, name, db):
    """The reference and what each cheap mode lists of it."""
    def ours(extra, tag):
        top = ("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '%s', SEQ_DATABASE_FORMAT = 'FASTA', "
               "CHAINS_LIST = 'all', CLEAN_SEQUENCES = OFF\n"
               "SEARCH_SEQUENCES FILE_NAME = '%s.fa', ALIGN_CODES = '%s', TOP_CHAINS_LISTED = 300%s\n"
               % (db, name, name, (', ' + extra) if extra else ''))
        script = os.path.join(work, 'r_%s_%s.top' % (name, tag))
        open(script, 'w').write(top)
        t, _, _ = run([trv, os.path.basename(script)], work, env)
        return t, our_rows(open(script[:-4] + '.log').read())
    tf, full = ours("LOCAL_ALIGNMENT = ON, RANDOMIZE_TOP_SCORES = OFF", 'full')
    _, _, out = run(['ssearch36', '-T', '1', '-q', '-H', '-s', 'BL62', '-f', '-10', '-g', '-1', '-d', '0',
                     '-b', '300', '-E', '0.01', name + '.fa', db], work)
    run(['phmmer', '--cpu', '1', '-o', '/dev/null', '--tblout', name + '.p.tbl', name + '.fa', db], work)
    phm = set()
    for l in open(os.path.join(work, name + '.p.tbl')):
        f = l.split()
        if not l.startswith('#') and len(f) > 4 and float(f[4]) <= 0.01:
            phm.add(f[0])
    ref = {c for c, sig in full if sig > 4.0} & ssearch_hits(out) & phm
    line = '%-20s ref %3d (full shuffling %.1f s)' % (name, len(ref), tf)
    found = {}
    for mode, extra in (('scores', "LOCAL_ALIGNMENT = ON, RANDOMIZATIONS = 0, RANDOMIZE_TOP_SCORES = OFF"),
                        ('window', "LOCAL_ALIGNMENT = ON"), ('default', None)):
        t, rows = ours(extra, mode)
        codes = [c for c, _ in rows]
        a = len(ref & set(codes[:len(ref)]))
        b = len(ref & set(codes))
        found[mode] = (a, b)
        line += '  %s %d/%d %.1f s' % (mode, a, b, t)
    print(line, flush=True)
    return len(ref), found


def same_scores(ours, theirs):
    """The scores of the chains both list are equal, and ssearch36's best
    score is ours."""
    both = set(ours) & set(theirs)
    return bool(both) and all(ours[c] == theirs[c] for c in both) and max(ours.values()) == max(theirs.values())


def main():
    args = sys.argv[1:]
    trv = os.path.abspath(args.pop(0))
    which, repeat, modes, source = 'all', 1, [], 'fasta3'
    while args:
        a = args.pop(0)
        if a == '--set':
            which = args.pop(0)
        elif a == '--queries':
            source = args.pop(0)
        elif a == '--repeat':
            repeat = int(args.pop(0))
        else:
            modes.append(a)
    modes = modes or ['scores']
    work = tempfile.mkdtemp(prefix='trv_search_peers_')
    env = dict(os.environ, LIBS_LIB100=os.path.join(os.path.dirname(trv), 'libs.lib'))
    try:
        with gzip.open(TURSIOPS, 'rt') as f, open(os.path.join(work, 'raw.fa'), 'w') as g:
            g.write(f.read())
        open(os.path.join(work, 'prep.top'), 'w').write(
            "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'raw.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'\n"
            "WRITE_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fa', SEQ_DATABASE_FORMAT = 'FASTA'\n")
        run([trv, 'prep.top'], work, env)
        recs = open(os.path.join(work, 'db.fa')).read().split('>')[1:]
        open(os.path.join(work, 'half.fa'), 'w').write(''.join('>' + r for r in recs[:len(recs) // 2]))
        settings = {
            'scores': "LOCAL_ALIGNMENT = ON, RANDOMIZATIONS = 0, RANDOMIZE_TOP_SCORES = OFF, GAP_PENALTIES_1D = -10 -1",
            'dbsize': "LOCAL_ALIGNMENT = ON, RANDOMIZATIONS = 0, RANDOMIZE_TOP_SCORES = OFF, GAP_PENALTIES_1D = -10 -1",
            'window': "LOCAL_ALIGNMENT = ON, RANDOMIZE_TOP_SCORES = ON",
            'default': None,
        }
        if modes == ['ranking']:
            totals = {'ref': 0}
            for name, seq in queries(which, source):
                open(os.path.join(work, name + '.fa'), 'w').write('>%s\n%s\n' % (name, seq))
                nref, found = ranking(trv, env, work, name, 'db.fa')
                totals['ref'] += nref
                for m, (a, b) in found.items():
                    ta, tb = totals.get(m, (0, 0))
                    totals[m] = (ta + a, tb + b)
            for m in ('scores', 'window', 'default'):
                a, b = totals[m]
                print('pooled %-8s %d of %d reference chains in the first |ref| rows (%.3f), %d in 300 (%.3f)' %
                      (m, a, totals['ref'], a / max(totals['ref'], 1), b, b / max(totals['ref'], 1)))
            return
        ratios = {m: [] for m in modes}
        print('%-12s %5s %-8s %9s %9s %7s %s' % ('query', 'len', 'mode', 'ours_s', 'ssearch_s', 'ratio', 'top 20'))
        for name, seq in queries(which, source):
            open(os.path.join(work, name + '.fa'), 'w').write('>%s\n%s\n' % (name, seq))
            for mode in modes:
                db = 'half.fa' if mode == 'dbsize' else 'db.fa'
                extra = settings[mode]
                top = ("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '%s', SEQ_DATABASE_FORMAT = 'FASTA', "
                       "CHAINS_LIST = 'all', CLEAN_SEQUENCES = OFF\n"
                       "SEARCH_SEQUENCES FILE_NAME = '%s.fa', ALIGN_CODES = '%s', RR_FILE = '$(LIB)blosum62.mat'%s\n"
                       % (db, name, name, (', ' + extra) if extra else ''))
                script = os.path.join(work, 'q_%s_%s.top' % (name, mode))
                open(script, 'w').write(top)
                ours, theirs = [], []
                same = True
                for _ in range(repeat):
                    t, st, _ = run([trv, os.path.basename(script)], work, env)
                    ours.append(t)
                    log = open(script[:-4] + '.log').read()
                    t2, st2, out = run(['ssearch36', '-T', '1', '-q', '-H', '-f', '-10', '-g', '-1', '-s', 'BL62',
                                        '-d', '0', '-b', '20', '-E', '1e6', name + '.fa', db], work)
                    theirs.append(t2)
                    if mode in ('scores', 'dbsize'):
                        same = same and same_scores(our_top(log), ssearch_top(out))
                o, s = statistics.median(ours), statistics.median(theirs)
                ratios[mode].append(o / s)
                print('%-12s %5d %-8s %9.3f %9.3f %7.2f %s' % (name, len(seq), mode, o, s, o / s,
                                                               ('equal' if same else 'DIFFER')
                                                               if mode in ('scores', 'dbsize') else '-'),
                      flush=True)
        for m in modes:
            print('median ratio %-8s %.2f over %d queries (%s set)' % (m, statistics.median(ratios[m]),
                                                                       len(ratios[m]), which))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
