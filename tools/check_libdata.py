#!/usr/bin/python3
"""Checks the cross-file rules of the shipped library data (standard library
only; run by CTest as lib_data_check):

  - the library list names every start-up file, and each exists;
  - RADII_LIB and RADII14_LIB list the same atom types in the same order, with
    the same number of atom models (at most 11) and at most 170 types, every
    line in the layout (3x,1x,a4,99(1x,f5.2)); the types UNDF, CT2, N, O, H, S
    and C are present;
  - RR_MAT is a distance matrix: "#DISTANCE" header, square, zero diagonal,
    symmetric, no negative value;
  - the main-chain class maps hold 20 blocks, one per standard residue, of 36
    rows of 36 letters, every letter one of the class letters; the class
    library and the three weight files have as many classes as the maps; every
    class mean of the class library lies in its own class on the maps; the
    correlations lie strictly between -1 and 1; weights sum to 1;
  - in the dihedral-class library every class mean lies inside its range, the
    weights of a dihedral sum to 1, a dihedral has 1 to 3 classes and 5 + 5n
    words, and the largest dihedral count is the number of header names (9);
  - the secondary-structure library has at most 5 entries of at most 11
    residues with symmetric matrices;
  - the restraint vocabulary, atom equivalences, atom classes and residue groups
    keep their layouts and limits;
  - the schedule library: "#SCHEDULE" sections with their final-step count in
    columns 11-12, each a dash line and step lines of a method (1 or 3), a span
    upper end and 35 factors in (i2,i3,i5,1x,35f6.3), spans never falling, at
    most 50 steps and at least as many as its final steps;
  - the numeric parameter sets: at most 8 lines of at most 1024 characters,
    each its variable count n (at most 10), its coefficient count K (at most
    50) and K numbers; K is a full linear, quadratic or cubic polynomial in n
    variables; the six standard-deviation models are there, sets 1 and 2 of at
    most 3 variables and sets 3 to 6 of at most 4;
  - the residue topology libraries: every RESI and PRES name is a residue type,
    every atom type (but the wildcard X) is in RADII_LIB, and entries keep the
    limits of the reader; MODELS_LIB has one row per ATOM line of the full
    library, its first column the ATOM's type, the others that type or ####;
    the heavy atoms of the amino acids have atom classes; every bond, improper
    and every angle and dihedral that the bonds make (in Y-X-Z tripeptides of
    ALA, GLY, PRO and with the terminal patches and the disulfide) has its
    entry in the parameter library (wildcards X only in dihedrals and
    impropers).
  - the feature tables: the table list has one line per restraint type in the
    derivation's keyword order, naming existing files (a name without a
    directory is found in the library directory); the ini file (KDT_INI)
    defines features 1-78 with kinds, levels and data items in range and no
    kind that ends a run or is not computed (6, 10, 13, 28); the bin file
    keeps the limits (78 features, 37 bins, modes 0-3); every table has at
    most 16 dimensions and 70,000 cells, only features that the classifiers
    compute, their bin counts as the bin file gives them (the built-in ones
    for the residue types and main-chain classes), as many cells as its
    stored bins make, a total equal to its check value and to the sum of the
    cells, no negative cell and no empty row, level class 2, and a dependent
    feature of at most the largest dihedral class count + 1 bins (dihedral
    tables, "NDIHC") or exactly the main-chain class count (binormal table,
    message 447).

Usage: check_libdata.py [lib directory]      Exit status 0 when all holds.
"""
import math
import os
import sys

STANDARD = ['ALA', 'CYS', 'ASP', 'GLU', 'PHE', 'GLY', 'HIS', 'ILE', 'LYS', 'LEU',
            'MET', 'ASN', 'PRO', 'GLN', 'ARG', 'SER', 'THR', 'VAL', 'TRP', 'TYR']
REQUIRED_TYPES = ['UNDF', 'CT2', 'N', 'O', 'H', 'S', 'C']
START_KEYS = ['RESDIH_LIB', 'RESGRP_LIB', 'TRVPRM_LIB', 'KDT_LIB', 'ATMEQV_LIB', 'RADII_LIB', 'RADII14_LIB',
              'SSTRUC_LIB', 'FEATS_LIB', 'MNCHDEF_LIB', 'MNCH_LIB', 'MNCH1_LIB', 'MNCH2_LIB', 'MNCH3_LIB',
              'RR_MAT', 'PDBENT_LIB', 'MODELS_LIB', 'KDT_INI']

problems = []


def problem(text):
    problems.append(text)


def lines_of(path):
    with open(path, encoding='ascii') as f:
        return f.read().split('\n')[:-1]


def after_start(lines, path):
    for i, l in enumerate(lines):
        if l[:8] == '# START:':
            return lines[i + 1:]
    problem('%s: no "# START:" line' % path)
    return []


