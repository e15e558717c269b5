#!/usr/bin/python3
"""Generates the residue topology and force-field parameter libraries:

  lib/topology_full.lib         all atoms (CHARMM22 hydrogens included)
  lib/topology_heavy_atoms.lib  heavy atoms only, hydrogen charges on their atoms
  lib/topology_models.lib       MODELS_LIB: the atom types of the full library
                                under each atom model of lib/radii.lib
  lib/parameters.lib            bonds, angles, dihedrals, impropers and
                                non-bonded values of the types of lib/radii.lib

Source: GROMACS' port of the CHARMM22 protein force field (gromacs-data,
/usr/share/gromacs/top/charmm27.ff: aminoacids.rtp, aminoacids.n.tdb,
aminoacids.c.tdb, ffbonded.itp, ffnonbonded.itp; LGPL-2.1+).

Internal coordinates: one spanning tree per entry; backbone phi, psi the mean
of the DSSP strand residues of the type, omega 180; heavy side-chain dihedrals
the circular means over the residues of a rotamer class (the most populated,
chi dihedrals that of LEANING's comment), measured on tools/pdb_sample.py's
structures (the held-out proteins excluded);
hydrogens by ideal rules.  Bond lengths and angles are written as 0: the
builder takes them from the parameter library.  Rings close with those
values: at a ring branch the angle that closes the residue's rings best is
the one an internal coordinate sets; proline's CD is placed from the
peptide nitrogen at the sample's improper -C CA N CD and chi1 closes the ring
at CG-CD (the generator prints each ring-closing bond as built against its
parameter).  The X-Pro peptide's bond and angle means in lib/parameters.lib
are the sample's (XPRO_TERMS), and PHE, TYR and TRP are built at a phi that
keeps their rings off the side chain two residues before (STRAND_PHI).

Handedness: an improper CA N C CB on every residue with a CB and CB CA CG1
CG2 (ILE), CB CA OG1 CG2 (THR) hold the natural configuration of each centre;
their IMPROPER entries in lib/parameters.lib have the circular mean of the
sample's residues per atom-type quadruple and the force field's peptide-plane
improper constant (HANDEDNESS).

Run: /usr/bin/python3 tools/gen_topology.py      (deterministic)
"""
import math
import os
import re
import sys
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, 'lib')
FF = '/usr/share/gromacs/top/charmm27.ff'
sys.path.insert(0, os.path.join(ROOT, 'tools'))

# Types 1-20 of lib/restyp.lib.
STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']
# Histidine is the N-delta protonated tautomer (CHARMM HSD).
RTP_NAME = {'HIS': 'HSD'}
# PDB heavy-atom names where CHARMM differs, and the hydrogens that follow them.
RENAME = {('ILE', 'CD'): 'CD1', ('ILE', 'HD1'): 'HD11', ('ILE', 'HD2'): 'HD12',
          ('ILE', 'HD3'): 'HD13'}
# Water (CHARMM TIP3P without the H-H bond) and the ions of lib/restyp.lib that
# have an atom type in lib/radii.lib: residue name -> (rtp entry, atom renames).
WATER = ('HOH', 'TP3M', {'OH2': 'O'})
IONS = [('ZN', 'ZN2', {}), ('MG', 'MG', {}), ('CA', 'CAL', {'CAL': 'CA'}),
        ('NA', 'SOD', {'SOD': 'NA'}), ('K', 'POT', {'POT': 'K'}), ('CL', 'CLA', {'CLA': 'CL'})]
NMODELS = 9
BACKBONE4 = {'N', 'CA', 'C', 'O', 'CB'}
# Handedness of the amino-acid centres, which no term of the force field
# holds: an improper on the CA of every residue with a CB (L form) and on the
# CB of isoleucine (3S) and threonine (3R), centre first.  Their means are
# measured on the sample, per atom-type quadruple (handedness_parameters);
# their force constant is the force field's peptide-plane improper's
# (O X X C), whose deviation, 2.8 degrees, is about twice the spread of the
# sample's centres (1.2-1.7 degrees).
HANDEDNESS = {'*': [('CA', 'N', 'C', 'CB')], 'ILE': [('CB', 'CA', 'CG1', 'CG2')],
              'THR': [('CB', 'CA', 'OG1', 'CG2')]}
HANDEDNESS_FORCE = 120.0
# The X-Pro peptide.  The force field's means (C-N 1.30 A, CA-C-N 112.5,
# C-N-CA 117 and C-N-CD 117 degrees) put the CA atoms 3.66 A apart (3.82 in
# structures) and the proline nitrogen out of its plane; the builder takes
# them, and the stereochemical restraints hold the model to them.  The means
# of these terms are the medians of the sample's trans X-Pro peptides
# (xpro_geometry); the force constants stay the force field's.  Each term:
# (parameter types of the term, what is measured).
XPRO_TERMS = [(('N', 'C'), ('C', '+N')),
              (('N', 'C', 'CT1'), ('CA', 'C', '+N')), (('N', 'C', 'CT2'), ('CA', 'C', '+N')),
              (('N', 'C', 'CT3'), ('CA', 'C', '+N')), (('N', 'C', 'CP1'), ('CA', 'C', '+N')),
              (('O', 'C', 'N'), ('O', 'C', '+N')), (('CP1', 'N', 'C'), ('C', '+N', '+CA')),
              (('CP3', 'N', 'C'), ('C', '+N', '+CD'))]
TRANS_LIMIT = 150.0   # |omega| of a trans peptide, degrees
# Where the measured values let atoms of neighbouring residues overlap in
# the strand the builder makes (random sequences of the twenty types; pairs
# four or more bonds apart, Bondi radii), the entries take a value within
# about one deviation of the sample's instead:
# - backbone phi of PHE, TYR and TRP: at their strand means (-125, -123 and
#   -121 degrees; deviations 34, 21 and 23) the ring, leaning back at chi1
#   gauche-, met the gamma atoms of ILE, VAL and THR and the ends of GLU and
#   GLN two residues before it (up to 1.3 A);
# - the C-terminal carboxylate N CA C OT2 135 degrees (a strand psi; the
#   sample's terminal carboxylates lie anywhere): at 180 OT2 met the gamma
#   carbon of a C-terminal ILE, VAL or THR (0.6-0.7 A).
STRAND_PHI = {'PHE': -105.0, 'TYR': -100.0, 'TRP': -105.0}
CTER_OT2 = 135.0


