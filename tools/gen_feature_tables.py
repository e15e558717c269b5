#!/usr/bin/python3
"""Generates the feature definitions and the feature data tables of the
template-derived dihedral and binormal phi/psi restraints:

    lib/kdt_features.lib   feature definitions (KDT_INI): data items,
                           precalculation kind and level of features 1-78
    lib/kdt_bins.lib       bins of the features the tables use
    lib/kdt_phi.lib ... lib/kdt_chi5.lib, lib/kdt_mnch.lib
                           the nine tables (text form)
    lib/kdt_files.lib      the table list (KDT_LIB), one line per restraint
                           type in the derivation's keyword order

A dihedral table gives the class of a target residue's dihedral from the
template residue's type (feature 1), the target residue's type (2), the
template residue's class of the same dihedral and the template's sequence
identity with the target (15); the binormal table the target residue's
main-chain class from the template residue's main-chain class (43), the
target's type (2) and the identity (15).  A cell holds the observed count of
its case in aligned pairs of related structures plus pseudo-counts

    A x [ c(s, same) [k = template class] + (1 - c(s, same)) prior(k) ]

with c logistic in the identity s (and in whether the two residue types are
the same), fitted by maximum likelihood per table, prior the class weights
of the target type in lib/resdih.lib or lib/mnch1.lib, and the strength A
chosen by leave-one-out likelihood.

Classes are assigned as the program assigns them: dihedral classes from the
class ranges of lib/resdih.lib (first range holding the angle, one turn up or
down), main-chain classes from the maps of lib/mnchdef.lib.  Pairs are
aligned globally with BLOSUM62 (ncbi-data; gap opening 10, extension 0.5,
end gaps free), or with TM-align (tm-align) under --tmalign.

Run: /usr/bin/python3 tools/gen_feature_tables.py [--tmalign]  (gemmi,
numpy; under a minute).  It prints the pairs, their identities and the
fitted models.  The held-out pairs (2HHB alpha/beta, 1CS4 A/B, 1A0Q L/H)
and the proteins of pdb_sample.HELD_OUT are never used here.
"""
import math
import os
import subprocess
import sys
import tempfile

import gemmi
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_matrices  # noqa: E402
import pdb_sample  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, 'lib')
TCOFFEE = '/usr/share/doc/t-coffee/examples'

# Residue types of the program (lib/restyp.lib): 1-20 the amino acids in
# the order of their one-letter codes, 21 the gap, 22 the undefined bin.
CODES = 'ACDEFGHIKLMNPQRSTVWY'
THREE = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
         'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']
NTYPE_BINS = 22

# Dihedral types of the program: 1 alpha, 2 phi, 3 psi, 4 omega, 5-9 chi1-5.
DIH_NAMES = ['ALPHA', 'PHI', 'PSI', 'OMEGA', 'CHI1', 'CHI2', 'CHI3', 'CHI4', 'CHI5']

# The nine tables in the derivation's keyword order: restraint type, table
# label, file, dihedral type (0 for the binormal table), template-side and
# target-side class features, precalculation kind of the class features.
TABLES = [
    (1, 'PHI', 'kdt_phi.lib', 2, 58, 59, 23),
    (2, 'PSI', 'kdt_psi.lib', 3, 60, 61, 24),
    (3, 'OMEGA', 'kdt_omega.lib', 4, 62, 63, 25),
    (4, 'CHI1', 'kdt_chi1.lib', 5, 18, 19, 18),
    (5, 'CHI2', 'kdt_chi2.lib', 6, 20, 21, 19),
    (6, 'CHI3', 'kdt_chi3.lib', 7, 22, 23, 20),
    (7, 'CHI4', 'kdt_chi4.lib', 8, 26, 27, 21),
    (8, 'CHI5', 'kdt_chi5.lib', 9, 64, 65, 27),
    (9, 'PHI-PSI_BINORMAL', 'kdt_mnch.lib', 0, 43, 44, 12),
]
BIN_FILE = 'kdt_bins.lib'
INI_FILE = 'kdt_features.lib'

# Sequence identity bins (feature 15): a value falls in the first bin whose
# closed range holds it; the seventh bin is the undefined one.
IDENTITY_BINS = [(0.0, 0.2), (0.2, 0.3), (0.3, 0.4), (0.4, 0.55), (0.55, 0.8), (0.8, 1.0)]

# ---------------------------------------------------------------- structures

# Serine proteases of the chymotrypsin fold and TNF-receptor cysteine-rich
# domains of t-coffee-examples (less pdb_sample.HELD_OUT), and two
# pairs of the same protein for high identity.
SERINE_PROTEASES = ['1AE5A', '1AZZB', '1EUFA', '1FI8', '1GVZA', '1MZDA', '1NN6', '1OP8F',
                    '1PPG', '2EEKA', '2RDLB', '3G01B', '4KGAB', '4Q2KD', '4YM9A', '5ABWA',
                    '5FCRD']
