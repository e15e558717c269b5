#!/usr/bin/python3
"""Handedness of the amino-acid centres of a PDB file: the CA of every
residue but glycine, and the CB of isoleucine and threonine.

A centre's handedness is the sign of an improper dihedral over its four
heavy neighbours: CA-N-C-CB for CA, CB-CA-CG1-CG2 for isoleucine's CB and
CB-CA-OG1-CG2 for threonine's CB.  In the natural (L, and 2S,3S for
isoleucine, 2S,3R for threonine) configuration each is near +34 degrees in
protein structures; a centre whose dihedral is negative is inverted.

    handedness.py FILE.pdb [FILE.pdb ...]

prints each inverted centre (chain, residue number, residue name, centre,
dihedral) and a count per file, and exits with status 1 when any file has an
inverted centre (0 when none has; 2 when a file cannot be read).  The first
model of a file is read (the first alternate location of each atom);
residues that lack one of a centre's four atoms are not judged.

Importable: `centres(path)` lists every centre judged and `inverted(path)`
the inverted ones, as Centre tuples.
"""
import collections
import math
import sys

Centre = collections.namedtuple('Centre', 'chain number residue atom dihedral')

# Centre atom and the three further atoms of its improper dihedral, by
# residue name ('*' for every residue that has a CB).
IMPROPERS = [
    ('*', ('CA', 'N', 'C', 'CB')),
    ('ILE', ('CB', 'CA', 'CG1', 'CG2')),
    ('THR', ('CB', 'CA', 'OG1', 'CG2')),
]


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def dihedral(p0, p1, p2, p3):
    """IUPAC dihedral p0-p1-p2-p3 in degrees."""
    b0, b1, b2 = _sub(p0, p1), _sub(p2, p1), _sub(p3, p2)
    norm = math.sqrt(_dot(b1, b1))
    if norm == 0.0:
        return 0.0
    b1 = (b1[0] / norm, b1[1] / norm, b1[2] / norm)
    v = _sub(b0, tuple(_dot(b0, b1) * c for c in b1))
    w = _sub(b2, tuple(_dot(b2, b1) * c for c in b1))
    return math.degrees(math.atan2(_dot(_cross(b1, v), w), _dot(v, w)))


def read_residues(path):
    """Residues of the first model in file order: (chain, number, name,
    {atom name: (x, y, z)})."""
    residues, index = [], {}
    with open(path, errors='replace') as f:
        for line in f:
            rec = line[:6]
            if rec == 'ENDMDL':
                break
            if rec not in ('ATOM  ', 'HETATM') or len(line) < 54:
                continue
            name = line[12:16].strip()
            resname, chain, number = line[17:20].strip(), line[21], line[22:27].strip()
            key = (chain, number, resname)
            if key not in index:
                index[key] = len(residues)
                residues.append((chain, number, resname, {}))
            atoms = residues[index[key]][3]
            if name in atoms:
                continue
            try:
                atoms[name] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
            except ValueError:
                continue
    return residues


def centres(path):
    """Every centre of the file that can be judged, in file order."""
    out = []
    for chain, number, resname, atoms in read_residues(path):
        if resname == 'GLY':
            continue
        for which, names in IMPROPERS:
            if which not in ('*', resname) or not all(n in atoms for n in names):
                continue
            out.append(Centre(chain, number, resname, names[0], dihedral(*(atoms[n] for n in names))))
    return out


def inverted(path):
    """The inverted centres of the file."""
    return [c for c in centres(path) if c.dihedral < 0.0]


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    status = 0
    for path in argv[1:]:
        try:
            bad = inverted(path)
        except OSError as e:
            sys.stderr.write('%s: %s\n' % (path, e))
            return 2
        for c in bad:
            print('%s: inverted %s of %s %s%s (improper %.1f degrees)'
                  % (path, c.atom, c.residue, c.number, ':' + c.chain if c.chain.strip() else '', c.dihedral))
        print('%s: %d inverted centres' % (path, len(bad)))
        if bad:
            status = 1
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv))
