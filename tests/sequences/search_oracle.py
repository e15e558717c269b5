#!/usr/bin/python3
"""The sequence search (SEARCH_SEQUENCES) against Biopython and a Python
reference of its statistics.

A protease of proteases2_small.fasta is searched (local, gaps -10 -1,
BLOSUM62, window on with the randomisation threshold below every value, 10
randomisations, every chain listed) against the 80 chains of
proteases_large.fasta (renamed C01..C80).  From "seqsearch.dat":

 - each score equals Biopython's local alignment score (opening -11,
   extension -1: a gap of L costs 10 + L);
 - NID equals the identical pairs of Biopython's alignment where its
   optimum is unique;
 - SIGNI2 and SIGNI3 equal numpy of the window rule over the table in
   database order (the 20 neighbours, divisors 20 and 19);
 - SIGNI equals a Python reference of the shuffles: the linear congruential
   generator from the seed, 1.5 n - 1 exchanges per sequence (149 for 100),
   target then chain, each repetition shuffling further, scores by
   Biopython, mean and deviation over the 10 repetitions; RAND_SEED
   holds the reference's next seed after the command;
 - no chain passing leaves the target alone; a search whose first forty
   chains pass expands each through the groups of a clustering
   (CLUSTER_SEQUENCES): every member once, with the database's letters.

  search_oracle.py TREVANIX LIBS_LIB WORK_DIR   (77: a tool or the data missing)
"""
import gzip
import os
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

EXAMPLES = '/usr/share/doc/t-coffee/examples'
try:
    import numpy as np
    from Bio import SeqIO
    from Bio.Align import PairwiseAligner, substitution_matrices
except ImportError as e:
    skip(e)
if not os.path.exists(os.path.join(EXAMPLES, 'proteases_large.fasta.gz')):
    skip('t-coffee examples missing')

SEED = 2027
R = 10
TYPES = 'ACDEFGHIKLMNPQRSTVWY'


def lcg_int(state, lo, hi):
    state = (state * 8121 + 28411) % 134456
    return state, lo + state * (hi - lo + 1) // 134456


def shuffle(seq, seed):
    if seed < 0:
        seed = -seed
    n = len(seq)
    exchanges = int(n * float(np.float32(0.01)) * 150.0)
    for _ in range(exchanges):
        seed, b = lcg_int(seed, 1, n)
        seed, c = lcg_int(seed, 1, n)
        seq[b - 1], seq[c - 1] = seq[c - 1], seq[b - 1]
    return seed