TNF_RECEPTORS = ['1D4V2', '1D4V3', '1EXT1', '1EXT2', '1EXT3', '1EXT4', '1EXTA', '1JMA1',
                 '1JMA2', '1OQE1', '1XU12', '1XU21', '2HEY1', '2HEY2', '2HEY4', '2HEYR',
                 '3ALQ1', '3ALQ2', '3ALQ3', '3ALQ4', '3ALQR']
SAME_PROTEIN = [(('/usr/share/freesasa/test-data/1ubq.pdb', 'A'), ('/usr/share/freesasa/test-data/1d3z.pdb', 'A')),
                (('/usr/share/doc/tm-align/examples/5eep.pdb.gz', None),
                 ('/usr/share/doc/tm-align/examples/1ni7.pdb.gz', None))]
# Held-out pairs of the evaluation (never fitted on).
HELD_OUT_PAIRS = [(('/usr/share/EMBOSS/test/data/structure/2hhb.ent', 'A'),
                   ('/usr/share/EMBOSS/test/data/structure/2hhb.ent', 'B')),
                  (('/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent', 'A'),
                   ('/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent', 'B')),
                  (('/usr/share/freesasa/test-data/1a0q.pdb', 'L'),
                   ('/usr/share/freesasa/test-data/1a0q.pdb', 'H'))]


def tcoffee(code):
    return (os.path.join(TCOFFEE, code + '.pdb.gz'), None)


def fitting_pairs():
    """The (template, target) structure pairs the tables are counted on,
    each unordered pair once."""
    pairs = []
    for family in (SERINE_PROTEASES, TNF_RECEPTORS):
        members = [tcoffee(c) for c in family]
        for i in range(len(members)):
            for j in range(i + 1, len(members)):
                pairs.append((members[i], members[j]))
    pairs.extend(SAME_PROTEIN)
    for a, b in pairs:
        for path, _ in (a, b):
            if pdb_sample.held_out(path, pdb_sample.EVALUATION_HELD_OUT):
                raise SystemExit('gen_feature_tables: %s is held out' % path)
    return pairs


def read_structure(path):
    """gemmi's structure; a file whose charge columns (79-80) do not read
    is read again without them."""
    try:
        return gemmi.read_structure(path)
    except RuntimeError:
        with open(path, errors='replace') as f:
            text = ''.join(ln[:78].rstrip('\n') + '\n' if ln.startswith(('ATOM', 'HETATM')) else ln for ln in f)
        return gemmi.read_pdb_string(text)


def load_chain(path, chain=None):
    """Residues of one chain (the first chain when none is named): type
    index (1-20), one-letter code, angles of dihedral types 2-9 in degrees
    (None when undefined) and CA coordinates, in file order."""
    st = read_structure(path)
    st.remove_hydrogens()
    model = st[0]
    ch = None
    for c in model:
        if chain is None or c.name == chain:
            ch = c
            break
    if ch is None:
        raise SystemExit('gen_feature_tables: no chain %s in %s' % (chain, path))
    residues = []
    for res in ch:
        if res.het_flag == 'H' and res.name != 'MSE':
            continue
        name = 'MET' if res.name == 'MSE' else res.name
        if name not in THREE:
            continue
        atoms = {}
        for a in res:
            if a.name not in atoms and a.altloc in ('\0', 'A'):
                atoms[a.name] = np.array([a.pos.x, a.pos.y, a.pos.z])
        if 'SE' in atoms and 'SD' not in atoms:
            atoms['SD'] = atoms['SE']
        if 'CA' not in atoms:
            continue
        residues.append({'type': THREE.index(name) + 1, 'code': CODES[THREE.index(name)],
                         'name': name, 'atoms': atoms})
    n = len(residues)
    for i, r in enumerate(residues):
        a = r['atoms']
        prev = residues[i - 1]['atoms'] if i > 0 else None
        nxt = residues[i + 1]['atoms'] if i + 1 < n else None
        # A neighbour counts only across a peptide bond.
        if prev is not None and not ('C' in prev and 'N' in a and np.linalg.norm(prev['C'] - a['N']) < 2.0):
            prev = None
        if nxt is not None and not ('C' in a and 'N' in nxt and np.linalg.norm(a['C'] - nxt['N']) < 2.0):
            nxt = None
        ang = [None] * 10

        def dih(p, q, s, t):
            return pdb_sample.dihedral(p, q, s, t)

        if prev is not None and all(k in a for k in ('N', 'CA', 'C')):
            ang[2] = dih(prev['C'], a['N'], a['CA'], a['C'])
        if nxt is not None and all(k in a for k in ('N', 'CA', 'C')):
            ang[3] = dih(a['N'], a['CA'], a['C'], nxt['N'])
        if nxt is not None and 'CA' in nxt and 'C' in a:
            ang[4] = dih(a['CA'], a['C'], nxt['N'], nxt['CA'])
        for k, names in enumerate(pdb_sample.CHI_ATOMS[r['name']]):
            if all(x in a for x in names):
                ang[5 + k] = dih(*(a[x] for x in names))
        r['angles'] = ang
    for r in residues:
        del r['atoms']
    return residues