def f52(field):
    """A real of the layout f5.2: implied decimals without a point, blank 0."""
    s = field.strip()
    if not s:
        return 0.0
    if '.' in s:
        return float(s)
    return int(s) / 100.0


def library_list(lib):
    files = {}
    for line in lines_of(os.path.join(lib, 'libs.lib.in')):
        w = line.split()
        if len(w) >= 2 and not line.startswith('#'):
            files[w[0]] = w[1].replace('@TRV_LIB_DIR@', lib)
    for key in START_KEYS:
        if key not in files:
            problem('libs.lib.in: no %s' % key)
        elif not os.path.exists(files[key]):
            problem('%s: %s does not exist' % (key, files[key]))
    return files


def read_radii(path):
    rows = after_start(lines_of(path), path)
    if len(rows) < 2:
        problem('%s: no model count or header' % path)
        return 0, []
    nmodels = int(rows[0].split()[0])
    types = []
    for line in rows[2:]:
        name = line[4:8]
        radii = []
        for m in range(nmodels):
            field = line[9 + 6 * m:14 + 6 * m]
            try:
                radii.append(f52(field))
            except ValueError:
                problem('%s: radius field %r of %r does not read' % (path, field, line))
        types.append((name.strip(), radii))
    return nmodels, types


def check_radii(files):
    m1, t1 = read_radii(files['RADII_LIB'])
    m2, t2 = read_radii(files['RADII14_LIB'])
    if m1 != m2:
        problem('radii files: %d and %d atom models' % (m1, m2))
    if not 1 <= m1 <= 11:
        problem('radii: %d atom models' % m1)
    if len(t1) > 170:
        problem('radii: %d atom types' % len(t1))
    n1 = [t[0] for t in t1]
    n2 = [t[0] for t in t2]
    if n1 != n2:
        problem('radii files list other types or another order')
    for t in REQUIRED_TYPES:
        if t not in n1:
            problem('radii: type %s missing' % t)
    if len(set(n1)) != len(n1):
        problem('radii: a type is listed twice')
    for name, radii in t1:
        if name != 'UNDF' and not name.startswith('H') and any(r <= 0.0 for r in radii):
            problem('radii: heavy type %s has a radius of 0' % name)


def check_rr(files):
    path = files['RR_MAT']
    lines = lines_of(path)
    if lines[0].strip().upper() != '#DISTANCE':
        problem('%s: not a distance matrix' % path)
    body = [l for l in lines[1:] if not l.startswith('#')]
    codes = body[0].strip()
    values = ' '.join(body[1:]).replace(',', ' ').split()
    n = len(codes)
    if len(values) != n * n:
        problem('%s: %d values for %d codes' % (path, len(values), n))
        return
    d = [[float(values[i * n + j]) for j in range(n)] for i in range(n)]
    for i in range(n):
        if d[i][i] != 0.0:
            problem('%s: d(%s, %s) = %g' % (path, codes[i], codes[i], d[i][i]))
        for j in range(n):
            if d[i][j] < 0.0 or abs(d[i][j] - d[j][i]) > 1e-6:
                problem('%s: d(%s, %s) = %g, d(%s, %s) = %g' % (path, codes[i], codes[j], d[i][j],
                                                                codes[j], codes[i], d[j][i]))


def map_cell(phi, psi):
    """Column and row of the maps for (phi, psi) in degrees."""
    a = (phi + 180.0) % 360.0 - 180.0
    b = (psi + 180.0) % 360.0 - 180.0
    c = min(19 + int(a * 0.1), 36)
    r = min(19 - int(b * 0.1), 36)
    return c, r


