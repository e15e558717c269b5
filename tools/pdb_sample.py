"""The protein structures that the class and secondary-structure libraries are
derived from and checked against: the PDB files shipped by Debian packages
(t-coffee-examples, emboss-test, freesasa, tm-align).

Each structure is read with gemmi (first model, hydrogens, waters and hetero
groups removed); its secondary structure is assigned by mkdssp (dssp); the
backbone and side-chain dihedral angles are computed here.  The result is a
list of chains, each a list of residues:

    {'name': 'ALA', 'ss': 'H', 'phi': -60.1, 'psi': -45.0, 'omega': 179.0,
     'alpha': 50.2, 'chi': [..], 'ca': (x, y, z), 'sid': source file}

with None for an angle that cannot be computed.
"""
import glob
import gzip
import math
import os
import subprocess
import tempfile

import gemmi
import numpy as np

SOURCES = [
    '/usr/share/doc/t-coffee/examples/*.pdb.gz',
    '/usr/share/EMBOSS/test/data/*.pdb',
    '/usr/share/EMBOSS/test/data/structure/pdb/*.ent',
    '/usr/share/EMBOSS/test/data/structure/*.ent',
    '/usr/share/freesasa/test-data/*.pdb',
    '/usr/share/doc/tm-align/examples/*.pdb.gz',
]

# The Debian package that ships the files of each source.
SOURCE_PACKAGES = {
    '/usr/share/doc/t-coffee/examples/*.pdb.gz': 't-coffee-examples',
    '/usr/share/EMBOSS/test/data/*.pdb': 'emboss-test',
    '/usr/share/EMBOSS/test/data/structure/pdb/*.ent': 'emboss-test',
    '/usr/share/EMBOSS/test/data/structure/*.ent': 'emboss-test',
    '/usr/share/freesasa/test-data/*.pdb': 'freesasa',
    '/usr/share/doc/tm-align/examples/*.pdb.gz': 'tm-align',
}


def missing_packages():
    """The packages of the sample none of whose files is installed, sorted.
    The libraries are derived from the whole sample: a check that compares
    them with a sample short of a package compares with another sample."""
    return sorted({SOURCE_PACKAGES[p] for p in SOURCES if not glob.glob(p)})


STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']

# Side-chain dihedral atoms (IUPAC), chi1 to chi5.
CHI_ATOMS = {
    'ARG': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD'), ('CB', 'CG', 'CD', 'NE'),
            ('CG', 'CD', 'NE', 'CZ'), ('CD', 'NE', 'CZ', 'NH1')],
    'ASN': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'OD1')],
    'ASP': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'OD1')],
    'CYS': [('N', 'CA', 'CB', 'SG')],
    'GLN': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD'), ('CB', 'CG', 'CD', 'OE1')],
    'GLU': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD'), ('CB', 'CG', 'CD', 'OE1')],
    'HIS': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'ND1')],
    'ILE': [('N', 'CA', 'CB', 'CG1'), ('CA', 'CB', 'CG1', 'CD1')],
    'LEU': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD1')],
    'LYS': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD'), ('CB', 'CG', 'CD', 'CE'),
            ('CG', 'CD', 'CE', 'NZ')],
    'MET': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'SD'), ('CB', 'CG', 'SD', 'CE')],
    'PHE': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD1')],
    'PRO': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD')],
    'SER': [('N', 'CA', 'CB', 'OG')],
    'THR': [('N', 'CA', 'CB', 'OG1')],
    'TRP': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD1')],
    'TYR': [('N', 'CA', 'CB', 'CG'), ('CA', 'CB', 'CG', 'CD1')],
    'VAL': [('N', 'CA', 'CB', 'CG1')],
    'ALA': [], 'GLY': [],
}


# Structures kept for independent checks: no library is derived from them.
# Entries are PDB identifiers (the whole entry is left out, whatever its file
# is called: some files of t-coffee-examples are not named by their entry).
HELD_OUT = ('2ZPR', '2QXJ', '2ZKS', '1CMS', '4APE', '3APP')

# The held-out pairs of the feature-table evaluation (2HHB alpha/beta, 1CS4
# A/B, 1A0Q L/H): the class libraries and the feature tables, whose
# predictions are measured on them, are fitted without them.
EVALUATION_HELD_OUT = ('2HHB', '1CS4', '1A0Q')


def entry_id(path):
    """The PDB identifier of a structure file: its HEADER record's idCode,
    else the first four characters of the file name (upper case)."""
    opener = gzip.open if path.endswith('.gz') else open
    try:
        with opener(path, 'rt', errors='replace') as f:
            for line in f:
                if line.startswith('HEADER'):
                    code = line[62:66].strip().upper()
                    if len(code) == 4 and code.isalnum():
                        return code
                    break
                if line.startswith(('ATOM', 'HETATM', 'MODEL')):
                    break
    except OSError:
        pass
    return os.path.basename(path)[:4].upper()


def held_out(path, extra=()):
    """True for a file of a held-out entry (by its identifier or its name)."""
    ids = HELD_OUT + tuple(extra)
    base = os.path.basename(path).upper()
    return entry_id(path) in ids or any(base.startswith(h) for h in ids)


