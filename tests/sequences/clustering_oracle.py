#!/usr/bin/python3
"""The clustering (CLUSTER_SEQUENCES) of the whole cleaned plast-example
tursiops database at identity 90, length bound 10, coverage bound 10
(BLOSUM62, gaps -10 -1), checked from outside:

 - every sequence of the database is in exactly one group;
 - each member's identity and coverage with its group's first sequence,
   recomputed with Biopython's local aligner (same matrix, opening -11,
   extension -1), pass the clustering's test (pairs that fail only under
   an equally scoring alignment are printed; at most 1 % of the members);
 - the groups equal those of a Python reference of the greedy grouping
   (clustering_reference.py, a minute and a half), but for pairs at the
   cut-off under equally scoring alignments, where the reference follows the
   command (printed);
 - against cd-hit -c 0.9 -aS 0.9 -n 5 -T 1: at least 88 % of our co-member
   pairs are cd-hit's and at least 75 % of cd-hit's are ours.

  clustering_oracle.py TREVANIX LIBS_LIB WORK_DIR   (77: a tool or the data missing)
"""
import itertools
import os
import re
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

try:
    from Bio import SeqIO
    from Bio.Align import PairwiseAligner, substitution_matrices
    import clustering_reference
except ImportError as e:
    skip(e)
import tursiops_data
if not shutil.which('cd-hit') or not tursiops_data.present():
    skip('cd-hit or plast-example missing')

def pairs_of(groups):
    out = set()
    for g in groups:
        out.update(itertools.combinations(sorted(set(g)), 2))
    return out


def main():
    trv, libs, work = [os.path.abspath(a) for a in sys.argv[1:4]]
    tursiops_data.fresh_work_with_database(work)
    top = (tursiops_data.READ_AND_CLEAN + "CLUSTER_SEQUENCES RR_FILE = '$(LIB)blosum62.mat', GAP_PENALTIES_1D = -10 -1, IDENTITY_CUTOFF = 90, "
           "LENGTH_DIFFERENCE_MAX = 10, COVERAGE_BOUND = 10, "
           "REPRESENTATIVES_FILE = 'reps.list'\n")
    open(os.path.join(work, 'cluster.top'), 'w').write(top)
    r = subprocess.run([trv, 'cluster.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs))
    check(r.returncode == 0, 'exit status %d (see %s/cluster.log)' % (r.returncode, work))
    if r.returncode != 0:
        return
    seqs = {rec.id: str(rec.seq) for rec in SeqIO.parse(os.path.join(work, 'db.fa'), 'fasta')}
    groups = []
    for line in open(os.path.join(work, 'sequence_groups.list')):
        if ':' in line:
            rep, members = line.split(':', 1)
            groups.append(members.split())
            check(groups[-1][0] == rep.strip(), 'group of %s starts with its first sequence' % rep.strip())
    everyone = [m for g in groups for m in g]
    check(len(everyone) == len(set(everyone)) and set(everyone) == set(seqs),
          'every sequence in one group: %d members, %d distinct, %d sequences'
          % (len(everyone), len(set(everyone)), len(seqs)))
    # Identity and coverage of each member with its group's first sequence.
    aligner = PairwiseAligner(mode='local', substitution_matrix=substitution_matrices.load('BLOSUM62'),
                              open_gap_score=-11, extend_gap_score=-1)
    members = failing = 0
    for g in groups:
        first = seqs[g[0]]
        for m in g[1:]:
            members += 1
            other = seqs[m]
            aln = aligner.align(first, other)[0]
            identical = aligned = 0
            for (a0, a1), (b0, b1) in zip(*aln.aligned):
                aligned += a1 - a0
                identical += sum(1 for i in range(a1 - a0) if first[a0 + i] == other[b0 + i])
            m0 = min(len(first), len(other))
            e = abs(m0 - aligned)
            ok = identical * 100.0 / m0 >= 90 and e <= 10 and e / m0 <= 0.1
            if not ok:
                failing += 1
                print('at the cut-off: %s %s identical %d aligned %d of %d' % (g[0], m, identical, aligned, m0))
    print('members checked: %d, failing under an equally scoring alignment: %d' % (members, failing))
    check(members > 0 and failing <= members // 100, '%d of %d members fail the test' % (failing, members))
    # The reference's groups, in the order formed, members in joining order.
    codes = list(seqs)
    index = {c: i for i, c in enumerate(codes)}
    first = {index[m]: index[g[0]] for g in groups for m in g}
    ref, ties = clustering_reference.greedy_groups([seqs[c] for c in codes], 90, 10, 10, -10, -1,
                                                   lambda s, o: first.get(o) == s)
    for s, o, counts in ties:
        print('at the cut-off under equally scoring alignments: %s %s (identical, aligned) %s'
              % (codes[s], codes[o], counts))
    ref = [[codes[i] for i in g] for g in ref]
    differ = [(a, b) for a, b in zip(ref, groups) if a != b]
    check(len(ref) == len(groups) and not differ, 'reference: %d groups, ours %d; first differing %s'
          % (len(ref), len(groups), differ[:1]))
    print('reference groups: %d, %d pairs followed the command' % (len(ref), len(ties)))
    # cd-hit on the same file.
    subprocess.run(['cd-hit', '-i', 'db.fa', '-o', 'cdhit', '-c', '0.9', '-aS', '0.9', '-n', '5', '-T', '1', '-M', '0'],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    clusters, cur = [], None
    for line in open(os.path.join(work, 'cdhit.clstr')):
        if line.startswith('>Cluster'):
            cur = []
            clusters.append(cur)
        else:
            cur.append(re.search(r'>(\S+?)\.\.\.', line).group(1))
    ours, theirs = pairs_of(groups), pairs_of(clusters)
    common = len(ours & theirs)
    a = 100.0 * common / max(len(ours), 1)
    b = 100.0 * common / max(len(theirs), 1)
    print('co-member pairs: ours %d, cd-hit %d, common %d: %.1f %% of ours, %.1f %% of cd-hit\'s'
          % (len(ours), len(theirs), common, a, b))
    check(a >= 88.0 and b >= 75.0, 'agreement with cd-hit %.1f %% / %.1f %% (floors 88 / 75)' % (a, b))


if __name__ == '__main__':
    main()
    finish()