def check_mainchain(files):
    lines = lines_of(files['MNCHDEF_LIB'])
    letters = lines[0].rstrip()
    nclass = len(letters)
    if not 1 <= nclass <= 6:
        problem('class maps: %d classes' % nclass)
    maps = {}
    i = 1
    while i < len(lines):
        if lines[i][:7] == 'RESIDUE':
            name = lines[i][8:20].strip()
            rows = [l[2:38].ljust(36) for l in lines[i + 2:i + 38]]
            if len(rows) != 36:
                problem('class maps: block %s is short' % name)
            for r in rows:
                for ch in r:
                    if ch not in letters:
                        problem('class maps: letter %r of %s is no class' % (ch, name))
                        break
            maps[name] = rows
            i += 38
        else:
            i += 1
    if sorted(maps) != sorted(STANDARD):
        problem('class maps: blocks %s' % ' '.join(sorted(maps)))
    # Class library.
    rows = after_start(lines_of(files['MNCH_LIB']), files['MNCH_LIB'])
    nblocks, n = (int(x) for x in rows[0].split()[:2])
    if n != nclass:
        problem('class library: %d classes, maps %d' % (n, nclass))
    k = 1
    for _ in range(nblocks):
        name = rows[k][:3]
        vals = [[float(x) for x in rows[k + j].split()] for j in range(1, 6)]
        k += 6
        for c in range(n):
            col, row = map_cell(vals[0][c], vals[1][c])
            if name in maps and maps[name][row - 1][col - 1] != letters[c]:
                problem('class library: mean of class %s of %s (%g, %g) lies in class %s' % (
                    letters[c], name, vals[0][c], vals[1][c], maps[name][row - 1][col - 1]))
            if not -1.0 < vals[4][c] < 1.0:
                problem('class library: correlation %g of %s' % (vals[4][c], name))
            if vals[2][c] <= 0 or vals[3][c] <= 0:
                problem('class library: deviation of %s not positive' % name)
    # Weights.
    for key, k_names, count in (('MNCH1_LIB', 1, 20), ('MNCH2_LIB', 2, 400), ('MNCH3_LIB', 2, 400)):
        rows = after_start(lines_of(files[key]), files[key])
        if int(rows[0].split()[0]) != nclass:
            problem('%s: %s classes, maps %d' % (key, rows[0].strip(), nclass))
        if len(rows) - 1 != count:
            problem('%s: %d weight lines, expected %d' % (key, len(rows) - 1, count))
        for line in rows[1:]:
            w = line.split()
            if len(w) != k_names + nclass or any(x not in STANDARD for x in w[:k_names]):
                problem('%s: line %r' % (key, line))
                continue
            s = sum(float(x) for x in w[k_names:])
            if abs(s - 1.0) > 0.01 or any(float(x) < 0 for x in w[k_names:]):
                problem('%s: weights of %r sum to %g' % (key, line, s))


def check_resdih(files):
    path = files['RESDIH_LIB']
    rows = after_start(lines_of(path), path)
    header = rows[0].split()
    nblocks = int(rows[1].split()[0])
    k = 2
    largest = 0
    seen = []
    for _ in range(nblocks):
        w = rows[k].split()
        name, ndih = w[0], int(w[1])
        seen.append(name)
        largest = max(largest, ndih)
        if ndih > 9:
            problem('%s: %s has %d dihedrals' % (path, name, ndih))
        for j in range(ndih):
            w = rows[k + 1 + j].split()
            n = int(w[4])
            if not 1 <= n <= 3 or len(w) != 5 + 5 * n:
                problem('%s: %s dihedral %d: %d classes, %d words' % (path, name, j + 1, n, len(w)))
                continue
            v = [float(x) for x in w[5:]]
            weights, means = v[:n], v[n:2 * n]
            if abs(sum(weights) - 1.0) > 0.01:
                problem('%s: %s dihedral %d: weights sum to %g' % (path, name, j + 1, sum(weights)))
            for c in range(n):
                lo, hi = v[3 * n + 2 * c], v[3 * n + 2 * c + 1]
                if not lo <= means[c] <= hi:
                    problem('%s: %s dihedral %d class %d: mean %g outside %g to %g' % (
                        path, name, j + 1, c + 1, means[c], lo, hi))
        k += 1 + ndih
    if largest != len(header) or len(header) != 9:
        problem('%s: %d header names, largest dihedral count %d' % (path, len(header), largest))
    if sorted(seen) != sorted(STANDARD):
        problem('%s: residue blocks %s' % (path, ' '.join(seen)))


def check_sstruc(files):
    path = files['SSTRUC_LIB']
    lines = lines_of(path)
    entries = 0
    i = 0
    while i < len(lines):
        if lines[i][:6] == 'ENTRY:':
            entries += 1
            n = int(lines[i][9:12])
            if not 1 <= n <= 11:
                problem('%s: fragment of %d residues' % (path, n))
            m = [[float(x) for x in lines[i + 1 + r].split()] for r in range(n)]
            for a in range(n):
                for b in range(n):
                    if abs(m[a][b] - m[b][a]) > 1e-6:
                        problem('%s: matrix of entry %d not symmetric' % (path, entries))
            i += 1 + n
        else:
            i += 1
    if not 1 <= entries <= 5:
        problem('%s: %d entries' % (path, entries))


