#!/usr/bin/python3
"""Reference of the clustering's greedy grouping, written from its
definition, for the clustering oracle.

Each sequence not yet in a group starts one, in database order, as its first
member; every later sequence not yet in a group joins it when its local
alignment with the group's first sequence reaches the identity cut-off and
covers the shorter sequence to within the coverage bound, both as residues
and as a percentage. Single-precision arithmetic as the command's (a ratio of
exactly P percent fails, since 0.01 is just below a hundredth in single
precision).

Pairs are spared the alignment only by exact upper bounds of their identical
pairs put through the identity expression (the length prefilter first, then
the residue composition, then the longest common subsequence): a bound below
the cut-off means the pair cannot join whatever the alignment. The pairs left
are aligned with Biopython's local aligner (BLOSUM62, a gap of L residues
costing u + L v). When the optimal alignments of a pair (up to MAX_OPTIMA of
them) disagree on the join test, the pair is at the cut-off under equally
scoring alignments: the reference then follows the decision given by
`tie(first, other)` and records the pair.
"""
import itertools

import numpy as np
from Bio.Align import PairwiseAligner, substitution_matrices

TYPES = 'ACDEFGHIKLMNPQRSTVWY'
MAX_OPTIMA = 200
F = np.float32


def identity_percent(identical, m0):
    return F(identical) * F(100.0) * (F(1.0) / F(m0))


def lcs_length(masks, n, b):
    """Longest common subsequence of the sequence behind MASKS (n letters,
    one bit per position for each letter) and B, bit-parallel."""
    full = (1 << n) - 1
    V = full
    for ch in b:
        U = V & masks.get(ch, 0)
        V = ((V + U) | (V - U)) & full
    return n - bin(V).count('1')


def join_test(identical, aligned, m0, cutoff, p2):
    e = abs(m0 - aligned)
    return (identity_percent(identical, m0) >= F(cutoff) and e <= p2
            and F(e) / F(max(m0, 1)) <= F(p2) * F(0.01))


def counts_of(aln, a, b):
    identical = aligned = 0
    for (a0, a1), (b0, b1) in zip(*aln.aligned):
        aligned += a1 - a0
        identical += sum(1 for i in range(a1 - a0) if a[a0 + i] == b[b0 + i])
    return identical, aligned


def greedy_groups(seqs, cutoff, p1, p2, u, v, tie):
    """Groups (lists of 0-based sequence indices, first member first) of
    SEQS; the pairs decided by TIE are returned with them as
    (first, other, identical and aligned counts of the optima)."""
    aligner = PairwiseAligner(mode='local', substitution_matrix=substitution_matrices.load('BLOSUM62'),
                              open_gap_score=u + v, extend_gap_score=v)
    n = len(seqs)
    lens = np.array([len(s) for s in seqs], dtype=np.int64)
    comp = np.zeros((n, len(TYPES)), dtype=np.int32)
    for i, s in enumerate(seqs):
        for k, c in enumerate(TYPES):
            comp[i, k] = s.count(c)
    assigned = np.zeros(n, dtype=bool)
    groups, ties = [], []
    bound = F(p1) * F(0.01)
    for s in range(n):
        if assigned[s]:
            continue
        assigned[s] = True
        group = [s]
        groups.append(group)
        a = seqs[s]
        if not a:
            continue
        # Length prefilter.
        t = np.nonzero(~assigned[s + 1:])[0] + s + 1
        t = t[lens[t] > 0]
        d = np.abs(lens[t] - lens[s])
        m0 = np.maximum(np.minimum(lens[t], lens[s]), 1)
        keep = (d < p1) | (d.astype(F) / m0.astype(F) < bound)
        t, m0 = t[keep], m0[keep]
        # Composition bound.
        ident = np.minimum(comp[t], comp[s]).sum(axis=1)
        pct = ident.astype(F) * F(100.0) * (F(1.0) / m0.astype(F))
        t = t[pct >= F(cutoff)]
        if t.size == 0:
            continue
        masks = {}
        for i, c in enumerate(a):
            masks[c] = masks.get(c, 0) | (1 << i)
        for other in t:
            b = seqs[other]
            m = min(len(a), len(b))
            if identity_percent(lcs_length(masks, len(a), b), m) < F(cutoff):
                continue
            alns = aligner.align(a, b)
            found = [counts_of(x, a, b) for x in itertools.islice(alns, MAX_OPTIMA)] or [(0, 0)]
            decisions = {join_test(i, al, m, cutoff, p2) for i, al in found}
            if len(decisions) == 1:
                joins = decisions.pop()
            else:
                joins = tie(s, other)
                ties.append((s, other, sorted(set(found))))
            if joins:
                assigned[other] = True
                group.append(int(other))
    return groups, ties
