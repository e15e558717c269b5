#!/usr/bin/python3
"""tools/handedness.py on native structures and on models made wrong on
purpose: a native structure is clean; its mirror image has every centre
inverted; a single centre turned over (CB reflected through the N-CA-C
plane; the two branches of an isoleucine or threonine CB swapped) is the one
centre reported; and, with gemmi and numpy, the handedness of every centre
agrees with the sign of the chiral volume computed from gemmi's coordinates
(that oracle is left out, with a note, without python3-gemmi or
python3-numpy).

    handedness_test.py SOURCE_DIR WORK_DIR
"""
import os
import subprocess
import sys


def atom_lines(path):
    with open(path) as f:
        return [l for l in f if l.startswith(('ATOM  ', 'HETATM'))]


def xyz(line):
    return [float(line[30:38]), float(line[38:46]), float(line[46:54])]


def with_xyz(line, p):
    return line[:30] + '%8.3f%8.3f%8.3f' % tuple(p) + line[54:]


def write(path, lines):
    with open(path, 'w') as f:
        f.writelines(lines)
        f.write('END\n')


def mirrored(lines):
    return [with_xyz(l, [-xyz(l)[0]] + xyz(l)[1:]) for l in lines]


def residue_key(line):
    return (line[21], line[22:27].strip())


def reflect_cb(lines, key):
    """CB of residue `key` reflected through the plane of its N, CA and C."""
    atoms = {l[12:16].strip(): xyz(l) for l in lines if residue_key(l) == key}
    n, ca, c = atoms['N'], atoms['CA'], atoms['C']
    u = [n[i] - ca[i] for i in range(3)]
    v = [c[i] - ca[i] for i in range(3)]
    w = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    norm = sum(x * x for x in w) ** 0.5
    w = [x / norm for x in w]
    out = []
    for l in lines:
        if residue_key(l) == key and l[12:16].strip() == 'CB':
            p = xyz(l)
            d = sum((p[i] - ca[i]) * w[i] for i in range(3))
            l = with_xyz(l, [p[i] - 2.0 * d * w[i] for i in range(3)])
        out.append(l)
    return out


def swap_names(lines, key, a, b):
    """Atoms `a` and `b` of residue `key` exchange their coordinates."""
    pos = {l[12:16].strip(): xyz(l) for l in lines if residue_key(l) == key}
    out = []
    for l in lines:
        name = l[12:16].strip()
        if residue_key(l) == key and name in (a, b):
            l = with_xyz(l, pos[b if name == a else a])
        out.append(l)
    return out


def main():
    source, work = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(source, 'tools'))
    import handedness
    os.makedirs(work, exist_ok=True)
    native = os.path.join(source, 'tests', 'data', 'pdb', '1ubq.pdb')
    lines = atom_lines(native)
    failures = []
    # Every CB makes a CA centre; isoleucine and threonine have a CB centre too.
    ncentres = len(handedness.centres(native))
    expected = sum(1 for l in lines if l[12:16] == ' CB ' and l[17:20] != 'GLY') + \
        sum(1 for l in lines if l[12:16] == ' CA ' and l[17:20] in ('ILE', 'THR'))
    if ncentres != expected or ncentres < 80:
        failures.append('1ubq: %d centres judged, %d expected' % (ncentres, expected))
    # (case, lines, expected inverted centres as (residue number, atom))
    cases = [
        ('native', lines, []),
        ('mirror', mirrored(lines), [(c.number, c.atom) for c in handedness.centres(native)]),
        ('lys6 cb reflected', reflect_cb(lines, ('A', '6')), [('6', 'CA')]),
        ('ile3 branches swapped', swap_names(lines, ('A', '3'), 'CG1', 'CG2'), [('3', 'CB')]),
        ('thr7 branches swapped', swap_names(lines, ('A', '7'), 'OG1', 'CG2'), [('7', 'CB')]),
    ]
    for name, case_lines, expected in cases:
        path = os.path.join(work, name.replace(' ', '_') + '.pdb')
        write(path, case_lines)
        got = [(c.number, c.atom) for c in handedness.inverted(path)]
        if got != expected:
            failures.append('%s: inverted %s, expected %s' % (name, got[:6], expected[:6]))
        r = subprocess.run([sys.executable, os.path.join(source, 'tools', 'handedness.py'), path],
                           capture_output=True, text=True)
        last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ''
        if r.returncode != (1 if expected else 0) or not last.endswith(': %d inverted centres' % len(expected)):
            failures.append('%s: command exit %d, last line %r' % (name, r.returncode, last))
    # Oracle: the sign of the chiral volume (numpy determinant on gemmi's
    # coordinates) of every centre of the example templates and their mirrors.
    oracle = True
    try:
        import gemmi
        import numpy as np
    except ImportError:
        oracle = False
    if oracle:
        data = os.path.join(source, 'examples', 'data')
        for fname in sorted(os.listdir(data)):
            if not fname.endswith('.pdb'):
                continue
            for mirror in (False, True):
                path = os.path.join(data, fname)
                if mirror:
                    path = os.path.join(work, 'mirror_' + fname)
                    write(path, mirrored(atom_lines(os.path.join(data, fname))))
                st = gemmi.read_structure(path)
                volume = {}
                for ch in st[0]:
                    for res in ch:
                        a = {}
                        for at in res:
                            a.setdefault(at.name, np.array(at.pos.tolist()))
                        for centre, names in (('CA', ('N', 'C', 'CB')), ('CB', ('CA', 'CG1', 'CG2')),
                                              ('CB', ('CA', 'OG1', 'CG2'))):
                            if centre in a and all(n in a for n in names) and res.name != 'GLY':
                                if centre == 'CB' and res.name not in ('ILE', 'THR'):
                                    continue
                                m = np.array([a[n] - a[centre] for n in names])
                                volume[(ch.name, str(res.seqid.num) + res.seqid.icode.strip(), centre)] = \
                                    np.linalg.det(m)
                got = {(c.chain, c.number, c.atom): c.dihedral for c in handedness.centres(path)}
                if set(got) != set(volume):
                    failures.append('%s: centres %d, oracle %d' % (path, len(got), len(volume)))
                disagree = [k for k in got if k in volume and (got[k] < 0.0) != (volume[k] < 0.0)]
                if disagree:
                    failures.append('%s: handedness against the chiral volume at %s' % (path, disagree[:5]))
                if not mirror and any(v < 0.0 for v in got.values()):
                    failures.append('%s: a native structure has an inverted centre' % path)
    for f in failures:
        print('FAIL', f)
    if not failures and not oracle:
        print('fixtures pass; chiral-volume oracle skipped (python3-gemmi or python3-numpy missing)')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