def handedness_impropers(res, names):
    """The handedness impropers of residue `res` (atom names `names`)."""
    out = [t for t in HANDEDNESS['*'] if 'CB' in names]
    return out + HANDEDNESS.get(res, [])


def words_of(line):
    return line.split(';')[0].split()


# ---- GROMACS files ------------------------------------------------------------

def entry_sections(path, sections, new_entry):
    """(entry, section, words) of every data line of a GROMACS .rtp or .tdb file: a bracketed
    header names a section when listed in `sections`, else a new entry, made by `new_entry`."""
    cur, sect = None, None
    with open(path) as f:
        for line in f:
            w = words_of(line)
            if not w:
                continue
            m = re.match(r'\[\s*(\S+)\s*\]', line.strip())
            if m:
                name = m.group(1)
                if name.lower() in sections:
                    sect = name.lower()
                else:
                    cur = new_entry(name)
                    sect = None
                continue
            if cur is not None and sect is not None:
                yield cur, sect, w


def parse_rtp(path=os.path.join(FF, 'aminoacids.rtp')):
    """entry -> {'atoms': [(name, type, charge, group)], 'bonds': [...], 'impropers': [...]}"""
    entries = {}
    def new(name):
        entries[name] = {'atoms': [], 'bonds': [], 'impropers': []}
        return entries[name]
    for cur, sect, w in entry_sections(path, ('atoms', 'bonds', 'impropers', 'cmap', 'dihedrals', 'angles'),
                                       new):
        if sect == 'atoms':
            cur['atoms'].append((w[0], w[1], float(w[2]), int(w[3])))
            cur.setdefault('charge_text', []).append(w[2])
        elif sect == 'bonds':
            cur['bonds'].append(tuple(w[:2]))
        elif sect == 'impropers':
            cur['impropers'].append(tuple(w[:4]))
    return entries


def parse_tdb(path):
    """entry -> {'replace': [(old, type, charge)], 'add': [(n, base, i, j, k, type, charge)],
    'delete': [name], 'impropers': [...]}"""
    entries, pending = {}, None
    def new(name):
        entries[name] = {'replace': [], 'add': [], 'delete': [], 'impropers': []}
        return entries[name]
    for cur, sect, w in entry_sections(path, ('replace', 'add', 'delete', 'impropers'), new):
        if sect == 'replace':
            # old [new] type mass charge
            if len(w) >= 5:
                cur['replace'].append((w[0], w[1], w[2], float(w[4])))
            else:
                cur['replace'].append((w[0], w[0], w[1], float(w[3])))
        elif sect == 'add':
            if pending is None:
                pending = (int(w[0]), int(w[1]), w[2], w[3], w[4], w[5])
            else:
                cur['add'].append(pending + (w[0], float(w[2])))
                pending = None
        elif sect == 'delete':
            cur['delete'].append(w[0])
        elif sect == 'impropers':
            cur['impropers'].append(tuple(w[:4]))
    return entries


def section_lines(path):
    """(section, words) of every data line of an .itp file (#ifdef branches: the #else one)."""
    out, sect, skip = [], None, False
    with open(path) as f:
        for line in f:
            s = line.split(';')[0].strip()
            if not s:
                continue
            if s.startswith('#ifdef'):
                skip = True
                continue
            if s.startswith('#else'):
                skip = False
                continue
            if s.startswith('#endif'):
                skip = False
                continue
            if skip or s.startswith('#'):
                continue
            m = re.match(r'\[\s*(\w+)\s*\]', s)
            if m:
                sect = m.group(1)
                if sect == 'dihedraltypes' and any(o[0] == 'dihedraltypes' for o in out):
                    sect = 'dihedraltypes'
                continue
            out.append((sect, s.split()))
    return out


def radii_types():
    types = []
    started = False
    with open(os.path.join(LIB, 'radii.lib')) as f:
        lines = f.read().split('\n')
    for i, l in enumerate(lines):
        if l.startswith('# START:'):
            started = True
            body = lines[i + 3:]
            break
    assert started
    for l in body:
        if len(l) >= 8 and l[4:8].strip():
            types.append(l[4:8].strip())
    return types


def fmt_back(value, back, printed):
    """The shortest decimal text of `value` (at least 4 decimals) whose
    back-conversion `back` rounds to the source's printed digits."""
    dec = len(printed.split('.')[1]) if '.' in printed else 0
    target = float(printed)
    for d in range(4, 14):
        text = '%.*f' % (d, value)
        if round(back(float(text)), dec) == round(target, dec):
            return text
    return '%.13f' % value


# ---- Measured dihedrals -------------------------------------------------------

def circ_mean(angles):
    s = sum(math.sin(math.radians(a)) for a in angles)
    c = sum(math.cos(math.radians(a)) for a in angles)
    return math.degrees(math.atan2(s, c))


# Torsions to symmetric ends (the ring of PHE and TYR, the carboxylates of ASP
# and GLU): chi and chi + 180 are the same conformation.
SYMMETRIC_CHI = {('PHE', 1), ('TYR', 1), ('ASP', 1), ('GLU', 2)}

# The chi dihedrals of an entry come from the most populated rotamer class
# with chi1 gauche- (about -65 degrees; the most populated chi1 of every type
# but serine and valine).  The builder puts the residues in the strand
# conformation, where chi1 gauche- leans a side chain towards the residue
# before it: with every side chain leaning the same way, neighbours two
# apart (one face of the strand) lie side by side instead of across each
# other.  Valine keeps its most populated class (trans), which has a gamma
# carbon at gauche- as well; proline's ring sets its own (close_proline_ring).
LEANING_EXCEPT = ('VAL', 'PRO')
GAUCHE_MINUS = 2   # chi_class of chi1 in [240, 360)
# Amide ends, whose halves of the circle hold several rotamers: only the
# residues within 30 degrees of the modal value of one rotamer of the
# penultimate rotamer library (Lovell, Word, Richardson & Richardson,
# Proteins 40:389-408, 2000), the most populated one with chi1 gauche-:
# (residue, chi index) -> (rotamer, modal value).
AMIDE_ROTAMERS = {('ASN', 1): ('m-20', -20.0), ('GLN', 2): ('mt-30', -25.0)}
AMIDE_WINDOW = 30.0