# ---------------------------------------------------------------- libraries

def read_resdih():
    """Per residue type (1-20) and dihedral type (1-9): (weights, ranges,
    means, sds) of its classes (angles in degrees), or None when the type
    has no such dihedral."""
    with open(os.path.join(LIB, 'resdih.lib')) as f:
        lines = [ln.rstrip('\n') for ln in f]
    i = next(k for k, ln in enumerate(lines) if ln.startswith('# START:')) + 1
    i += 1  # the dihedral names
    ntypes = int(lines[i].split()[0])
    i += 1
    lib = {}
    for _ in range(ntypes):
        w = lines[i].split()
        name, ndih = w[0], int(w[1])
        i += 1
        t = THREE.index(name) + 1
        for d in range(ndih):
            words = lines[i].split()
            i += 1
            nc = int(words[4])
            vals = [float(x) for x in words[5:]]
            weights = vals[0:nc]
            ranges = [(vals[3 * nc + 2 * k], vals[3 * nc + 2 * k + 1]) for k in range(nc)]
            lib[(t, d + 1)] = (weights, ranges, vals[nc:2 * nc], vals[2 * nc:3 * nc])
    return lib


def read_mnchdef():
    """Class letters and, per residue type (1-20), the 36 x 36 map
    (map[row][column], row for psi, column for phi) of class numbers."""
    with open(os.path.join(LIB, 'mnchdef.lib')) as f:
        lines = [ln.rstrip('\n') for ln in f]
    letters = lines[0].rstrip()
    maps = {}
    i = 1
    while i < len(lines):
        if lines[i].startswith('RESIDUE'):
            name = lines[i].split()[1]
            rows = [[letters.index(ch) + 1 for ch in lines[i + 2 + r][2:38]] for r in range(36)]
            maps[THREE.index(name) + 1] = rows
            i += 38
        else:
            i += 1
    return letters, maps


def read_mnch1():
    with open(os.path.join(LIB, 'mnch1.lib')) as f:
        lines = [ln.split() for ln in f if not ln.startswith('#') and ln.strip()]
    weights = {}
    for w in lines[1:]:
        weights[THREE.index(w[0]) + 1] = [float(x) for x in w[1:]]
    return weights


def read_mnch():
    """Per residue type (1-20) the main-chain class parameters of
    lib/mnch.lib: lists over the classes of mean phi, mean psi, sd phi,
    sd psi (degrees) and the phi/psi correlation."""
    with open(os.path.join(LIB, 'mnch.lib')) as f:
        lines = [ln.rstrip('\n') for ln in f]
    i = next(k for k, ln in enumerate(lines) if ln.startswith('# START:')) + 1
    ntypes = int(lines[i].split()[0])
    i += 1
    params = {}
    for _ in range(ntypes):
        name = lines[i].split()[0]
        params[THREE.index(name) + 1] = [[float(x) for x in lines[i + 1 + k].split()] for k in range(5)]
        i += 6
    return params


def wrap(x):
    return (x + 180.0) % 360.0 - 180.0


def dihedral_class(angle, t, d, resdih, undefined):
    """The program's class of an angle: the first class range of residue type
    t and dihedral type d that holds it, directly or one turn up or down."""
    entry = resdih.get((t, d))
    if angle is None or entry is None:
        return undefined
    e = float(np.float32(wrap(angle)))
    for k, (lo, hi) in enumerate(entry[1]):
        if lo <= e <= hi or lo <= e + 360.0 <= hi or lo <= e - 360.0 <= hi:
            return k + 1
    return undefined


def mainchain_class(phi, psi, t, maps, undefined):
    """The program's main-chain class: the map cell of (phi, psi)."""
    if phi is None or psi is None:
        return undefined
    a = np.float32(wrap(phi))
    b = np.float32(wrap(psi))
    column = 19 + int(a * np.float32(0.1))
    row = 19 - int(b * np.float32(0.1))
    column, row = min(column, 36), min(row, 36)
    return maps[min(max(t, 1), 20)][row - 1][column - 1]


def identity_bin(s):
    for k, (lo, hi) in enumerate(IDENTITY_BINS):
        if lo <= s <= hi:
            return k + 1
    return len(IDENTITY_BINS) + 1


# ---------------------------------------------------------------- alignment

def blosum62():
    _, cols, rows = gen_matrices.read_ncbi('BLOSUM62')
    m = np.zeros((20, 20))
    for i, a in enumerate(CODES):
        for j, b in enumerate(CODES):
            m[i, j] = rows[a][b]
    return m


