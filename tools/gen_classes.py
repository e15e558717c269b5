#!/usr/bin/python3
"""Generates the dihedral-class, main-chain class and secondary-structure
libraries of lib/ from published conformational regions, with weights, means,
deviations and ideal fragments measured on the protein structures of
pdb_sample.py less the held-out pairs of the feature-table evaluation
(Debian packages; secondary structure by mkdssp):

    lib/resdih.lib    dihedral classes per residue type      (RESDIH_LIB)
    lib/mnchdef.lib   main-chain class maps                  (MNCHDEF_LIB)
    lib/mnch.lib      main-chain class parameters            (MNCH_LIB)
    lib/mnch1.lib     class weights per residue type         (MNCH1_LIB)
    lib/mnch2.lib     class weights, residue and the previous (MNCH2_LIB)
    lib/mnch3.lib     class weights, residue and the next    (MNCH3_LIB)
    lib/sstruc.lib    ideal helix and strand fragments       (SSTRUC_LIB)

Run: /usr/bin/python3 tools/gen_classes.py   (needs gemmi, numpy and dssp).
It prints the checks against the structures (class populations against the
DSSP assignment, fragment matches against DSSP) on standard output.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdb_sample  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, 'lib')
STANDARD = pdb_sample.STANDARD

# ---------------------------------------------------------------- angles

def wrap(x):
    """Degrees into [-180, 180)."""
    return (x + 180.0) % 360.0 - 180.0


def into_range(x, lo, hi):
    """The representative of angle x (degrees) within [lo, hi], or None."""
    for k in (-360.0, 0.0, 360.0):
        if lo <= x + k <= hi:
            return x + k
    return None


def circ_stats(values, lo, hi):
    """Mean and standard deviation of angles that lie in [lo, hi]."""
    v = np.array(values, dtype=float)
    m = math.degrees(math.atan2(np.mean(np.sin(np.radians(v))), np.mean(np.cos(np.radians(v)))))
    m = into_range(m, lo, hi)
    if m is None:
        m = (lo + hi) / 2.0
    d = np.array([wrap(x - m) for x in v])
    sd = float(math.sqrt(np.mean(d * d))) if len(v) > 1 else 15.0
    return m, sd


# ---------------------------------------------------------------- dihedral classes

# Class ranges (degrees) of each kind of dihedral, with the published centre
# of each class used when the sample has too few angles in it:
#  alpha: virtual C-alpha torsion (helix near 50, extended near -170);
#  phi: right- and left-handed; psi: helical and extended;
#  omega: trans and cis peptides;
#  sp3-sp3 side-chain torsions: gauche+, trans, gauche- (60, 180, -60);
#  torsions about a bond to an aromatic ring: two classes about +90 and -90;
#  torsions to a planar carboxyl, amide or guanidinium end: near 0 and 180;
#  proline ring torsions: up and down puckers.
KINDS = {
    'alpha': [(-60.0, 120.0, 50.0), (120.0, 300.0, 195.0)],
    'phi': [(-180.0, 0.0, -80.0), (0.0, 180.0, 70.0)],
    'psi': [(-120.0, 50.0, -40.0), (50.0, 240.0, 140.0)],
    'omega': [(90.0, 270.0, 180.0), (-90.0, 90.0, 0.0)],
    'sp3': [(0.0, 120.0, 60.0), (120.0, 240.0, 180.0), (-120.0, 0.0, -65.0)],
    'ring': [(0.0, 180.0, 90.0), (-180.0, 0.0, -90.0)],
    'planar': [(-90.0, 90.0, 0.0), (90.0, 270.0, 180.0)],
    'pucker': [(0.0, 90.0, 30.0), (-90.0, 0.0, -30.0)],
}

CHI_KINDS = {
    'ARG': ['sp3', 'sp3', 'sp3', 'sp3', 'planar'],
    'ASN': ['sp3', 'planar'], 'ASP': ['sp3', 'planar'], 'CYS': ['sp3'],
    'GLN': ['sp3', 'sp3', 'planar'], 'GLU': ['sp3', 'sp3', 'planar'],
    'HIS': ['sp3', 'ring'], 'ILE': ['sp3', 'sp3'], 'LEU': ['sp3', 'sp3'],
    'LYS': ['sp3', 'sp3', 'sp3', 'sp3'], 'MET': ['sp3', 'sp3', 'sp3'],
    'PHE': ['sp3', 'ring'], 'PRO': ['pucker', 'pucker'], 'SER': ['sp3'], 'THR': ['sp3'],
    'TRP': ['sp3', 'ring'], 'TYR': ['sp3', 'ring'], 'VAL': ['sp3'], 'ALA': [], 'GLY': [],
}

BACKBONE = [('alpha', ('-CA', 'CA', '+CA', '#CA')), ('phi', ('-C', 'N', 'CA', 'C')),
            ('psi', ('N', 'CA', 'C', '+N')), ('omega', ('CA', 'C', '+N', '+CA'))]

MIN_COUNT = 5


def class_table(values, kind):
    """(weight, mean, sd, lo, hi) per class of one dihedral."""
    classes = KINDS[kind]
    members = [[] for _ in classes]
    for x in values:
        for k, (lo, hi, _) in enumerate(classes):
            y = into_range(x, lo, hi)
            if y is not None:
                members[k].append(y)
                break
    total = sum(len(m) for m in members)
    rows = []
    for k, (lo, hi, centre) in enumerate(classes):
        n = len(members[k])
        weight = (n + 1.0) / (total + len(classes))
        if n >= MIN_COUNT:
            mean, sd = circ_stats(members[k], lo, hi)
            sd = min(max(sd, 5.0), 40.0)
        else:
            mean, sd = centre, 15.0
        mean = min(max(mean, lo), hi)
        rows.append((weight, mean, sd, lo, hi))
    # Weights printed with four decimals still sum to 1 within 0.001.
    return rows


def write_resdih(chains, out):
    angles = {name: {'alpha': [], 'phi': [], 'psi': [], 'omega': [], 'chi': [[] for _ in CHI_KINDS[name]]}
              for name in STANDARD}
    for ch in chains:
        for r in ch:
            a = angles[r['name']]
            for key in ('alpha', 'phi', 'psi', 'omega'):
                if r[key] is not None:
                    a[key].append(r[key])
            for k, x in enumerate(r['chi']):
                if x is not None:
                    a['chi'][k].append(x)
    lines = [
        '# Residue dihedral-class library of trevanix (generated by tools/gen_classes.py).',
        '#',
        '# Per residue type its dihedral angles: four atom names ("-" previous,',
        '# "+" next, "#" second next residue), the number of classes n, then n',
        '# weights, n means, n standard deviations and n ranges (lower, upper),',
        '# all angles in degrees.  Classes follow published conformational',
        '# regions; weights, means and deviations are measured on the structures',
        '# listed in lib/README.md.',
        '# START:',
        'ALPHA PHI PSI OMEGA CHI1 CHI2 CHI3 CHI4 CHI5',
        '%d' % len(STANDARD),
    ]
    for name in STANDARD:
        dihs = [(kind, atoms, angles[name][kind]) for kind, atoms in BACKBONE]
        for k, kind in enumerate(CHI_KINDS[name]):
            dihs.append((kind, pdb_sample.CHI_ATOMS[name][k], angles[name]['chi'][k]))
        lines.append('%-4s %d' % (name, len(dihs)))
        for kind, atoms, values in dihs:
            rows = class_table(values, kind)
            words = ['%-4s' % a for a in atoms] + [str(len(rows))]
            words += ['%.4f' % r[0] for r in rows]
            words += ['%.1f' % r[1] for r in rows]
            words += ['%.1f' % r[2] for r in rows]
            for r in rows:
                words += ['%.1f' % r[3], '%.1f' % r[4]]
            lines.append(' '.join(words))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


# ---------------------------------------------------------------- main-chain classes

LETTERS = 'ABPLE'
# Published centres of the classes, used when the sample is too small:
# A right-handed helix, B strand, P polyproline II, L left-handed helix,
# E the extended region of positive phi.
CENTRES = {'A': (-63.0, -42.0), 'B': (-120.0, 130.0), 'P': (-70.0, 145.0), 'L': (60.0, 40.0),
           'E': (80.0, -170.0)}


def region(phi, psi):
    """Main-chain class letter of a point of the phi/psi plane (degrees)."""
    phi, psi = wrap(phi), wrap(psi)
    if phi < 0.0:
        if -125.0 < psi <= 50.0:
            return 'A'
        return 'B' if phi < -90.0 else 'P'
    if -60.0 < psi <= 100.0:
        return 'L'
    return 'E'


def cell_phi(c):
    if c == 1:
        return -180.0
    if c <= 18:
        return (c - 19.5) * 10.0
    if c == 19:
        return 0.0
    return (c - 18.5) * 10.0


def cell_psi(r):
    if r == 1:
        return 180.0
    if r <= 18:
        return (19.5 - r) * 10.0
    if r == 19:
        return 0.0
    return (18.5 - r) * 10.0


def map_class(phi, psi):
    """The class the maps give (phi, psi), by the lookup of the class assignment."""
    a, b = wrap(phi), wrap(psi)
    if a == -180.0:
        a = -180.0
    c = 19 + int(a * 0.1) if a != 180.0 else 37
    r = 19 - int(b * 0.1)
    c, r = min(c, 36), min(r, 36)
    return region(cell_phi(c), cell_psi(r))


def write_mnchdef(out):
    lines = [LETTERS]
    for name in STANDARD:
        lines.append('RESIDUE %s' % name)
        lines.append('  phi -180 ... +180 across, psi +180 ... -180 down; 10-degree cells')
        for r in range(1, 37):
            lines.append('  ' + ''.join(region(cell_phi(c), cell_psi(r)) for c in range(1, 37)))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def mnch_observations(chains):
    obs = {name: {k: [] for k in LETTERS} for name in STANDARD}
    for ch in chains:
        for r in ch:
            if r['phi'] is None or r['psi'] is None:
                continue
            obs[r['name']][map_class(r['phi'], r['psi'])].append((r['phi'], r['psi']))
    return obs


def binormal(points, letter):
    """Mean phi, mean psi, sd phi, sd psi, correlation of the points of one class."""
    if len(points) < 10:
        return None
    phi = [p[0] for p in points]
    psi = [p[1] for p in points]
    mphi, sphi = circ_stats(phi, -360.0, 360.0)
    mpsi, spsi = circ_stats(psi, -360.0, 360.0)
    mphi, mpsi = wrap(mphi), wrap(mpsi)
    dphi = np.array([wrap(x - mphi) for x in phi])
    dpsi = np.array([wrap(x - mpsi) for x in psi])
    sphi = max(float(np.sqrt(np.mean(dphi * dphi))), 5.0)
    spsi = max(float(np.sqrt(np.mean(dpsi * dpsi))), 5.0)
    corr = float(np.mean(dphi * dpsi) / (sphi * spsi))
    corr = min(max(corr, -0.9), 0.9)
    if map_class(mphi, mpsi) != letter:
        return None
    return (mphi, mpsi, sphi, spsi, corr)


def write_mnch(chains, out):
    obs = mnch_observations(chains)
    pooled = {k: [p for name in STANDARD for p in obs[name][k]] for k in LETTERS}
    lines = ['# Main-chain class library of trevanix (generated by tools/gen_classes.py).',
             '#',
             '# Per residue type five lists of one value per class (%s):' % ' '.join(LETTERS),
             '# mean phi, mean psi, sd phi, sd psi (degrees) and the phi/psi correlation.',
             '# START:',
             '%d %d' % (len(STANDARD), len(LETTERS))]
    for name in STANDARD:
        params = []
        for k in LETTERS:
            p = binormal(obs[name][k], k) or binormal(pooled[k], k)
            if p is None:
                c = CENTRES[k]
                p = (c[0], c[1], 15.0, 15.0, 0.0)
            params.append(p)
        lines.append(name)
        for i in range(5):
            fmt = '%.3f' if i == 4 else '%.1f'
            lines.append(' '.join(fmt % p[i] for p in params))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return obs


def normalised(counts, prior=None, strength=10.0):
    if prior is None:
        w = [c + 1.0 for c in counts]
    else:
        w = [c + strength * p for c, p in zip(counts, prior)]
    s = sum(w)
    w = [x / s for x in w]
    # Four decimals; the largest absorbs the rounding so the printed sum is 1.
    r = [round(x, 4) for x in w]
    i = r.index(max(r))
    r[i] = round(r[i] + 1.0 - sum(r), 4)
    return r


def write_weights(chains, obs):
    per_type = {}
    for name in STANDARD:
        per_type[name] = normalised([len(obs[name][k]) for k in LETTERS])
    head = ['# Main-chain class weights of trevanix (generated by tools/gen_classes.py).',
            '#',
            '# Classes: %s.' % ' '.join(LETTERS)]
    with open(os.path.join(LIB, 'mnch1.lib'), 'w') as f:
        f.write('\n'.join(head + ['# One line per residue type: the name and the prior weight of each class.',
                                  '# START:', str(len(LETTERS))]) + '\n')
        for name in STANDARD:
            f.write('%-4s %s\n' % (name, ' '.join('%.4f' % x for x in per_type[name])))
    # Class counts of residue a next to residue b (following or preceding).
    nxt = {(a, b): [0] * len(LETTERS) for a in STANDARD for b in STANDARD}
    prv = {(a, b): [0] * len(LETTERS) for a in STANDARD for b in STANDARD}
    for ch in chains:
        for i, r in enumerate(ch):
            if r['phi'] is None or r['psi'] is None:
                continue
            k = LETTERS.index(map_class(r['phi'], r['psi']))
            if i + 1 < len(ch):
                nxt[(r['name'], ch[i + 1]['name'])][k] += 1
            if i > 0:
                prv[(r['name'], ch[i - 1]['name'])][k] += 1
    # The first pair table is read by the preceding residue, the second by
    # the following one.
    for fname, table, what in (('mnch2.lib', prv, 'preceded by'), ('mnch3.lib', nxt, 'followed by')):
        with open(os.path.join(LIB, fname), 'w') as f:
            f.write('\n'.join(head + ['# One line per pair: the weights of the classes of the first residue',
                                      '# when it is %s the second one (counts shrunk towards' % what,
                                      '# the weights of the first residue type).',
                                      '# START:', str(len(LETTERS))]) + '\n')
            for a in STANDARD:
                for b in STANDARD:
                    w = normalised(table[(a, b)], per_type[a])
                    f.write('%-4s %-4s %s\n' % (a, b, ' '.join('%.4f' % x for x in w)))


# ---------------------------------------------------------------- secondary structure

def windows(chains, letter, n):
    out = []
    for ch in chains:
        for i in range(len(ch) - n + 1):
            if all(ch[i + k]['ss'] == letter for k in range(n)):
                out.append(np.array([ch[i + k]['ca'] for k in range(n)]))
    return out


def dist_matrix(w):
    d = w[:, None, :] - w[None, :, :]
    return np.sqrt((d * d).sum(axis=2))


def fragment_fit(w, ideal):
    d = dist_matrix(w)
    iu = np.triu_indices(len(w), 1)
    diff = d[iu] - ideal[iu]
    return float(np.sqrt(np.mean(diff * diff))), float(np.max(np.abs(diff)))


def round_up(x, step=0.05):
    return math.ceil(x / step - 1e-9) * step


def partner_distances(chains):
    """Distance from every DSSP strand residue to the nearest C-alpha of the
    same structure more than two positions away along its chain."""
    by_structure = {}
    for ch in chains:
        by_structure.setdefault(ch[0]['sid'], []).append(ch)
    out = []
    for runs in by_structure.values():
        for a, ch in enumerate(runs):
            for i, r in enumerate(ch):
                if r['ss'] != 'E':
                    continue
                best = 1e9
                for b, other in enumerate(runs):
                    for j, q in enumerate(other):
                        if a == b and abs(i - j) <= 2:
                            continue
                        best = min(best, float(np.linalg.norm(q['ca'] - r['ca'])))
                out.append(best)
    return out


def write_sstruc(chains, out):
    report = []
    entries = []
    for code, letter, n, min_len in ((2, 'H', 5, 4), (1, 'E', 4, 3)):
        ws = windows(chains, letter, n)
        ideal = np.mean([dist_matrix(w) for w in ws], axis=0)
        fits = np.array([fragment_fit(w, ideal) for w in ws])
        rms_match = round_up(np.percentile(fits[:, 0], 95))
        diff_match = round_up(np.percentile(fits[:, 1], 95))
        rms_kink = round_up(np.percentile(fits[:, 0], 99.5))
        diff_kink = round_up(np.percentile(fits[:, 1], 99.5))
        partner = 0.0
        if letter == 'E':
            d = partner_distances(chains)
            partner = round_up(np.percentile(d, 95))
            report.append('E: nearest partner C-alpha, median %.2f, 95th percentile %.2f' % (np.median(d), partner))
        # Windows of the other residues that the thresholds would take for this element.
        others = [np.array([ch[i + k]['ca'] for k in range(n)])
                  for ch in chains for i in range(len(ch) - n + 1)
                  if all(ch[i + k]['ss'] not in (letter, '?') for k in range(n))]
        false = sum(1 for w in others if (lambda f: f[0] <= rms_match and f[1] <= diff_match)(fragment_fit(w, ideal)))
        report.append('%s: %d DSSP windows of %d residues, %d other windows of which %d (%.1f%%) match'
                      % (letter, len(ws), n, len(others), false, 100.0 * false / max(len(others), 1)))
        entries.append((code, n, (rms_match, diff_match, rms_kink, diff_kink, partner, float(min_len)), ideal))
    lines = ['# Secondary-structure library of trevanix (generated by tools/gen_classes.py).',
             '#',
             '# ENTRY: code (2 helix, 1 strand), fragment length n and six thresholds',
             '# in the layout (2i3,6f5.2) from column 7: RMS and largest distance',
             '# difference of a match, RMS and difference of a kink, largest distance',
             '# to a strand partner, shortest element.  Then the n x n ideal C-alpha',
             '# distance matrix, measured on DSSP helices and strands.']
    for code, n, th, ideal in entries:
        lines.append('ENTRY:%3d%3d%s' % (code, n, ''.join('%5.2f' % x for x in th)))
        for i in range(n):
            lines.append(' '.join('%6.2f' % ideal[i][j] for j in range(n)))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return report


def main():
    chains = pdb_sample.sample(pdb_sample.EVALUATION_HELD_OUT)
    write_resdih(chains, os.path.join(LIB, 'resdih.lib'))
    write_mnchdef(os.path.join(LIB, 'mnchdef.lib'))
    obs = write_mnch(chains, os.path.join(LIB, 'mnch.lib'))
    write_weights(chains, obs)
    report = write_sstruc(chains, os.path.join(LIB, 'sstruc.lib'))
    # Checks against DSSP: how the classes of the maps split helix and strand residues.
    for letter in ('H', 'E', 'P'):
        counts = {k: 0 for k in LETTERS}
        for ch in chains:
            for r in ch:
                if r['ss'] == letter and r['phi'] is not None and r['psi'] is not None:
                    counts[map_class(r['phi'], r['psi'])] += 1
        total = max(sum(counts.values()), 1)
        print('DSSP %s residues by class: %s' % (letter, ', '.join('%s %.1f%%' % (k, 100.0 * v / total)
                                                                 for k, v in counts.items())))
    for line in report:
        print(line)


if __name__ == '__main__':
    main()
