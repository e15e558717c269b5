#!/usr/bin/python3
"""Dihedral and binormal restraints derived from the shipped feature tables,
against classes computed independently from gemmi's angles and the class
libraries (lib/resdih.lib, lib/mnch.lib, lib/mnch1.lib, lib/mnchdef.lib).

pair       target 1FI8 from the example template 3G01B (64 % identical):
           - PHI, PSI, CHI1 and PHI-PSI_BINORMAL: the weights of every
             restraint with an aligned template residue are the row of the
             shipped table that this script reads itself (template type and
             class, target type, identity bin; template residues at a chain
             break left out: the program measures their angles across the
             break, the tables' generator counts them undefined);
           - wherever the target residue has the template residue's type
             and the template class is defined, the dominant component lies
             at that class's mean, unless the table row itself favours
             another class (listed; at most five);
           - with the library-only switch the components are the library's
             weights, means and SDs;
           - OMEGA deselects exactly the stereochemical O-C-N-CA restraints
             of the peptide planes (425 counts them) and writes one omega
             restraint per peptide bond;
           - ubiquitin modelled on itself with one peptide turned cis: that
             omega restraint has the omega table's row for a cis template
             peptide, and 424 is given for exactly the omega restraints
             whose largest component is cis.
held-out   the held-out pairs (2HHB alpha/beta, 1CS4 A/B, 1A0Q L/H, each
           chain in turn template and target, BLOSUM62 global alignment):
           restraint weights as above; the dominant class of the derived
           PSI and PHI-PSI_BINORMAL restraints matches the target's real
           class more often than the residue type's likeliest prior class
           (exact McNemar test on the discordant residues, p < 0.01), and
           the real class has a higher mean log-weight under the restraints
           than under the prior.  PHI is reported only (its prior is right
           for over 90 % of residues, too few discordant ones).

Usage: table_restraints_oracle.py <trevanix> <library list> <work> pair|held-out
Exit status 0 when all holds, 77 (skipped) without gemmi, numpy, scipy or
the structures (t-coffee-examples, emboss-test, freesasa).
"""
import gzip
import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, 'examples', 'data')

try:
    import numpy as np
    from scipy.stats import binomtest
    import gemmi  # noqa: F401
except ImportError as e:
    print('skipped: %s' % e)
    sys.exit(77)

sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, 'tools'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'aligncmds'))
import check_libdata  # noqa: E402
import gen_feature_tables as gft  # noqa: E402
from pir_entries import read_pir  # noqa: E402
from rsr_jobs import read_restraints, run_job  # noqa: E402

TARGET_GZ = '/usr/share/doc/t-coffee/examples/1FI8.pdb.gz'
# Restraint groups of the derived dihedral types (lib/top.ini's order).
GROUP = {'PHI': 11, 'PSI': 12, 'OMEGA': 13, 'CHI1': 14, 'PHI-PSI_BINORMAL': 25}
# Dihedral type of each (program numbering: 2 phi, 3 psi, 5 chi1; 0 the
# main-chain class).
DTYPE = {'PHI': 2, 'PSI': 3, 'CHI1': 5, 'PHI-PSI_BINORMAL': 0}
# The program's names of the restraint types.
TYPE_NAME = {'PHI': 'PHI_DIHEDRAL', 'PSI': 'PSI_DIHEDRAL', 'CHI1': 'CHI1_DIHEDRAL',
             'PHI-PSI_BINORMAL': 'PHI-PSI_BINORMAL'}
MIN_WEIGHT = 1e-4  # components at or below it are dropped by the program
MEAN_TOLERANCE = 2e-3  # radians (the restraint file has four decimals)

failures = []


def expect(cond, text):
    if not cond:
        failures.append(text)


def pdb_lines(path):
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt', errors='replace') as f:
        return f.read().splitlines()