def align_global(s1, s2, matrix, gap_open=10.0, gap_extend=0.5):
    """Global alignment with affine gaps (a gap of length L costs
    gap_open + (L - 1) gap_extend) and free end gaps.  Returns the aligned
    index pairs (i, j), 0-based."""
    n, m = len(s1), len(s2)
    a = np.array([CODES.index(c) for c in s1])
    b = np.array([CODES.index(c) for c in s2])
    sub = matrix[a][:, b]
    neg = -1e9
    H = np.zeros((n + 1, m + 1))
    E = np.full((n + 1, m + 1), neg)  # ends with a gap in s1 (moves along s2)
    F = np.full((n + 1, m + 1), neg)  # ends with a gap in s2 (moves along s1)
    # Free leading end gaps: the first row and column stay 0.
    ks = np.arange(m + 1) * gap_extend
    for i in range(1, n + 1):
        F[i, 1:] = np.maximum(H[i - 1, 1:] - gap_open, F[i - 1, 1:] - gap_extend)
        diag = H[i - 1, :-1] + sub[i - 1]
        best = np.maximum(diag, F[i, 1:])
        row = np.concatenate(([H[i, 0]], best))
        # E[i, j] = max over k < j of row[k] - gap_open - (j - k - 1) gap_extend
        acc = np.maximum.accumulate(row + ks)
        E[i, 1:] = acc[:-1] - gap_open - (np.arange(1, m + 1) - 1) * gap_extend
        H[i, 1:] = np.maximum(best, E[i, 1:])
    # Free trailing end gaps: best cell of the last row or column.
    i_end, j_end = n, int(np.argmax(H[n]))
    if H[:, m].max() > H[n, j_end]:
        i_end, j_end = int(np.argmax(H[:, m])), m
    pairs = []
    i, j = i_end, j_end
    state = 'H'
    while i > 0 and j > 0:
        if state == 'H':
            if abs(H[i, j] - (H[i - 1, j - 1] + sub[i - 1, j - 1])) < 1e-6:
                pairs.append((i - 1, j - 1))
                i, j = i - 1, j - 1
            elif abs(H[i, j] - F[i, j]) < 1e-6:
                state = 'F'
            else:
                state = 'E'
        elif state == 'F':
            if abs(F[i, j] - (H[i - 1, j] - gap_open)) < 1e-6:
                state = 'H'
            i -= 1
        else:
            if abs(E[i, j] - (H[i, j - 1] - gap_open)) < 1e-6:
                state = 'H'
            j -= 1
    pairs.reverse()
    return pairs


def align_tmalign(path1, chain1, path2, chain2):
    """Aligned index pairs from TM-align's alignment of two chains."""
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for k, (path, chain) in enumerate(((path1, chain1), (path2, chain2))):
            st = gemmi.read_structure(path)
            st.remove_hydrogens()
            st.remove_ligands_and_waters()
            while len(st) > 1:
                del st[1]
            for c in list(st[0]):
                if chain is not None and c.name != chain:
                    st[0].remove_chain(c.name)
            while len(st[0]) > 1:
                st[0].remove_chain(st[0][len(st[0]) - 1].name)
            out = os.path.join(tmp, 's%d.pdb' % k)
            st.write_minimal_pdb(out)
            files.append(out)
        r = subprocess.run(['TMalign', files[0], files[1]], capture_output=True, text=True, check=True)
    lines = r.stdout.splitlines()
    k = next(i for i, ln in enumerate(lines) if ln.startswith('(":" denotes'))
    a, b = lines[k + 1], lines[k + 3]
    pairs, i, j = [], 0, 0
    for x, y in zip(a, b):
        if x != '-' and y != '-':
            pairs.append((i, j))
        if x != '-':
            i += 1
        if y != '-':
            j += 1
    return pairs


def identity(r1, r2, pairs):
    """Identical aligned residues over the smaller residue count."""
    same = sum(1 for i, j in pairs if r1[i]['type'] == r2[j]['type'])
    return same / max(min(len(r1), len(r2)), 1)


# ---------------------------------------------------------------- observations

class Library:
    def __init__(self):
        self.resdih = read_resdih()
        self.letters, self.maps = read_mnchdef()
        self.mnch1 = read_mnch1()
        self.nmnch = len(self.letters)
        # Largest class count of each dihedral type over the residue types.
        self.nclass = {d: max(len(e[0]) for (t, dd), e in self.resdih.items() if dd == d)
                       for d in range(2, 10)}

    def classes(self, residues, d):
        """Class of every residue for dihedral type d (0: main-chain class);
        the undefined class is the largest count + 1."""
        if d == 0:
            u = self.nmnch + 1
            return [mainchain_class(r['angles'][2], r['angles'][3], r['type'], self.maps, u) for r in residues]
        u = self.nclass[d] + 1
        return [dihedral_class(r['angles'][d], r['type'], d, self.resdih, u) for r in residues]

    def prior(self, t, d):
        """Reference weights of the target type t over the table's classes."""
        if d == 0:
            c = self.nmnch
            w = self.mnch1.get(t)
        else:
            c = self.nclass[d]
            e = self.resdih.get((t, d))
            w = e[0] if e is not None else None
        if w is None:
            return np.full(c, 1.0 / c)
        p = np.zeros(c)
        p[:len(w)] = w
        return p / p.sum()

    def ncls_of(self, t, d):
        if d == 0:
            return self.nmnch
        e = self.resdih.get((t, d))
        return len(e[0]) if e is not None else 0


