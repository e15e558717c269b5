#!/usr/bin/python3
"""Generates the small start-up libraries of lib/:

  lib/feats.lib         restraint vocabulary: counts of forms, features and
                        restraint groups, and the names of the 35 groups (FEATS_LIB)
  lib/atmeqv.lib        equivalent atoms of every pair of the 20 amino acids (ATMEQV_LIB)
  lib/atom_classes.lib  atom classes: the CHARMM22 heavy-atom type of every atom of
                        the 20 amino acids (gromacs-data charmm27.ff/aminoacids.rtp)
  lib/resgrp.lib        residue groups (RESGRP_LIB)
  lib/pdb_entries.lib   PDB-entry list (PDBENT_LIB; empty)

(lib/trvprm.lib, the numeric parameter sets, comes from tools/gen_trvprm.py.)

Run: /usr/bin/python3 tools/gen_small_libs.py
"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, 'lib')
RTP = '/usr/share/gromacs/top/charmm27.ff/aminoacids.rtp'
STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']


def write(name, lines):
    with open(os.path.join(LIB, name), 'w') as f:
        f.write('\n'.join(lines) + '\n')


# ------------------------------------------------------------------ FEATS_LIB
GROUPS = [
    'Bond lengths', 'Bond angles', 'Cosine dihedral angles', 'Improper dihedral angles',
    'Soft-sphere contacts', 'Lennard-Jones contacts', 'Coulomb interactions',
    'Main-chain hydrogen-bond distances', 'Distances, set 1', 'Distances, set 2',
    'Template phi dihedral angles', 'Template psi dihedral angles', 'Template omega dihedral angles',
    'Template chi1 dihedral angles', 'Template chi2 dihedral angles', 'Template chi3 dihedral angles',
    'Template chi4 dihedral angles', 'Disulfide bond lengths', 'Disulfide bond angles',
    'Disulfide dihedral angles', 'Distances, set 3', 'Distances, set 4', 'Distances, set 5',
    'Template chi5 dihedral angles', 'Binormal phi/psi pairs', 'Distances, set 6',
    'Helix distances (CA-CA, O-O, O-CA)', 'Distances, set 7', 'Distances, set 8', 'Distances, set 9',
    'Statistical non-bonded pairs', 'One-atom terms', 'Other restraints, set 1',
    'Other restraints, set 2', 'Other restraints, set 3',
]


def feats():
    assert len(GROUPS) == 35 and all(len(g) <= 40 for g in GROUPS)
    lines = ['10', '12', '35', 'Restraint groups (columns 6-45 the name):']
    lines += ['%4d %s' % (i, g) for i, g in enumerate(GROUPS, 1)]
    write('feats.lib', lines)


# ------------------------------------------------------------------ ATMEQV_LIB
# Atoms by position along the side chain; atoms at the same position of two
# residue types are equivalent (SER OG ~ CYS SG ~ THR OG1, VAL CG1 ~ ILE CG1).
BACKBONE = [('N', 'N'), ('CA', 'CA'), ('C', 'C'), ('O', 'O')]
SIDE = {
    'ALA': [('B', 'CB')],
    'CYS': [('B', 'CB'), ('G1', 'SG')],
    'ASP': [('B', 'CB'), ('G1', 'CG'), ('D1', 'OD1'), ('D2', 'OD2')],
    'GLU': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD'), ('E1', 'OE1'), ('E2', 'OE2')],
    'PHE': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD1'), ('D2', 'CD2'), ('E1', 'CE1'), ('E2', 'CE2'), ('Z', 'CZ')],
    'GLY': [],
    'HIS': [('B', 'CB'), ('G1', 'CG'), ('D1', 'ND1'), ('D2', 'CD2'), ('E1', 'CE1'), ('E2', 'NE2')],
    'ILE': [('B', 'CB'), ('G1', 'CG1'), ('G2', 'CG2'), ('D1', 'CD1')],
    'LYS': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD'), ('E1', 'CE'), ('Z', 'NZ')],
    'LEU': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD1'), ('D2', 'CD2')],
    'MET': [('B', 'CB'), ('G1', 'CG'), ('D1', 'SD'), ('E1', 'CE')],
    'ASN': [('B', 'CB'), ('G1', 'CG'), ('D1', 'OD1'), ('D2', 'ND2')],
    'PRO': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD')],
    'GLN': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD'), ('E1', 'OE1'), ('E2', 'NE2')],
    'ARG': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD'), ('E1', 'NE'), ('Z', 'CZ'), ('H1', 'NH1'), ('H2', 'NH2')],
    'SER': [('B', 'CB'), ('G1', 'OG')],
    'THR': [('B', 'CB'), ('G1', 'OG1'), ('G2', 'CG2')],
    'VAL': [('B', 'CB'), ('G1', 'CG1'), ('G2', 'CG2')],
    'TRP': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD1'), ('D2', 'CD2'), ('E1', 'NE1'), ('E2', 'CE2'),
            ('E3', 'CE3'), ('Z2', 'CZ2'), ('Z3', 'CZ3'), ('H2', 'CH2')],
    'TYR': [('B', 'CB'), ('G1', 'CG'), ('D1', 'CD1'), ('D2', 'CD2'), ('E1', 'CE1'), ('E2', 'CE2'),
            ('Z', 'CZ'), ('H', 'OH')],
}
ORDER = ['N', 'CA', 'C', 'O', 'B', 'G1', 'G2', 'D1', 'D2', 'E1', 'E2', 'E3', 'Z', 'Z2', 'Z3', 'H', 'H1', 'H2']


def atmeqv():
    lines = []
    for i, a in enumerate(STANDARD):
        for b in STANDARD[i + 1:]:
            pa = dict(BACKBONE + SIDE[a])
            pb = dict(BACKBONE + SIDE[b])
            # Every position either type has; "-" where the other lacks it.
            positions = [p for p in ORDER if p in pa or p in pb]
            assert len(positions) <= 30
            lines.append('%-4s %-4s %4d' % (a, b, len(positions)))
            lines.append('  ' + ''.join('%-4s ' % pa.get(p, '-') for p in positions).rstrip())
            lines.append('  ' + ''.join('%-4s ' % pb.get(p, '-') for p in positions).rstrip())
    write('atmeqv.lib', lines)


# ------------------------------------------------------------------ atom classes
PDB_NAME = {('ILE', 'CD'): 'CD1'}


def rtp_types():
    """Heavy-atom CHARMM type of every atom of the 20 amino acids (HIS as HSD)."""
    types = {}
    entry, in_atoms = None, False
    want = {('HSD' if r == 'HIS' else r): r for r in STANDARD}
    with open(RTP) as f:
        for line in f:
            s = line.split(';')[0].strip()
            m = re.match(r'\[\s*(\w+)\s*\]', s)
            if m:
                name = m.group(1)
                if name == 'atoms':
                    in_atoms = entry is not None
                else:
                    in_atoms = False
                    if name not in ('bonds', 'impropers', 'cmap', 'dihedrals'):
                        entry = want.get(name)
                continue
            if in_atoms:
                w = s.split()
                if len(w) >= 2 and not w[0].startswith('H'):
                    types[(entry, PDB_NAME.get((entry, w[0]), w[0]))] = w[1]
    return types


def atom_classes():
    types = rtp_types()
    members = {}
    for res in STANDARD:
        for (r, atom), t in types.items():
            if r == res:
                members.setdefault(t, []).append((res, atom))
    # Disulfide-bonded cysteines (CSS), C-terminal oxygens of every residue, water.
    for (r, atom), t in types.items():
        if r == 'CYS':
            members.setdefault('SM' if atom == 'SG' else t, []).append(('CSS', atom))
    for res in STANDARD:
        for atom in ('OXT', 'OT1', 'OT2'):
            members.setdefault('OC', []).append((res, atom))
    members.setdefault('OT', []).append(('HOH', 'O'))
    lines = ['# Atom classes of trevanix (generated by tools/gen_small_libs.py).',
             '#',
             '# ATMGRP lines name a class (its CHARMM22 atom type, gromacs-data',
             '# charmm27.ff); ATOM lines give its members as residue and atom name.',
             '# CSS lists the atoms of disulfide-bonded cysteines.  Hydrogens have',
             '# no class.']
    for t in sorted(members):
        lines.append('ATMGRP %s' % t)
        for res, atom in members[t]:
            lines.append('ATOM  %-4s %s' % (res, atom))
    write('atom_classes.lib', lines)


# ------------------------------------------------------------------ the rest
def resgrp():
    write('resgrp.lib', [
        '# Residue groups of trevanix: each group a set of residue classes, one',
        '# class a line (a name and its one-letter codes).  Lines outside',
        '# BEGIN_GROUP ... END_GROUP are comments.',
        'BEGIN_GROUP physico-chemical classes',
        'HYDROPHOBIC  A V L I M F W C',
        'POLAR        S T N Q Y H',
        'POSITIVE     K R',
        'NEGATIVE     D E',
        'SPECIAL      G P',
        'END_GROUP',
        'BEGIN_GROUP side-chain size',
        'TINY         G A S',
        'SMALL        C T D N P V',
        'MEDIUM       E Q H I L M K',
        'LARGE        R F Y W',
        'END_GROUP',
    ])




def pdb_entries():
    write('pdb_entries.lib', [
        '# PDB-entry list of trevanix: one coordinate-file path a line; the file',
        '# of a structure code is looked up here when the atom-file directories',
        '# do not hold it.  Empty in the shipped library.',
    ])


def main():
    feats()
    atmeqv()
    atom_classes()
    resgrp()
    pdb_entries()


if __name__ == '__main__':
    main()