def chain_file(path, chain, out):
    """The ATOM records (and selenomethionines) of one chain, the first
    alternative location of each atom, and only residues with a CA: the
    residues gft.load_chain reads.  Columns past 78 (charges) are cut."""
    groups, order = {}, []
    first_chain = None
    for ln in pdb_lines(path):
        if ln.startswith('ENDMDL'):
            break
        if not (ln.startswith('ATOM') or (ln.startswith('HETATM') and ln[17:20] == 'MSE')):
            continue
        if first_chain is None:
            first_chain = ln[21]
        if ln[21] != (chain or first_chain) or ln[16] not in ' A' or ln[17:20].strip() not in gft.THREE + ['MSE']:
            continue
        key = ln[22:27]
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(ln[:16] + ' ' + ln[17:78])
    with open(out, 'w') as f:
        for key in order:
            if any(x[12:16].strip() == 'CA' for x in groups[key]):
                f.write('\n'.join(groups[key]) + '\n')
        f.write('END\n')
    return chain or first_chain


def model_residues(path):
    """(residue index 0-based, atom name) of each model atom, in file order."""
    out, last, r = [], None, -1
    for ln in pdb_lines(path):
        if ln.startswith('ENDMDL'):
            break
        if not ln.startswith('ATOM'):
            continue
        if ln[21:27] != last:
            last, r = ln[21:27], r + 1
        out.append((r, ln[12:16].strip()))
    return out


def columns(texts):
    """The alignment texts with the columns that are gaps in every entry removed."""
    keep = [k for k in range(len(texts[0])) if any(t[k] != '-' for t in texts)]
    return [''.join(t[k] for k in keep) for t in texts]


def write_alignment(path, template, chain, target, texts):
    with open(path, 'w') as f:
        f.write('>P1;%s\nstructureX:%s:FIRST:%s:LAST:%s::::-1.00:-1.00\n%s*\n\n'
                % (template, template, chain, chain, texts[0]))
        f.write('>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s*\n' % (target, target, texts[1]))


def alignment_texts(r1, r2, pairs):
    """Alignment texts of two residue lists from their aligned index pairs;
    between two pairs the first entry's unaligned residues come first."""
    texts, i0, j0 = ['', ''], 0, 0
    for i, j in pairs + [(len(r1), len(r2))]:
        texts[0] += ''.join(r['code'] for r in r1[i0:i]) + '-' * (j - j0)
        texts[1] += '-' * (i - i0) + ''.join(r['code'] for r in r2[j0:j])
        if i < len(r1):
            texts[0] += r1[i]['code']
            texts[1] += r2[j]['code']
        i0, j0 = i + 1, j + 1
    return texts


def aligned_template_residue(texts):
    """Template residue (0-based, or None) of each target residue."""
    out, i, j = [], -1, -1
    for a, b in zip(*texts):
        i += a != '-'
        j += b != '-'
        if b != '-':
            out.append(i if a != '-' else None)
    return out


def derivation_job(trv, libs, work, template, target, body):
    """The model of the target from the alignment pair.ali (topology,
    coordinates from the template), written to model.pdb, then `body`."""
    run_job(trv, libs, work, f"""NO_OPERATION STOP_ON_ERROR = 99
READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = 'pair.ali', ALIGN_CODES = '{template}' '{target}', ATOM_FILES_DIRECTORY = '.'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = '{target}'
TRANSFER_COORDINATES CLUSTER_CUT = -1.0
BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES', BUILD_ALL_ATOMS = OFF
WRITE_MODEL FILE_NAME = 'model.pdb'
SELECT_ATOMS SELECTION_SET = 1, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' 'END:', SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = 'ALL', RES_TYPES = 'ALL'
""" + body)
    with open(os.path.join(work, 'run.log')) as f:
        log = f.read()
    return model_residues(os.path.join(work, 'model.pdb')), log


def derive(types, library_only=False, out='table.rsr'):
    lines = []
    for k, t in enumerate(types):
        lines.append("MAKE_RESTRAINTS RESTRAINT_TYPE = '%s', ADD_RESTRAINTS = %s, CLASS_LIBRARY_ONLY = %s, "
                     "COMPONENT_CUTOFF = 0.0" % (TYPE_NAME[t], 'ON' if k else 'OFF', 'ON' if library_only else 'OFF'))
    lines.append("WRITE_RESTRAINTS FILE_NAME = '%s'" % out)
    return '\n'.join(lines) + '\n'


class Restraint:
    """One derived restraint: its type, target residue, and components as
    (weight, means in degrees, sds in degrees[, correlation])."""

    def __init__(self, kind, residue, components):
        self.kind, self.residue, self.components = kind, residue, components

    def dominant(self):
        return max(self.components, key=lambda c: c[0])


