#!/usr/bin/python3
"""Generates lib/stat_pair.lib: the statistical pair term of the modelling
road's last pass (MODE records of a parameter library: one cubic spline of
the distance for each pair of atom classes, restraint group 31).

The classes are those of lib/atom_classes.lib (the CHARMM22 atom types of
the heavy atoms).  For each pair of classes a, b the term is

    E_ab(r) = S_ab(r) + WEIGHT * RT * P_ab(r)

P_ab is the potential of mean force of the two classes' distance in the
structure sample of tools/pdb_sample.py, less the check-part entries of the
modelling benchmark (2HHB, 1A0Q, 1CS4; the held-out proteins are never in
the sample), in units of RT:

    P_ab(r) = -ln[(n_ab(r) + m) / (ref_ab(r) + m)]

n_ab(r) counts the pairs of heavy atoms of two different residues (two or
more apart in a chain, or of two chains) in the 0.25 A bin of r;
ref_ab(r) = N_ab n(r) / N is the count the classes would have if their pairs
were spread over the distances as all pairs are (the quasi-chemical
reference state); m = PSEUDO takes a class pair seen rarely towards 0.
Counts are smoothed over neighbouring bins (1-2-1) before the ratio; below
the shortest distance at which the pair is seen P does not fall towards
shorter distances (the counts say nothing there); P is 0 at the upper end.

S_ab is the soft-sphere overlap penalty of the road's other passes, the
lower bound RT/2 ((r - r0)/SD)^2 below r0 = FACTOR (R_a + R_b) with the
heavy-atom radii (atom model 3) of lib/radii.lib: the soft-sphere and the
statistical terms are exclusive in one optimisation, so the pass that uses
this term gets the clash penalty from it.  WEIGHT (2) was chosen on the
tuning pairs of tools/modelling_benchmark.py (1 and 4 gave less accurate
models); FACTOR and SD are the road's RADII_FACTOR and SPHERE_STDV.

The spline's values are tabulated every STEP A from XLO to XMAX (the pair
list's reach in the pass, CONTACT_SHELL).

Usage: gen_stat_pair.py [OUT]   (default lib/stat_pair.lib)
"""
import os
import sys

import numpy as np

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
import pdb_sample  # noqa: E402

ROOT = os.path.dirname(TOOLS)
CHECK_ENTRIES = ('2HHB', '1A0Q', '1CS4')
BIN_LO, DX = 2.5, 0.25       # histogram bin centres from BIN_LO to XMAX
XLO, XMAX, STEP = 1.5, 6.0, 0.05
PSEUDO = 20.0
WEIGHT = 2.0
FACTOR, SD = 0.9, 0.05
ATOM_MODEL = 3
RT = 0.5900991  # the energy unit of the restraints' probability-based forms


def read_classes(path):
    names, members = [], {}
    with open(path) as f:
        for line in f:
            if line.startswith('ATMGRP'):
                names.append(line[6:].split()[0])
            elif line.startswith('ATOM  ') and names:
                res, atom = line[6:].split()[:2]
                members[(res, atom)] = len(names) - 1
    return names, members


def read_radii(path):
    radii = {}
    with open(path) as f:
        started = False
        for line in f:
            if line.startswith('# START:'):
                started = True
                continue
            w = line.split()
            if not started or line.startswith('#') or len(w) < 2 + ATOM_MODEL:
                continue
            radii[w[1]] = float(w[1 + ATOM_MODEL])
    return radii


def structure_atoms(path, members):
    """(class index, chain index, residue number, xyz) of the heavy atoms of
    the standard residues of a structure's first model."""
    import gemmi
    st = gemmi.read_pdb_string(pdb_sample.atom_records_text(path))
    st.remove_hydrogens()
    st.remove_alternative_conformations()
    model = st[0]
    sg = []
    for ci, ch in enumerate(model):
        for ri, r in enumerate(ch):
            if r.name == 'CYS':
                a = r.find_atom('SG', '*')
                if a is not None:
                    sg.append(((ci, ri), a.pos))
    bridged = set()
    for i in range(len(sg)):
        for j in range(i + 1, len(sg)):
            if sg[i][1].dist(sg[j][1]) < 2.5:
                bridged.update((sg[i][0], sg[j][0]))
    cls, chain, seqno, xyz = [], [], [], []
    for ci, ch in enumerate(model):
        k = 0
        for ri, r in enumerate(ch):
            if r.het_flag != 'A' or r.name not in pdb_sample.STANDARD:
                continue
            k += 1
            res = 'CSS' if (ci, ri) in bridged else r.name
            for a in r:
                c = members.get((res, a.name))
                if c is None and res == 'CSS':
                    c = members.get(('CYS', a.name))
                if c is None:
                    continue
                cls.append(c)
                chain.append(ci)
                seqno.append(k)
                xyz.append((a.pos.x, a.pos.y, a.pos.z))
    return np.array(cls, int), np.array(chain, int), np.array(seqno, int), np.array(xyz, float)


