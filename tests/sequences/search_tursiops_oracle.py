#!/usr/bin/python3
"""The sequence search (SEARCH_SEQUENCES) of the cleaned plast-example
tursiops database with nine query.fa proteins (the first nine of 143 to
1,067 residues, letters outside the twenty amino acids removed): local,
gaps -10 -1, offset 0, no randomisations, window off, every chain listed
(database order):

 - every score equals the Smith-Waterman score of ssearch36 -f -10 -g -1
   -s BL62 on the same files, so the top hits are identical;
 - NID of each query's twenty best chains equals the identical pairs of
   Biopython's local alignment where its optimum is unique: one optimal
   path, and a single cell of the score matrix (numpy) at the best score.

  search_tursiops_oracle.py TREVANIX LIBS_LIB WORK_DIR   (77: a tool or the data missing)
"""
import itertools
import os
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

TYPES = 'ACDEFGHIKLMNPQRSTVWY'
try:
    from Bio import SeqIO
    from Bio.Align import PairwiseAligner, substitution_matrices
    import numpy as np
except ImportError as e:
    skip(e)
import tursiops_data
if not shutil.which('ssearch36') or not tursiops_data.present():
    skip('ssearch36 or plast-example missing')


def tables(log):
    """Rows (chain length, NID, score) of each search's table in the log."""
    out, rows, state = [], None, 0
    for l in log.splitlines():
        if l.startswith('RELATED_SEQUENCES'):
            state, rows = 1, []
        elif state == 1 and l.startswith('-----'):
            state = 2
        elif state == 2:
            if not l.strip():
                out.append(rows)
                state = 0
            else:
                # The columns after the codes have fixed widths; the code
                # columns widen to the longest code.
                tail = l[-56:]
                rows.append((l[:-56].split()[2], int(tail[5:10]), int(tail[10:14]), float(tail[26:35])))
    return out


def max_cells(a, b, M):
    """Number of cells of the Smith-Waterman matrix of A (rows) and B that
    reach the best score (gaps of L residues cost 10 + L)."""
    idx = {c: i for i, c in enumerate(M.alphabet)}
    S = np.array(M)
    bi = np.array([idx[c] for c in b])
    n = len(b)
    H = np.zeros(n + 1, dtype=np.int64)
    E = np.full(n + 1, -10 ** 9, dtype=np.int64)
    cols = np.arange(n + 1, dtype=np.int64)
    best, count = 0, 0
    for c in a:
        E = np.maximum(H - 11, E - 1)                         # vertical gaps into this row
        D = np.empty(n + 1, dtype=np.int64)
        D[0] = -10 ** 9
        D[1:] = H[:-1] + S[idx[c], bi]
        G = np.maximum(np.maximum(D, E), 0)
        G[0] = 0
        # Horizontal gaps: max over k < j of G(k) - 10 - (j - k).
        F = np.full(n + 1, -10 ** 9, dtype=np.int64)
        F[1:] = np.maximum.accumulate(G + cols)[:-1] - 10 - cols[1:]
        H = np.maximum(G, F)
        H[0] = 0
        m = H.max()
        if m > best:
            best, count = m, int((H == m).sum())
        elif m == best and m > 0:
            count += int((H == m).sum())
    return best, count


def ssearch_scores(query, db):
    out = subprocess.run(['ssearch36', '-q', '-H', '-f', '-10', '-g', '-1', '-s', 'BL62', '-d', '0', '-b', '100000',
                          '-E', '1000000', '-T', '1', query, db], capture_output=True, text=True).stdout
    sw, listing = {}, False
    for l in out.splitlines():
        if 'The best scores are:' in l:
            listing = True
        elif listing:
            if not l.strip():
                break
            code = l.split()[0]
            if code != '+-' and code not in sw:
                sw[code] = int(l[l.index(')') + 1:].split()[0])
    return sw