def check_small(files, lib):
    lines = lines_of(files['FEATS_LIB'])
    counts = [int(lines[i].split()[0]) for i in range(3)]
    if counts[0] > 10 or counts[1] > 12 or counts[2] > 35 or len(lines) != 4 + counts[2]:
        problem('FEATS_LIB: counts %s, %d lines' % (counts, len(lines)))
    lines = lines_of(files['ATMEQV_LIB'])
    if len(lines) != 570:
        problem('ATMEQV_LIB: %d lines, expected 570' % len(lines))
    else:
        k = 0
        for i, a in enumerate(STANDARD):
            for b in STANDARD[i + 1:]:
                head = lines[k]
                n = int(head[10:14])
                if head[:4].strip() != a or head[5:9].strip() != b or n > 30:
                    problem('ATMEQV_LIB: pair line %r' % head)
                for line in lines[k + 1:k + 3]:
                    if len(line[2:].split()) != n:
                        problem('ATMEQV_LIB: %r holds not %d names' % (line, n))
                k += 3
    classes = os.path.join(lib, 'atom_classes.lib')
    for line in lines_of(classes):
        if line[:6] == 'ATMGRP' and len(line[6:30].strip()) > 5:
            problem('atom classes: class name %r longer than 5' % line)
        if line[:6] == 'ATOM  ':
            w = line[6:30].split()
            if len(w) != 2 or len(w[0]) + 1 + len(w[1]) > 9:
                problem('atom classes: member %r' % line)
    groups, inside, nlines = 0, False, 0
    for line in lines_of(files['RESGRP_LIB']):
        if not inside and line[:11] == 'BEGIN_GROUP':
            groups, inside, nlines = groups + 1, True, 0
        elif inside and line[:9] == 'END_GROUP':
            inside = False
        elif inside:
            nlines += 1
            if nlines > 22 or len(line) > 64:
                problem('RESGRP_LIB: group %d line %r' % (groups, line))
    if groups > 5 or inside:
        problem('RESGRP_LIB: %d groups, last closed: %s' % (groups, not inside))