def main():
    trv, libs, work = [os.path.abspath(a) for a in sys.argv[1:4]]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with gzip.open(os.path.join(EXAMPLES, 'proteases_large.fasta.gz'), 'rt') as f:
        chains = [str(r.seq).upper() for r in SeqIO.parse(f, 'fasta')]
    chains = [''.join(c for c in s if c in TYPES) for s in chains]
    codes = ['C%02d' % (i + 1) for i in range(len(chains))]
    target = str(next(SeqIO.parse(os.path.join(EXAMPLES, 'proteases2_small.fasta'), 'fasta')).seq).upper()
    with open(os.path.join(work, 'db.fa'), 'w') as f:
        for c, s in zip(codes, chains):
            f.write('>%s\n%s\n' % (c, s))
    with open(os.path.join(work, 'target.fa'), 'w') as f:
        f.write('>target\n%s\n' % target)
    top = ("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'\n"
           "SEARCH_SEQUENCES FILE_NAME = 'target.fa', ALIGN_CODES = 'target', RR_FILE = '$(LIB)blosum62.mat', "
           "LOCAL_ALIGNMENT = ON, GAP_PENALTIES_1D = -10 -1, RANDOMIZATIONS = %d, RANDOMIZE_TOP_SCORES = ON, "
           "RANDOMIZE_THRESHOLD = -1000, TOP_CHAINS_LISTED = %d, WRITE_SEARCH_TABLE = ON, "
           "SEQ_DATABASE_FILE = 'db.fa', SIGNIF_CUTOFF = 1000 1, RAND_SEED = %d\n"
           "OPEN_FILE USER_FILE_NAME = 'seed.txt', FILE_STATUS = 'REPLACE', FILE_UNIT = 31\n"
           "WRITE_LINE OUTPUT_WORDS = RAND_SEED, FILE_UNIT = 31\nCLOSE_FILE FILE_UNIT = 31\n"
           "WRITE_ALIGNMENT FILE_NAME = 'alone.ali'\n"
           # The groups of a clustering, expanded by a search whose first
           # forty chains are accepted (no key: all -999.0).
           "CLUSTER_SEQUENCES RR_FILE = '$(LIB)blosum62.mat', IDENTITY_CUTOFF = 60, LENGTH_DIFFERENCE_MAX = 60, "
           "COVERAGE_BOUND = 100, SEQUENCE_GROUPS_FILE = 'groups.list'\n"
           "SEARCH_SEQUENCES FILE_NAME = 'target.fa', ALIGN_CODES = 'target', RR_FILE = '$(LIB)blosum62.mat', "
           "LOCAL_ALIGNMENT = ON, RANDOMIZATIONS = 0, RANDOMIZE_TOP_SCORES = OFF, TOP_CHAINS_LISTED = 40, "
           "WRITE_SEARCH_TABLE = OFF, SIGNIF_CUTOFF = -1000 1, SEQUENCE_GROUP_FILE = 'groups.list'\n"
           "WRITE_ALIGNMENT FILE_NAME = 'related.ali'\n" % (R, len(chains), SEED))
    open(os.path.join(work, 'search.top'), 'w').write(top)
    r = subprocess.run([trv, 'search.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs))
    check(r.returncode == 0, 'exit status %d (see %s/search.log)' % (r.returncode, work))
    if r.returncode != 0:
        return
    rows = {}
    for l in open(os.path.join(work, 'seqsearch.dat')).read().splitlines():
        rows[l[16:23].strip()] = dict(tlen=int(l[23:28]), clen=int(l[28:33]), nid=int(l[33:37]),
                                      score=float(l[49:58]), signi=float(l[58:65]), signi2=float(l[65:72]),
                                      signi3=float(l[72:79]))
    check(sorted(rows) == codes, 'every chain listed once (%d rows)' % len(rows))
    if sorted(rows) != codes:
        return
    blosum = substitution_matrices.load('BLOSUM62')
    aligner = PairwiseAligner(mode='local', substitution_matrix=blosum, open_gap_score=-11, extend_gap_score=-1)
    # Scores and identities.
    unique = 0
    for c, s in zip(codes, chains):
        row = rows[c]
        alns = aligner.align(target, s)
        check(row['score'] == alns.score, '%s: score %.0f, Biopython %.0f' % (c, row['score'], alns.score))
        if len(alns) == 1:
            unique += 1
            a = alns[0]
            nid = sum(1 for (a0, a1), (b0, b1) in zip(*a.aligned) for i in range(a1 - a0)
                      if target[a0 + i] == s[b0 + i])
            check(row['nid'] == nid, '%s: NID %d, Biopython %d' % (c, row['nid'], nid))
    check(unique >= 10, 'unique optima: %d of %d' % (unique, len(codes)))
    # Window z-scores in database order.
    n = len(codes)
    pid = np.array([np.float32(rows[c]['nid'] * 100.0) * np.float32(1.0 / max(min(rows[c]['tlen'], rows[c]['clen']), 1))
                    for c in codes], dtype=np.float64)
    score = np.array([rows[c]['score'] for c in codes])
    for i, c in enumerate(codes, 1):
        if score[i - 1] <= 0:
            check(rows[c]['signi2'] == -999.0 and rows[c]['signi3'] == -999.0, '%s: no window z-scores' % c)
            continue
        lo = i - 10 if i > 10 else 1
        hi = min(i + 10, n)
        first, last = lo + hi - i - 10, lo + hi - i + 10
        idx = [k - 1 for k in range(first, last + 1) if k != i]
        for key, vals in (('signi2', pid), ('signi3', score)):
            m = vals[idx].sum() / 20.0
            sd = np.sqrt(((vals[idx] - m) ** 2).sum() / 19.0)
            want = (vals[i - 1] - m) / sd
            check(abs(rows[c][key] - want) <= 0.051, '%s: %s %.1f, numpy %.3f' % (c, key, rows[c][key], want))
    # Randomisation z-scores: chains in database order, the seed carried on.
    seed = SEED
    t_types = list(target)
    for c, s in zip(codes, chains):
        t1, t2 = list(t_types), list(s)
        xs = []
        for _ in range(R):
            seed = shuffle(t1, seed)
            seed = shuffle(t2, seed)
            xs.append(aligner.score(''.join(t1), ''.join(t2)))
        xs = np.array(xs, dtype=np.float64)
        mean = xs.sum() / R
        var = max(0.0, R / (R - 1) * ((xs ** 2).sum() / R - mean * mean))
        want = (rows[c]['score'] - mean) / max(np.sqrt(var), 1e-15)
        check(abs(rows[c]['signi'] - want) <= 0.051, '%s: SIGNI %.1f, reference %.3f' % (c, rows[c]['signi'], want))
    # No chain passed: the target alone, with its letters.
    alone = [(r.id, str(r.seq)) for r in SeqIO.parse(os.path.join(work, 'alone.ali'), 'pir')]
    check(alone == [('target', target)], 'no chain passing: %s' % [a[0] for a in alone])
    # The expansion: each accepted chain's group once, the database's letters.
    log = open(os.path.join(work, 'search.log')).read().split('RELATED_SEQUENCES')[-1]
    listed = [l[16:23].strip() for l in log.split('-' * 80 + '\n', 1)[1].split('\n\n')[0].splitlines()]
    groups = {}
    for line in open(os.path.join(work, 'groups.list')):
        key, members = line.split(':', 1)
        groups[key.strip()] = members.split()
    want = list(dict.fromkeys(m for c in listed for m in groups.get(c, [])))
    related = [(r.id, str(r.seq).replace('-', '')) for r in SeqIO.parse(os.path.join(work, 'related.ali'), 'pir')]
    letters = dict(zip(codes, chains))
    check(len(listed) == 40 and len(want) > len([c for c in listed if c in groups]) and
          sorted(c for c, _ in related) == sorted(want),
          'expansion of %s: entries %s, groups %s' % (listed, [c for c, _ in related], want))
    check(all(seq == letters.get(c) for c, seq in related), 'expanded entries hold the database letters')
    # The seed variable holds the next seed after the command.
    end = open(os.path.join(work, 'seed.txt')).read().split()
    check(end == [str(seed)], 'RAND_SEED after the search %s, reference %d' % (end, seed))


if __name__ == '__main__':
    main()
    finish()