def leaning_rotamer(res, sample, nchi):
    """The residues of `sample` in the rotamer the chi dihedrals come from."""
    def cls(r):
        return tuple(0 if (res, k) in AMIDE_ROTAMERS else chi_class(res, k, r['chi'][k]) for k in range(nchi))
    ranked = sorted(Counter(cls(r) for r in sample).items(), key=lambda kv: (-kv[1], kv[0]))
    best = [c for c, _ in ranked if c[0] == GAUCHE_MINUS or res in LEANING_EXCEPT][0]
    chosen = [r for r in sample if cls(r) == best]
    for (name, k), (_, modal) in AMIDE_ROTAMERS.items():
        if name == res:
            chosen = [r for r in chosen if abs((r['chi'][k] - modal + 180.0) % 360.0 - 180.0) <= AMIDE_WINDOW]
    return chosen


def half_circ_mean(angles):
    """Mean of angles taken modulo 180, in [-90, 90)."""
    m = circ_mean([2.0 * a for a in angles]) / 2.0
    return (m + 90.0) % 180.0 - 90.0


def chi_class(res, k, angle):
    """Class of chi k (0-based): one class for torsions to symmetric ends, two
    for torsions to planar ends and rings, else the three staggered classes."""
    if (res, k) in SYMMETRIC_CHI:
        return 0
    planar = {('ASP', 1), ('ASN', 1), ('GLU', 2), ('GLN', 2), ('ARG', 4), ('PHE', 1), ('TYR', 1),
              ('TRP', 1), ('HIS', 1)}
    a = angle % 360.0
    if (res, k) in planar:
        if res in ('PHE', 'TYR'):
            return 0  # symmetric ring: one class
        return 0 if a < 180.0 else 1
    return int(a // 120.0)


def pdb_chi_atoms(res):
    import pdb_sample
    return [tuple(chi) for chi in pdb_sample.CHI_ATOMS.get(res, [])]


def pdb_chi_index(res, names):
    for k, chi in enumerate(pdb_chi_atoms(res)):
        if tuple(names) == tuple(chi):
            return k
    return None


def dihedral(p0, p1, p2, p3):
    import pdb_sample
    return pdb_sample.dihedral(p0, p1, p2, p3)


def measured_sample():
    """(per type: list of residues with all chis defined, strand phi/psi means,
    disulfide dihedrals)."""
    import numpy as np
    import pdb_sample
    chains = [c for c in pdb_sample.sample() if c]
    by_type = defaultdict(list)
    strand = defaultdict(list)
    for run in chains:
        for r in run:
            if r['ss'] == 'E' and r['phi'] is not None and r['psi'] is not None:
                strand[r['name']].append((r['phi'], r['psi']))
            if all(c is not None for c in r['chi']):
                by_type[r['name']].append(r)
    # Disulfides: SG pairs closer than 2.5 A within one structure.
    ss = []
    cys = defaultdict(list)
    for run in chains:
        for r in run:
            if r['name'] == 'CYS' and all(k in r['atoms'] for k in ('CA', 'CB', 'SG')):
                cys[r['sid']].append(r['atoms'])
    for sid in sorted(cys):
        lst = cys[sid]
        for i in range(len(lst)):
            for j in range(i + 1, len(lst)):
                a, b = lst[i], lst[j]
                if np.linalg.norm(a['SG'] - b['SG']) < 2.5:
                    ss.append((dihedral(a['CA'], a['CB'], a['SG'], b['SG']),
                               dihedral(a['CB'], a['SG'], b['SG'], b['CB']),
                               dihedral(a['SG'], b['SG'], b['CB'], b['CA'])))
                    ss.append((ss[-1][2], ss[-1][1], ss[-1][0]))
    return by_type, strand, ss


def xpro_geometry():
    """({parameter types: median} of the XPRO_TERMS over the trans X-Pro
    peptides of the sample (bonds in A to 0.001, angles to 0.1 degree), the
    circular mean of the improper -C CA N CD that places proline's CD, the
    number of peptides)."""
    import numpy as np
    import pdb_sample
    values = defaultdict(list)
    for run in [c for c in pdb_sample.sample() if c]:
        for r, s in zip(run, run[1:]):
            if s['name'] != 'PRO' or r['omega'] is None or abs(r['omega']) < TRANS_LIMIT:
                continue
            at = dict(r['atoms'])
            at.update({'+' + k: v for k, v in s['atoms'].items()})
            if all(n in at for n in ('C', '+CA', '+N', '+CD')):
                values['CD'].append(dihedral(at['C'], at['+CA'], at['+N'], at['+CD']))
            for types, names in XPRO_TERMS:
                if not all(n in at for n in names):
                    continue
                p = [at[n] for n in names]
                if len(p) == 2:
                    values[types].append(float(np.linalg.norm(p[0] - p[1])))
                else:
                    u, v = p[0] - p[1], p[2] - p[1]
                    c = float(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v))
                    values[types].append(math.degrees(math.acos(max(-1.0, min(1.0, c)))))
    out = {}
    for types, names in XPRO_TERMS:
        m = float(np.median(values[types]))
        out[types] = round(m, 3) if len(names) == 2 else round(m, 1)
    return out, round(circ_mean(values['CD']), 1), len(values[XPRO_TERMS[0][0]])


def handedness_parameters(entries):
    """IMPROPER entries of the handedness impropers: per atom-type quadruple
    of a residue (in the order of the terms) the circular mean of the
    improper over the sample's residues that have it, rounded to 0.1 degree;
    the quadruples of a terminal residue (its first and last patches'
    types) take the means of the residue's own."""
    import pdb_sample
    values = defaultdict(list)
    for run in pdb_sample.sample():
        for r in run:
            for t in HANDEDNESS['*'] + HANDEDNESS.get(r['name'], []):
                if r['name'] != 'GLY' and all(n in r['atoms'] for n in t):
                    values[(r['name'], t)].append(dihedral(*(r['atoms'][n] for n in t)))
    patches = {e.name: {a[0]: a[1] for a in e.atoms} for e in entries if e.patch}
    by_types = defaultdict(list)
    variants = defaultdict(set)
    for e in entries:
        if e.patch or e.name not in STANDARD:
            continue
        types = {a[0]: a[1] for a in e.atoms}
        for t in handedness_impropers(e.name, types):
            key = tuple(types[n] for n in t)
            by_types[key] += values[(e.name, t)]
            first, last = patches[e.first or 'NTER'], patches['CTER']
            for patched in (first, last, dict(first, **last)):
                variants[key].add(tuple(patched.get(n, types[n]) for n in t))
    out = {}
    for key in sorted(by_types):
        vals = by_types[key]
        mean = round(circ_mean(vals), 1) + 0.0
        sd = math.degrees(math.sqrt(-2.0 * math.log(math.hypot(
            sum(math.cos(math.radians(v)) for v in vals), sum(math.sin(math.radians(v)) for v in vals)) / len(vals))))
        print('handedness improper %s: mean %.1f, circular sd %.2f degrees over %d residues'
              % (' '.join(key), mean, sd, len(vals)))
        out[key] = mean
    for key in sorted(variants):
        for v in sorted(variants[key]):
            assert out.setdefault(v, out[key]) == out[key], v
    return [k + (out[k],) for k in sorted(out)]


