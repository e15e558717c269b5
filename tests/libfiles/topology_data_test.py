#!/usr/bin/python3
"""Checks the shipped residue topology and parameter libraries against their
source and against real structures (run by CTest as topology_data; exit status
77, a skip, when gromacs-data, gemmi or numpy is missing):

  1. every entry of lib/topology_full.lib equals its charmm27.ff entry (names
     after the stated renames, types, charges, bonds, impropers); residue
     charges are integral; parameters converted back equal ffbonded.itp and
     ffnonbonded.itp to their printed digits;
  2. in 1UBQ, 1CS4 and 1GUZ (chains A, C) the heavy atoms of each amino acid
     carry the library's names, and its bonds are the covalent contacts gemmi finds
     (covalent radii + 0.4 A);
  3. a NeRF builder written here builds every residue X of Gly-X-Gly from the
     internal coordinates of both libraries (zeros from lib/parameters.lib),
     placing every atom of X; CA, THR CB and ILE CB have the handedness of the
     real residues; fitted on N, CA, C of the sample residues (pdb_sample.py's
     files less the held-out proteins) nearest the library's side-chain
     dihedrals, the heavy atoms but O lie within 0.5 A RMSD (median of the
     three nearest); the handedness impropers' means lie near the real
     residues' values.

The checks against 1CS4 (emboss-test) and against the sample are skipped,
with the reason, when one of their packages is missing: a smaller sample is
another sample, and the thresholds are those of the whole one.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIB = os.path.join(ROOT, 'lib')
FF = '/usr/share/gromacs/top/charmm27.ff'
STRUCTURES = [os.path.join(ROOT, 'tests/data/pdb/1ubq.pdb'),
              '/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent',
              os.path.join(ROOT, 'tests/data/pdb/1guz_ac.pdb')]
STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']

try:
    import numpy as np
    import gemmi
except ImportError:
    print('skipped: numpy or gemmi missing')
    sys.exit(77)
if not os.path.isdir(FF):
    print('skipped: gromacs-data missing')
    sys.exit(77)
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import gen_topology as gt  # noqa: E402  (the generator's parsers of the GROMACS files)
import pdb_sample  # noqa: E402

ABSENT_STRUCTURES = [p for p in STRUCTURES if not os.path.exists(p)]
HAVE_STRUCTURES = not ABSENT_STRUCTURES
if not HAVE_STRUCTURES:
    print('skipped: the checks against real structures (%s missing: emboss-test)' % ', '.join(ABSENT_STRUCTURES))
SAMPLE_ABSENT = pdb_sample.missing_packages()
if SAMPLE_ABSENT:
    print('skipped: the RMSD from the sample residues (packages of the sample missing: %s)' %
          ', '.join(SAMPLE_ABSENT))

failures = []


def check(cond, text):
    if not cond:
        failures.append(text)


# ---- The library files, parsed independently ------------------------------------

def parse_topology(path):
    entries, cur = {}, None
    for line in open(path):
        if line.startswith('*'):
            continue
        w = line.split('!')[0].split()
        if not w:
            continue
        k = w[0][:4]
        if k in ('RESI', 'PRES'):
            cur = {'patch': k == 'PRES', 'charge': float(w[2]), 'atoms': [], 'bonds': [], 'impr': [],
                   'ics': [], 'dele': []}
            entries[w[1]] = cur
        elif cur is None:
            continue
        elif k == 'ATOM':
            cur['atoms'].append((w[1], w[2], float(w[3])))
        elif k == 'BOND':
            cur['bonds'] += [tuple(w[i:i + 2]) for i in range(1, len(w), 2)]
        elif k == 'IMPR':
            cur['impr'] += [tuple(w[i:i + 4]) for i in range(1, len(w), 4)]
        elif k == 'IC':
            cur['ics'].append((w[1:5], [float(x) for x in w[5:10]]))
        elif k == 'DELE' and w[1] == 'ATOM':
            cur['dele'].append(w[2])
    return entries


def parse_parameters(path):
    sec, out = None, {'BOND': [], 'ANGL': [], 'DIHE': [], 'IMPR': [], 'NONB': []}
    skip = False
    for line in open(path):
        if line.startswith('*'):
            continue
        t = line.split('!')[0].strip()
        if not t:
            continue
        if skip:
            skip = t.endswith('-')
            continue
        w = t.split()
        if w[0][:4] in ('BOND', 'ANGL', 'DIHE', 'IMPR', 'NONB', 'END'):
            sec = w[0][:4]
            skip = t.endswith('-')
            if sec == 'END':
                break
            continue
        out[sec].append(w)
    return out


full = parse_topology(os.path.join(LIB, 'topology_full.lib'))
heavy = parse_topology(os.path.join(LIB, 'topology_heavy_atoms.lib'))
params = parse_parameters(os.path.join(LIB, 'parameters.lib'))
rtp = gt.parse_rtp()


# ---- 1. Fidelity --------------------------------------------------------------------

def renamed(res, n):
    pre = n[0] if n[0] in '+-' else ''
    return pre + gt.RENAME.get((res, n.lstrip('+-')), n.lstrip('+-'))


for res in STANDARD:
    e = full[res]
    src = rtp[gt.RTP_NAME.get(res, res)]
    check([(a[0], a[1]) for a in e['atoms']] == [(renamed(res, a[0]), a[1]) for a in src['atoms']],
          '%s: atoms or types differ from charmm27' % res)
    check(all(abs(a[2] - b[2]) < 1e-9 for a, b in zip(e['atoms'], src['atoms'])), '%s: charges differ' % res)
    check({frozenset(b) for b in e['bonds']} == {frozenset(renamed(res, x) for x in b) for b in src['bonds']},
          '%s: bonds differ' % res)
    # The force field's impropers, then the handedness ones (none in the source).
    check(e['impr'] == [tuple(renamed(res, x) for x in t) for t in src['impropers']] +
          gt.handedness_impropers(res, [a[0] for a in e['atoms']]), '%s: impropers differ' % res)
    check(heavy[res]['impr'][-len(gt.handedness_impropers(res, ['CB'])):] ==
          gt.handedness_impropers(res, [a[0] for a in e['atoms']]) or res == 'GLY',
          '%s: handedness impropers missing from the heavy-atom library' % res)
    q = sum(a[2] for a in e['atoms'])
    check(abs(q - round(q)) < 1e-6 and abs(q - e['charge']) < 1e-6, '%s: charge %.4f not integral' % (res, q))
for name, src_name, ren in [gt.WATER] + gt.IONS:
    e, src = full[name], rtp[src_name]
    check([(a[0], a[1], a[2]) for a in e['atoms']] == [(ren.get(a[0], a[0]), a[1], a[2]) for a in src['atoms']],
          '%s: atoms differ from %s' % (name, src_name))
    check({frozenset(b) for b in e['bonds']} == {frozenset(ren.get(x, x) for x in b) for b in src['bonds']},
          '%s: bonds differ' % name)
ntdb = gt.parse_tdb(os.path.join(FF, 'aminoacids.n.tdb'))
ctdb = gt.parse_tdb(os.path.join(FF, 'aminoacids.c.tdb'))
for patch, tdb in (('NTER', ntdb['NH3+']), ('GLYP', ntdb['GLY-NH3+']), ('PROP', ntdb['PRO-NH2+'])):
    e = {a[0]: a for a in full[patch]['atoms']}
    for old, new, t, q in tdb['replace']:
        check(e.get(old, (0, None, None))[1:] == (t, q), '%s: %s differs from the tdb' % (patch, old))
    nadd = sum(a[0] for a in tdb['add'])
    hs = [a for a in full[patch]['atoms'] if a[0].startswith('HT')]
    check(len(hs) == nadd and all(a[1:] == (tdb['add'][0][6], tdb['add'][0][7]) for a in hs),
          '%s: added hydrogens differ' % patch)
    check(full[patch]['dele'] == tdb['delete'], '%s: deleted atoms differ' % patch)
c = {old: (t, q) for old, new, t, q in ctdb['COO-']['replace']}
check(full['CTER']['atoms'] == [('C',) + c['C'], ('OT1',) + c['O'], ('OT2',) + c['OXT']], 'CTER atoms differ')
check(full['CTER']['dele'] == ['O'], 'CTER must delete O')
check(full['CTER']['impr'] == [tuple(t) for t in ctdb['COO-']['impropers']], 'CTER impropers differ')
cys2 = {a[0]: a for a in rtp['CYS2']['atoms']}
for a in full['DISU']['atoms']:
    k, n = a[0].split(':')
    check(cys2[n][1:3] == a[1:3], 'DISU %s differs from CYS2' % a[0])
check(full['DISU']['dele'] == ['1:HG1', '2:HG1'] and full['DISU']['bonds'] == [('1:SG', '2:SG')], 'DISU changes')

# Parameters back to the source's digits.
itp = gt.section_lines(os.path.join(FF, 'ffbonded.itp'))
nonb = gt.section_lines(os.path.join(FF, 'ffnonbonded.itp'))
types = set(gt.radii_types()) | {'X'}


def same(value, printed):
    dec = len(printed.split('.')[1]) if '.' in printed else 0
    return round(value, dec) == round(float(printed), dec)


# The X-Pro peptide's means are measured (checked against structures below);
# their force constants are the source's.
XPRO = {t for t, _ in gt.XPRO_TERMS}
xpro_means = {}
src = [w for s, w in itp if s == 'bondtypes' and set(w[:2]) <= types]
check(len(src) == len(params['BOND']), 'bond count %d, source %d' % (len(params['BOND']), len(src)))
for w, p in zip(src, params['BOND']):
    measured = tuple(p[:2]) in XPRO
    if measured:
        xpro_means[tuple(p[:2])] = float(p[3])
    check(p[:2] == w[:2] and same(float(p[2]) * 836.8, w[4]) and (measured or same(float(p[3]) / 10, w[3])),
          'bond %s' % p)
src = [w for s, w in itp if s == 'angletypes' and set(w[:3]) <= types]
check(len(src) == len(params['ANGL']), 'angle count')
for w, p in zip(src, params['ANGL']):
    measured = tuple(p[:3]) in XPRO
    if measured:
        xpro_means[tuple(p[:3])] = float(p[4])
    check(p[:3] == w[:3] and same(float(p[3]) * 8.368, w[5]) and (measured or same(float(p[4]), w[4])),
          'angle %s' % p)
check(set(xpro_means) == XPRO, 'X-Pro terms in the parameters: %s' % sorted(xpro_means))
src = [w for s, w in itp if s == 'dihedraltypes' and w[4] == '9' and set(w[:4]) <= types]
check(len(src) == len(params['DIHE']), 'dihedral count')
for w, p in zip(src, params['DIHE']):
    check(p[:4] == w[:4] and same(float(p[4]) * 4.184, w[6]) and p[5] == w[7] and same(float(p[6]), w[5]),
          'dihedral %s' % p)
src = [w for s, w in itp if s == 'dihedraltypes' and w[4] == '2' and set(w[:4]) <= types]
check(len(src) < len(params['IMPR']), 'improper count')
for w, p in zip(src, params['IMPR']):
    check(p[:4] == w[:4] and same(float(p[4]) * 8.368, w[6]) and same(float(p[6]), w[5]), 'improper %s' % p)
# The entries behind the force field's: the handedness impropers.
handedness_params = {tuple(p[:4]): float(p[6]) for p in params['IMPR'][len(src):]}
check(all(float(p[4]) == gt.HANDEDNESS_FORCE and p[5] == '0' for p in params['IMPR'][len(src):]),
      'handedness impropers: force constant or periodicity')
lj = {}
lj14 = {}
for s, w in nonb:
    if s == 'atomtypes' and w[0] not in lj:
        lj[w[0]] = w
    if s == 'pairtypes' and w[0] == w[1] and w[0] not in lj14:
        lj14[w[0]] = w
RMIN = 5.0 * 2.0 ** (1.0 / 6.0)
for p in params['NONB']:
    w = lj[p[0]]
    check(float(p[2]) <= 0 and same(-float(p[2]) * 4.184, w[6]) and same(float(p[3]) / RMIN, w[5]), 'nonb %s' % p)
    if p[0] in lj14:
        v = lj14[p[0]]
        check(len(p) == 7 and same(-float(p[5]) * 4.184, v[4]) and same(float(p[6]) / RMIN, v[3]), 'nonb14 %s' % p)
    else:
        check(len(p) == 4, 'nonb %s: 1-4 values without a source' % p)


# ---- 2. Real structures ---------------------------------------------------------------

def heavy_bonds(res):
    return {frozenset(b) for b in full[res]['bonds']
            if not any(x[0] in '+-' for x in b) and all(not x.startswith('H') for x in b)}


checked = 0
agree = {r: [] for r in STANDARD}
residues_by_type = {r: [] for r in STANDARD}
for path in STRUCTURES if HAVE_STRUCTURES else []:
    # Columns 79-80 (charge) of some old entries hold other data.
    st = gemmi.read_pdb_string(''.join(l[:78] + '\n' for l in open(path)))
    st.remove_hydrogens()
    for ch in st[0]:
        for r in ch:
            if r.name not in STANDARD or r.het_flag == 'H':
                continue
            names = [a.name for a in r if a.altloc in ('\0', 'A')]
            lib = [a[0] for a in full[r.name]['atoms'] if not a[1].startswith('H')]
            if set(lib) - set(names):
                continue  # incomplete residue
            residues_by_type[r.name].append({a.name: np.array([a.pos.x, a.pos.y, a.pos.z])
                                             for a in r if a.altloc in ('\0', 'A')})
            extra = set(names) - set(lib) - {'OXT'}
            check(not extra, '%s %s %s: atoms %s not in the library' % (os.path.basename(path), r.name, r.seqid, extra))
            atoms = [a for a in r if a.altloc in ('\0', 'A') and a.name in lib]
            contacts = set()
            for i in range(len(atoms)):
                for j in range(i + 1, len(atoms)):
                    a, b = atoms[i], atoms[j]
                    if a.pos.dist(b.pos) < a.element.covalent_r + b.element.covalent_r + 0.4:
                        contacts.add(frozenset((a.name, b.name)))
            agree[r.name].append(contacts == heavy_bonds(r.name))
            if contacts != heavy_bonds(r.name):
                print('note: %s %s %s: contacts and library bonds differ in %s' % (
                    os.path.basename(path), r.name, r.seqid, sorted(map(sorted, contacts ^ heavy_bonds(r.name)))))
            checked += 1
check(checked > 500 or not HAVE_STRUCTURES, 'only %d residues compared' % checked)
# A residue of poor geometry may miss a contact; the library must agree with
# nearly every residue of each type.
for res, flags in agree.items() if HAVE_STRUCTURES else []:
    check(flags and len(flags) - sum(flags) <= max(1, 0.05 * len(flags)), '%s: bonds agree with %d of %d residues' % (
        res, sum(flags), len(flags)))


# ---- 3. Building from internal coordinates ------------------------------------------

# The residues the internal coordinates were measured on (tools/pdb_sample.py's
# files, which leave out the held-out proteins), read here without secondary structure.
# The X-Pro means against the trans X-Pro peptides of the structures read
# here: within 0.015 A and 2.5 degrees of their medians.
xpro_seen = {t: [] for t in XPRO}
for path in STRUCTURES if HAVE_STRUCTURES else []:
    st = gemmi.read_pdb_string(''.join(l[:78] + '\n' for l in open(path)))
    for ch in st[0]:
        rs = [r for r in ch if r.name in STANDARD and r.het_flag != 'H']
        for a, b in zip(rs, rs[1:]):
            if b.name != 'PRO':
                continue
            at = {n: a.find_atom(n, '*') for n in ('CA', 'C', 'O')}
            at.update({'+' + n: b.find_atom(n, '*') for n in ('N', 'CA', 'CD')})
            if any(v is None for v in at.values()) or at['C'].pos.dist(at['+N'].pos) > 2.0 or \
                    abs(math.degrees(gemmi.calculate_dihedral(at['CA'].pos, at['C'].pos, at['+N'].pos,
                                                              at['+CA'].pos))) < gt.TRANS_LIMIT:
                continue
            for t, names in gt.XPRO_TERMS:
                q = [at[n].pos for n in names]
                xpro_seen[t].append(q[0].dist(q[1]) if len(q) == 2 else math.degrees(gemmi.calculate_angle(*q)))
for t, vals in sorted(xpro_seen.items()):
    if vals and t in xpro_means:
        med = float(np.median(vals))
        check(abs(xpro_means[t] - med) <= (0.015 if len(t) == 2 else 2.5),
              'X-Pro %s: parameter %.3f, structures %.3f (%d peptides)' % ('-'.join(t), xpro_means[t], med, len(vals)))
print('X-Pro peptides of the structures: %d' % max(len(v) for v in xpro_seen.values()))

sample_by_type = {r: [] for r in STANDARD}
for path in pdb_sample.source_files() if not SAMPLE_ABSENT else []:
    try:
        st = gemmi.read_structure(path)
    except (RuntimeError, ValueError):
        continue
    st.remove_hydrogens()
    for ch in st[0]:
        for r in ch:
            if r.name in sample_by_type:
                sample_by_type[r.name].append({a.name: np.array([a.pos.x, a.pos.y, a.pos.z])
                                               for a in r if a.altloc in ('\0', 'A')})

bond_par = {}
for p in params['BOND']:
    bond_par.setdefault((p[0], p[1]), float(p[3]))
    bond_par.setdefault((p[1], p[0]), float(p[3]))
angle_par = {}
for p in params['ANGL']:
    angle_par.setdefault((p[0], p[1], p[2]), float(p[4]))
    angle_par.setdefault((p[2], p[1], p[0]), float(p[4]))


def place(a, b, c, bond, angle, dihedral):
    """D with |C-D| = bond, angle B-C-D, dihedral A-B-C-D (degrees)."""
    e = (b - c) / np.linalg.norm(b - c)
    n = np.cross(a - b, e)
    n /= np.linalg.norm(n)
    t, p = math.radians(angle), math.radians(dihedral)
    return c + bond * math.cos(t) * e + bond * math.sin(t) * math.cos(p) * np.cross(e, n) + \
        bond * math.sin(t) * math.sin(p) * n


def dihedral(p0, p1, p2, p3):
    return gt.dihedral(p0, p1, p2, p3)


def build(lib, res):
    """Gly-res-Gly: coordinates of every atom that the internal coordinates reach."""
    chain = ['GLY', res, 'GLY']
    typ = {}
    for i, rn in enumerate(chain):
        for a in lib[rn]['atoms']:
            typ[(i, a[0])] = a[1]
    ics = []
    for i, rn in enumerate(chain):
        for names, vals in lib[rn]['ics']:
            keys, ok = [], True
            for n in names:
                shift = {'-': -1, '+': 1}.get(n[0], 0)
                bare = n.lstrip('+-*')
                key = (i + shift, bare)
                keys.append(key if key in typ else None)
            imp = names[2].startswith('*')
            vals = list(vals)
            I, J, K, L = keys
            def fill(k, bond=None, angle=None):
                if vals[k] != 0.0:
                    return
                if bond and all(bond):
                    vals[k] = bond_par.get(tuple(typ[x] for x in bond), 0.0)
                    check(vals[k] > 0, 'no bond parameter for %s' % [typ[x] for x in bond])
                if angle and all(angle):
                    vals[k] = angle_par.get(tuple(typ[x] for x in angle), 0.0)
                    check(vals[k] > 0, 'no angle parameter for %s' % [typ[x] for x in angle])
            fill(0, bond=(I, K) if imp else (I, J))
            fill(1, angle=(I, K, J) if imp else (I, J, K))
            fill(3, angle=(J, K, L))
            fill(4, bond=(K, L))
            ics.append((keys, vals, imp))
    xyz = {}
    for keys, vals, imp in ics:
        if not imp and all(keys[1:]):
            j, k, l = keys[1:]
            b1, b2, t = vals[4], None, vals[3]
            # bond j-k from another entry
            for keys2, vals2, imp2 in ics:
                if not imp2 and set(keys2[0:2]) == {j, k}:
                    b2 = vals2[0]
                elif set(keys2[2:4]) == {j, k}:
                    b2 = vals2[4]
                if b2:
                    break
            xyz[j] = np.array([0.0, 0.0, 0.0])
            xyz[k] = np.array([b2, 0.0, 0.0])
            tt = math.radians(t)
            xyz[l] = xyz[k] + b1 * np.array([-math.cos(tt), math.sin(tt), 0.0])
            break
    progress = True
    while progress:
        progress = False
        for keys, vals, imp in ics:
            if not all(keys):
                continue
            I, J, K, L = keys
            if L not in xyz and all(x in xyz for x in (I, J, K)):
                xyz[L] = place(xyz[I], xyz[J], xyz[K], vals[4], vals[3], vals[2])
                progress = True
            if I not in xyz and all(x in xyz for x in (J, K, L)):
                if imp:
                    xyz[I] = place(xyz[L], xyz[J], xyz[K], vals[0], vals[1], -vals[2])
                else:
                    xyz[I] = place(xyz[L], xyz[K], xyz[J], vals[0], vals[1], vals[2])
                progress = True
    return xyz, typ


def chirality(x, center, a, b, c):
    return float(np.dot(x[a] - x[center], np.cross(x[b] - x[center], x[c] - x[center])))


def kabsch_rmsd(mobile_fit, target_fit, mobile, target):
    mc, tc = mobile_fit.mean(0), target_fit.mean(0)
    h = (mobile_fit - mc).T @ (target_fit - tc)
    u, s, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rot = vt.T @ np.diag([1, 1, d]) @ u.T
    moved = (rot @ (mobile - mc).T).T + tc
    return math.sqrt(((moved - target) ** 2).sum(1).mean())


HANDED = {'CA': ('CA', 'N', 'C', 'CB'), 'THR': ('CB', 'OG1', 'CG2', 'CA'), 'ILE': ('CB', 'CG1', 'CG2', 'CA')}
rmsd_report = []
for libname, lib in (('full', full), ('heavy', heavy)):
    for res in STANDARD:
        xyz, typ = build(lib, res)
        missing = [n for (i, n) in typ if i == 1 and (1, n) not in xyz]
        check(not missing, '%s library, %s: atoms not placed: %s' % (libname, res, missing))
        if missing:
            continue
        x = {n: xyz[(1, n)] for (i, n) in typ if i == 1}
        real = residues_by_type[res]
        lib_atoms = [a[0] for a in lib[res]['atoms'] if not a[1].startswith('H')]
        sample = [r for r in sample_by_type[res] if all(n in r for n in lib_atoms)]
        for key, (c0, a, b, cc) in HANDED.items():
            if (key == 'CA' and res != 'GLY') or key == res:
                want = [np.sign(chirality(r, c0, a, b, cc)) for r in real]
                if want:
                    check(np.sign(chirality(x, c0, a, b, cc)) == max(set(want), key=want.count),
                          '%s library, %s: %s handedness' % (libname, res, c0))
        # The handedness impropers' means against the residues of 1UBQ, 1CS4
        # and 1GUZ: within 2.5 degrees of their median, the same sign as each.
        types = {a[0]: a[1] for a in lib[res]['atoms']}
        for t in gt.handedness_impropers(res, list(types)) if libname == 'heavy' and HAVE_STRUCTURES else []:
            mean = handedness_params.get(tuple(types[n] for n in t))
            vals = [dihedral(*(r[n] for n in t)) for r in real]
            check(mean is not None and vals and abs(float(np.median(vals)) - mean) < 2.5 and
                  all(v * mean > 0 for v in vals), '%s %s: handedness improper mean %s, structures %s' % (
                      res, ' '.join(t), mean, np.round(np.percentile(vals, [0, 50, 100]), 1) if vals else None))
        if not sample or libname != 'heavy':
            continue
        chi_atoms = pdb_sample.CHI_ATOMS[res]

        def chi_distance(r):
            d = 0.0
            for k, names in enumerate(chi_atoms):
                a1 = dihedral(*(r[n] for n in names))
                a2 = dihedral(*(x[n] for n in names))
                f = 2.0 if (res, k) in gt.SYMMETRIC_CHI else 1.0  # chi and chi + 180 alike
                d += (1 - math.cos(math.radians(f * (a1 - a2))))
            return d
        # The three residues nearest in their side-chain dihedrals: the median
        # RMSD, so that one poorly refined residue decides nothing.
        near = sorted(sample, key=chi_distance)[:3]
        # O follows psi, which is not the residue's own: left out.
        hv = [n for n in x if not typ[(1, n)].startswith('H') and n != 'O']
        # Symmetric ends: the two namings of the equivalent atoms.
        swaps = {'PHE': {'CD1': 'CD2', 'CD2': 'CD1', 'CE1': 'CE2', 'CE2': 'CE1'},
                 'TYR': {'CD1': 'CD2', 'CD2': 'CD1', 'CE1': 'CE2', 'CE2': 'CE1'},
                 'ASP': {'OD1': 'OD2', 'OD2': 'OD1'}, 'GLU': {'OE1': 'OE2', 'OE2': 'OE1'},
                 'ARG': {'NH1': 'NH2', 'NH2': 'NH1'}}.get(res, {})
        rmsd = sorted(min(kabsch_rmsd(np.array([x[n] for n in ('N', 'CA', 'C')]),
                                      np.array([nearest[n] for n in ('N', 'CA', 'C')]),
                                      np.array([x[n] for n in hv]), np.array([nearest[sw.get(n, n)] for n in hv]))
                          for sw in ({}, swaps)) for nearest in near)[len(near) // 2]
        rmsd_report.append('%s %.2f' % (res, rmsd))
        check(rmsd <= 0.5, '%s: %.2f A RMSD from the nearest real residue' % (res, rmsd))

print('RMSD of the built heavy atoms:', ', '.join(rmsd_report))
print('residues compared with gemmi:', checked)
for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
