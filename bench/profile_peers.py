#!/usr/bin/python3
"""Profile search as a user runs it, beside phmmer and jackhmmer in the same run.

The queries are those of search_peers.py --queries plast: proteins of
plast-example's query.fa that the tests do not use (31 of 114 to 3,055
residues, X letters removed; tuning set 10, check set 21).  The database is
plast-example's tursiops.fa as it stands (16,598 chains).  Each query is one
run of the program (a one-row profile made from the query, PROFILE_SEARCH
with N_PROF_ITERATIONS 1 and then 3, every other setting at its default),
one run of `phmmer --cpu 1` and one of `jackhmmer --cpu 1 -N 3`; a chain is
a peer's hit at E <= 0.01 (its --tblout).  Pooled over the queries:

  precision  hits of one iteration that phmmer also finds / our hits
  recall     jackhmmer hits that our three iterations find / jackhmmer hits
             (and the same ratio for phmmer's hits after one iteration)

  profile_peers.py TREVANIX [--set tuning|check|all] [--keep DIR] [--extra 'NAME = VALUE, ...']

--extra adds settings to the PROFILE_SEARCH lines (to compare settings).

Prints one line per query (hit counts, processor seconds of each run) and
the pooled figures.  Not part of the test suite (minutes).
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from search_peers import queries, run  # noqa: E402
# The readers of our hit list and of HMMER's table, shared with the test oracle.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'sequences'))
from profile_search_oracle import hit_codes, tbl_hits  # noqa: E402

TURSIOPS = '/usr/share/doc/plast-example/db/tursiops.fa.gz'


def write_pir(path, code, seq):
    lines = [seq[i:i + 75] for i in range(0, len(seq), 75)]
    lines[-1] += '*'
    with open(path, 'w') as f:
        f.write('>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s\n' % (code, code, '\n'.join(lines)))


def main():
    args = sys.argv[1:]
    trv = os.path.abspath(args.pop(0))
    which, keep, extra = 'all', None, ''

    while args:
        a = args.pop(0)
        if a == '--set':
            which = args.pop(0)
        elif a == '--keep':
            keep = os.path.abspath(args.pop(0))
        elif a == '--extra':
            extra = ', ' + args.pop(0)
    work = keep or tempfile.mkdtemp(prefix='trv_profile_peers_')
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, LIBS_LIB100=os.path.join(os.path.dirname(trv), 'libs.lib'))
    try:
        db = os.path.join(work, 'tursiops.fa')
        with gzip.open(TURSIOPS, 'rt') as f, open(db, 'w') as g:
            g.write(f.read())
        ours1, ours3, phm, jack = set(), set(), set(), set()
        times = {'ours1': 0.0, 'ours3': 0.0, 'phmmer': 0.0, 'jackhmmer': 0.0}
        print('%-20s %5s %6s %6s %6s %6s %8s %8s %8s %8s' % ('query', 'len', 'ours1', 'phm', 'ours3', 'jack',
                                                             't_ours1', 't_phm', 't_ours3', 't_jack'))
        for name, seq in queries(which, 'plast'):
            write_pir(os.path.join(work, name + '.ali'), name, seq)
            with open(os.path.join(work, name + '.fa'), 'w') as f:
                f.write('>%s\n%s\n' % (name, seq))
            logs, t = {}, {}
            for it in (1, 3):
                script = os.path.join(work, '%s_%d.top' % (name, it))
                with open(script, 'w') as f:
                    f.write("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'tursiops.fa', SEQ_DATABASE_FORMAT = 'FASTA', "
                            "CHAINS_LIST = 'all'\n"
                            "READ_ALIGNMENT FILE_NAME = '%s.ali', ALIGN_CODES = 'all'\n"
                            "ALIGNMENT_TO_PROFILE\n"
                            "PROFILE_SEARCH N_PROF_ITERATIONS = %d%s\n" % (name, it, extra))
                t[it], _, _ = run([trv, os.path.basename(script)], work, env)
                logs[it] = open(script[:-4] + '.log').read()
            tp, _, _ = run(['phmmer', '--cpu', '1', '-o', '/dev/null', '--tblout', name + '.p.tbl', name + '.fa',
                            'tursiops.fa'], work)
            tj, _, _ = run(['jackhmmer', '--cpu', '1', '-N', '3', '-o', '/dev/null', '--tblout', name + '.j.tbl',
                            name + '.fa', 'tursiops.fa'], work)
            o1 = set(hit_codes(logs[1], 1))
            o3 = set(hit_codes(logs[3]))
            p = tbl_hits(os.path.join(work, name + '.p.tbl'))
            j = tbl_hits(os.path.join(work, name + '.j.tbl'))
            ours1 |= {(name, c) for c in o1}
            ours3 |= {(name, c) for c in o3}
            phm |= {(name, c) for c in p}
            jack |= {(name, c) for c in j}
            times['ours1'] += t[1]
            times['ours3'] += t[3]
            times['phmmer'] += tp
            times['jackhmmer'] += tj
            print('%-20s %5d %6d %6d %6d %6d %8.2f %8.2f %8.2f %8.2f   shared1 %d shared3 %d' %
                  (name, len(seq), len(o1), len(p), len(o3), len(j), t[1], tp, t[3], tj, len(o1 & p), len(o3 & j)),
                  flush=True)
        prec = len(ours1 & phm) / len(ours1) if ours1 else 0.0
        rec1 = len(ours1 & phm) / len(phm) if phm else 0.0
        rec3 = len(ours3 & jack) / len(jack) if jack else 0.0
        prec3 = len(ours3 & jack) / len(ours3) if ours3 else 0.0
        print('one iteration: %d hits, %d phmmer hits, precision %.3f, recall of phmmer %.3f' %
              (len(ours1), len(phm), prec, rec1))
        print('three iterations: %d hits, %d jackhmmer hits, recall %.3f, precision against jackhmmer %.3f' %
              (len(ours3), len(jack), rec3, prec3))
        print('processor seconds: ours one iteration %.1f (phmmer %.1f, %.2fx), three %.1f (jackhmmer %.1f, %.2fx)' %
              (times['ours1'], times['phmmer'], times['ours1'] / max(times['phmmer'], 1e-9), times['ours3'],
               times['jackhmmer'], times['ours3'] / max(times['jackhmmer'], 1e-9)))
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