def parse(restraints, atoms):
    """The PHI, PSI, CHI1 and binormal restraints of a restraint file."""
    groups = {v: k for k, v in GROUP.items()}
    out = []
    for rec, at, p in restraints:
        form, n, group = rec[0], rec[1], rec[3]
        kind = groups.get(group)
        if kind is None or kind == 'OMEGA':
            continue
        # The residue of the dihedral: the CA atom's (the third of phi,
        # binormal and the second of psi and chi1).
        ca = [a for a in at[:4] if atoms[a - 1][1] == 'CA']
        residue = atoms[ca[0] - 1][0]
        deg = [math.degrees(x) for x in p]
        if form == 3:
            comps = [(1.0, [deg[0]], [deg[1]])]
        elif form == 4:
            comps = [(p[k], [deg[n + k]], [deg[2 * n + k]]) for k in range(n)]
        elif form == 9:
            comps = [(p[k], [deg[n + 2 * k], deg[n + 2 * k + 1]], [deg[3 * n + 2 * k], deg[3 * n + 2 * k + 1]],
                      p[5 * n + k]) for k in range(n)]
        else:
            raise RuntimeError('form %d in a %s restraint' % (form, kind))
        out.append(Restraint(kind, residue, comps))
    return out


def angle_close(a, b):
    return abs(gft.wrap(a - b)) < math.degrees(MEAN_TOLERANCE)


def class_means(lib, mnch, t, kind):
    """Means (lists of angles) of residue type t's classes of the restraint kind."""
    if kind == 'PHI-PSI_BINORMAL':
        e = mnch.get(t)
        return [[e[0][k], e[1][k]] for k in range(len(e[0]))] if e else []
    e = lib.resdih.get((t, DTYPE[kind]))
    return [[m] for m in e[2]] if e else []


def class_of(component, means):
    """Class (1-based) whose mean the component has, or 0."""
    for k, m in enumerate(means):
        if all(angle_close(a, b) for a, b in zip(component[1], m)):
            return k + 1
    return 0


def class_weights(r, means):
    """The restraint's weight of each class (0 where it has no component)."""
    w = np.zeros(len(means))
    for c in r.components:
        w[class_of(c, means) - 1] += c[0]
    return w


class TableRows:
    """The shipped tables, read here: the row of one template residue over
    the target type's classes, renormalised as the program does."""
    FILES = {'PHI': 'kdt_phi.lib', 'PSI': 'kdt_psi.lib', 'OMEGA': 'kdt_omega.lib', 'CHI1': 'kdt_chi1.lib', 'PHI-PSI_BINORMAL': 'kdt_mnch.lib'}

    def __init__(self):
        self.tables = {k: check_libdata.kdt_table_rows(os.path.join(ROOT, 'lib', f)) for k, f in self.FILES.items()}

    def row(self, kind, tmpl_type, tmpl_class, target_type, identity, nclass):
        dims, cells = self.tables[kind]
        feats = [d[0] for d in dims]
        by_feature = {1: tmpl_type, 2: target_type, 15: gft.identity_bin(identity),
                      feats[0 if kind == 'PHI-PSI_BINORMAL' else 2]: tmpl_class}
        x = np.array(cells([by_feature[f] for f in feats[:-1]]))[:nclass]
        return x / x.sum()


def at_break(chain, j, kind):
    """Whether residue j lacks the peptide bond to a neighbour its angle
    needs.  The program measures an angle across a chain break of a
    template (the neighbour in the file); the tables count it undefined."""
    a = chain[j]['angles']
    phi_break = j > 0 and a[2] is None
    psi_break = j + 1 < len(chain) and a[3] is None
    return {'PHI': phi_break, 'PSI': psi_break, 'PHI-PSI_BINORMAL': phi_break or psi_break}.get(kind, False)