def observations(lib, chains, pairs, d):
    """One row per (template residue, aligned target residue) with a defined
    target class: template type, target type, template class, identity,
    identity bin, target class."""
    rows = []
    for (ka, kb), (aligned, s) in pairs.items():
        for tmpl, targ, flip in ((ka, kb, False), (kb, ka, True)):
            rt, ra = chains[tmpl], chains[targ]
            ct, ca = lib.classes(rt, d), lib.classes(ra, d)
            undefined = (lib.nmnch if d == 0 else lib.nclass[d]) + 1
            for i, j in aligned:
                if flip:
                    i, j = j, i
                if ca[j] >= undefined:
                    continue
                rows.append((rt[i]['type'], ra[j]['type'], ct[i], s, identity_bin(s), ca[j]))
    return np.array(rows, dtype=float).reshape(-1, 6)


def copy_applies(lib, obs, d):
    """1 where the template class is a defined class of the target type."""
    return np.array([1.0 if tc <= lib.ncls_of(int(at), d) else 0.0 for _, at, tc, _, _, _ in obs])


RIDGE = 1.0


def fit_logistic(lib, obs, d, with_type):
    """Maximum-likelihood parameters of c = 1 / (1 + exp(-x.theta)) with
    x = (1, s[, same type]) in P(k) = c [k = tc] + (1 - c) prior(k),
    by Newton's method on the observations where the copy term applies, with
    a weak ridge (1/2 |theta|^2) that keeps collinear terms finite (chi5
    exists for one residue type only, so its type term equals the constant)."""
    use = copy_applies(lib, obs, d) > 0
    o = obs[use]
    s = o[:, 3]
    x = [np.ones(len(o)), s]
    if with_type:
        x.append((o[:, 0] == o[:, 1]).astype(float))
    X = np.stack(x, axis=1)
    delta = (o[:, 2] == o[:, 5]).astype(float)
    p = np.array([lib.prior(int(at), d)[int(k) - 1] for at, k in zip(o[:, 1], o[:, 5])])
    p = np.maximum(p, 1e-6)
    theta = np.zeros(X.shape[1])

    def loglik(th):
        c = 1.0 / (1.0 + np.exp(-X @ th))
        return float(np.sum(np.log(c * delta + (1.0 - c) * p))) - 0.5 * RIDGE * float(th @ th)

    for _ in range(100):
        c = 1.0 / (1.0 + np.exp(-X @ theta))
        q = c * delta + (1.0 - c) * p
        dq = (delta - p) * c * (1.0 - c)          # dq/dz
        d2q = (delta - p) * c * (1.0 - c) * (1.0 - 2.0 * c)
        g = X.T @ (dq / q) - RIDGE * theta
        w = d2q / q - (dq / q) ** 2
        Hm = (X * w[:, None]).T @ X - RIDGE * np.eye(X.shape[1])
        step = np.linalg.solve(Hm, g)
        t = 1.0
        base = loglik(theta)
        while t > 1e-4 and loglik(theta - t * step) < base - 1e-12:
            t *= 0.5
        theta = theta - t * step
        if np.max(np.abs(t * step)) < 1e-9:
            break
    return theta, len(o), loglik(theta)


def model_row(lib, d, theta, tt, at, tc, s, ncls):
    """Pseudo-count distribution m(k) of one table row."""
    prior = lib.prior(at, d) if at <= 20 else np.full(ncls, 1.0 / ncls)
    m = prior.copy()
    if at <= 20 and tc <= lib.ncls_of(at, d):
        x = [1.0, s] + ([1.0 if tt == at else 0.0] if len(theta) == 3 else [])
        c = 1.0 / (1.0 + math.exp(-float(np.dot(theta, x))))
        m = (1.0 - c) * prior
        m[tc - 1] += c
    return m / m.sum()


def bin_centre(b):
    if b <= len(IDENTITY_BINS):
        lo, hi = IDENTITY_BINS[b - 1]
        return 0.5 * (lo + hi)
    return 0.0


# ---------------------------------------------------------------- tables