# ---- Topology of one residue --------------------------------------------------

def element(name, atype):
    return atype[0] if atype[0] in 'CNOSH' else name[0]


class Entry:
    def __init__(self, name, patch=False):
        self.name = name
        self.patch = patch
        self.atoms = []      # (name, type, charge, group)
        self.bonds = []
        self.impropers = []
        self.ics = []        # (i, j, k, l, dihedral)
        self.dele_atoms = []
        self.first = self.last = None

    @property
    def charge(self):
        return round(sum(a[2] for a in self.atoms), 6)


def residue_entry(res, rtp):
    src = rtp[RTP_NAME.get(res, res)]
    e = Entry(res)

    def rn(n):
        pre = ''
        if n[0] in '+-':
            pre, n = n[0], n[1:]
        return pre + RENAME.get((res, n), n)
    e.atoms = [(rn(a[0]), a[1], a[2], a[3]) for a in src['atoms']]
    e.bonds = [(rn(a), rn(b)) for a, b in src['bonds']]
    e.impropers = [tuple(rn(x) for x in t) for t in src['impropers']]
    e.impropers += handedness_impropers(res, [a[0] for a in e.atoms])
    if res == 'GLY':
        e.first = 'GLYP'
    if res == 'PRO':
        e.first = 'PROP'
    return e


def graph(e):
    nb = defaultdict(list)
    for a, b in e.bonds:
        nb[a].append(b)
        nb[b].append(a)
    return nb


def is_h(name, types):
    return types.get(name, 'X')[0] == 'H'


def on_one_ring(nb, heavy, x, a, b):
    """True when heavy atoms a and b, both bonded to x, are joined by a path
    that avoids x (all three lie on one ring)."""
    seen, queue = {x, a}, [a]
    while queue:
        u = queue.pop(0)
        for v in nb[u]:
            if v in heavy and v not in seen:
                seen.add(v)
                queue.append(v)
    return b in seen


def place(a, b, c, bond, angle, torsion):
    """The point d with |cd| = bond, angle b-c-d and dihedral a-b-c-d (degrees)."""
    import numpy as np
    bc = (c - b) / np.linalg.norm(c - b)
    n = np.cross(b - a, bc)
    n /= np.linalg.norm(n)
    m = np.cross(n, bc)
    t, w = math.radians(angle), math.radians(torsion)
    d2 = np.array([-bond * math.cos(t), bond * math.sin(t) * math.cos(w), bond * math.sin(t) * math.sin(w)])
    return c + d2[0] * bc + d2[1] * m + d2[2] * n


def bonded_values(xpro=None):
    """Parameter bond lengths (A) and angles (degrees) by atom types, either
    order; the X-Pro means `xpro` (xpro_geometry) in place of the force field's."""
    bond, angle = {}, {}
    for types, value in (xpro or {}).items():
        for k in (types, types[::-1]):
            (bond if len(types) == 2 else angle)[k] = value
    for s, w in section_lines(os.path.join(FF, 'ffbonded.itp')):
        if s == 'bondtypes':
            for k in ((w[0], w[1]), (w[1], w[0])):
                bond.setdefault(k, float(w[3]) * 10.0)
        elif s == 'angletypes':
            for k in ((w[0], w[1], w[2]), (w[2], w[1], w[0])):
                angle.setdefault(k, float(w[4]))
    return bond, angle


def heavy_geometry(e, ics, bond, angle):
    """Heavy-atom coordinates of an amino-acid entry built from its own
    internal coordinates (no neighbour residue) with the parameter bonds and
    angles, as the program builds them; None for an atom left unplaced."""
    import numpy as np
    types = {a[0]: a[1] for a in e.atoms}
    pos = {'N': np.zeros(3), 'CA': np.array([bond[(types['N'], types['CA'])], 0.0, 0.0])}
    t = math.radians(angle[(types['N'], types['CA'], types['C'])])
    b = bond[(types['CA'], types['C'])]
    pos['C'] = pos['CA'] + np.array([-b * math.cos(t), b * math.sin(t), 0.0])
    todo = [ic for ic in ics if not any(n[0] in '+-' for n in ic[:4])
            and not is_h(ic[3], types)]
    moved = True
    while moved:
        moved = False
        for i, j, k, l, d in todo:
            k = k.lstrip('*')
            if l in pos or not all(n in pos for n in (i, j, k)):
                continue
            pos[l] = place(pos[i], pos[j], pos[k], bond[(types[k], types[l])],
                           angle[(types[j], types[k], types[l])], d)
            moved = True
    return pos


def ring_closures(e, ics, bond, angle):
    """(bond, built length, parameter length) of each heavy bond that no
    internal coordinate sets (the bonds closing the rings)."""
    import numpy as np
    types = {a[0]: a[1] for a in e.atoms}
    pos = heavy_geometry(e, ics, bond, angle)
    set_by_ic = {frozenset((ic[2].lstrip('*'), ic[3])) for ic in ics}
    set_by_ic |= {frozenset(('N', 'CA')), frozenset(('CA', 'C'))}
    out = []
    for a, b in e.bonds:
        if a in pos and b in pos and frozenset((a, b)) not in set_by_ic:
            out.append(((a, b), float(np.linalg.norm(pos[a] - pos[b])), bond[(types[a], types[b])]))
    return out