def compare_rows(label, lib, mnch, tables, restraints, template, target, to_template, identity, tmpl_class, out):
    """Every restraint with an aligned template residue has the weights of
    the template's table row; `out` collects (restraint, target type,
    template residue, row)."""
    worst, breaks = 0.0, 0
    for r in restraints:
        j = to_template[r.residue]
        if j is None:
            continue
        if at_break(template, j, r.kind):
            breaks += 1
            continue
        t = target[r.residue]['type']
        means = class_means(lib, mnch, t, r.kind)
        row = tables.row(r.kind, template[j]['type'], tmpl_class[r.kind][j], t, identity, len(means))
        w = class_weights(r, means)
        # Components at or below the smallest weight are dropped, the rest renormalised.
        kept = np.where(row > MIN_WEIGHT, row, 0.0)
        kept /= kept.sum()
        diff = float(np.abs(w - kept).max())
        worst = max(worst, diff)
        expect(diff < 2e-3, '%s %s of %s%d: weights %s, the table row %s'
               % (label, r.kind, target[r.residue]['name'], r.residue + 1, np.round(w, 4), np.round(kept, 4)))
        out.append((r, t, j, row))
    print('%s: %d restraints from template residues at a chain break left out' % (label, breaks))
    return worst


def text_identity(texts):
    """Identical aligned residues over the shorter sequence."""
    same = sum(1 for a, b in zip(*texts) if a == b and a != '-')
    return same / min(len(t.replace('-', '')) for t in texts)


# ------------------------------------------------------------------ pair

def cis_copy(src, dst, residue):
    """The structure with the peptide after `residue` (0-based) turned cis:
    everything after the bond C(i)-N(i+1) rotated about it by 180 degrees
    less its omega."""
    lines = pdb_lines(src)
    keys = []
    for ln in lines:
        if ln.startswith('ATOM') and ln[21:27] not in keys:
            keys.append(ln[21:27])
    k0, k1 = keys[residue], keys[residue + 1]

    def xyz(key, name):
        for ln in lines:
            if ln.startswith('ATOM') and ln[21:27] == key and ln[12:16].strip() == name:
                return np.array([float(ln[30:38]), float(ln[38:46]), float(ln[46:54])])
        raise RuntimeError('no %s in %s' % (name, key))

    ca0, c0, n1, ca1 = xyz(k0, 'CA'), xyz(k0, 'C'), xyz(k1, 'N'), xyz(k1, 'CA')
    omega = gft.pdb_sample.dihedral(ca0, c0, n1, ca1)
    axis = (n1 - c0) / np.linalg.norm(n1 - c0)
    theta = math.radians(-omega)
    # Rodrigues' rotation about the axis through c0.
    kx = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    rot = np.eye(3) + math.sin(theta) * kx + (1 - math.cos(theta)) * kx @ kx
    out, after = [], False
    for ln in lines:
        if ln.startswith('ATOM'):
            after = after or ln[21:27] == k1
            if after and not (ln[21:27] == k1 and ln[12:16].strip() == 'N'):
                x = np.array([float(ln[30:38]), float(ln[38:46]), float(ln[46:54])])
                x = c0 + rot @ (x - c0)
                ln = ln[:30] + '%8.3f%8.3f%8.3f' % tuple(x) + ln[54:]
        out.append(ln)
    with open(dst, 'w') as f:
        f.write('\n'.join(out) + '\n')
    omega = gft.pdb_sample.dihedral(ca0, c0, n1, c0 + rot @ (ca1 - c0))
    return omega