def check_trvprm(files):
    path = files['TRVPRM_LIB']
    sets = []
    for line in lines_of(path):
        if line[:1] == '#':
            continue
        if len(line) > 1024:
            problem('TRVPRM_LIB: line longer than 1024 characters')
        numbers = []
        for w in line.split():
            try:
                numbers.append(float(w))
            except ValueError:
                break
        if len(numbers) < 2:
            problem('TRVPRM_LIB: line %r has no counts' % line[:40])
            continue
        n, k = int(round(numbers[0])), int(round(numbers[1]))
        if len(numbers) - 2 != k or not 0 <= n <= 10 or not 1 <= k <= 50:
            problem('TRVPRM_LIB: set %d: %d variables, %d coefficients, %d numbers'
                    % (len(sets) + 1, n, k, len(numbers) - 2))
        linear, quadratic = 1 + n, 1 + n + n * (n + 1) // 2
        if k not in (linear, quadratic, quadratic + n * (n + 1) * (n + 2) // 6):
            problem('TRVPRM_LIB: set %d: %d coefficients fit no polynomial of %d variables' % (len(sets) + 1, k, n))
        sets.append(n)
    if not 6 <= len(sets) <= 8:
        problem('TRVPRM_LIB: %d sets' % len(sets))
    elif max(sets[:2]) > 3 or max(sets[2:6]) > 4:
        problem('TRVPRM_LIB: variable counts %s exceed the feature vectors (3, 3, 4, 4, 4, 4)' % sets[:6])


def parse_topology(path):
    entries, order, cur = {}, [], None
    for line in lines_of(path):
        if line.startswith('*'):
            continue
        w = line.split('!')[0].split()
        if not w:
            continue
        k = w[0][:4]
        if k in ('RESI', 'PRES'):
            cur = {'patch': k == 'PRES', 'atoms': [], 'bonds': [], 'impr': [], 'dele': [], 'ics': 0}
            entries[w[1]] = cur
            order.append(w[1])
        elif cur is None or k == 'END':
            continue
        elif k == 'ATOM':
            cur['atoms'].append((w[1], w[2]))
        elif k == 'BOND':
            cur['bonds'] += [tuple(w[i:i + 2]) for i in range(1, len(w) - 1, 2)]
        elif k == 'IMPR':
            cur['impr'] += [tuple(w[i:i + 4]) for i in range(1, len(w) - 3, 4)]
        elif k == 'DELE' and w[1] == 'ATOM':
            cur['dele'].append(w[2])
        elif k == 'IC':
            cur['ics'] += 1
    return entries, order


def check_topology(files, lib):
    nmodels, radii_rows = read_radii(files['RADII_LIB'])
    types = {t[0].strip() for t in radii_rows}
    restypes = set()
    for line in lines_of(os.path.join(lib, 'restyp.lib')):
        if line.startswith('#') or line.count('|') < 4:
            continue
        restypes.add(line.split('|')[3].strip())
    libs = {}
    for name in ('topology_full.lib', 'topology_heavy_atoms.lib'):
        entries, order = parse_topology(os.path.join(lib, name))
        libs[name] = entries
        for e in order:
            if e not in restypes:
                problem('%s: %s is not a residue type' % (name, e))
            d = entries[e]
            for a, t in d['atoms']:
                if t not in types:
                    problem('%s: %s %s: type %s not in RADII_LIB' % (name, e, a, t))
            if len(d['atoms']) > 100 or max(len(d['bonds']), len(d['impr']), d['ics']) > 200:
                problem('%s: %s exceeds the reader\'s limits' % (name, e))
    full = libs['topology_full.lib']
    # MODELS_LIB against the ATOM lines of the full library.
    rows, cur = {}, None
    for line in lines_of(files['MODELS_LIB']):
        if line[:4] in ('RESI', 'PRES'):
            cur = line[5:9].strip()
            rows[cur] = []
        elif line[:4] == 'ATOM':
            rows[cur].append(line[4:].split())
    for e, d in full.items():
        r = rows.get(e, [])
        if len(r) != len(d['atoms']):
            problem('MODELS_LIB: %s has %d rows for %d atoms' % (e, len(r), len(d['atoms'])))
            continue
        for (a, t), cols in zip(d['atoms'], r):
            if cols[0] != t or any(c not in (t, '####') for c in cols):
                problem('MODELS_LIB: %s %s: %s' % (e, a, ' '.join(cols)))
            if len(cols) != nmodels:
                problem('MODELS_LIB: %s %s: %d columns for %d atom models' % (e, a, len(cols), nmodels))
    # Heavy atoms of the amino acids have classes.
    members = set()
    for line in lines_of(os.path.join(lib, 'atom_classes.lib')):
        if line.startswith('ATOM'):
            members.add(tuple(line[4:].split()[:2]))
    for res in STANDARD:
        for a, t in full[res]['atoms']:
            if not t.startswith('H') and (res, a) not in members:
                problem('atom_classes.lib: %s %s has no class' % (res, a))
    check_bonded_parameters(full, os.path.join(lib, 'parameters.lib'))


def check_bonded_parameters(full, path):
    bonds, angles, dihes, imprs = set(), set(), [], []
    sect = None
    for line in lines_of(path):
        if line.startswith('*'):
            continue
        w = line.split('!')[0].split()
        if not w:
            continue
        if w[0][:4] in ('BOND', 'ANGL', 'DIHE', 'IMPR', 'NONB', 'CUTN', 'END'):
            sect = w[0][:4]
            continue
        if sect == 'BOND':
            bonds.add(tuple(w[:2]))
        elif sect == 'ANGL':
            angles.add(tuple(w[:3]))
        elif sect == 'DIHE':
            dihes.append(tuple(w[:4]))
        elif sect == 'IMPR':
            imprs.append(tuple(w[:4]))

    def has_bond(t):
        return t in bonds or t[::-1] in bonds

    def has_angle(t):
        return t in angles or t[::-1] in angles

    def match(entries, t):
        for e in entries:
            for u in (t, t[::-1]):
                if all(x == 'X' or x == y for x, y in zip(e, u)):
                    return True
        return False

    def residue(name, k):
        atoms = {(k, a): t for a, t in full[name]['atoms']}
        bonds_ = [tuple(ref(k, x) for x in b) for b in full[name]['bonds']]
        imprs_ = [tuple(ref(k, x) for x in t) for t in full[name]['impr']]
        return atoms, bonds_, imprs_

    def apply_patch(atoms, bl, il, p, kk):
        for a, t in full[p]['atoms']:
            atoms[split_prefix(a, kk)] = t
        for a in full[p]['dele']:
            atoms.pop(split_prefix(a, kk), None)
        bl += [tuple(split_prefix(x, kk) for x in b) for b in full[p]['bonds']]
        il += [tuple(split_prefix(x, kk) for x in t) for t in full[p]['impr']]

    def split_prefix(a, k):
        if ':' in a:
            n, bare = a.split(':')
            return (k[int(n) - 1], bare)
        return (k[0], a)

    def ref(k, x):
        shift = {'-': -1, '+': 1}.get(x[0], 0)
        return (k + shift, x.lstrip('+-'))

    def check_chain(label, parts, patches=()):
        atoms, bl, il = {}, [], []
        for a, b, c in parts:
            atoms.update(a)
            bl += b
            il += c
        for p, kk in patches:
            apply_patch(atoms, bl, il, p, kk)
        graph = {}
        for x, y in bl:
            if x in atoms and y in atoms:
                graph.setdefault(x, set()).add(y)
                graph.setdefault(y, set()).add(x)
                if not has_bond((atoms[x], atoms[y])):
                    problem('parameters: no bond %s-%s (%s)' % (atoms[x], atoms[y], label))
        for j in graph:
            for i in graph[j]:
                for k in graph[j]:
                    if i < k and not has_angle((atoms[i], atoms[j], atoms[k])):
                        problem('parameters: no angle %s-%s-%s (%s)' % (atoms[i], atoms[j], atoms[k], label))
        for j in graph:
            for k in graph[j]:
                if j >= k:
                    continue
                for i in graph[j] - {k}:
                    for l in graph[k] - {j, i}:
                        t = (atoms[i], atoms[j], atoms[k], atoms[l])
                        if not match(dihes, t):
                            problem('parameters: no dihedral %s (%s)' % ('-'.join(t), label))
        for t in il:
            if all(x in atoms for x in t) and not match(imprs, tuple(atoms[x] for x in t)):
                problem('parameters: no improper %s (%s)' % ('-'.join(atoms[x] for x in t), label))

    before = len(problems)
    for res in STANDARD:
        for y in ('ALA', 'GLY', 'PRO'):
            for z in ('ALA', 'GLY', 'PRO'):
                check_chain('%s-%s-%s' % (y, res, z), [residue(y, 0), residue(res, 1), residue(z, 2)])
        first = 'GLYP' if res == 'GLY' else 'PROP' if res == 'PRO' else 'NTER'
        check_chain('%s %s-ALA' % (first, res), [residue(res, 0), residue('ALA', 1)], [(first, (0,))])
        check_chain('ALA-%s CTER' % res, [residue('ALA', 0), residue(res, 1)], [('CTER', (1,))])
    check_chain('DISU', [residue('CYS', 0), residue('CYS', 1)], [('DISU', (0, 1))])
    for name in ('HOH', 'ZN', 'MG', 'CA', 'NA', 'K', 'CL'):
        check_chain(name, [residue(name, 0)])
    # One report per missing parameter is enough.
    seen, kept = set(), problems[:before]
    for p in problems[before:]:
        key = p.split(' (')[0]
        if key not in seen:
            seen.add(key)
            kept.append(p)
    problems[:] = kept


# Table list labels in the derivation's keyword order, with the dihedral
# type (2 phi .. 9 chi5, 0 binormal) and the template and target features.
KDT_TYPES = [('PHI', 2, 58, 59), ('PSI', 3, 60, 61), ('OMEGA', 4, 62, 63), ('CHI1', 5, 18, 19),
             ('CHI2', 6, 20, 21), ('CHI3', 7, 22, 23), ('CHI4', 8, 26, 27), ('CHI5', 9, 64, 65),
             ('PHI-PSI_BINORMAL', 0, 43, 44), ('DISTANCE', None, None, None)]
# Features no caller classifies (pair features, features left to the caller,
# features that stop the run or only give a message).
KDT_REFUSED_FEATURES = {16, 17, 24, 39, 40, 48, 51, 52, 68, 69, 72, 11, 12, 25, 36, 37, 49, 50, 45, 46, 73, 74,
                        13, 31, 32, 33, 34, 77, 78}
KDT_REFUSED_KINDS = {6, 10, 13, 28}
# Precalculation kind each class feature needs.
KDT_KINDS = {58: 23, 59: 23, 60: 24, 61: 24, 62: 25, 63: 25, 18: 18, 19: 18, 20: 19, 21: 19, 22: 20, 23: 20,
             26: 21, 27: 21, 64: 27, 65: 27, 43: 12, 44: 12, 15: 7}


def read_kdt_ini(path):
    """Per feature 1-78: (items, kind, level, value 4, value 5), as the
    reader takes them (records skipped through the first "----------")."""
    lines = lines_of(path)
    i = next(k for k, l in enumerate(lines) if l[:10] == '-' * 10) + 1
    out = {}
    for f in range(1, 79):
        i += 1  # title
        v = [int(x) for x in lines[i].split()[:5]]
        i += 1
        items = []
        if v[0] >= 1:
            items = [int(x) for x in lines[i].split()[:v[0]]]
            i += 1
        out[f] = (items, v[1], v[2], v[3], v[4])
    return out


def read_kdt_bins(path):
    """Per feature: (bin count, mode, bins as (lower, upper, name, label))."""
    lines = [l[:80] for l in lines_of(path)]
    out = {}
    i = 0
    while i < len(lines):
        l = lines[i]
        i += 1
        if l[:3] == 'END':
            break
        if not l.startswith('FEATURE'):
            continue
        f = int(l[7:].split()[0])
        n, mode = (int(x) for x in lines[i + 1].split()[:2])
        i += 2
        bins = []
        if mode in (1, 2) and n >= 1:
            for b in range(n):
                r = lines[i + b].ljust(80)
                lo = hi = None
                if mode == 2:
                    w = r.split()
                    if b < n - 1:
                        lo, hi = float(w[0]), float(w[1])
                    else:
                        lo, hi = bins[-1][0], bins[-1][1]
                bins.append((lo, hi, r[20:25].strip(), r[30:35].strip()))
            i += n
        elif mode == 3 and n >= 1:
            i += 1
        out[f] = (n, mode, bins)
    return out


def read_kdt_table(path):
    """Dimensions [(feature, bins, start, end, step)], total, check, cells."""
    lines = lines_of(path)
    dims, ranges, total, check, values, real = [], [], None, None, [], False
    i = 0
    while i < len(lines):
        l = lines[i]
        i += 1
        if 'OUTPUT OF PROGRAM:' in l:
            real = 'FAKE' not in l
        if l.rstrip() == '  #  FEATURE NBINS NAME':
            while i < len(lines) and lines[i][:6].strip():
                dims.append((int(lines[i][6:12]), int(lines[i][12:18])))
                i += 1
            i += 1
        elif l.rstrip() == '  # ISTART   IEND  ISTEP  NBINS':
            for _ in dims:
                w = lines[i].split()
                ranges.append((int(w[1]), int(w[2]), int(w[3])))
                i += 1
        elif 'Number of alignments' in l:
            total = float(lines[i + 2][45:55])
            check = float(lines[i + 3][45:55])
            i += 4
        elif 'KDT TABLE START:' in l:
            count = int(l[16:25])
            if real:
                values = [float(x.split()[0]) for x in lines[i:i + count]]
                i += count
    full = []
    for k, (f, n) in enumerate(dims):
        s, e, st = ranges[k] if k < len(ranges) else (0, 0, 0)
        s = s if s >= 1 else 1
        e = e if e >= 1 else n
        st = st if st >= 1 else 1
        full.append((f, n, s, e, st))
    return full, total, check, values


def kdt_table_rows(path):
    """The dimensions of a table and a function from the bins of its
    condition features (in file order) to the cells of the dependent
    feature over its stored bins."""
    dims, _, _, values = read_kdt_table(path)
    stored = [(e - s) // st + 1 for _, _, s, e, st in dims]
    strides = [1]
    for n in stored[:-1]:
        strides.append(strides[-1] * n)

    def row(bins):
        base = sum((b - dims[i][2]) // dims[i][4] * strides[i] for i, b in enumerate(bins))
        return [values[base + k * strides[-1]] for k in range(stored[-1])]
    return dims, row


def level_class(levels):
    L = {k: (k in levels) for k in range(1, 6)}
    c = 1
    if (L[1] and L[2]) or (L[1] and L[4]) or (L[2] and L[4]) or L[3] or L[5]:
        c = 2
    if (L[1] and L[2] and L[4]) or (L[3] and L[4]) or (L[3] and L[5]) or (L[2] and L[5]):
        c = 3
    return c


def check_kdt(files, lib):
    listing = lines_of(files['KDT_LIB'])
    entries = [l.split() for l in listing if not l.startswith('#')]
    if len(entries) != len(KDT_TYPES):
        problem('KDT_LIB: %d entries, not %d' % (len(entries), len(KDT_TYPES)))
        return
    ini = read_kdt_ini(files['KDT_INI'])
    for f, (items, kind, level, _, _) in ini.items():
        if not 1 <= kind <= 28 or kind in KDT_REFUSED_KINDS:
            problem('KDT_INI: feature %d has precalculation kind %d' % (f, kind))
        if not 1 <= level <= 5:
            problem('KDT_INI: feature %d has level %d' % (f, level))
        if len(items) > 14 or any(not 1 <= x <= 14 for x in items):
            problem('KDT_INI: feature %d has data items %s' % (f, items))
    for f, kind in KDT_KINDS.items():
        if ini[f][1] != kind:
            problem('KDT_INI: feature %d has kind %d, its classifier reads kind %d' % (f, ini[f][1], kind))
    nmnch = len(lines_of(files['MNCHDEF_LIB'])[0].rstrip())
    # Largest class count of each dihedral type, in the order of each residue's lines.
    counts = {}
    rows = after_start(lines_of(files['RESDIH_LIB']), files['RESDIH_LIB'])[2:]
    k = 0
    while k < len(rows):
        w = rows[k].split()
        nd = int(w[1])
        for d in range(nd):
            counts[d + 1] = max(counts.get(d + 1, 0), int(rows[k + 1 + d].split()[4]))
        k += 1 + nd
    ndihc = max(counts.values())
    bins_seen = {}
    for (label, d, ft, fa), w in zip(KDT_TYPES, entries):
        if len(w) < 4 or w[1] != label:
            problem('KDT_LIB: entry %s, expected %s' % (' '.join(w), label))
            continue
        if d is None:
            continue
        table_path, bin_path = (x if os.path.isabs(x) else os.path.join(lib, x) for x in w[2:4])
        if not os.path.exists(table_path) or not os.path.exists(bin_path):
            problem('KDT_LIB: %s names a missing file' % label)
            continue
        if bin_path not in bins_seen:
            bins_seen[bin_path] = read_kdt_bins(bin_path)
        defs = bins_seen[bin_path]
        for f, (n, mode, _) in defs.items():
            if not 1 <= f <= 78 or n > 37 or mode not in (0, 1, 2, 3):
                problem('%s: feature %d with %d bins in mode %d' % (bin_path, f, n, mode))
        dims, total, check, values = read_kdt_table(table_path)
        name = os.path.basename(table_path)
        feats = [x[0] for x in dims]
        if len(dims) > 16:
            problem('%s: %d dimensions' % (name, len(dims)))
        if feats[-1] != fa or (d != 0 and ft not in feats) or (d == 0 and feats[0] != ft):
            problem('%s: features %s do not give feature %d of the %s restraints' % (name, feats, fa, label))
        for f, n, s, e, st in dims:
            if f in KDT_REFUSED_FEATURES or not 1 <= f <= 76:
                problem('%s: feature %d is not computed by the classifiers' % (name, f))
            expect = defs.get(f, (0,))[0]
            if f in (43, 44):
                expect = nmnch + 1
            if n != expect:
                problem('%s: feature %d has %d bins, the bin file %d' % (name, f, n, expect))
            if not 1 <= s <= e <= n:
                problem('%s: feature %d stores bins %d to %d of %d' % (name, f, s, e, n))
        if level_class({ini[f][2] for f in feats}) != 2:
            problem('%s: level class is not 2' % name)
        stored = [(e - s) // st + 1 for _, _, s, e, st in dims]
        ncell = 1
        for x in stored:
            ncell *= x
        if ncell > 70000 or ncell != len(values):
            problem('%s: %d cells for %d stored bins (%s)' % (name, len(values), ncell, stored))
            continue
        if total is None or total != check or abs(sum(values) - total) > 0.05 + 1e-6 * abs(total):
            problem('%s: total %s, check value %s, sum of cells %.2f' % (name, total, check, sum(values)))
        if min(values) < 0.0:
            problem('%s: a negative cell' % name)
        dep = stored[-1]
        stride = ncell // dep
        empty = sum(1 for r in range(stride) if sum(values[r + stride * k] for k in range(dep)) <= 0.0)
        if empty:
            problem('%s: %d empty rows' % (name, empty))
        if d != 0 and dep > ndihc + 1:
            problem('%s: %d dependent bins, more than NDIHC + 1 = %d' % (name, dep, ndihc + 1))
        if d == 0 and dep != nmnch:
            problem('%s: %d dependent bins, not the %d main-chain classes' % (name, dep, nmnch))


def check_schedule(files):
    if 'SCHED_LIB' not in files:
        problem('libs.lib.in: no SCHED_LIB')
        return
    path = files['SCHED_LIB']
    sections = []
    for line in lines_of(path):
        if line.startswith('#SCHEDULE'):
            sections.append([int(line[10:12]), None, []])
        elif sections and line.startswith('-'):
            sections[-1][1] = len(line)
        elif sections and sections[-1][1] is not None and not line.startswith('#'):
            sections[-1][2].append(line)
    if not sections:
        problem('%s: no #SCHEDULE section' % path)
    for k, (nfinal, dash, steps) in enumerate(sections, 1):
        where = '%s section %d' % (path, k)
        if dash != 6 * 35 + 11:
            problem('%s: dash line of %s characters' % (where, dash))
        if not 1 <= len(steps) <= 50 or nfinal > len(steps):
            problem('%s: %d steps, %d final' % (where, len(steps), nfinal))
        last = 0
        for i, line in enumerate(steps, 1):
            if len(line) != 11 + 6 * 35 or int(line[0:2]) != i or line[10] != ' ':
                problem('%s: step line %d out of layout' % (where, i))
                continue
            method, span = int(line[2:5]), int(line[5:10])
            factors = [float(line[11 + 6 * j:17 + 6 * j]) for j in range(35)]
            if method not in (1, 3) or span < last or min(factors) < 0.0:
                problem('%s: step %d: method %d, span %d' % (where, i, method, span))
            last = span


def main():
    lib = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'lib'))
    files = library_list(lib)
    if not problems:
        for check in (check_radii, check_rr, check_mainchain, check_resdih, check_sstruc, check_trvprm,
                      check_schedule):
            try:
                check(files)
            except (ValueError, IndexError, KeyError) as e:
                problem('%s: %s' % (check.__name__, e))
        try:
            check_small(files, lib)
        except (ValueError, IndexError, KeyError) as e:
            problem('check_small: %s' % e)
        try:
            check_kdt(files, lib)
        except (ValueError, IndexError, KeyError, StopIteration) as e:
            problem('check_kdt: %s' % e)
        try:
            check_topology(files, lib)
        except (ValueError, IndexError, KeyError) as e:
            problem('check_topology: %s' % e)
    for p in problems:
        print(p)
    print('library data check: %d problem(s)' % len(problems))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