class Table:
    """Cells of one table: dims (features, bin counts, start, end), counts
    and pseudo-count distributions, in cell order (first dimension fastest)."""

    def __init__(self, lib, d, f_tmpl, f_targ, obs, theta):
        self.d = d
        ncls = lib.nmnch if d == 0 else lib.nclass[d]
        nid = len(IDENTITY_BINS) + 1
        if d == 0:
            self.dims = [(f_tmpl, ncls + 1, 1, ncls + 1), (2, NTYPE_BINS, 1, NTYPE_BINS), (15, nid, 1, nid),
                         (f_targ, ncls + 1, 1, ncls)]
        else:
            self.dims = [(1, NTYPE_BINS, 1, NTYPE_BINS), (2, NTYPE_BINS, 1, NTYPE_BINS), (f_tmpl, ncls + 1, 1, ncls + 1),
                         (15, nid, 1, nid), (f_targ, ncls + 1, 1, ncls)]
        shape = [e - s + 1 for _, _, s, e in self.dims]
        self.shape = shape
        # counts[row..., k] with the row dimensions in dims order.
        counts = np.zeros(shape[::-1])  # numpy C order: last index fastest, so reverse
        model = np.zeros(shape[::-1])
        for tt, at, tc, _, ib, k in obs:
            key = self.key(int(tt), int(at), int(tc), int(ib))
            counts[(int(k) - 1,) + key[::-1]] += 1.0
        it = np.ndindex(*shape[:-1])
        for idx in it:
            if d == 0:
                tc, at, ib = idx[0] + 1, idx[1] + 1, idx[2] + 1
                tt = at
            else:
                tt, at, tc, ib = idx[0] + 1, idx[1] + 1, idx[2] + 1, idx[3] + 1
            m = model_row(lib, d, theta, tt, at, tc, bin_centre(ib), ncls)
            model[(slice(None),) + idx[::-1]] = m
        self.counts = counts
        self.model = model
        self.nobs = len(obs)

    def key(self, tt, at, tc, ib):
        if self.d == 0:
            return (tc - 1, at - 1, ib - 1)
        return (tt - 1, at - 1, tc - 1, ib - 1)

    def cells(self, strength):
        c = self.counts + strength * self.model
        return c.reshape(-1)  # reversed shape in C order = first dimension fastest

    def loo_loglik(self, strength):
        """Leave-one-out log-likelihood of the observations under the
        cells with pseudo-count strength A."""
        n_row = self.counts.sum(axis=0)
        num = self.counts - 1.0 + strength * self.model
        den = n_row - 1.0 + strength
        with np.errstate(divide='ignore', invalid='ignore'):
            lp = np.where(self.counts > 0, np.log(np.maximum(num, 1e-300)) - np.log(np.maximum(den, 1e-300)), 0.0)
        return float(np.sum(self.counts * lp))


STRENGTHS = [0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0]


def fmt_value(x):
    return '%.4f' % x


def write_table(path, title, table, cells, npairs, nres, bin_names):
    values = [fmt_value(x) for x in cells]
    total = sum(float(v) for v in values)
    out = ['# Feature data table of trevanix (generated by tools/gen_feature_tables.py).',
           '# %s' % title,
           '# Cells: observed counts of aligned template/target residues plus',
           '# pseudo-counts of the fitted model (see lib/README.md).',
           'OUTPUT OF PROGRAM: gen_feature_tables.py',
           '  #  FEATURE NBINS NAME']
    for k, (f, nb, _, _) in enumerate(table.dims):
        out.append('%6d%6d%6d %-60s' % (k + 1, f, nb, ' ' * 10 + bin_names[f][:50]))
    out.append('')
    out.append('  # ISTART   IEND  ISTEP  NBINS')
    for k, (f, nb, s, e) in enumerate(table.dims):
        out.append('%6d %6d %6d %6d %6d' % (k + 1, s, e, 1, nb))
    out.append('%-44s%10d' % ('Number of alignments (structure pairs)', npairs))
    out.append('%-45s%10d' % ('Number of aligned residue observations', table.nobs))
    out.append('%-45s%10d' % ('Number of residues of the structures', nres))
    out.append('%-45s%10.1f' % ('Total of the cells', total))
    out.append('%-45s%10.1f' % ('Check value (total of the cells)', total))
    out.append('KDT TABLE START:%9d' % len(values))
    out.extend(values)
    out.append('KDT TABLE END:')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return total


# ---------------------------------------------------------------- definitions