def pair(trv, libs, work):
    for f in (TARGET_GZ, os.path.join(DATA, '3g01b.pdb')):
        if not os.path.exists(f):
            print('skipped: %s missing' % f)
            return 77
    lib = gft.Library()
    mnch = gft.read_mnch()
    shutil.copy(os.path.join(DATA, '3g01b.pdb'), os.path.join(work, '3g01b.pdb'))
    entries = dict(read_pir(os.path.join(DATA, 'protease_three_templates.ali')))
    texts = columns([entries['3g01b'], entries['1fi8']])
    write_alignment(os.path.join(work, 'pair.ali'), '3g01b', 'B', '1fi8', texts)
    template = gft.load_chain(os.path.join(work, '3g01b.pdb'))
    target = gft.load_chain(TARGET_GZ)
    expect(''.join(r['code'] for r in template) == texts[0].replace('-', ''), '3G01B: sequence unlike the file')
    expect(''.join(r['code'] for r in target) == texts[1].replace('-', ''), '1FI8: sequence unlike the file')
    to_template = aligned_template_residue(texts)
    kinds = ['PHI', 'PSI', 'CHI1', 'PHI-PSI_BINORMAL']
    atoms, log = derivation_job(trv, libs, work, '3g01b', '1fi8',
                                derive(kinds) + derive(kinds, library_only=True, out='library.rsr'))
    expect(' 404' not in log and '404E>' not in log, 'a table was not prepared')
    tmpl_class = {k: lib.classes(template, DTYPE[k]) for k in kinds}

    # Weights of the table rows; dominant components at the template's class.
    derived = parse(read_restraints(os.path.join(work, 'table.rsr')), atoms)
    rows = []
    worst = compare_rows('1FI8 <- 3G01B', lib, mnch, TableRows(), derived, template, target, to_template,
                         text_identity(texts), tmpl_class, rows)
    checked = {k: 0 for k in kinds}
    table_choice = []
    for r, t, j, row in rows:
        means = class_means(lib, mnch, t, r.kind)
        c = tmpl_class[r.kind][j]
        if template[j]['type'] != t or c > len(means):
            continue  # other type, or the template class is undefined
        checked[r.kind] += 1
        got = class_of(r.dominant(), means)
        if got != c and int(np.argmax(row)) + 1 != c:
            # The table itself names another class for this template class.
            table_choice.append('%s %s%d (template class %d, row %s)'
                                % (r.kind, target[r.residue]['name'], r.residue + 1, c, np.round(row, 3)))
            continue
        expect(got == c, '%s of %s%d: dominant component %s is class %d, the template has class %d'
               % (r.kind, target[r.residue]['name'], r.residue + 1, r.dominant(), got, c))
    print('restraint weights against the table rows: largest difference %.5f' % worst)
    print('dominant component at the template class: %s residues checked; where the table row favours '
          'another class: %s' % (checked, table_choice))
    for k in kinds:
        expect(checked[k] >= 60, '%s: only %d residues checked' % (k, checked[k]))
    expect(len(table_choice) <= 5, 'the table rows favour other classes %d times' % len(table_choice))

    # The library-only restraints are the library's classes.
    library = parse(read_restraints(os.path.join(work, 'library.rsr')), atoms)
    counts = {k: 0 for k in kinds}
    for r in library:
        t = target[r.residue]['type']
        counts[r.kind] += 1
        if r.kind == 'PHI-PSI_BINORMAL':
            e = mnch[t]
            w = lib.mnch1[t]
            want = [(w[k], [e[0][k], e[1][k]], [e[2][k], e[3][k]], e[4][k]) for k in range(len(w)) if w[k] > MIN_WEIGHT]
        else:
            w, _, m, s = lib.resdih[(t, DTYPE[r.kind])]
            want = [(w[k], [m[k]], [s[k]]) for k in range(len(w)) if w[k] > MIN_WEIGHT]
        total = sum(x[0] for x in want)
        ok = len(want) == len(r.components)
        for a, b in zip(want, r.components if ok else []):
            ok = ok and abs(a[0] / total - b[0]) < 2e-4 and all(angle_close(x, y) for x, y in zip(a[1], b[1]))
            ok = ok and all(abs(x - y) < 0.01 for x, y in zip(a[2], b[2]))
            ok = ok and (len(a) < 4 or abs(a[3] - b[3]) < 1e-3)
        expect(ok, 'library-only %s of %s%d: %s, the library has %s'
               % (r.kind, target[r.residue]['name'], r.residue + 1, r.components, want))
    print('library-only restraints: %s' % counts)
    n = len(target)
    expect(counts['PHI'] == n - 1 and counts['PSI'] == n - 1 and counts['PHI-PSI_BINORMAL'] == n - 2,
           'library-only restraints: %s for %d residues' % (counts, n))

    # OMEGA after STEREO: the peptide-plane O-C-N-CA restraints deselected.
    atoms, log = derivation_job(trv, libs, work, '3g01b', '1fi8', """MAKE_RESTRAINTS RESTRAINT_TYPE = 'STEREO', ADD_RESTRAINTS = OFF
WRITE_RESTRAINTS FILE_NAME = 'stereo.rsr'
MAKE_RESTRAINTS RESTRAINT_TYPE = 'OMEGA_DIHEDRAL', ADD_RESTRAINTS = ON
WRITE_RESTRAINTS FILE_NAME = 'omega.rsr'
""")

    def planes(rs):
        out = []
        for rec, at, _ in rs:
            if rec[4] != 4 or rec[3] == GROUP['OMEGA']:
                continue
            names = [atoms[a - 1] for a in at]
            if names[0][1] == 'CA':
                names.reverse()
            if [x[1] for x in names] == ['O', 'C', 'N', 'CA'] and names[0][0] == names[1][0] \
                    and names[2][0] == names[3][0] == names[0][0] + 1:
                out.append(names[0][0])
        return out

    stereo = planes(read_restraints(os.path.join(work, 'stereo.rsr')))
    after = read_restraints(os.path.join(work, 'omega.rsr'))
    omegas = [rec for rec, _, _ in after if rec[3] == GROUP['OMEGA']]
    line = [ln for ln in log.splitlines() if '425' in ln[:14]]
    print('stereochemical O-C-N-CA restraints %d; after OMEGA %d; omega restraints %d; %s'
          % (len(stereo), len(planes(after)), len(omegas), line))
    expect(len(stereo) >= n - 1, 'only %d stereochemical O-C-N-CA restraints' % len(stereo))
    expect(not planes(after), 'O-C-N-CA restraints left after OMEGA')
    expect(len(line) == 1 and int(line[0].split()[-1]) == len(stereo), '425 does not count %d' % len(stereo))
    expect(len(omegas) == n - 1, '%d omega restraints for %d residues' % (len(omegas), n))

    # A cis peptide in the template at identity 1: 424 names that residue.
    ubq = os.path.join(work, 'u.pdb')
    cis = os.path.join(work, 'ucis.pdb')
    chain_file(os.path.join(DATA, '1ubq.pdb'), 'A', ubq)
    residue = 33  # THR34-GLU35 (0-based 33)
    omega = cis_copy(ubq, cis, residue)
    expect(abs(omega) < 1.0, 'the turned peptide has omega %.1f' % omega)
    seq = ''.join(r['code'] for r in gft.load_chain(ubq))
    write_alignment(os.path.join(work, 'pair.ali'), 'ucis', 'A', 'target', [seq, seq])
    atoms, log = derivation_job(trv, libs, work, 'ucis', 'target', """MAKE_RESTRAINTS RESTRAINT_TYPE = 'OMEGA_DIHEDRAL'
WRITE_RESTRAINTS FILE_NAME = 'cis.rsr'
""")
    found = [ln for ln in log.splitlines() if ln[8:11] == '424']
    # 424 for exactly the omega restraints whose largest component is the
    # cis class (mean 0); the cis peptide's restraint has its table row.
    cis_dominant, turned = 0, None
    for rec, at, p in read_restraints(os.path.join(work, 'cis.rsr')):
        if rec[3] != GROUP['OMEGA']:
            continue
        n = rec[1]
        comps = [(1.0, p[0])] if rec[0] == 3 else [(p[k], p[n + k]) for k in range(n)]
        cis_dominant += abs(max(comps)[1]) < 1e-4
        if atoms[at[0] - 1][0] == residue:
            turned = comps
    row = TableRows().row('OMEGA', gft.THREE.index('THR') + 1, 2, gft.THREE.index('THR') + 1, 1.0, 2)
    print('cis template peptide %d/%d: omega restraint %s, table row %s; 424 given %d times, cis dominant in %d '
          'restraints' % (residue + 1, residue + 2, turned, np.round(row, 4), len(found), cis_dominant))
    expect(turned is not None and len(turned) == 2, 'the turned peptide has no two-component omega restraint')
    if turned is not None and len(turned) == 2:
        cis_weight = sum(w for w, m in turned if abs(m) < 1e-4)
        expect(abs(cis_weight - row[1]) < 2e-3, 'cis weight %.4f, the table row %.4f' % (cis_weight, row[1]))
    expect(len(found) == cis_dominant, '424 given %d times for %d cis-dominant omega restraints'
           % (len(found), cis_dominant))
    return 0


