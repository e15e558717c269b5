#!/usr/bin/python3
"""Fits the standard-deviation models of template-derived distance restraints
and writes lib/trvprm.lib (TRVPRM_LIB).

File format (read at start-up into the numeric parameter sets): lines starting
with "#" are comments; every other line is one set, in file order (set k is
line k), made of blank-separated numbers: the number of variables n, the
number of coefficients K, then the K coefficients.  The distance derivation
evaluates set m (DISTANCE_SD_MODEL = m, 1 to 6) as a polynomial of the first
n features of its feature vector:

    s = a1 + sum_i a(.) x_i                                 (K = 1 + n)
          + sum_{i<=j} a(.) x_i x_j                         (K = 1 + n + n(n+1)/2)
          + sum_{i<=j<=l} a(.) x_i x_j x_l                  (cubic, n = 4: K = 35)

the coefficients taken in exactly this order (linear terms, then the quadratic
terms for i = 1..n, j = i..n, then the cubic terms for i <= j <= l).  The
standard deviation of a template's component is then

    sd = (g + s) * P2 + P1,     g = 0.6 max(4 - c4, 0)

(P1, P2 = SD_COEFFICIENTS, default 0 and 1), sets 3 to 6 also adding the
per-residue gap terms of SD_GAP_COEFFICIENTS (default 0); the result is at
least 0.001.

Features of one template row (one aligned atom pair of one template):
  c1  the distance of the two equivalent atoms in the template (A);
  c2  the mean accessibility of the two template residues: the contact area
      (A^2) summed over all atoms of the residue, probe 1.4 A, integration
      step 0.1, the radii of atom model 3 unscaled (as the distance derivation
      hands them to its accessibility computation), value 1 of the ten
      per-residue values, taken from the program's own ".psa" output
      (ANALYSE_STRUCTURE, ACCESSIBILITY_TYPE = 1, RADII_FACTOR = 1);
  c3  the sequence identity fraction of template and target: identical
      aligned residues / min(residues of the two);
  c4  the mean of the two residues' gap distances; the gap distance of an
      alignment position is the smaller of the forward and backward counts of
      positions aligned in both (the position itself included, positions gapped
      in both skipped) up to the first position where exactly one has a gap.
Feature vectors: sets 1 and 2  (c3, 0.01 c2, 0.1 c1), quadratic, 10 coefficients;
                 sets 3 and 4  (0.1 min(c4, 20), c3, 0.01 c2, 0.1 c1), quadratic, 15;
                 sets 5 and 6  the same four features, cubic, 35.
Odd sets are fitted on main-chain pairs (both atoms N, CA, C or O), even sets
on the other pairs (at least one side-chain atom).

Data: ordered pairs (target, template) of proteins of one family (FAMILIES
below: serine proteases and TNF-receptor cysteine-rich domains of the Debian
package t-coffee-examples; lactate/malate dehydrogenases and cytochromes c of
theseus-examples, only those of the tuning part of
tools/modelling_benchmark.py), less the proteins kept for independent checks
(tools/pdb_sample.py), aligned globally with BLOSUM62 (gap opening 10,
extension 0.5, end gaps free, as EMBOSS needle does by default).  Atoms of
substituted residues are paired through lib/atmeqv.lib.  Pairs inside one
residue and main-chain/CB pairs of neighbouring residues (bonded or nearly so)
are left out.  Only pairs with a template distance up to 15 A and a gap
distance c4 of 4 or more (where g = 0) enter the fit: in every bin of the
features the robust standard deviation 1.4826 MAD of d(target) - d(template),
then least squares over the bins weighted by their counts, subject to
an SD (with the gap penalty g) of at least 0.05 A on a grid over the feature
domain (identity 0-1, accessibility 0-80 A^2, distance 2.5-15 A, gap distance
1-20) and to an SD that does not rise with the identity along that grid.
Held out and only evaluated: haemoglobin 2HHB alpha/beta, adenylyl cyclase
1CS4 A/B (emboss-test), Fab 1A0Q L/H (freesasa); the robust SD of
z = difference / sd on them is reported.

Usage: gen_trvprm.py --trv build/trevanix --libs build/libs.lib [--lib lib] [--tmalign]
(writes lib/trvprm.lib and prints the tables of lib/README.md; --tmalign
aligns the training pairs by structure with TM-align instead, an option for
studies: the shipped file uses the sequence alignments users make)
       gen_trvprm.py --trv ... --libs ... --evaluate [--training] [--gap-coefficients 'Q1 Q2 Q3']
(fits nothing: prints the robust SD of z of the file's sets on the held-out
pairs, for each set alone and for sets 3 to 6 as the modelling road derives
its restraints, with its SD_GAP_COEFFICIENTS, default 0.0 0.6 4.0; with
--training, the same for the training pairs)
Deterministic: the same package versions give the same bytes.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile

import gemmi
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdb_sample  # noqa: E402  (the one list of held-out proteins)

TCOFFEE = '/usr/share/doc/t-coffee/examples'
THESEUS = '/usr/share/doc/theseus/examples'
# The training families: (family, [(file, chain)]), pairs formed within each
# family only.  The held-out proteins are not listed and are refused again
# when read.  Serine proteases and the cysteine-rich domains of TNF receptors
# (t-coffee-examples); lactate/malate dehydrogenases and cytochromes c
# (theseus-examples): only the proteins of the tuning part of the modelling
# benchmark (tools/modelling_benchmark.py), so that its check part stays
# unfitted.
FAMILIES = [
    ('serine protease', [(TCOFFEE + '/%s.pdb.gz' % c, ch) for c, ch in (
        ('1AE5A', 'A'), ('1AZZB', 'B'), ('1EUFA', 'A'), ('1FI8', 'A'), ('1FY3A', 'A'), ('1GVZA', 'A'),
        ('1MZDA', 'A'), ('1NN6', 'A'), ('1OP8F', 'F'), ('1PPG', 'E'), ('1SGFX', 'X'), ('2EEKA', 'A'),
        ('2RDLB', 'B'), ('3G01B', 'B'), ('4KGAB', 'B'), ('4Q2KD', 'D'), ('4YM9A', 'A'), ('5ABWA', 'A'),
        ('5FCRD', 'D'))]),
    ('TNF-receptor cysteine-rich domain', [(TCOFFEE + '/%s.pdb.gz' % c, ch) for c, ch in (
        ('1D4V2', 'A'), ('1D4V3', 'A'), ('1EXT1', 'A'), ('1EXT2', 'A'), ('1EXT3', 'A'), ('1EXT4', 'A'),
        ('1JMA1', 'B'), ('1JMA2', 'B'), ('1OQE1', 'K'), ('1XU12', 'R'), ('1XU21', 'R'), ('2HEY1', 'R'),
        ('2HEY2', 'R'), ('2HEY4', 'R'), ('2RPJ1', 'A'), ('3ALQ1', 'R'), ('3ALQ2', 'R'), ('3ALQ3', 'R'),
        ('3ALQ4', 'R'), ('3IJ21', 'X'), ('3IJ22', 'X'), ('3IJ23', 'X'), ('3IJ24', 'X'))]),
    ('lactate/malate dehydrogenase', [(THESEUS + '/ldh/%s_A.pdb.gz' % c, 'A') for c in (
        '1ez4', '1llc', '1emd', '1mld', '1guz', '1ur5', '1ceq', '1pze', '1a5z', '3d0o')]),
    ('cytochrome c', [(THESEUS + '/cytochromes/d1cih__.pdb.gz', ''),
                      (THESEUS + '/cytochromes/d2pcbb_.pdb.gz', 'B')]),
]
# Held-out pairs of homologous chains: (file, chain 1, chain 2).
HELD_OUT_PAIRS = [('/usr/share/EMBOSS/test/data/structure/2hhb.ent', 'A', 'B'),
                  ('/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent', 'A', 'B'),
                  ('/usr/share/freesasa/test-data/1a0q.pdb', 'L', 'H')]

MAIN_CHAIN = ('N', 'CA', 'C', 'O')
NEIGHBOUR_EXCLUDED = ('N', 'CA', 'C', 'O', 'CB')
MAX_DISTANCE = 15.0
MIN_GAP_DISTANCE = 4.0
SD_FLOOR = 0.05
# Fraction of the atom pairs of one ordered protein pair kept (a fixed-seed
# sample): main-chain pairs, other pairs.
KEEP = (0.06, 0.02)
HELD_OUT_KEEP = (0.25, 0.08)
SEED = 20261214

# Feature domain of the floor grid: identity, accessibility (A^2), template
# distance (A; atoms of different residues closer than 2.5 A are bonded),
# gap distance (positions; an aligned residue has at least 1,
# and the feature caps it at 20).
DOMAIN = {'identity': (0.0, 1.0), 'accessibility': (0.0, 80.0), 'distance': (2.5, MAX_DISTANCE),
          'gap': (1.0, 20.0)}
# Sets: (number of features, degree, main chain?).
SETS = [(3, 2, True), (3, 2, False), (4, 2, True), (4, 2, False), (4, 3, True), (4, 3, False)]

# Bin edges of the robust standard deviations.
IDENT_EDGES = [0.0, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.7, 0.85, 1.01]
ACC_EDGES = [0.0, 3.0, 8.0, 15.0, 25.0, 40.0, 1000.0]
DIST_EDGES = [0.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0001]
GAP_EDGES = [4.0, 6.0, 9.0, 13.0, 20.0, 1e9]
MIN_BIN = 30

BLOSUM62 = None


# ------------------------------------------------------------------ structures
def load_chain(path, chain):
    """Residues of one chain: list of (residue name, {atom name: xyz})."""
    st = gemmi.read_pdb_string(''.join(l[:78] + '\n' for l in open_text(path).splitlines()))
    st.remove_hydrogens()
    residues = []
    for ch in st[0]:
        if ch.name != chain:
            continue
        for res in ch:
            name = 'MET' if res.name == 'MSE' else res.name
            # Polymer residues (selenomethionine as methionine); a file
            # without entity records is read as it stands.
            if name not in pdb_sample.STANDARD or (res.het_flag == 'H' and res.name != 'MSE'):
                continue
            atoms = {}
            for a in res:
                nm = 'SD' if (name == 'MET' and a.name == 'SE') else a.name
                if nm not in atoms:
                    atoms[nm] = np.array([a.pos.x, a.pos.y, a.pos.z])
            if 'CA' in atoms:
                residues.append((name, atoms))
    return residues


def open_text(path):
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt') as f:
        return f.read()


def write_pdb(residues, path):
    lines, k = [], 0
    for i, (name, atoms) in enumerate(residues, 1):
        for an, x in atoms.items():
            k += 1
            el = an[0]
            lines.append('ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s'
                         % (k, (' ' + an) if len(an) < 4 else an, name, i, x[0], x[1], x[2], el))
    lines.append('END')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def accessibilities(chains, trv, libs):
    """Value 1 of the program's per-residue contact accessibility for each chain."""
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        script = ["READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'"]
        for k, res in enumerate(chains):
            write_pdb(res, os.path.join(tmp, 'c%d.pdb' % k))
            script.append("READ_MODEL FILE_NAME = 'c%d.pdb'" % k)
            script.append("ANALYSE_STRUCTURE OUTPUT = 'PSA', ACCESSIBILITY_TYPE = 1, INTEGRATION_STEP = 0.1, "
                          "PROBE_RADIUS = 1.4, ATOM_MODEL = 3, RADII_FACTOR = 1.0")
        with open(os.path.join(tmp, 'acc.top'), 'w') as f:
            f.write('\n'.join(script) + '\n')
        env = dict(os.environ, LIBS_LIB100=os.path.abspath(libs))
        r = subprocess.run([os.path.abspath(trv), 'acc.top'], cwd=tmp, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError('accessibility run failed (%d): %s' % (r.returncode, r.stdout[-2000:]))
        for k, res in enumerate(chains):
            acc = []
            with open(os.path.join(tmp, 'c%d.pdb.psa' % k)) as f:
                for line in f:
                    if line.startswith('ACCESS'):
                        acc.append(float(line[19:26]))
            if len(acc) != len(res):
                raise RuntimeError('accessibility: %d residues for %d' % (len(acc), len(res)))
            out.append(np.array(acc))
    return out


# ------------------------------------------------------------------ alignment
def blosum62():
    global BLOSUM62
    if BLOSUM62 is None:
        from Bio.Align import substitution_matrices
        BLOSUM62 = substitution_matrices.load('BLOSUM62')
    return BLOSUM62


def one_letter(residues):
    return ''.join(gemmi.find_tabulated_residue(n).one_letter_code.upper() for n, _ in residues)


def align(seq_a, seq_b):
    """Global alignment (BLOSUM62, gap 10 + 0.5 per extension, free end gaps):
    the aligned index pairs as two arrays of equal length, -1 for a gap."""
    from Bio import Align
    al = Align.PairwiseAligner()
    al.mode = 'global'
    al.substitution_matrix = blosum62()
    al.open_gap_score = -10.0
    al.extend_gap_score = -0.5
    al.end_open_gap_score = 0.0
    al.end_extend_gap_score = 0.0
    aln = al.align(seq_a, seq_b)[0]
    ia, ib = [], []
    (ca, cb) = aln.coordinates
    for k in range(len(ca) - 1):
        la, lb = ca[k + 1] - ca[k], cb[k + 1] - cb[k]
        n = max(la, lb)
        for t in range(n):
            ia.append(ca[k] + t if la else -1)
            ib.append(cb[k] + t if lb else -1)
    return np.array(ia), np.array(ib)


def align_structures(res_a, res_b):
    """The structural alignment of TM-align (tm-align package) as align() gives it."""
    with tempfile.TemporaryDirectory() as tmp:
        pa, pb = os.path.join(tmp, 'a.pdb'), os.path.join(tmp, 'b.pdb')
        write_pdb(res_a, pa)
        write_pdb(res_b, pb)
        r = subprocess.run(['TMalign', pa, pb], capture_output=True, text=True, check=True)
    lines = r.stdout.split('\n')
    k = next(i for i, l in enumerate(lines) if l.startswith('(":" denotes'))
    top, bottom = lines[k + 1], lines[k + 3]
    ia, ib, na, nb = [], [], 0, 0
    for x, y in zip(top, bottom):
        ia.append(na if x != '-' else -1)
        ib.append(nb if y != '-' else -1)
        na += x != '-'
        nb += y != '-'
    if na != len(res_a) or nb != len(res_b):
        raise RuntimeError('TM-align aligned %d and %d of %d and %d residues' % (na, nb, len(res_a), len(res_b)))
    return np.array(ia), np.array(ib)


PEPTIDE_BREAK = 2.0  # a C-N distance above this is a chain break, A (the program's rule)


def chain_breaks(residues):
    """Indices k of the residues after which the chain breaks: both hold C and
    N, and the C of k lies more than PEPTIDE_BREAK from the N of k + 1."""
    out = set()
    for k in range(len(residues) - 1):
        c, n = residues[k][1].get('C'), residues[k + 1][1].get('N')
        if c is not None and n is not None and float(np.linalg.norm(c - n)) > PEPTIDE_BREAK:
            out.add(k)
    return out


def gap_distances(ia, ib, breaks_b=frozenset()):
    """Gap distance of every alignment position (meaningful where both are
    aligned).  A chain break of b (`breaks_b`, from chain_breaks) counts as a
    gap between its two residues, as the program counts it."""
    n = len(ia)
    both = (ia >= 0) & (ib >= 0)
    one = (ia >= 0) != (ib >= 0)
    fwd = np.zeros(n, int)
    run = 0
    for p in range(n - 1, -1, -1):
        if one[p]:
            run = 0
        elif both[p]:
            run = 1 if ib[p] in breaks_b else run + 1
        fwd[p] = run
    bwd = np.zeros(n, int)
    run = 0
    for p in range(n):
        if one[p]:
            run = 0
        elif both[p]:
            run = 1 if ib[p] - 1 in breaks_b else run + 1
        bwd[p] = run
    return np.minimum(fwd, bwd)


# ------------------------------------------------------------------ atom equivalences
def read_atmeqv(lib):
    """{(type a, type b): [(name in a, name in b)]} for a != b; names of each type."""
    with open(os.path.join(lib, 'atmeqv.lib')) as f:
        lines = f.read().split('\n')
    eqv, names = {}, {}
    for k in range(0, len(lines) - 2, 3):
        head = lines[k]
        if not head.strip():
            continue
        a, b, n = head[0:4].strip(), head[5:9].strip(), int(head[10:14])
        na = [lines[k + 1][2 + 5 * i:6 + 5 * i].strip() for i in range(n)]
        nb = [lines[k + 2][2 + 5 * i:6 + 5 * i].strip() for i in range(n)]
        pairs = [(x, y) for x, y in zip(na, nb) if x != '-' and y != '-']
        eqv[(a, b)] = pairs
        eqv[(b, a)] = [(y, x) for x, y in pairs]
        names.setdefault(a, set()).update(x for x in na if x != '-')
        names.setdefault(b, set()).update(y for y in nb if y != '-')
    return eqv, names


def equivalent_atoms(res_t, res_s, eqv, names):
    """Name pairs (target name, template name) of a target and a template residue."""
    tn, sn = res_t[0], res_s[0]
    if tn == sn:
        cand = [(x, x) for x in sorted(names.get(tn, ()))]
    else:
        cand = eqv.get((tn, sn), [])
    return [(x, y) for x, y in cand if x in res_t[1] and y in res_s[1]]


# ------------------------------------------------------------------ pair data
class Protein:
    def __init__(self, label, residues, acc):
        self.label, self.residues, self.acc = label, residues, acc
        self.seq = one_letter(residues)


def pair_rows(target, template, eqv, names, keep, rng, aln=None):
    """Rows (one per kept atom pair) of the ordered pair target <- template:
    columns diff = d(target) - d(template), c1, c2, c3, c4, main-chain flag
    the two residues' gap distances and the C-alpha pair flag."""
    ia, ib = aln if aln is not None else align(target.seq, template.seq)
    both = (ia >= 0) & (ib >= 0)
    identical = sum(1 for a, b in zip(ia[both], ib[both]) if target.seq[a] == template.seq[b])
    c3 = identical / max(min(len(target.seq), len(template.seq)), 1)
    gd = gap_distances(ia, ib)
    xt, xs, res_pos, mc, cb, ca = [], [], [], [], [], []
    for p in np.nonzero(both)[0]:
        rt, rs = target.residues[ia[p]], template.residues[ib[p]]
        for x, y in equivalent_atoms(rt, rs, eqv, names):
            xt.append(rt[1][x])
            xs.append(rs[1][y])
            res_pos.append(p)
            mc.append(x in MAIN_CHAIN and y in MAIN_CHAIN)
            cb.append(x in NEIGHBOUR_EXCLUDED and y in NEIGHBOUR_EXCLUDED)
            ca.append(x == 'CA')
    xt, xs = np.array(xt), np.array(xs)
    res_pos, mc, cb, ca = np.array(res_pos, int), np.array(mc, bool), np.array(cb, bool), np.array(ca, bool)
    if len(xt) < 2:
        return np.zeros((0, 9)), c3
    resid = ia[res_pos]                      # target residue of each atom
    acc_s = template.acc[ib[res_pos]]
    gdist = gd[res_pos].astype(float)
    # Candidates from the squared-distance matrix (a margin against rounding),
    # then the exact template distances.
    sq = (xs * xs).sum(axis=1)
    d2 = sq[:, None] + sq[None, :] - 2.0 * (xs @ xs.T)
    i, j = np.nonzero(np.triu(d2 <= MAX_DISTANCE ** 2 + 0.01, 1))
    ds = np.sqrt(((xs[i] - xs[j]) ** 2).sum(axis=1))
    sep = np.abs(resid[j] - resid[i])
    ok = (ds <= MAX_DISTANCE) & (sep > 0) & ~((sep == 1) & cb[i] & cb[j])
    i, j, ds = i[ok], j[ok], ds[ok]
    is_mc = mc[i] & mc[j]
    keep_it = rng.random(len(i)) < np.where(is_mc, keep[0], keep[1])
    i, j, ds, is_mc = i[keep_it], j[keep_it], ds[keep_it], is_mc[keep_it]
    dt = np.sqrt(((xt[i] - xt[j]) ** 2).sum(axis=1))
    rows = np.column_stack([dt - ds, ds, 0.5 * (acc_s[i] + acc_s[j]), np.full(len(i), c3),
                            0.5 * (gdist[i] + gdist[j]), is_mc.astype(float), gdist[i], gdist[j],
                            (ca[i] & ca[j]).astype(float)])
    return rows, c3


# ------------------------------------------------------------------ models
def feature_vector(rows, nfeat):
    """Features of the sets from the columns of pair_rows."""
    c1, c2, c3, c4 = rows[:, 1], rows[:, 2], rows[:, 3], rows[:, 4]
    if nfeat == 3:
        return np.column_stack([c3, 0.01 * c2, 0.1 * c1])
    return np.column_stack([0.1 * np.minimum(c4, 20.0), c3, 0.01 * c2, 0.1 * c1])


def design(x, degree):
    """Polynomial terms in the evaluation order of the program."""
    n = x.shape[1]
    cols = [np.ones(len(x))]
    cols += [x[:, i] for i in range(n)]
    if degree >= 2:
        cols += [x[:, i] * x[:, j] for i in range(n) for j in range(i, n)]
    if degree >= 3:
        cols += [x[:, i] * x[:, j] * x[:, l] for i in range(n) for j in range(i, n) for l in range(j, n)]
    return np.column_stack(cols)


def model_sd(rows, coef, nfeat):
    """Standard deviations of the program's models with the default P and Q (0, 1; 0 0 0)."""
    x = feature_vector(rows, nfeat)
    degree = {1 + nfeat: 1, 1 + nfeat + nfeat * (nfeat + 1) // 2: 2}.get(len(coef), 3)
    s = design(x, degree) @ np.asarray(coef, float)
    g = 0.6 * np.maximum(4.0 - rows[:, 4], 0.0)
    return np.maximum(g + s, 0.001)


def robust_sd(v):
    return 1.4826 * float(np.median(np.abs(v - np.median(v))))


def bin_statistics(rows, nfeat):
    """Robust SD per feature bin: (feature means, robust SD, count) of bins of at least MIN_BIN rows."""
    keys = [np.digitize(rows[:, 3], IDENT_EDGES), np.digitize(rows[:, 2], ACC_EDGES),
            np.digitize(rows[:, 1], DIST_EDGES)]
    if nfeat == 4:
        keys.insert(0, np.digitize(rows[:, 4], GAP_EDGES))
    key = np.zeros(len(rows), np.int64)
    for k in keys:
        key = key * 64 + k
    order = np.argsort(key, kind='stable')
    key_sorted = key[order]
    starts = np.flatnonzero(np.r_[True, key_sorted[1:] != key_sorted[:-1]])
    ends = np.r_[starts[1:], len(key_sorted)]
    x = feature_vector(rows, nfeat)
    out_x, out_sd, out_n = [], [], []
    for s, e in zip(starts, ends):
        if e - s < MIN_BIN:
            continue
        idx = order[s:e]
        out_x.append(x[idx].mean(axis=0))
        out_sd.append(robust_sd(rows[idx, 0]))
        out_n.append(e - s)
    return np.array(out_x), np.array(out_sd), np.array(out_n)


def domain_grid(nfeat, steps=(21, 13, 31, 21)):
    """Feature vectors of a regular grid over DOMAIN (identity, accessibility,
    distance, gap distance points)."""
    ident = np.linspace(*DOMAIN['identity'], steps[0])
    acc = np.linspace(*DOMAIN['accessibility'], steps[1])
    dist = np.linspace(*DOMAIN['distance'], steps[2])
    gap = np.linspace(*DOMAIN['gap'], steps[3])
    if nfeat == 3:
        return np.array(np.meshgrid(ident, 0.01 * acc, 0.1 * dist, indexing='ij')).reshape(3, -1).T
    return np.array(np.meshgrid(0.1 * gap, ident, 0.01 * acc, 0.1 * dist, indexing='ij')).reshape(4, -1).T


def gap_penalty(x, nfeat):
    """The derivation's gap penalty 0.6 max(4 - c4, 0) at feature vectors x (0
    for the three-feature sets, which the fit holds to c4 >= 4)."""
    if nfeat == 3:
        return np.zeros(len(x))
    return 0.6 * np.maximum(4.0 - 10.0 * x[:, 0], 0.0)


def fit(bx, bsd, bn, nfeat, degree):
    """Least squares of the bin SDs weighted by the bin counts, subject to an
    SD (gap penalty included) of at least SD_FLOOR + 0.01 (cubic sets: + 0.04)
    at every point of the domain grid (the margin holds the floor between the
    grid points), and
    to an SD that does not rise with the identity from one grid point to the
    next (the data thin out above identity 0.6, where a free polynomial turns
    up again): cutting planes, each round adding the grid points still below
    the floor and the grid steps still rising, solved by sequential quadratic
    programming from the unconstrained fit."""
    from scipy.optimize import minimize
    a = design(bx, degree)
    sw = np.sqrt(bn / bn.mean())
    aw, yw = a * sw[:, None], bsd * sw
    steps = (21, 13, 31, 21)
    grid = domain_grid(nfeat, steps)
    ga, gpen = design(grid, degree), gap_penalty(grid, nfeat)
    # Grid steps along the identity axis: (point, next point up in identity).
    shape = (steps[0], steps[1], steps[2]) if nfeat == 3 else (steps[3], steps[0], steps[1], steps[2])
    index = np.arange(len(grid)).reshape(shape)
    axis = 0 if nfeat == 3 else 1
    lower = np.take(index, range(steps[0] - 1), axis=axis).ravel()
    upper = np.take(index, range(1, steps[0]), axis=axis).ravel()
    gd = ga[lower] - ga[upper]
    # The cubic sets bend more between the grid points.
    margin = 0.01 if degree < 3 else 0.04
    ata, aty = aw.T @ aw, aw.T @ yw
    coef = np.linalg.lstsq(aw, yw, rcond=None)[0]
    cuts = np.zeros(len(grid), bool)
    rises = np.zeros(len(gd), bool)
    for _ in range(30):
        stored = np.array([float(c) for c in format_coefficients(coef).split()])
        low = ga @ stored + gpen < SD_FLOOR + margin
        up = gd @ stored < -1e-4
        if not low.any() and not up.any():
            return stored
        cuts |= low
        rises |= up
        gc, bc, dc = ga[cuts], SD_FLOOR + margin + 0.005 - gpen[cuts], gd[rises]
        cons = []
        if len(gc):
            cons.append({'type': 'ineq', 'fun': lambda c: gc @ c - bc, 'jac': lambda c: gc})
        if len(dc):
            cons.append({'type': 'ineq', 'fun': lambda c: dc @ c, 'jac': lambda c: dc})
        res = minimize(lambda c: 0.5 * c @ ata @ c - aty @ c, coef, jac=lambda c: ata @ c - aty,
                       constraints=cons, method='SLSQP', options={'maxiter': 500, 'ftol': 1e-12})
        coef = res.x
    raise RuntimeError('the floor of %.2f A or the falling identity is not reached on the grid' % SD_FLOOR)


def format_coefficients(coef):
    return ' '.join('%.7g' % float(c) for c in coef)


# ------------------------------------------------------------------ driver
def training_proteins(trv, libs):
    """The training proteins, one list per family."""
    files = []
    for family, members in FAMILIES:
        for path, chain in members:
            if pdb_sample.held_out(path, pdb_sample.EVALUATION_HELD_OUT):
                continue
            files.append((family, os.path.basename(path).split('.')[0], path, chain))
    chains = [load_chain(p, c) for _, _, p, c in files]
    accs = accessibilities(chains, trv, libs)
    out = {}
    for (family, code, _, _), res, acc in zip(files, chains, accs):
        out.setdefault(family, []).append(Protein(code, res, acc))
    return [out[f] for f, _ in FAMILIES if f in out]


def held_out_proteins(trv, libs):
    """The held-out pairs as (Protein, Protein)."""
    used = [(path, a, b) for path, a, b in HELD_OUT_PAIRS if not pdb_sample.held_out(path)]
    chains = []
    for path, a, b in used:
        chains += [load_chain(path, a), load_chain(path, b)]
    accs = accessibilities(chains, trv, libs)
    pairs = []
    for k, (path, a, b) in enumerate(used):
        code = os.path.basename(path).split('.')[0].upper()
        pairs.append((Protein(code + a, chains[2 * k], accs[2 * k]),
                      Protein(code + b, chains[2 * k + 1], accs[2 * k + 1])))
    return pairs


def all_rows(proteins_pairs, eqv, names, keep):
    """Rows of every ordered pair, each pair with its own fixed-seed sample;
    a last column holds the pair's index."""
    rows = []
    for k, (t, s, aln) in enumerate(proteins_pairs):
        rng = np.random.default_rng([SEED, k])
        r, _ = pair_rows(t, s, eqv, names, keep, rng, aln)
        rows.append(np.column_stack([r, np.full(len(r), float(k))]))
    return np.vstack(rows)


def ordered_pairs(families, structural=False):
    """Both orders of every pair of one family with their alignment (sequence
    or, with `structural`, TM-align)."""
    out = []
    for proteins in families:
        for i, t in enumerate(proteins):
            for j, s in enumerate(proteins):
                if i < j:
                    ia, ib = align_structures(t.residues, s.residues) if structural else align(t.seq, s.seq)
                    out.append((t, s, (ia, ib)))
                    out.append((s, t, (ib, ia)))
    return out


def held_out_rows(pairs, eqv, names):
    """Rows of both orders of every held-out pair (a larger fixed-seed sample)."""
    op = []
    for a, b in pairs:
        ia, ib = align(a.seq, b.seq)
        op.append((a, b, (ia, ib)))
        op.append((b, a, (ib, ia)))
    return all_rows(op, eqv, names, HELD_OUT_KEEP), [('%s<-%s' % (t.label, s.label)) for t, s, _ in op]


def z_robust_sd(rows, sets, gap_coefficients=(0.0, 0.0, 0.0)):
    """Robust SD of z = difference / sd for each set on its own atom pairs (the
    gap penalty included, default P; Q = gap_coefficients, which the
    derivation adds to sets 3 to 6 as 2 Q1 + Q2 (max(Q3 - gap distance, 0)
    summed over the two residues))."""
    q1, q2, q3 = gap_coefficients
    out = []
    for m, ((nfeat, degree, main), coef) in enumerate(zip(SETS, sets), 1):
        r = rows[(rows[:, 5] > 0.5) == main]
        sd = model_sd(r, coef, nfeat)
        if m >= 3:
            sd = sd + 2.0 * q1 + q2 * (np.maximum(q3 - r[:, 6], 0.0) + np.maximum(q3 - r[:, 7], 0.0))
        out.append(robust_sd(r[:, 0] / sd) if len(r) else float('nan'))
    return out


def read_sets(lib):
    """The coefficient lists of the six sets of lib/trvprm.lib."""
    with open(os.path.join(lib, 'trvprm.lib')) as f:
        return [[float(x) for x in line.split()[2:]] for line in f if line.strip() and not line.startswith('#')]


def evaluate(args):
    """The robust SD of z of the shipped sets on the held-out pairs, by set
    alone and as the modelling road derives its restraints (its gap
    coefficients added to sets 3 to 6)."""
    eqv, names = read_atmeqv(args.lib)
    sets = read_sets(args.lib)
    gap = tuple(float(x) for x in args.gap_coefficients.split())
    hrows, hlabels = held_out_rows(held_out_proteins(args.trv, args.libs), eqv, names)
    print('| held-out pair | identity | rows | ' + ' | '.join('set %d' % m for m in range(1, 7)) +
          ' | ' + ' | '.join('set %d, road' % m for m in range(3, 7)) + ' |')
    print('|---|---|---|' + '---|' * 10)
    for k, label in enumerate(hlabels):
        r = hrows[hrows[:, -1] == k]
        alone, road = z_robust_sd(r, sets), z_robust_sd(r, sets, gap)[2:]
        print('| %s | %.3f | %d | %s |' % (label, r[0, 3], len(r), ' | '.join('%.2f' % z for z in alone + road)))
    if args.training:
        # The same figures on the training pairs, all rows whatever their gap
        # distance (the fit saw only those with gap distance >= 4).
        rows = all_rows(ordered_pairs(training_proteins(args.trv, args.libs)), eqv, names, KEEP)
        alone, road = z_robust_sd(rows, sets), z_robust_sd(rows, sets, gap)[2:]
        print('| training, all rows | | %d | %s |' % (len(rows), ' | '.join('%.2f' % z for z in alone + road)))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--trv', required=True, help='the trevanix program (for the accessibilities)')
    ap.add_argument('--libs', required=True, help='its library list')
    ap.add_argument('--lib', default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                  'lib'))
    ap.add_argument('--tmalign', action='store_true',
                    help='align the training pairs by structure (TM-align) instead of by sequence')
    ap.add_argument('--training', action='store_true',
                    help='with --evaluate, also the training pairs (all their rows)')
    ap.add_argument('--evaluate', action='store_true',
                    help='fit nothing: the robust SD of z of lib/trvprm.lib on the held-out pairs')
    ap.add_argument('--gap-coefficients', default='0.0 0.6 4.0',
                    help='SD_GAP_COEFFICIENTS of the road for --evaluate (default: lib/modelling.top\'s)')
    args = ap.parse_args()
    if args.evaluate:
        return evaluate(args)
    eqv, names = read_atmeqv(args.lib)
    proteins = training_proteins(args.trv, args.libs)
    pairs = ordered_pairs(proteins, args.tmalign)
    rows = all_rows(pairs, eqv, names, KEEP)
    fit_rows = rows[rows[:, 4] >= MIN_GAP_DISTANCE]
    sets, report = [], []
    for nfeat, degree, main in SETS:
        r = fit_rows[(fit_rows[:, 5] > 0.5) == main]
        bx, bsd, bn = bin_statistics(r, nfeat)
        coef = fit(bx, bsd, bn, nfeat, degree)
        sets.append(coef)
        pred = np.maximum(design(bx, degree) @ coef, 0.001)
        z = r[:, 0] / model_sd(r, coef, nfeat)
        report.append({'bins': len(bn), 'rows': len(r), 'binres': robust_sd(np.log(bsd / pred)),
                       'ztrain': robust_sd(z), 'minbin': int(bn.min()), 'maxbin': int(bn.max())})
    hrows, hlabels = held_out_rows(held_out_proteins(args.trv, args.libs), eqv, names)
    hz = z_robust_sd(hrows, sets)
    identities = sorted(set(round(float(c), 3) for c in rows[:, 3]))
    lines = [
        '# Numeric parameter sets of trevanix: per line the number of variables n,',
        '# the number of coefficients K and the K coefficients (constant term first,',
        '# then the linear, quadratic and cubic terms).  Sets 1-6 are the standard-',
        '# deviation models of template-derived distance restraints (A), written by',
        '# tools/gen_trvprm.py (see its description and lib/README.md):',
        '#   1, 2  (identity, 0.01 accessibility, 0.1 distance), quadratic;',
        '#   3, 4  (0.1 min(gap distance, 20), identity, 0.01 accessibility, 0.1 distance), quadratic;',
        '#   5, 6  the same four features, cubic;',
        '#   odd sets main-chain atom pairs (N, CA, C, O), even sets the other pairs.',
        '# Fitted on %d ordered pairs of %d proteins of %d families (identity %.2f-%.2f).'
        % (len(pairs), sum(map(len, proteins)), len(proteins), identities[0], identities[-1]),
        '# Training pairs aligned %s.' % ('by structure (TM-align)' if args.tmalign else
                                          'globally with BLOSUM62, gap 10 + 0.5 per extension'),
    ]
    for (nfeat, degree, main), coef in zip(SETS, sets):
        lines.append('%d %d %s' % (nfeat, len(coef), format_coefficients(coef)))
    with open(os.path.join(args.lib, 'trvprm.lib'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('training: %d proteins of %d families, %d ordered pairs, %d rows (%d with gap distance >= 4)'
          % (sum(map(len, proteins)), len(proteins), len(pairs), len(rows), len(fit_rows)))
    print('| set | atoms | features | K | bins (rows each) | rows | bin residual (log) | z robust SD, training '
          '| z robust SD, held out |')
    print('|---|---|---|---|---|---|---|---|---|')
    for m, ((nfeat, degree, main), coef, rp, zh) in enumerate(zip(SETS, sets, report, hz), 1):
        print('| %d | %s | %d | %d | %d (%d-%d) | %d | %.3f | %.3f | %.3f |'
              % (m, 'main chain' if main else 'side chain', nfeat, len(coef), rp['bins'], rp['minbin'],
                 rp['maxbin'], rp['rows'], rp['binres'], rp['ztrain'], zh))
    print()
    print('| held-out pair | identity | rows | ' + ' | '.join('set %d' % m for m in range(1, 7)) + ' |')
    print('|---|---|---|' + '---|' * 6)
    for k, label in enumerate(hlabels):
        r = hrows[hrows[:, -1] == k]
        print('| %s | %.3f | %d | %s |' % (label, r[0, 3], len(r), ' | '.join('%.2f' % z for z in z_robust_sd(r, sets))))
    ca = hrows[hrows[:, 8] > 0.5]
    print('| all, CA-CA pairs only | | %d | %s |' % (len(ca), ' | '.join('%.2f' % z for z in z_robust_sd_all(ca, sets))))
    print()
    print_sd_table(sets)
    print()
    print_counts(fit_rows)
    return 0


def print_sd_table(sets):
    """Model SDs at accessibility 10 A^2 and gap distance 10."""
    print('| identity | distance | ' + ' | '.join('set %d' % m for m in range(1, 7)) + ' |')
    print('|---|---|' + '---|' * 6)
    for ident in (0.3, 0.5, 0.8):
        cells = []
        for (nfeat, degree, _), coef in zip(SETS, sets):
            v = []
            for d in (5.0, 10.0, 15.0):
                x = np.array([[ident, 0.1, 0.1 * d]] if nfeat == 3 else [[1.0, ident, 0.1, 0.1 * d]])
                v.append(float(design(x, degree) @ coef))
            cells.append(' / '.join('%.2f' % a for a in v))
        print('| %.1f | 5 / 10 / 15 A | %s |' % (ident, ' | '.join(cells)))


def z_robust_sd_all(rows, sets):
    """Robust SD of z for each set on all the rows given."""
    return [robust_sd(rows[:, 0] / model_sd(rows, coef, nfeat)) for (nfeat, _, _), coef in zip(SETS, sets)]


def print_counts(rows):
    """Rows per identity and distance bin (main chain / other)."""
    ie = [0.0, 0.4, 0.5, 0.6, 1.01]
    de = [0.0, 5.0, 10.0, 15.0001]
    print('| identity | 0-5 A | 5-10 A | 10-15 A |')
    print('|---|---|---|---|')
    for a, b in zip(ie[:-1], ie[1:]):
        cells = []
        for c, d in zip(de[:-1], de[1:]):
            sel = (rows[:, 3] >= a) & (rows[:, 3] < b) & (rows[:, 1] >= c) & (rows[:, 1] < d)
            m = sel & (rows[:, 5] > 0.5)
            cells.append('%d / %d' % (int(m.sum()), int((sel & ~m).sum())))
        print('| %.2f-%.2f | %s |' % (a, min(b, 1.0), ' | '.join(cells)))


if __name__ == '__main__':
    sys.exit(main())