# Feature names (bin file and ini titles) and levels: 1 one residue, 2 a
# residue pair, 3 one protein, 4 a protein pair, 5 a pair of residue pairs.
FEATURES = {
    1: ('residue type of the template residue', 1), 2: ('residue type of the target residue', 1),
    3: ('chi1 bin of the template residue', 1), 4: ('chi1 bin of the target residue', 1),
    5: ('chi2 bin of the template residue', 1), 6: ('chi2 bin of the target residue', 1),
    7: ('phi bin of the template residue', 1), 8: ('phi bin of the target residue', 1),
    9: ('psi bin of the template residue', 1), 10: ('psi bin of the target residue', 1),
    11: ('template feature set by the caller', 1), 12: ('target feature set by the caller', 1),
    13: ('not available', 1), 14: ('local neighbourhood similarity', 1),
    15: ('sequence identity of template and target', 4),
    16: ('distance between two template residues', 2), 17: ('distance between two target residues', 2),
    18: ('chi1 class of the template residue', 1), 19: ('chi1 class of the target residue', 1),
    20: ('chi2 class of the template residue', 1), 21: ('chi2 class of the target residue', 1),
    22: ('chi3 class of the template residue', 1), 23: ('chi3 class of the target residue', 1),
    24: ('mean neighbourhood similarity of two residues', 2), 25: ('feature set by the caller', 1),
    26: ('chi4 class of the template residue', 1), 27: ('chi4 class of the target residue', 1),
    28: ('omega bin of the template residue', 1), 29: ('omega bin of the target residue', 1),
    30: ('helix content of the template', 3), 31: ('not available', 1), 32: ('not available', 1),
    33: ('not available', 1), 34: ('not available', 1), 35: ('resolution of the template', 3),
    36: ('feature set by the caller', 1), 37: ('feature set by the caller', 1),
    38: ('resolution of the target', 3), 39: ('mean accessibility of two template residues', 2),
    40: ('difference of two distances', 5), 41: ('phi difference of target and template', 1),
    42: ('psi difference of target and template', 1),
    43: ('main-chain class of the template residue', 1), 44: ('main-chain class of the target residue', 1),
    45: ('not available', 1), 46: ('not available', 1), 47: ('distance to the nearest gap', 1),
    48: ('mean distance of two residues to the nearest gap', 2), 49: ('feature set by the caller', 1),
    50: ('feature set by the caller', 1), 51: ('residue separation in the template', 2),
    52: ('residue separation in the target', 2), 53: ('chi3 bin of the template residue', 1),
    54: ('chi3 bin of the target residue', 1), 55: ('chi4 bin of the template residue', 1),
    56: ('chi4 bin of the target residue', 1), 57: ('omega difference of target and template', 1),
    58: ('phi class of the template residue', 1), 59: ('phi class of the target residue', 1),
    60: ('psi class of the template residue', 1), 61: ('psi class of the target residue', 1),
    62: ('omega class of the template residue', 1), 63: ('omega class of the target residue', 1),
    64: ('chi5 class of the template residue', 1), 65: ('chi5 class of the target residue', 1),
    66: ('residue type after the template residue', 1), 67: ('residue type after the target residue', 1),
    68: ('template residue type at the second position', 2),
    69: ('target residue type at the second position', 2),
    70: ('residue count of the template', 3), 71: ('residue group class of the template residue', 1),
    72: ('residue group class of the target residue at the second position', 2),
    73: ('not available', 1), 74: ('not available', 1),
    75: ('omega class before the template residue', 1), 76: ('omega class before the target residue', 1),
    77: ('not available', 1), 78: ('not available', 1),
}

# Data items: 1 atoms, 4 neighbour lists, 13 dihedral angles.
ITEMS_CLASSES = [1, 13]


def ini_entries():
    """(data items, precalculation kind, level) of features 1-78."""
    kinds = {15: 7, 43: 12, 44: 12}
    for _, _, _, _, ft, fa, kind in TABLES:
        kinds[ft] = kind
        kinds[fa] = kind
    entries = {}
    for f in range(1, 79):
        kind = kinds.get(f, 5)
        items = ITEMS_CLASSES if kind not in (5, 7) else []
        if f == 43:
            # The binormal restraints weight templates by their local
            # similarity, which needs the neighbour lists.
            items = [1, 4, 13]
        entries[f] = (items, kind, FEATURES[f][1])
    return entries


def write_ini(path):
    out = ['# Feature definitions of trevanix (generated by tools/gen_feature_tables.py).',
           '# Per feature 1-78: a title line; the data item count, the precalculation',
           '# kind, the level (1 one residue, 2 a residue pair, 3 one protein, 4 a',
           '# protein pair, 5 a pair of residue pairs) and two further values; then',
           '# the data items when there are any (1 atoms, 4 neighbour lists, 13',
           '# dihedral angles).  Kind 5 computes nothing in advance.',
           '-' * 78]
    for f, (items, kind, level) in sorted(ini_entries().items()):
        out.append('FEATURE %2d: %s' % (f, FEATURES[f][0]))
        out.append('%3d %3d %3d %3d %3d' % (len(items), kind, level, 0, 0))
        if items:
            out.append(' '.join('%3d' % i for i in items))
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