# ------------------------------------------------------------------ held-out

def held_out(trv, libs, work):
    for (a, _), (b, _) in gft.HELD_OUT_PAIRS:
        if not (os.path.exists(a) and os.path.exists(b)):
            print('skipped: %s or %s missing' % (a, b))
            return 77
    lib = gft.Library()
    mnch = gft.read_mnch()
    matrix = gft.blosum62()
    tables = TableRows()
    kinds = ['PHI', 'PSI', 'PHI-PSI_BINORMAL']
    worst = 0.0
    tally = {k: {'n': 0, 'table': 0, 'prior': 0, 'only_table': 0, 'only_prior': 0, 'lt': [], 'lp': []}
             for k in kinds}
    for pair_ in gft.HELD_OUT_PAIRS:
        chains = {}
        for key in pair_:
            code = (os.path.basename(key[0]).split('.')[0] + key[1]).lower()
            chains[key] = (code, gft.load_chain(*key))
            chain_file(key[0], key[1], os.path.join(work, code + '.pdb'))
        for tmpl, targ in (pair_, pair_[::-1]):
            (ct, rt), (ca_, ra) = chains[tmpl], chains[targ]
            al = gft.align_global(''.join(r['code'] for r in rt), ''.join(r['code'] for r in ra), matrix)
            texts = alignment_texts(rt, ra, al)
            write_alignment(os.path.join(work, 'pair.ali'), ct, tmpl[1], 'target', texts)
            atoms, log = derivation_job(trv, libs, work, ct, 'target', derive(kinds))
            expect('404' not in ''.join(ln[8:11] for ln in log.splitlines()), '%s: a table was not prepared' % ct)
            real = {k: lib.classes(ra, DTYPE[k]) for k in kinds}
            s = gft.identity(rt, ra, al)
            print('%s -> %s: identity %.3f, %d aligned' % (ct, ca_, s, len(al)))
            derived = parse(read_restraints(os.path.join(work, 'table.rsr')), atoms)
            worst = max(worst, compare_rows('%s <- %s' % (ca_, ct), lib, mnch, tables, derived, rt, ra,
                                            aligned_template_residue(texts), text_identity(texts),
                                            {k: lib.classes(rt, DTYPE[k]) for k in kinds}, []))
            for r in derived:
                t = ra[r.residue]['type']
                means = class_means(lib, mnch, t, r.kind)
                k = real[r.kind][r.residue]
                if k > len(means):
                    continue  # the target's class is undefined
                prior = lib.prior(t, DTYPE[r.kind])[:len(means)]
                weights = class_weights(r, means)
                x = tally[r.kind]
                t_ok = class_of(r.dominant(), means) == k
                p_ok = int(np.argmax(prior)) + 1 == k
                x['n'] += 1
                x['table'] += t_ok
                x['prior'] += p_ok
                x['only_table'] += t_ok and not p_ok
                x['only_prior'] += p_ok and not t_ok
                x['lt'].append(math.log(max(weights[k - 1], MIN_WEIGHT)))
                x['lp'].append(math.log(max(prior[k - 1], MIN_WEIGHT)))
    print('restraint weights against the table rows: largest difference %.5f' % worst)
    for kind in kinds:
        x = tally[kind]
        d = x['only_table'] + x['only_prior']
        p = binomtest(x['only_table'], d, 0.5).pvalue if d else 1.0
        mt, mp = float(np.mean(x['lt'])), float(np.mean(x['lp']))
        print('%-16s %4d residues: restraints right %4d (%.1f%%), prior right %4d (%.1f%%); discordant %d/%d, '
              'McNemar p = %.2g; mean log-weight of the real class %.3f (restraints), %.3f (prior)'
              % (kind, x['n'], x['table'], 100.0 * x['table'] / x['n'], x['prior'], 100.0 * x['prior'] / x['n'],
                 x['only_table'], x['only_prior'], p, mt, mp))
        if kind == 'PHI':
            continue
        expect(x['n'] > 500, '%s: only %d residues' % (kind, x['n']))
        expect(x['only_table'] > x['only_prior'] and p < 0.01,
               '%s: McNemar %d against %d, p = %.3g' % (kind, x['only_table'], x['only_prior'], p))
        expect(mt > mp, '%s: mean log-weight %.3f (restraints) not above %.3f (prior)' % (kind, mt, mp))
    return 0


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in ('pair', 'held-out'):
        print(__doc__)
        return 2
    trv, libs, work, mode = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    st = (pair if mode == 'pair' else held_out)(trv, libs, work)
    if st:
        return st
    for f in failures:
        print('FAILED: %s' % f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