def close_proline_ring(e, ics, bond, angle, cd_improper=180.0):
    """Proline's ring: CD is placed from the peptide nitrogen, next to the
    plane of -C, N and CA (internal coordinate -C CA *N CD, `cd_improper`:
    the sample's mean (xpro_geometry); the ring angle CA-N-CD of the parameters), so
    the peptide nitrogen stays (nearly) planar; chi1 is the
    dihedral that closes the ring at CG-CD nearest its bond parameter, and
    chi2 (CA-CB-CG-CD, which places CD when there is no preceding residue)
    is measured on that geometry.  (The force field's five ring angles add up
    to more than a flat pentagon's 540 degrees, so no ring closes exactly.)
    Returns the CG-CD distance built."""
    import numpy as np
    types = {a[0]: a[1] for a in e.atoms}
    k1 = next(n for n, ic in enumerate(ics) if ic[:4] == ('N', 'CA', 'CB', 'CG'))
    k2 = next(n for n, ic in enumerate(ics) if ic[:4] == ('CA', 'CB', 'CG', 'CD'))
    phi = next(ic[4] for ic in ics if ic[:4] == ('-C', 'N', 'CA', 'C'))
    b0 = bond[(types['CG'], types['CD'])]

    def ring(d1):
        trial = list(ics)
        trial[k1] = ics[k1][:4] + (d1,)
        pos = heavy_geometry(e, trial, bond, angle)
        # The preceding carbonyl carbon from phi (-C N CA C).
        c0 = place(pos['C'], pos['CA'], pos['N'], bond[('C', types['N'])], angle[('C', types['N'], types['CA'])], phi)
        cd = place(c0, pos['CA'], pos['N'], bond[(types['N'], types['CD'])],
                   angle[(types['CA'], types['N'], types['CD'])], cd_improper)
        return pos, cd

    def cost(d1):
        pos, cd = ring(d1)
        return abs(float(np.linalg.norm(pos['CG'] - cd)) - b0)
    m1 = ics[k1][4]
    best = min((cost(m1 + a), m1 + a) for a in range(-60, 61, 2))
    for step in (0.5, 0.1, 0.01):
        moved = True
        while moved:
            moved = False
            for a in (step, -step):
                c = (cost(best[1] + a), best[1] + a)
                if c[0] < best[0]:
                    best, moved = c, True
    chi1 = round(best[1], 2) + 0.0
    pos, cd = ring(chi1)
    chi2 = round(dihedral(pos['CA'], pos['CB'], pos['CG'], cd), 2) + 0.0
    ics[k1] = ics[k1][:4] + (chi1,)
    ics[k2] = ics[k2][:4] + (chi2,)
    # Before the side chain's entries, so that a forward sweep places CD from N.
    k = next(n for n, ic in enumerate(ics) if ic[:4] == ('CA', 'C', '+N', '+CA'))
    ics.insert(k + 1, ('-C', 'CA', '*N', 'CD', cd_improper))
    return float(np.linalg.norm(pos['CG'] - cd))


def residue_ics(e, meas, strand, ring_form=(), ring_branches=None):
    """Spanning-tree internal coordinates of an amino-acid entry.  The second
    atom y bonded to a branch atom x after `first` is placed with the angle
    p-x-y (p the atom x hangs from), or with the ring angle first-x-y when x
    is in `ring_form`; the branch atoms where first and y lie on one ring are
    appended to `ring_branches`."""
    if ring_branches is None:
        ring_branches = []
    res = e.name
    types = {a[0]: a[1] for a in e.atoms}
    nb = graph(e)
    nb['N'].append('-C')
    heavy = [a[0] for a in e.atoms if not is_h(a[0], types)]
    phi, psi = strand
    ics = []
    if 'HN' in types:
        ics.append(('-C', 'CA', '*N', 'HN', 180.0))
    ics.append(('-C', 'N', 'CA', 'C', phi))
    ics.append(('N', 'CA', 'C', '+N', psi))
    ics.append(('+N', 'CA', '*C', 'O', 180.0))
    ics.append(('CA', 'C', '+N', '+CA', 180.0))
    # Side-chain heavy atoms: breadth-first from CA through CB.
    parent = {'CA': 'N', 'N': 'C'}
    children = defaultdict(list)
    placed = ['N', 'CA', 'C', 'O']
    if 'CB' in types:
        parent['CB'] = 'CA'
        children['CA'].append('CB')
        if on_one_ring(nb, heavy, 'CA', 'N', 'CB'):
            ring_branches.append('CA')
        if 'CA' in ring_form:
            ics.append(('C', 'N', '*CA', 'CB', meas(('C', 'N', 'CA', 'CB'))))
        else:
            ics.append(('N', 'C', '*CA', 'CB', meas(('N', 'C', 'CA', 'CB'))))
        queue = ['CB']
        placed.append('CB')
        while queue:
            x = queue.pop(0)
            for y in [a for a in heavy if a in nb[x]]:
                if y in placed:
                    continue
                placed.append(y)
                parent[y] = x
                children[x].append(y)
                queue.append(y)
                p = parent[x]
                if len(children[x]) == 1:
                    ics.append((parent[p], p, x, y, meas((parent[p], p, x, y))))
                else:
                    first = children[x][0]
                    if on_one_ring(nb, heavy, x, first, y):
                        ring_branches.append(x)
                    if x in ring_form:
                        # The ring angle first-x-y from the parameters.
                        ics.append((p, first, '*' + x, y, meas((p, first, x, y))))
                    else:
                        ics.append((first, p, '*' + x, y, meas((first, p, x, y))))
    # Hydrogens by ideal rules.
    def sub_dihedral(ref, p, x, other):
        """Dihedral ref-p-x-other of the measured heavy geometry."""
        return meas((ref, p, x, other))
    for x in [a[0] for a in e.atoms if not is_h(a[0], types)]:
        hs = [h for h in nb[x] if is_h(h, types)]
        if not hs or x == 'N' and 'HN' in types:
            continue
        if x == 'CA':
            if res == 'GLY':
                ics.append(('N', 'C', '*CA', 'HA1', -120.0))
                ics.append(('N', 'C', '*CA', 'HA2', 120.0))
            else:
                cb = meas(('N', 'C', 'CA', 'CB'))
                ics.append(('N', 'C', '*CA', 'HA', -math.copysign(120.0, cb)))
            continue
        p = parent[x]
        others = [y for y in nb[x] if y != p and not is_h(y, types) and y != '-C']
        nneigh = len(nb[x])
        planar = element(x, types[x]) in 'CN' and nneigh == 3
        if others:
            r1 = others[0]
            if len(others) == 1 and not planar:
                ics.append((r1, p, '*' + x, hs[0], 120.0))
                if len(hs) > 1:
                    ics.append((r1, p, '*' + x, hs[1], -120.0))
            elif len(others) == 1 and planar:
                ics.append((r1, p, '*' + x, hs[0], 180.0))
            else:
                d = sub_dihedral(r1, p, x, others[1])
                ics.append((r1, p, '*' + x, hs[0], -math.copysign(120.0, d)))
        else:
            g = parent[p]
            if types[x] == 'OH1' and res == 'TYR':
                ics.append(('CE1', 'CZ', 'OH', hs[0], 180.0))
            else:
                ics.append((g, p, x, hs[0], 180.0))
            for k, h in enumerate(hs[1:]):
                if planar:
                    ics.append((hs[0], p, '*' + x, h, 180.0))
                else:
                    ics.append((hs[0], p, '*' + x, h, 120.0 if k == 0 else -120.0))
    return ics


