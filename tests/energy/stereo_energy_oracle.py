#!/usr/bin/python3
"""Ubiquitin's stereochemical restraints evaluated by numpy from the files the
program writes, against the program's own energy report.

The program builds the model of 1UBQ from its own structure (topology from
the sequence, coordinates transferred), derives the stereochemical
restraints, writes them and the model, reads both back (so that both sides
see the same rounded numbers), and evaluates the energy without non-bonded
terms: once with every group, then with one group at a time
(bonds, angles, cosine dihedrals, impropers).  numpy reads the restraint file
(bond and angle Gaussians, cosine dihedrals with their periodicity as
modality, improper Gaussians with the angle difference wrapped) and the
model, and must give every group sum and the total within 1e-4 relative.

Then the dynamic soft sphere alone (group 5): numpy lists every pair of
atoms by brute force, leaves out the pairs within three bonds of each other
(the bonds are the file's bond restraints), and sums the lower-bound term
on the sum of the two scaled radii; the radii come from each atom's type in
the topology library (with the chain-end patches) and the radii library.
Radii are scaled by 1.1 so that thousands of pairs overlap.  The sum must
agree within 1e-4 relative.

Usage: stereo_energy_oracle.py TREVANIX LIBS_LIB NATIVE_PDB WORK_DIR
Exit status 0 when all agree, 1 otherwise, 77 (skipped) without numpy.
"""
import os
import re
import shutil
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    print('numpy not available: skipped')
    sys.exit(77)

from ubiquitin_model import model_script, write_model_inputs

RT = 0.5900991
GROUPS = (1, 2, 3, 4)
ATOM_MODEL = 3
RADII_FACTOR = 1.1
SPHERE_STDV = 0.05
CUTOFF = 6.0


def script(groups_on):
    factors = ' '.join('1.0' if g in groups_on else '0.0' for g in range(1, 36))
    return f"EVALUATE_ENERGY GROUP_SCALE_FACTORS = {factors}\n"


def write_inputs(work, native):
    write_model_inputs(work, native)
    top = model_script('ubq.rsr', 'ubq_model.pdb') + """READ_MODEL FILE_NAME = 'ubq_model.pdb'
READ_RESTRAINTS FILE_NAME = 'ubq.rsr', ADD_RESTRAINTS = OFF
NO_OPERATION DYNAMIC_SPHERE = OFF, DYNAMIC_LENNARD = OFF, DYNAMIC_COULOMB = OFF
"""
    top += script(GROUPS)
    for g in GROUPS:
        top += script((g,))
    # The soft sphere alone, every atom selected, over the whole span.
    top += (f"NO_OPERATION DYNAMIC_PAIRS = ON, DYNAMIC_SPHERE = ON, ATOM_MODEL = {ATOM_MODEL}, "
            f"RADII_FACTOR = {RADII_FACTOR}, SPHERE_STDV = {SPHERE_STDV}, CONTACT_SHELL = {CUTOFF}\n")
    top += script((5,))
    with open(os.path.join(work, 'stereo.top'), 'w') as f:
        f.write(top)


def read_model(path):
    xyz = {}
    for line in open(path):
        if line.startswith('ATOM') or line.startswith('HETATM'):
            xyz[int(line[6:11])] = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
    n = max(xyz)
    out = np.zeros((n + 1, 3))
    for k, v in xyz.items():
        out[k] = v
    return out


def read_restraints(path):
    """Records: (form, modality, feature, group, atoms, params) of the R lines."""
    out = []
    for line in open(path):
        if not line.startswith('R '):
            continue
        w = line.split()
        form, modality, feature, group, natoms, nparams = (int(x) for x in w[1:7])
        atoms = [int(x) for x in w[8:8 + natoms]]
        params = [float(x) for x in w[8 + natoms:8 + natoms + nparams]]
        out.append((form, modality, feature, group, atoms, params))
    return out


def dihedral(p):
    """IUPAC dihedral (clockwise positive, seen along p1 -> p2)."""
    b0, b1, b2 = p[0] - p[1], p[2] - p[1], p[3] - p[2]
    b1 = b1 / np.linalg.norm(b1)
    v, w = b0 - np.dot(b0, b1) * b1, b2 - np.dot(b2, b1) * b1
    return np.arctan2(np.dot(np.cross(b1, v), w), np.dot(v, w))


def feature_value(feature, p):
    if feature == 1:
        return np.linalg.norm(p[0] - p[1])
    if feature == 2:
        a, c = p[0] - p[1], p[2] - p[1]
        return np.arccos(np.clip(np.dot(a, c) / (np.linalg.norm(a) * np.linalg.norm(c)), -1.0, 1.0))
    return dihedral(p)


def energy(form, modality, feature, params, v):
    if form == 3:
        d = v - params[0]
        if feature == 3:  # angle differences wrapped into (-pi, pi]
            d = (d + np.pi) % (2 * np.pi) - np.pi
        z = d / params[1]
        return RT * 0.5 * z * z
    if form == 7:
        phase, k = params[0], params[1]
        return abs(k) - k * np.cos(modality * v + phase)
    raise ValueError(f'form {form} not expected among stereochemical restraints')


def library_dir(libs):
    for line in open(libs):
        w = line.split()
        if len(w) >= 2 and w[0] == 'LIB_TREVANIX':
            return w[1]
    raise ValueError('no LIB_TREVANIX in ' + libs)