def source_files(extra=()):
    """The structure files of the sample, less the held-out proteins (and
    less the entries of `extra`)."""
    files = []
    for pattern in SOURCES:
        files.extend(f for f in sorted(glob.glob(pattern)) if not held_out(f, extra))
    return files


def atom_records_text(path):
    """The coordinate records of a structure file (gzip or plain), each cut to
    the standard 78 columns (some shipped files carry text past them), for
    gemmi.read_pdb_string."""
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt', errors='replace') as f:
        return ''.join(line[:78] + '\n' for line in f.read().splitlines()
                       if line.startswith(('ATOM', 'HETATM', 'MODEL', 'ENDMDL', 'TER')))


def dihedral(p0, p1, p2, p3):
    """IUPAC dihedral angle in degrees."""
    b0 = p0 - p1
    b1 = p2 - p1
    b2 = p3 - p2
    b1n = b1 / np.linalg.norm(b1)
    v = b0 - np.dot(b0, b1n) * b1n
    w = b2 - np.dot(b2, b1n) * b1n
    x = np.dot(v, w)
    y = np.dot(np.cross(b1n, v), w)
    return math.degrees(math.atan2(y, x))


def run_dssp(st):
    """Secondary-structure letter per (chain, residue number, insertion code)."""
    ss = {}
    with tempfile.TemporaryDirectory() as tmp:
        pdb = os.path.join(tmp, 'in.pdb')
        out = os.path.join(tmp, 'out.dssp')
        st.write_minimal_pdb(pdb)
        with open(pdb) as f:
            text = f.read()
        with open(pdb, 'w') as f:
            f.write('HEADER    PROTEIN                                 01-JAN-00   XXXX\n' + text)
        r = subprocess.run(['mkdssp', '--output-format', 'dssp', pdb, out],
                           capture_output=True, text=True)
        if r.returncode != 0 or not os.path.exists(out):
            return None
        started = False
        with open(out) as f:
            for line in f:
                if line.startswith('  #  RESIDUE'):
                    started = True
                    continue
                if not started or line[13] == '!':
                    continue
                num = int(line[5:10])
                icode = line[10].strip()
                chain = line[11]
                ss[(chain, num, icode)] = line[16] if line[16] != ' ' else '-'
    return ss


def load_chains(path):
    st = gemmi.read_structure(path)
    st.setup_entities()
    st.remove_hydrogens()
    st.remove_waters()
    st.remove_ligands_and_waters()
    while len(st) > 1:
        del st[1]
    ss = run_dssp(st)
    chains = []
    for ch in st[0]:
        residues = []
        for res in ch:
            name = 'MET' if res.name == 'MSE' else res.name
            if name not in CHI_ATOMS:
                continue
            atoms = {}
            for a in res:
                if a.name not in atoms:
                    atoms[a.name] = np.array([a.pos.x, a.pos.y, a.pos.z])
            if 'SE' in atoms and 'SD' not in atoms:
                atoms['SD'] = atoms['SE']
            if not all(k in atoms for k in ('N', 'CA', 'C')):
                continue
            key = (ch.name, res.seqid.num, res.seqid.icode.strip())
            letter = ss.get(key, '?') if ss is not None else '?'
            residues.append({'name': name, 'atoms': atoms, 'ss': letter})
        # Split into runs of peptide-bonded residues.
        run = []
        for r in residues:
            if run and np.linalg.norm(run[-1]['atoms']['C'] - r['atoms']['N']) > 2.0:
                chains.append(run)
                run = []
            run.append(r)
        if run:
            chains.append(run)
    for run in chains:
        n = len(run)
        for i, r in enumerate(run):
            a = r['atoms']
            prev = run[i - 1]['atoms'] if i > 0 else None
            nxt = run[i + 1]['atoms'] if i + 1 < n else None
            nxt2 = run[i + 2]['atoms'] if i + 2 < n else None
            r['phi'] = dihedral(prev['C'], a['N'], a['CA'], a['C']) if prev else None
            r['psi'] = dihedral(a['N'], a['CA'], a['C'], nxt['N']) if nxt else None
            r['omega'] = dihedral(a['CA'], a['C'], nxt['N'], nxt['CA']) if nxt else None
            r['alpha'] = (dihedral(prev['CA'], a['CA'], nxt['CA'], nxt2['CA'])
                          if prev and nxt and nxt2 else None)
            chi = []
            for names in CHI_ATOMS[r['name']]:
                if all(k in a for k in names):
                    chi.append(dihedral(*(a[k] for k in names)))
                else:
                    chi.append(None)
            r['chi'] = chi
            r['ca'] = a['CA']
    return chains


_CACHE = {}


def sample(extra=()):
    """Every chain of every source structure, less the held-out proteins and
    the entries of `extra` (cached for the run)."""
    key = tuple(extra)
    if key not in _CACHE:
        chains = []
        for path in source_files(extra):
            try:
                runs = load_chains(path)
                for run in runs:
                    for r in run:
                        r['sid'] = path
                chains.extend(runs)
            except (RuntimeError, ValueError):
                continue
        _CACHE[key] = chains
    return _CACHE[key]