# ---- Writing ------------------------------------------------------------------

def fmt_charge(q):
    return '%.3f' % q if abs(q * 1000 - round(q * 1000)) < 1e-9 else '%.4f' % q


def write_topology(path, title, masses, entries):
    out = ['* %s' % t for t in title] + ['*']
    for i, (t, m) in enumerate(masses):
        out.append('MASS %5d %-4s %10.5f' % (i + 1, t, m))
    out += ['', 'DECL -CA', 'DECL -C', 'DECL -O', 'DECL +N', 'DECL +HN', 'DECL +CA', '',
            'DEFA FIRS NTER LAST CTER', 'AUTO ANGLES DIHE', '']
    for e in entries:
        out.append('%s %-4s %8.3f' % ('PRES' if e.patch else 'RESI', e.name, e.charge))
        out.append('GROUP')
        for a in e.atoms:
            out.append('ATOM %-5s %-4s %8s' % (a[0], a[1], fmt_charge(a[2])))
        for d in e.dele_atoms:
            out.append('DELE ATOM %s' % d)
        for i in range(0, len(e.bonds), 6):
            out.append('BOND ' + '  '.join('%s %s' % b for b in e.bonds[i:i + 6]))
        for i in range(0, len(e.impropers), 3):
            out.append('IMPR ' + '  '.join(' '.join(t) for t in e.impropers[i:i + 3]))
        for ic in e.ics:
            out.append('IC %-5s %-5s %-5s %-5s %6.2f %7.2f %8.2f %7.2f %6.2f'
                       % (ic[0], ic[1], ic[2], ic[3], 0.0, 0.0, ic[4], 0.0, 0.0))
        if not e.patch and e.first:
            out.append('PATC FIRS %s LAST %s' % (e.first, 'CTER'))
        elif not e.patch and e.name not in STANDARD:
            # Water and ions have no main chain: the terminal patches of DEFA
            # would give them N and CA and take their O.
            out.append('PATC FIRS NONE LAST NONE')
        out.append('')
    out.append('END')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


def bare(n):
    n = n.lstrip('+-#*')
    return n.split(':')[-1]


def heavy_version(e, fallback):
    """The entry without hydrogens; a hydrogen's charge goes to its atom (found
    through the entry's bonds, else through those of `fallback`, entry 1)."""
    types = {bare(a[0]): a[1] for a in e.atoms}
    ent = Entry(e.name, e.patch)
    ent.first, ent.last = e.first, e.last
    ent.dele_atoms = list(e.dele_atoms)
    nb = graph(e)
    heavy_of = {}
    for a in e.atoms:
        if a[1][0] == 'H':
            host = [y for y in nb[a[0]] if y in {b[0] for b in e.atoms} and types.get(bare(y), 'H')[0] != 'H']
            if not host:
                host = [y for y in graph(fallback)[a[0]] if y in {b[0] for b in e.atoms}]
            heavy_of[a[0]] = host[0] if host else None
    add = defaultdict(float)
    for a in e.atoms:
        if a[1][0] == 'H' and heavy_of.get(a[0]):
            add[heavy_of[a[0]]] += a[2]
    for a in e.atoms:
        if a[1][0] != 'H':
            ent.atoms.append((a[0], a[1], round(a[2] + add[a[0]], 6), a[3]))

    def keeps(t):
        return all(not n.lstrip('+-#*').split(':')[-1].startswith('H') for n in t)
    ent.bonds = [b for b in e.bonds if keeps(b)]
    ent.impropers = [t for t in e.impropers if keeps(t)]
    ent.ics = [ic for ic in e.ics if keeps(ic[:4])]
    return ent


def model_types(e, nb_all):
    """Rows of the MODELS_LIB table: per atom the 9 model columns."""
    rows = []
    names = {a[0] for a in e.atoms}
    for a in e.atoms:
        name, t = bare(a[0]), a[1]
        hyd = t[0] == 'H'
        if hyd:
            hosts = [y for y in nb_all.get(a[0], []) if y in names]
            polar = any(bare(y)[0] in 'NOS' for y in hosts) or t in ('HT', 'HC', 'H', 'HS')
        cols = []
        for m in range(1, NMODELS + 1):
            if m == 1:
                keep = True
            elif m == 2:
                keep = not hyd or polar
            elif m == 3:
                keep = not hyd
            elif m == 4:
                keep = not e_is_other(e) and name in BACKBONE4 and not hyd
            elif m in (5, 8):
                keep = not e_is_other(e) and name in ('N', 'CA', 'C', 'O') and not hyd
            elif m == 6:
                keep = not e_is_other(e) and name in ('N', 'CA', 'C') and not hyd
            elif m == 7:
                keep = not e_is_other(e) and name == 'CA' and not hyd
            else:
                keep = not e_is_other(e) and name in ('CA', 'CB') and not hyd
            cols.append(t if keep else '####')
        rows.append(cols)
    return rows


def e_is_other(e):
    return e.name not in STANDARD and e.name not in ('NTER', 'CTER', 'GLYP', 'PROP', 'DISU')


# ---- Main ---------------------------------------------------------------------

