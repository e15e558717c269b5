#!/usr/bin/python3
"""Overlaps in models built from internal coordinates alone.

The program builds each sequence (code 53, BUILD_ALL_ATOMS on) with the
all-hydrogen and the heavy-atom topology library; gemmi reads the models and
scipy's cKDTree finds every pair of atoms four or more bonds apart (bonds
from the library's BOND lines, the peptide bonds and the terminal patches)
whose Bondi spheres (H 1.1 A) overlap.  No building warning (464-475) is
logged and every atom is placed.

Ubiquitin (1UBQ): no pair overlaps by more than 0.4 A but two kinds that the
side-chain dihedrals cannot move, each with its own bound: hydrogen bonds (a
hydrogen on N or O and an N or O atom: glycine's HN and O, 0.45 A in the
strand the entries build) up to 0.5 A, and pairs of a residue and the
proline after it up to 0.6 A.  The latter come from the force field's X-Pro
peptide (C-N 1.30 A, CA-C-N 112.5 degrees; 1.34 A and 117 in crystal
structures): at the residue's strand psi its HA lies 2.2 A from the
proline's CD (ILE36/PRO37 0.59 A; ubiquitin's crystal structure has the
same contact at 0.56 A, its HA placed as the builder does).  No psi clears
it for every type: the HA leaves the CD from a psi of about 155 degrees,
where the gamma carbon of ILE, VAL and THR (chi1 as the entries set it)
meets the CD instead (1.05 A); their best psi leaves 0.56 A.
1FI8 chain A (t-coffee examples, when present) and three random sequences
of the twenty types are built and reported; their worst overlap is bounded
by 1.2 A (a chain of 300 residues built in one conformation may come back
onto itself far along the sequence).  Twelve more random sequences of 300
residues, built with the heavy-atom library, cover every pattern of residue
types a few residues apart: no two atoms of residues up to four apart
overlap by more than 0.4 A.  In every model, each trans X-Pro peptide has
the geometry of structures (C-N 1.341 A, CA-C-N 117.2 and C-N-CA 121.1
degrees, CA-CA 3.82 A in lib/README.md's sample): C-N 1.32-1.36 A, CA-C-N
115-119 degrees, CA-CA 3.74-3.88 A (built 3.76: the force field's CA-C and
N-CA bonds of proline, 1.49 and 1.434 A, are shorter than the structures').

    build_overlap_test.py TREVANIX LIBS_LIST WORK_DIR [LIB_DIR]

With LIB_DIR the topology libraries are read from there (to try others).
Prints the worst pairs; exits 77 (skipped) without gemmi, numpy or scipy.
"""
import math
import os
import random
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_job  # noqa: E402

gemmi = example_job.module_or_skip('gemmi')
np = example_job.module_or_skip('numpy')
spatial = example_job.module_or_skip('scipy.spatial')

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIBRARIES = ('topology_full.lib', 'topology_heavy_atoms.lib')
LIMIT = 0.4
HYDROGEN_BOND_LIMIT = 0.5
BEFORE_PROLINE_LIMIT = 0.6
OTHER_SEQUENCE_LIMIT = 1.2
LOCAL_SPAN = 4            # residues apart at most for the local patterns
PATTERN_SEQUENCES = 12
XPRO_RANGES = {'C-N': (1.32, 1.36), 'CA-C-N': (115.0, 119.0), 'CA-CA': (3.74, 3.88)}
UBIQUITIN = 'MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG'
ONE = {'A': 'ALA', 'C': 'CYS', 'D': 'ASP', 'E': 'GLU', 'F': 'PHE', 'G': 'GLY', 'H': 'HIS', 'I': 'ILE',
       'K': 'LYS', 'L': 'LEU', 'M': 'MET', 'N': 'ASN', 'P': 'PRO', 'Q': 'GLN', 'R': 'ARG', 'S': 'SER',
       'T': 'THR', 'V': 'VAL', 'W': 'TRP', 'Y': 'TYR'}
BONDI = {'H': 1.1, 'C': 1.7, 'N': 1.55, 'O': 1.52, 'S': 1.8}