def main():
    trv, libs, work = [os.path.abspath(a) for a in sys.argv[1:4]]
    tursiops_data.fresh_work_with_database(work)
    queries = [(c, ''.join(x for x in s.upper() if x in TYPES)) for c, s in tursiops_data.nine_queries()]
    top = tursiops_data.READ_AND_CLEAN
    for k, (code, seq) in enumerate(queries, 1):
        open(os.path.join(work, 'q%d.fa' % k), 'w').write('>%s\n%s\n' % (code, seq))
        top += ("SEARCH_SEQUENCES FILE_NAME = 'q%d.fa', ALIGN_CODES = '%s', RR_FILE = '$(LIB)blosum62.mat', "
                "LOCAL_ALIGNMENT = ON, GAP_PENALTIES_1D = -10 -1, MATRIX_OFFSET = 0, RANDOMIZATIONS = 0, "
                "RANDOMIZE_TOP_SCORES = OFF, TOP_CHAINS_LISTED = 100000, SIGNIF_CUTOFF = 1000 1\n" % (k, code))
    open(os.path.join(work, 'search.top'), 'w').write(top)
    r = subprocess.run([trv, 'search.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs))
    check(r.returncode == 0, 'exit status %d (see %s/search.log)' % (r.returncode, work))
    if r.returncode != 0:
        return
    os.remove(os.path.join(work, 'raw.fa'))
    chains = [(rec.id, str(rec.seq)) for rec in SeqIO.parse(os.path.join(work, 'db.fa'), 'fasta')]
    found = tables(open(os.path.join(work, 'search.log')).read())
    check(len(found) == 9 and all(len(t) == len(chains) for t in found),
          '%d tables of %s rows for %d chains' % (len(found), [len(t) for t in found], len(chains)))
    if len(found) != 9:
        return
    blosum = substitution_matrices.load('BLOSUM62')
    aligner = PairwiseAligner(mode='local', substitution_matrix=blosum, open_gap_score=-11, extend_gap_score=-1)
    for k, ((qcode, qseq), table) in enumerate(zip(queries, found), 1):
        scores = [r[3] for r in table]
        check(scores == sorted(scores, reverse=True), 'query %d: rows not in order of score' % k)
        by_code = {r[0]: r[1:] for r in table}
        rows = [by_code.get(c, (-1, -1, -1.0)) for c, s in chains]
        sw = ssearch_scores(os.path.join(work, 'q%d.fa' % k), os.path.join(work, 'db.fa'))
        check(len(sw) == len(chains), 'query %d: ssearch36 lists %d of %d chains' % (k, len(sw), len(chains)))
        wrong = [(c, row[2], sw.get(c)) for (c, s), row in zip(chains, rows) if row[2] != sw.get(c)]
        lengths = sum(1 for (c, s), row in zip(chains, rows) if row[0] != len(s))
        check(not wrong and not lengths, 'query %d: %d scores differ from ssearch36 %s, %d chain lengths'
              % (k, len(wrong), wrong[:3], lengths))
        ours = sorted(range(len(rows)), key=lambda i: (-rows[i][2], i))[:20]
        theirs = sorted(range(len(rows)), key=lambda i: (-sw.get(chains[i][0], 0), i))[:20]
        check(ours == theirs, 'query %d: top hits differ' % k)
        unique = 0
        for i in ours:
            alns = aligner.align(qseq, chains[i][1])
            check(rows[i][2] == alns.score, 'query %d %s: score %.0f, Biopython %.0f'
                  % (k, chains[i][0], rows[i][2], alns.score))
            # Unique: one optimal path, and no other cell reaches the best
            # score (an alignment extended by a segment of net score 0 scores
            # the same; the command ends at the last such cell).
            if len(list(itertools.islice(alns, 2))) != 1:
                continue
            best, cells = max_cells(qseq, chains[i][1], blosum)
            check(best == alns.score, 'query %d %s: numpy score %d' % (k, chains[i][0], best))
            if cells != 1:
                continue
            unique += 1
            a = alns[0]
            nid = sum(1 for (a0, a1), (b0, b1) in zip(*a.aligned) for j in range(a1 - a0)
                      if qseq[a0 + j] == chains[i][1][b0 + j])
            check(rows[i][1] == nid, 'query %d %s: NID %d, Biopython %d' % (k, chains[i][0], rows[i][1], nid))
        print('query %d (%s, %d residues): %d chains, top score %.0f, NID checked on %d unique optima'
              % (k, qcode, len(qseq), len(rows), rows[ours[0]][2], unique))


if __name__ == '__main__':
    main()
    finish()
