#!/usr/bin/python3
"""Generates the radii libraries lib/radii.lib (RADII_LIB, also the system's
atom-type list) and lib/radii14.lib (RADII14_LIB, radii of 1-4 pairs).

Atom types: the CHARMM22 protein atom types of GROMACS' charmm27 force field
(gromacs-data: /usr/share/gromacs/top/charmm27.ff/atomtypes.atp, the protein
section up to SS), the ions of the same file, and UNDF, the undefined type.

Radius columns, one per atom model (nine models):
  models 1 and 2 (hydrogens included): the Lennard-Jones radius Rmin/2 of the
    type, sigma * 2^(1/6) / 2 from ffnonbonded.itp; for radii14.lib the 1-4
    value of the type's own [ pairtypes ] entry where there is one;
  models 3 to 9 (no hydrogens): the ProtOr united-atom radius of the type
    (freesasa: /usr/share/freesasa/protor.config), found through the atoms of
    the 20 amino acids (aminoacids.rtp gives each atom's CHARMM type, the
    ProtOr table its class); hydrogen types 0.00; ions their Lennard-Jones
    radius; heavy types that no amino-acid atom has, the ProtOr radius of
    their element.

Both files list the same types in the same order.
Run: /usr/bin/python3 tools/gen_radii.py
"""
import os
import re
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, 'lib')
FF = '/usr/share/gromacs/top/charmm27.ff'
PROTOR = '/usr/share/freesasa/protor.config'
NMODELS = 9
IONS = ['SOD', 'POT', 'CES', 'CAL', 'CLA', 'MG', 'ZN', 'FE']
UNDF_RADIUS = 1.80
STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']
# Residue entries of aminoacids.rtp that stand for the 20 amino acids.
RTP_NAME = {'HIS': 'HSD'}
# Atom names of the CHARMM entries that the PDB names differently.
PDB_NAME = {('ILE', 'CD'): 'CD1'}
PROTOR_ELEMENT = {'C': 1.88, 'N': 1.64, 'O': 1.46, 'S': 1.77}


def atom_types():
    """(name, element) of the protein types, in file order, then the ions."""
    types = []
    with open(os.path.join(FF, 'atomtypes.atp')) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith(';'):
                continue
            types.append(words[0])
            if words[0] == 'SS':
                break
    # Noble gases and other non-protein entries of the protein section stay out.
    types = [t for t in types if t not in ('HE', 'NE')]
    return types + IONS


def lj_radii():
    """Rmin/2 (Angstrom) per type, and the 1-4 value where the file has one."""
    rmin, rmin14 = {}, {}
    section = None
    with open(os.path.join(FF, 'ffnonbonded.itp')) as f:
        for line in f:
            s = line.split(';')[0].strip()
            if not s or s.startswith('#'):
                continue
            m = re.match(r'\[\s*(\w+)\s*\]', s)
            if m:
                section = m.group(1)
                continue
            w = s.split()
            if section == 'atomtypes' and len(w) >= 7 and w[0] not in rmin:
                rmin[w[0]] = float(w[5]) * 10.0 * 2 ** (1.0 / 6.0) / 2.0
            elif section == 'pairtypes' and len(w) >= 5 and w[0] == w[1] and w[0] not in rmin14:
                rmin14[w[0]] = float(w[3]) * 10.0 * 2 ** (1.0 / 6.0) / 2.0
    return rmin, rmin14


def protor_radii():
    """ProtOr radius per CHARMM type, by the majority class of its atoms."""
    radius, atom_class = {}, {}
    part = None
    with open(PROTOR) as f:
        for line in f:
            s = line.split('#')[0].strip()
            if not s:
                continue
            if s in ('types:', 'atoms:'):
                part = s
                continue
            w = s.split()
            if part == 'types:' and len(w) >= 2:
                radius[w[0]] = float(w[1])
            elif part == 'atoms:' and len(w) >= 3:
                atom_class[(w[0], w[1])] = w[2]
    votes = defaultdict(Counter)
    entry = None
    in_atoms = False
    with open(os.path.join(FF, 'aminoacids.rtp')) as f:
        for line in f:
            s = line.split(';')[0].strip()
            m = re.match(r'\[\s*(\w+)\s*\]', s)
            if m:
                name = m.group(1)
                if name == 'atoms':
                    in_atoms = True
                else:
                    in_atoms = False
                    entry = name if name in STANDARD or name in RTP_NAME.values() else None
                    if name in ('bonds', 'impropers', 'cmap'):
                        in_atoms = False
                continue
            if in_atoms and entry:
                w = s.split()
                if len(w) >= 2:
                    res = {v: k for k, v in RTP_NAME.items()}.get(entry, entry)
                    atom = PDB_NAME.get((res, w[0]), w[0])
                    c = atom_class.get((res, atom))
                    if c:
                        votes[w[1]][radius[c]] += 1
    return {t: v.most_common(1)[0][0] for t, v in votes.items()}


def element(t):
    return 'H' if t.startswith('H') else t[0]


def columns(types, rmin, protor, one_four):
    rows = []
    for t in types:
        lj = one_four.get(t, rmin[t]) if one_four is not None else rmin[t]
        if t in IONS:
            united = rmin[t]
        elif element(t) == 'H':
            united = 0.0
        else:
            united = protor.get(t, PROTOR_ELEMENT.get(element(t), UNDF_RADIUS))
        rows.append((t, [lj, lj] + [united] * (NMODELS - 2)))
    rows.append(('UNDF', [UNDF_RADIUS] * NMODELS))
    return rows


def write(path, title, rows):
    lines = ['# %s of trevanix (generated by tools/gen_radii.py).' % title,
             '#',
             '# One atom type a line: columns 5-8 the type name, then one radius',
             '# (Angstrom) per atom model in the layout (3x,1x,a4,99(1x,f5.2)).',
             '# Models 1 and 2 (with hydrogens): CHARMM22 Lennard-Jones Rmin/2 of',
             '# GROMACS charmm27.ff; models 3 to 9 (heavy atoms only): ProtOr',
             '# united-atom radii of freesasa.  See lib/README.md.',
             '# START:',
             '%4d' % NMODELS,
             '#  type' + ''.join('  m%-3d' % (m + 1) for m in range(NMODELS))]
    for i, (t, radii) in enumerate(rows, 1):
        lines.append('%3d %-4s%s' % (i, t, ''.join(' %5.2f' % r for r in radii)))
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    types = atom_types()
    rmin, rmin14 = lj_radii()
    missing = [t for t in types if t not in rmin]
    if missing:
        raise SystemExit('no Lennard-Jones radius for: %s' % ' '.join(missing))
    protor = protor_radii()
    write(os.path.join(LIB, 'radii.lib'), 'Radii library', columns(types, rmin, protor, None))
    write(os.path.join(LIB, 'radii14.lib'), 'Radii library of 1-4 pairs', columns(types, rmin, protor, rmin14))
    print('%d atom types (with UNDF); ProtOr classes found for %d types' % (len(types) + 1, len(protor)))


if __name__ == '__main__':
    main()