def topology_types(path):
    """Atom name -> type of every RESI and PRES entry of a topology library."""
    entries, cur = {}, None
    for line in open(path):
        w = line.split()
        if not w or w[0].startswith('!'):
            continue
        if w[0] in ('RESI', 'PRES'):
            cur = entries.setdefault(w[1], {})
        elif w[0] == 'ATOM' and cur is not None:
            cur[w[1]] = w[2]
    return entries


def radii_by_type(path, model):
    out, started = {}, False
    for line in open(path):
        if line.startswith('#'):
            started |= 'START:' in line
            continue
        w = line.split()
        if started and len(w) > 2:
            out[w[1]] = float(w[1 + model])
    return out


def model_atoms(path):
    """(serial, residue key, residue name, atom name) of the ATOM records."""
    out = []
    for line in open(path):
        if line.startswith('ATOM') or line.startswith('HETATM'):
            out.append((int(line[6:11]), line[21:27], line[17:20].strip(), line[12:16].strip()))
    return out


def soft_sphere_energy(libdir, model_path, xyz, rsr):
    """Group 5 by brute force over every pair of the model's atoms."""
    types = topology_types(os.path.join(libdir, 'topology_heavy_atoms.lib'))
    radius = radii_by_type(os.path.join(libdir, 'radii.lib'), ATOM_MODEL)
    atoms = model_atoms(model_path)
    keys = []
    for _, key, _, _ in atoms:
        if not keys or keys[-1] != key:
            keys.append(key)
    first, last = keys[0], keys[-1]
    n = max(a[0] for a in atoms)
    r = np.zeros(n + 1)
    for serial, key, resname, name in atoms:
        t = types[resname].get(name)
        if key == first:
            patch = {'GLY': 'GLYP', 'PRO': 'PROP'}.get(resname, 'NTER')
            t = types[patch].get(name, t)
        if key == last:
            name = {'O': 'OT1', 'OXT': 'OT2'}.get(name, name)
            t = types['CTER'].get(name, t)
        if t is None:
            raise ValueError(f'no type for {resname} {name}')
        r[serial] = RADII_FACTOR * radius[t]
    # Excluded: pairs at most three bonds apart.
    bonded = [set() for _ in range(n + 1)]
    for form, modality, feature, group, atoms_, params in rsr:
        if group == 1 and len(atoms_) == 2:
            a, b = atoms_
            bonded[a].add(b)
            bonded[b].add(a)
    excluded = set()
    for a in range(1, n + 1):
        reach, front = {a}, {a}
        for _ in range(3):
            front = {c for b in front for c in bonded[b]} - reach
            reach |= front
        excluded |= {(a, b) for b in reach if b > a}
    i, j = np.triu_indices(n, 1)
    i, j = i + 1, j + 1
    d = np.linalg.norm(xyz[i] - xyz[j], axis=1)
    bound = r[i] + r[j]
    close = (d < CUTOFF) & (d < bound) & (r[i] >= 1e-4) & (r[j] >= 1e-4)
    total, pairs = 0.0, 0
    for a, b, dist, lb in zip(i[close], j[close], d[close], bound[close]):
        if (a, b) in excluded:
            continue
        z = (dist - lb) / SPHERE_STDV
        total += RT * 0.5 * z * z
        pairs += 1
    return total, pairs


def program_energies(log):
    return [float(x) for x in re.findall(r'^Current energy\s*:\s*(\S+)', log, re.M)]


def main():
    trv, libs, native, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    write_inputs(work, native)
    env = dict(os.environ, LIBS_LIB100=libs)
    rc = subprocess.run([trv, 'stereo.top'], cwd=work, env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode
    log = open(os.path.join(work, 'stereo.log')).read()
    ours = program_energies(log)
    if rc != 0 or len(ours) != 2 + len(GROUPS):
        print(f'run failed (exit {rc}, {len(ours)} energies)')
        return 1
    xyz = read_model(os.path.join(work, 'ubq_model.pdb'))
    sums = {g: 0.0 for g in GROUPS}
    counts = {g: 0 for g in GROUPS}
    rsr = read_restraints(os.path.join(work, 'ubq.rsr'))
    for form, modality, feature, group, atoms, params in rsr:
        v = feature_value(feature, xyz[atoms])
        sums[group] += energy(form, modality, feature, params, v)
        counts[group] += 1
    ok = all(counts[g] > 0 for g in GROUPS)
    checks = [('total', sum(sums.values()), ours[0])] + [(f'group {g}', sums[g], ours[1 + i])
                                                          for i, g in enumerate(GROUPS)]
    sphere, overlaps = soft_sphere_energy(library_dir(libs), os.path.join(work, 'ubq_model.pdb'), xyz, rsr)
    print(f'soft sphere: {overlaps} overlapping pairs')
    ok &= overlaps > 100
    checks.append(('group 5', sphere, ours[1 + len(GROUPS)]))
    for label, expected, got in checks:
        rel = abs(got - expected) / max(abs(expected), 1e-9)
        good = rel <= 1e-4
        ok &= good
        print(f'{label}: numpy {expected:.4f} program {got:.4f} relative {rel:.2e} {"ok" if good else "DIFFERS"}')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