def count_pairs(files, members, nclass, nbin):
    from scipy.spatial import cKDTree
    counts = np.zeros((nclass, nclass, nbin))
    seen = set()
    for path in files:
        try:
            cls, chain, seqno, xyz = structure_atoms(path, members)
        except (RuntimeError, ValueError):
            continue
        if len(cls) == 0:
            continue
        key = (len(cls), round(float(xyz.sum()), 1))
        if key in seen:  # the same structure under another file name
            continue
        seen.add(key)
        pairs = cKDTree(xyz).query_pairs(XMAX + DX / 2, output_type='ndarray')
        i, j = pairs[:, 0], pairs[:, 1]
        keep = (chain[i] != chain[j]) | (np.abs(seqno[i] - seqno[j]) >= 2)
        i, j = i[keep], j[keep]
        d = np.linalg.norm(xyz[i] - xyz[j], axis=1)
        b = np.floor((d - (BIN_LO - DX / 2)) / DX).astype(int)
        ok = (b >= 0) & (b < nbin)
        np.add.at(counts, (cls[i][ok], cls[j][ok], b[ok]), 1)
        np.add.at(counts, (cls[j][ok], cls[i][ok], b[ok]), 1)
    return counts, len(seen)


def smooth(x):
    return np.convolve(np.pad(x, 1, mode='edge'), [0.25, 0.5, 0.25], mode='valid')


def mean_force(counts):
    """P_ab at the bin centres, in units of RT (for b >= a; the counts are
    symmetric)."""
    nclass, _, nbin = counts.shape
    total_r = counts.sum(axis=(0, 1))
    total = total_r.sum()
    p = np.zeros_like(counts)
    for a in range(nclass):
        for b in range(a, nclass):
            n = smooth(counts[a, b])
            ref = smooth(counts[a, b].sum() * total_r / total)
            v = -np.log((n + PSEUDO) / (ref + PSEUDO))
            # Below the shortest distance at which the pair is seen, the
            # counts say nothing: the energy does not fall there.
            seen = np.nonzero(counts[a, b] > 0)[0]
            first = int(seen[0]) if len(seen) else nbin - 1
            for k in range(first - 1, -1, -1):
                v[k] = max(v[k], v[k + 1])
            p[a, b] = v - v[-1]
    return p


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'lib', 'stat_pair.lib')
    names, members = read_classes(os.path.join(ROOT, 'lib', 'atom_classes.lib'))
    radii = read_radii(os.path.join(ROOT, 'lib', 'radii.lib'))
    missing = [n for n in names if n not in radii]
    if missing:
        sys.exit(f'no radius for the classes {missing}')
    nbin = int(round((XMAX - BIN_LO) / DX)) + 1
    files = pdb_sample.source_files(extra=CHECK_ENTRIES)
    counts, nstruct = count_pairs(files, members, len(names), nbin)
    pmf = mean_force(counts)
    centres = BIN_LO + DX * np.arange(nbin)
    npts = int(round((XMAX - XLO) / STEP)) + 1
    r = XLO + STEP * np.arange(npts)
    lines = ['* Statistical pair term of the atom classes (generated by tools/gen_stat_pair.py).',
             f'* {nstruct} structures of the sample of tools/pdb_sample.py, less {", ".join(CHECK_ENTRIES)};',
             f'* mean force of pairs of residues two or more apart (bins {DX} A, pseudo count {PSEUDO:g})',
             f'* times {WEIGHT:g} RT, plus the soft-sphere overlap penalty (radii of atom model {ATOM_MODEL}',
             f'* times {FACTOR}, deviation {SD} A); kcal/mol, from {XLO} to {XMAX} A every {STEP} A.',
             '* TRV5: the splines are completed as read.  Record: form 10 (cubic spline), values,',
             '* feature 1 (distance), group 31, two classes, six header values (1, lower end, upper',
             '* end, step, slopes at the ends), the values.',
             'TRV5']
    for a in range(len(names)):
        for b in range(a, len(names)):
            r0 = FACTOR * (radii[names[a]] + radii[names[b]])
            soft = np.where(r < r0, 0.5 * RT * ((r - r0) / SD) ** 2, 0.0)
            e = soft + WEIGHT * RT * np.interp(r, centres, pmf[a, b])
            vals = ' '.join('%.4f' % x for x in e)
            lines.append(f'R 10 {npts} 1 31 2 {6 + npts} 0 {names[a]} {names[b]} '
                         f'1.0 {XLO} {XMAX} {STEP} 0.0 0.0 {vals}')
    lines.append('END')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print(f'{out}: {len(names) * (len(names) + 1) // 2} class pairs from {nstruct} structures')


if __name__ == '__main__':
    main()