def main():
    rtp = parse_rtp()
    ntdb = parse_tdb(os.path.join(FF, 'aminoacids.n.tdb'))
    ctdb = parse_tdb(os.path.join(FF, 'aminoacids.c.tdb'))
    types = radii_types()
    typeset = set(t for t in types if t != 'UNDF')
    nonb = section_lines(os.path.join(FF, 'ffnonbonded.itp'))
    mass = {}
    for s, w in nonb:
        if s == 'atomtypes' and w[0] not in mass:
            mass[w[0]] = float(w[2])
    masses = [(t, mass[t]) for t in types if t in mass]

    by_type, strand, ss = measured_sample()
    xpro, xpro_cd, nxpro = xpro_geometry()
    print('X-Pro peptide (%d trans peptides): %s; improper -C CA N CD %.1f' % (nxpro, ', '.join(
        '%s %s' % ('-'.join(t), v) for t, v in xpro.items()), xpro_cd))
    bond, angle = bonded_values(xpro)
    entries = []
    for res in STANDARD:
        e = residue_entry(res, rtp)
        sample = by_type[res]
        nchi = len(sample[0]['chi']) if sample else 0
        if nchi:
            classes = Counter(tuple(chi_class(res, k, r['chi'][k]) for k in range(nchi)) for r in sample)
            best = sorted(classes.items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
            chosen = [r for r in sample if tuple(chi_class(res, k, r['chi'][k]) for k in range(nchi)) == best]
            rotamer = leaning_rotamer(res, sample, nchi)
        else:
            chosen = rotamer = sample
        # The dihedrals that turn side-chain atoms about a chi bond (the chi
        # itself, or for a branch the atom placed first, like ILE's CG2) come
        # from `rotamer`; the ring, branch and hydrogen geometry from `chosen`.
        chi_bonds = [c[:3] for c in pdb_chi_atoms(res)]

        def meas(names, chosen=chosen, rotamer=rotamer, chi_bonds=chi_bonds, res=res):
            if tuple(names[:3]) in chi_bonds:
                chosen = rotamer
            vals = [dihedral(*(r['atoms'][n] for n in names)) for r in chosen
                    if all(n in r['atoms'] for n in names)]
            assert vals, (res, names)
            chi = pdb_chi_index(res, names)
            if chi is not None and (res, chi) in SYMMETRIC_CHI:
                return round(half_circ_mean(vals), 1) + 0.0
            return round(circ_mean(vals), 1) + 0.0
        pp = strand[res]
        backbone = (STRAND_PHI.get(res, round(circ_mean([p[0] for p in pp]), 1)),
                    round(circ_mean([p[1] for p in pp]), 1))
        branches = []
        e.ics = residue_ics(e, meas, backbone, (), branches)
        # Rings close with the parameter bonds and angles: at each branch on a
        # ring, the angle (outside or on the ring) that closes the rings best.
        best = None
        for k in range(2 ** len(branches)):
            form = [x for n, x in enumerate(branches) if k >> n & 1]
            ics = residue_ics(e, meas, backbone, form)
            closing = []
            if res == 'PRO':
                closing.append(abs(close_proline_ring(e, ics, bond, angle, xpro_cd) - bond[('CP2', 'CP3')]))
            worst = max([abs(d - b0) for _, d, b0 in ring_closures(e, ics, bond, angle)] + closing + [0.0])
            if best is None or worst < best[0] - 1e-6:
                best = (worst, ics)
        e.ics = best[1]
        for (a, b), built, b0 in ring_closures(e, e.ics, bond, angle):
            print('%s ring bond %s-%s built %.3f, parameter %.3f' % (res, a, b, built, b0))
        if res == 'PRO':
            print('PRO ring bond CG-CD built %.3f, parameter %.3f (CD from N; without a preceding '
                  'residue CD comes from CG and N-CD closes the ring)'
                  % (close_proline_ring(e, [ic for ic in e.ics if ic[3] != 'CD' or ic[0] != '-C'], bond, angle,
                                        xpro_cd),
                     bond[('CP2', 'CP3')]))
        entries.append(e)
    # Water and ions.
    for name, src, ren in [WATER] + IONS:
        e = Entry(name)
        s = rtp[src]
        e.atoms = [(ren.get(a[0], a[0]), a[1], a[2], a[3]) for a in s['atoms']]
        e.bonds = [(ren.get(a, a), ren.get(b, b)) for a, b in s['bonds']]
        if name == 'HOH':
            pass  # no internal coordinates: coordinates come from templates
        entries.append(e)

    # Patches.
    def nter(pname, tdb, hnames):
        e = Entry(pname, patch=True)
        for old, new, t, q in tdb['replace']:
            e.atoms.append((old, t, q, 0))
        for n, kind, base, i, j, k, t, q in tdb['add']:
            for m in range(n):
                e.atoms.insert(1 + m, (hnames[m], t, q, 0))
        e.dele_atoms = list(tdb['delete'])
        hs = hnames[:sum(a[0] for a in tdb['add'])]
        e.bonds = [(h, 'N') for h in hs]
        if pname == 'PROP':
            e.ics = [('CD', 'CA', '*N', hs[0], 120.0), ('CD', 'CA', '*N', hs[1], -120.0)]
        else:
            e.ics = [('C', 'CA', 'N', hs[0], 180.0), (hs[0], 'CA', '*N', hs[1], 120.0),
                     (hs[0], 'CA', '*N', hs[2], -120.0)]
        return e
    hn = ['HT1', 'HT2', 'HT3']
    patches = [nter('NTER', ntdb['NH3+'], hn)]
    c = ctdb['COO-']
    e = Entry('CTER', patch=True)
    rep = {old: (t, q) for old, new, t, q in c['replace']}
    e.atoms = [('C', rep['C'][0], rep['C'][1], 0), ('OT1', rep['O'][0], rep['O'][1], 0),
               ('OT2', rep['OXT'][0], rep['OXT'][1], 0)]
    e.dele_atoms = ['O']
    e.bonds = [('C', 'OT1'), ('C', 'OT2')]
    e.impropers = [tuple(t) for t in c['impropers']]
    e.ics = [('N', 'CA', 'C', 'OT2', CTER_OT2), ('OT2', 'CA', '*C', 'OT1', 180.0)]
    patches.append(e)
    patches.append(nter('GLYP', ntdb['GLY-NH3+'], hn))
    patches.append(nter('PROP', ntdb['PRO-NH2+'], hn))
    # Disulfide bridge: the CYS -> CYS2 changes on both residues.
    cys, cys2 = rtp['CYS'], rtp['CYS2']
    e = Entry('DISU', patch=True)
    c2 = {a[0]: a for a in cys2['atoms']}
    for k in (1, 2):
        for a in cys['atoms']:
            b = c2.get(a[0])
            if b and (b[1] != a[1] or b[2] != a[2]):
                e.atoms.append(('%d:%s' % (k, a[0]), b[1], b[2], k))
        e.dele_atoms += ['%d:%s' % (k, a[0]) for a in cys['atoms'] if a[0] not in c2]
    e.bonds = [('1:SG', '2:SG')]
    cl = Counter((int(a[0] % 360 // 120), 0 if a[1] < 0 else 1, int(a[2] % 360 // 120)) for a in ss)
    best = sorted(cl.items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
    sel = [a for a in ss if (int(a[0] % 360 // 120), 0 if a[1] < 0 else 1, int(a[2] % 360 // 120)) == best]
    d = [round(circ_mean([a[i] for a in sel]), 1) for i in range(3)]
    e.ics = [('1:CA', '1:CB', '1:SG', '2:SG', d[0]), ('1:CB', '1:SG', '2:SG', '2:CB', d[1]),
             ('1:SG', '2:SG', '2:CB', '2:CA', d[2])]
    patches.append(e)
    entries += patches

    title = ['Residue topology library of trevanix (generated by tools/gen_topology.py)',
             'from the CHARMM22 protein force field as ported to GROMACS charmm27.ff',
             '(gromacs-data, LGPL-2.1+); PDB heavy-atom names, CHARMM hydrogen names;',
             'HIS is the N-delta protonated tautomer (HSD).  See lib/README.md.']
    write_topology(os.path.join(LIB, 'topology_full.lib'), title, masses, entries)
    heavy = [heavy_version(e, entries[0]) for e in entries]
    write_topology(os.path.join(LIB, 'topology_heavy_atoms.lib'),
                   title[:3] + ['Heavy atoms only: each hydrogen charge is added to its atom.'], masses, heavy)

    # MODELS_LIB.
    out = ['! Atom types of lib/topology_full.lib under the atom models of lib/radii.lib',
           '! (generated by tools/gen_topology.py).  One ATOM row per ATOM line of the',
           '! entry, in order; one column per atom model; #### leaves the atom out.',
           '! Models: 1 all atoms, 2 polar hydrogens, 3 heavy atoms, 4 N CA C O CB,',
           '! 5 and 8 N CA C O, 6 N CA C, 7 CA, 9 CA CB.', '']
    for e in entries:
        nb_all = graph(e)
        out.append('%s %s' % ('PRES' if e.patch else 'RESI', e.name))
        for a, cols in zip(e.atoms, model_types(e, nb_all)):
            out.append('ATOM ' + ' '.join('%-4s' % c for c in cols).rstrip())
        out.append('')
    with open(os.path.join(LIB, 'topology_models.lib'), 'w') as f:
        f.write('\n'.join(out) + '\n')

    write_parameters(typeset, types, nonb, handedness_parameters(entries), xpro)


def write_parameters(typeset, types, nonb, handedness, xpro):
    def measured(w, n):
        """The X-Pro mean of the term of types w[:n], or None."""
        t = tuple(w[:n])
        return xpro.get(t, xpro.get(t[::-1]))
    bonded = section_lines(os.path.join(FF, 'ffbonded.itp'))
    ok = lambda ts: all(t in typeset or t == 'X' for t in ts)
    out = ['* Force-field parameter library of trevanix (generated by tools/gen_topology.py)',
           '* from the CHARMM22 protein force field as ported to GROMACS charmm27.ff',
           '* (gromacs-data, LGPL-2.1+), for the atom types of lib/radii.lib.',
           '* Units: kcal/mol, Angstrom, degrees; E = K(x - x0)**2; well depth <= 0,',
           '* Rmin/2.  No Urey-Bradley, CMAP or MODE entries.  The last IMPROPER',
           '* entries, the handedness of the amino-acid centres, are not the force',
           "* field's: their means are measured on protein structures (lib/README.md),",
           "* as are the means of the X-Pro peptide's bond and angles.", '*', '']
    out.append('BONDS')
    for s, w in bonded:
        if s == 'bondtypes' and ok(w[:2]):
            kb = fmt_back(float(w[4]) / 836.8, lambda v: v * 836.8, w[4])
            b0 = fmt_back(float(w[3]) * 10.0, lambda v: v / 10.0, w[3])
            if measured(w, 2) is not None:
                b0 = '%.4f' % measured(w, 2)
            out.append('%-4s %-4s %12s %10s' % (w[0], w[1], kb, b0))
    out += ['', 'ANGLES']
    for s, w in bonded:
        if s == 'angletypes' and ok(w[:3]):
            kt = fmt_back(float(w[5]) / 8.368, lambda v: v * 8.368, w[5])
            theta = w[4] if measured(w, 3) is None else '%.4f' % measured(w, 3)
            out.append('%-4s %-4s %-4s %12s %10s' % (w[0], w[1], w[2], kt, theta))
    out += ['', 'DIHEDRALS']
    dihe_seen = False
    for s, w in bonded:
        if s == 'dihedraltypes' and w[4] == '9' and ok(w[:4]):
            dihe_seen = True
            kc = fmt_back(float(w[6]) / 4.184, lambda v: v * 4.184, w[6])
            out.append('%-4s %-4s %-4s %-4s %12s %2s %10s' % (w[0], w[1], w[2], w[3], kc, w[7], w[5]))
    assert dihe_seen
    out += ['', 'IMPROPER']
    for s, w in bonded:
        if s == 'dihedraltypes' and w[4] == '2' and ok(w[:4]):
            kp = fmt_back(float(w[6]) / 8.368, lambda v: v * 8.368, w[6])
            out.append('%-4s %-4s %-4s %-4s %12s %2d %10s' % (w[0], w[1], w[2], w[3], kp, 0, w[5]))
    # The handedness impropers (not in the force field: measured means).
    for t in handedness:
        out.append('%-4s %-4s %-4s %-4s %12s %2d %10s' % (t[0], t[1], t[2], t[3], '%.4f' % HANDEDNESS_FORCE, 0,
                                                          '%.1f' % t[4]))
    out += ['', 'NONBONDED  NBXMOD 5  ATOM CDIEL SHIFT VATOM VDISTANCE VSWITCH -',
            'CUTNB 14.0  CTOFNB 12.0  CTONNB 10.0  EPS 1.0  E14FAC 1.0  WMIN 1.5']
    lj, lj14 = {}, {}
    for s, w in nonb:
        if s == 'atomtypes' and w[0] not in lj:
            lj[w[0]] = (w[5], w[6])
        elif s == 'pairtypes' and w[0] == w[1] and w[0] not in lj14:
            lj14[w[0]] = (w[3], w[4])
    c = 5.0 * 2.0 ** (1.0 / 6.0)
    for t in types:
        if t not in lj:
            continue

        def pair(sig_eps):
            sig, eps = sig_eps
            e = fmt_back(-float(eps) / 4.184, lambda v: -v * 4.184, eps)
            r = fmt_back(float(sig) * c, lambda v: v / c, sig)
            return e, r
        e, r = pair(lj[t])
        line = '%-4s %8s %12s %14s' % (t, '0.000000', e, r)
        if t in lj14:
            e14, r14 = pair(lj14[t])
            line += ' %8s %12s %14s' % ('0.000000', e14, r14)
        out.append(line)
    out += ['', 'END']
    with open(os.path.join(LIB, 'parameters.lib'), 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