SCRIPT = """READ_TOPOLOGY FILE_NAME = '{lib}'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = '{name}.ali', ALIGN_CODES = '{name}'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = '{name}'
BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES', BUILD_ALL_ATOMS = ON
WRITE_MODEL FILE_NAME = '{name}.pdb'
"""


def library_bonds(path):
    """Entry name -> list of bonded name pairs ('+N' names the next residue's N)."""
    bonds, cur = defaultdict(list), None
    for line in open(path):
        w = line.split('!')[0].split()
        if not w:
            continue
        if w[0] in ('RESI', 'PRES'):
            cur = w[1]
        elif w[0] == 'BOND' and cur is not None:
            bonds[cur] += [(w[k], w[k + 1]) for k in range(1, len(w) - 1, 2)]
    return bonds


def first_patch(name):
    return {'GLY': 'GLYP', 'PRO': 'PROP'}.get(name, 'NTER')


def bond_graph(residues, bonds):
    """Neighbour sets over atom indices; `residues` lists (name, {atom: index})."""
    nb = defaultdict(set)
    for k, (name, atoms) in enumerate(residues):
        entries = [name] + (['CTER'] if k == len(residues) - 1 else [])
        entries += [first_patch(name)] if k == 0 else []
        for e in entries:
            for a, b in bonds[e]:
                other = residues[k + 1][1] if k + 1 < len(residues) else {}
                i = atoms.get(a) if not a.startswith('+') else other.get(a[1:])
                j = atoms.get(b) if not b.startswith('+') else other.get(b[1:])
                if i is not None and j is not None:
                    nb[i].add(j)
                    nb[j].add(i)
    return nb


def within_three_bonds(nb, a):
    seen, front = {a}, {a}
    for _ in range(3):
        front = {n for e in front for n in nb[e]} - seen
        seen |= front
    return seen


def overlaps(pdb, lib_path):
    """(list of (overlap, kind, text) of every pair four or more bonds apart,
    sorted worst first, kind 'hbond', 'proline' or ''; number of atoms; number
    of atoms left undefined)."""
    st = gemmi.read_structure(pdb)
    residues, xyz, names, where, undefined = [], [], [], [], 0
    for k, res in enumerate(st[0][0]):
        atoms = {}
        for a in res:
            if a.pos.x <= -998.0:
                undefined += 1
            atoms[a.name] = len(xyz)
            xyz.append((a.pos.x, a.pos.y, a.pos.z))
            names.append('%s%d:%s' % (res.name, res.seqid.num, a.name))
            where.append(k)
        residues.append((res.name, atoms))
    elements = [re.sub(r'^\d', '', n.split(':')[1])[0] for n in names]
    radius = np.array([BONDI[e] for e in elements])
    xyz = np.array(xyz)
    nb = bond_graph(residues, library_bonds(lib_path))

    def polar_h(i):
        return elements[i] == 'H' and any(elements[n] in 'NO' for n in nb[i])

    tree = spatial.cKDTree(xyz)
    found = []
    for i, j in sorted(tree.query_pairs(2 * max(BONDI.values()))):
        ov = radius[i] + radius[j] - float(np.linalg.norm(xyz[i] - xyz[j]))
        if ov <= 0.0 or j in within_three_bonds(nb, i):
            continue
        first, second = sorted((where[i], where[j]))
        if (polar_h(i) and elements[j] in 'NO') or (polar_h(j) and elements[i] in 'NO'):
            kind = 'hbond'
        elif second == first + 1 and residues[second][0] == 'PRO':
            kind = 'proline'
        else:
            kind = ''
        found.append((ov, kind, '%s %s %.3f%s' % (names[i], names[j], ov, ' (%s)' % kind if kind else ''),
                      second - first))
    found.sort(reverse=True)
    return found, len(xyz), undefined