def write_bins(path, lib):
    out = ['# Feature bins of trevanix (generated by tools/gen_feature_tables.py).',
           '# Per feature: FEATURE and its number; its name; the bin count (the last',
           '# bin is the undefined one) and the bin mode (0 integer bins, 1 named',
           '# bins, 2 explicit bounds, 3 regular bins); then the bins of the mode.']
    sections = {}
    sections[1] = (NTYPE_BINS, 0, [])
    sections[2] = (NTYPE_BINS, 0, [])
    rec = []
    for k, (lo, hi) in enumerate(IDENTITY_BINS):
        rec.append('%8.3f %8.3f   %-5s     %-5s' % (lo, hi, '%d' % (k + 1), '%.2f' % hi))
    rec.append('%8.3f %8.3f   %-5s     %-5s' % (0.0, 0.0, 'U', 'U'))
    sections[15] = (len(IDENTITY_BINS) + 1, 2, rec)
    for _, _, _, d, ft, fa, _ in TABLES:
        if d == 0:
            names = ['%20s%-5s%5s%-5s' % ('', c, '', c) for c in lib.letters] + ['%20s%-5s%5s%-5s' % ('', 'U', '', 'U')]
            sections[ft] = (lib.nmnch + 1, 1, names)
            sections[fa] = (lib.nmnch + 1, 1, names)
        else:
            sections[ft] = (lib.nclass[d] + 1, 0, [])
            sections[fa] = (lib.nclass[d] + 1, 0, [])
    for f in sorted(sections):
        n, mode, recs = sections[f]
        out.append('FEATURE %d' % f)
        out.append(FEATURES[f][0])
        out.append('%d %d' % (n, mode))
        out.extend(recs)
    out.append('END')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return {f: FEATURES[f][0] for f in sections}


def write_kdt_files(path):
    out = ['# Feature-table list of trevanix (generated by tools/gen_feature_tables.py):',
           '# line t belongs to restraint type t of the derivation; its third word is',
           '# the table, its fourth the bin file.  A name without a directory is',
           '# found in the directory of this list.']
    for t, label, fname, _, _, _, _ in TABLES:
        out.append('%2d %-17s %-14s %s' % (t, label, fname, BIN_FILE))
    out.append('%2d %-17s %-14s %s' % (10, 'DISTANCE', '-', '-'))
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


# ---------------------------------------------------------------- main

def load_pairs(pairs, use_tmalign):
    chains = {}
    matrix = blosum62()
    aligned = {}
    for a, b in pairs:
        for key in (a, b):
            if key not in chains:
                chains[key] = load_chain(*key)
        ra, rb = chains[a], chains[b]
        if use_tmalign:
            al = align_tmalign(a[0], a[1], b[0], b[1])
        else:
            al = align_global(''.join(r['code'] for r in ra), ''.join(r['code'] for r in rb), matrix)
        aligned[(a, b)] = (al, identity(ra, rb, al))
    return chains, aligned


def build(use_tmalign=False, quiet=False):
    lib = Library()
    pairs = fitting_pairs()
    chains, aligned = load_pairs(pairs, use_tmalign)
    ids = np.array([s for _, s in aligned.values()])
    report = {'pairs': len(pairs), 'structures': len(chains),
              'residues': sum(len(c) for c in chains.values()),
              'identity_bins': [int(np.sum([identity_bin(s) == b for s in ids])) for b in range(1, 8)]}
    tables = []
    for t, label, fname, d, ft, fa, _ in TABLES:
        obs = observations(lib, chains, aligned, d)
        theta, nfit, ll = fit_logistic(lib, obs, d, with_type=(d != 0))
        table = Table(lib, d, ft, fa, obs, theta)
        best = max(STRENGTHS, key=lambda a: (table.loo_loglik(a), -a))
        tables.append((t, label, fname, d, table, theta, best, nfit))
        if not quiet:
            print('%-16s %6d observations, c = logistic(%s), A = %g' %
                  (label, len(obs), ', '.join('%.3f' % x for x in theta), best))
    return lib, chains, aligned, tables, report


def main():
    use_tmalign = '--tmalign' in sys.argv[1:]
    lib, chains, aligned, tables, report = build(use_tmalign)
    print('%d pairs of %d structures, %d residues; pairs per identity bin %s' %
          (report['pairs'], report['structures'], report['residues'], report['identity_bins']))
    write_ini(os.path.join(LIB, INI_FILE))
    names = write_bins(os.path.join(LIB, BIN_FILE), lib)
    for t, label, fname, d, table, theta, strength, _ in tables:
        title = ('%s table: %s' % (label, 'target main-chain class from template class, target type, identity'
                                   if d == 0 else 'target class from template type, target type, template class, identity'))
        title += '; c = logistic(%s), A = %g' % (', '.join('%.3f' % x for x in theta), strength)
        write_table(os.path.join(LIB, fname), title, table, table.cells(strength), report['pairs'],
                    report['residues'], names)
    write_kdt_files(os.path.join(LIB, 'kdt_files.lib'))


if __name__ == '__main__':
    main()