def xpro_geometry(pdb):
    """(C-N, CA-C-N, CA-CA) of every trans X-Pro peptide of a model, with its label."""
    st = gemmi.read_structure(pdb)
    res = list(st[0][0])
    out = []
    for a, b in zip(res, res[1:]):
        if b.name != 'PRO':
            continue
        ca, c, n, ca2 = a.find_atom('CA', '*'), a.find_atom('C', '*'), b.find_atom('N', '*'), b.find_atom('CA', '*')
        if None in (ca, c, n, ca2):
            continue
        if abs(math.degrees(gemmi.calculate_dihedral(ca.pos, c.pos, n.pos, ca2.pos))) < 150.0:
            continue
        out.append(('%s%d-PRO%d' % (a.name, a.seqid.num, b.seqid.num),
                    {'C-N': c.pos.dist(n.pos), 'CA-C-N': math.degrees(gemmi.calculate_angle(ca.pos, c.pos, n.pos)),
                     'CA-CA': ca.pos.dist(ca2.pos)}))
    return out


def beyond(found, acceptance):
    """The pairs above their bound."""
    if acceptance == 'local':
        return [t for ov, kind, t, span in found if ov > LIMIT and span <= LOCAL_SPAN]
    if not acceptance:
        return [t for ov, kind, t, span in found if ov > OTHER_SEQUENCE_LIMIT]
    limit = {'': LIMIT, 'hbond': HYDROGEN_BOND_LIMIT, 'proline': BEFORE_PROLINE_LIMIT}
    return [t for ov, kind, t, span in found if ov > limit[kind]]


def sequences(work):
    seqs = [('ubq', UBIQUITIN)]
    path = os.path.join(example_job.EXAMPLES, '1FI8.pdb.gz')
    if os.path.exists(path):
        st = gemmi.read_structure(path)
        st.remove_ligands_and_waters()
        chain = st[0]['A']
        seqs.append(('fi8', ''.join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper()
                                    for r in chain)))
    rng = random.Random(18)
    for k in range(3):
        seqs.append(('random%d' % k, ''.join(rng.choice(sorted(ONE)) for _ in range(300))))
    return seqs


def pattern_sequences():
    rng = random.Random(7)
    return [('pattern%d' % k, ''.join(rng.choice(sorted(ONE)) for _ in range(300)))
            for k in range(PATTERN_SEQUENCES)]


def main():
    trv, libs, work = sys.argv[1:4]
    lib_dir = sys.argv[4] if len(sys.argv) > 4 else os.path.join(ROOT, 'lib')
    os.makedirs(work, exist_ok=True)
    failed = False
    for lib in LIBRARIES:
        lib_path = os.path.join(lib_dir, lib)
        worst_all = (0.0, '')
        runs = sequences(work) + (pattern_sequences() if lib == 'topology_heavy_atoms.lib' else [])
        for name, seq in runs:
            lines = [seq[k:k + 75] for k in range(0, len(seq), 75)]
            open(os.path.join(work, name + '.ali'), 'w').write(
                '>P1;%s\nsequence:%s:1:A:%d:A:::-1.00:-1.00\n%s*\n' % (name, name, len(seq), '\n'.join(lines)))
            log = example_job.run_script(trv, libs, work, name, SCRIPT.format(lib=lib_path, name=name))
            if log is None:
                return 1
            warned = sorted(set(int(m) for m in re.findall(r'_(\d+)_>', log) if 464 <= int(m) <= 475))
            found, natm, undefined = overlaps(os.path.join(work, name + '.pdb'), lib_path)
            bad = beyond(found, 'local' if name.startswith('pattern') else name == 'ubq')
            worst = found[0] if found else (0.0, '', 'none', 0)
            worst_all = max(worst_all, worst[:1] + worst[2:3])
            plain = [f for f in found if not f[1]]
            for label, g in xpro_geometry(os.path.join(work, name + '.pdb')):
                off = ['%s %.3f' % (k, v) for k, v in g.items() if not XPRO_RANGES[k][0] <= v <= XPRO_RANGES[k][1]]
                if off:
                    bad.append('X-Pro peptide %s: %s' % (label, ', '.join(off)))
            print('%s %s: %d atoms, worst overlap %s; worst apart from hydrogen bonds and prolines %s; '
                  '%d pairs beyond their bound' % (lib, name, natm, worst[2], plain[0][2] if plain else 'none',
                                                   len(bad)))
            for t in bad[:40]:
                print('  ' + t)
            if warned or undefined or bad:
                failed = True
                if warned:
                    print('  building warnings', warned)
                if undefined:
                    print('  %d atoms undefined' % undefined)
        print('%s: worst %s' % (lib, worst_all[1]))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
