#!/usr/bin/python3
"""Template distance restraints (MAKE_RESTRAINTS, type DISTANCE) against an
independent enumeration with gemmi.

Target 1FI8 (chain A) with the serine-protease templates of the examples
(3G01B alone, then 3G01B, 1EUFA and 1NN6), CA atoms in selection sets 2 and 3,
residue span at least 2, largest template distance 8 A:
  - the restrained ordered atom pairs are exactly those whose residues are
    aligned to at least one template with both CA atoms present and at least
    one template distance not above 8 A;
  - each restraint has one component per such template, in template order,
    whose mean is that template's CA-CA distance (gemmi) within 0.001 A;
  - with three templates the weights follow t = s + 3.2646539 s^2 normalised,
    s the identity fraction (identical residues / shorter sequence).

Usage: distance_oracle.py <trevanix> <library list>
Exit status 0 when all holds, 77 (skipped) without gemmi or the Debian
t-coffee-examples package.
"""
import gzip
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsr_jobs import read_restraints, run_job  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', '..', 'examples', 'data')
TARGET_GZ = '/usr/share/doc/t-coffee/examples/1FI8.pdb.gz'
MAX_DISTANCE = 8.0
SPAN = 2

try:
    import gemmi
except ImportError:
    print('gemmi not available: skipped')
    sys.exit(77)
if not os.path.exists(TARGET_GZ):
    print('t-coffee-examples not installed: skipped')
    sys.exit(77)


def read_pir(path):
    """{code: (header, text)} of a PIR file."""
    entries, code, lines = {}, None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('>P1;'):
                code = line[4:].strip()
                entries[code] = []
            elif code is not None:
                entries[code].append(line)
    out = {}
    for c, ls in entries.items():
        header = ls[0]
        text = ''.join(ls[1:]).replace('*', '')
        out[c] = (header, text)
    return out


def chain_cas(path, chain_id):
    """CA position (or None) of each residue of the chain, in file order."""
    st = gemmi.read_structure(path)
    out = []
    for ch in st[0]:
        if ch.name != chain_id:
            continue
        for res in ch:
            if res.het_flag == 'H':
                continue
            ca = res.find_atom('CA', '*')
            out.append(ca.pos if ca else None)
    return out


def model_ca_atoms(path):
    """1-based model atom index of each residue's CA (ATOM records in order)."""
    index, cas, last = 0, [], None
    with open(path) as f:
        for line in f:
            if not line.startswith('ATOM'):
                continue
            index += 1
            key = line[21:27]
            if key != last:
                cas.append(None)
                last = key
            if line[12:16].strip() == 'CA':
                cas[-1] = index
    return cas


def run(trv, libs, work, codes, out):
    script = f"""NO_OPERATION STOP_ON_ERROR = 99
READ_MODEL FILE_NAME = '1fi8.pdb'
READ_ALIGNMENT FILE_NAME = 'protease_three_templates.ali', ALIGN_CODES = {' '.join("'%s'" % c for c in codes)}, ATOM_FILES_DIRECTORY = '.'
SELECT_ATOMS SELECTION_SET = 2, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' 'END:', SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = 'CA'
SELECT_ATOMS SELECTION_SET = 3
MAKE_RESTRAINTS RESTRAINT_TYPE = 'DISTANCE', RESTRAINT_SPAN_RANGE = {SPAN} 99999, MAX_TEMPLATE_DISTANCE = {MAX_DISTANCE}, DISTANCE_SD_MODEL = 7, SD_COEFFICIENTS = 0.5 1.0, COMPONENT_CUTOFF = 0.0
WRITE_RESTRAINTS FILE_NAME = '{out}'
"""
    run_job(trv, libs, work, script)
    return read_restraints(os.path.join(work, out))


def expected(aln, templates, target, cas, tpl_cas):
    """{(a1, a2): [distance per template that has both atoms]}."""
    text_t = aln[target][1]
    # residue index of each alignment position per entry
    def residues(text):
        r, out = 0, []
        for ch in text:
            if ch == '-':
                out.append(0)
            else:
                r += 1
                out.append(r)
        return out
    res_t = residues(text_t)
    res_k = {k: residues(aln[k][1]) for k in templates}
    pos_of = {r: p for p, r in enumerate(res_t) if r}
    n = len(cas)
    pairs = {}
    for r1 in range(1, n + 1):
        for r2 in range(1, n + 1):
            if r1 == r2 or abs(r2 - r1) < SPAN or cas[r1 - 1] is None or cas[r2 - 1] is None:
                continue
            rows = []
            for k in templates:
                j1, j2 = res_k[k][pos_of[r1]], res_k[k][pos_of[r2]]
                if not j1 or not j2:
                    continue
                p1, p2 = tpl_cas[k][j1 - 1], tpl_cas[k][j2 - 1]
                if p1 is None or p2 is None:
                    continue
                rows.append(p1.dist(p2))
            if rows and min(rows) <= MAX_DISTANCE:
                pairs[(cas[r1 - 1], cas[r2 - 1])] = rows
    return pairs


def identity(a, b):
    same = sum(1 for x, y in zip(a, b) if x == y and x != '-')
    return same / max(min(len(a.replace('-', '')), len(b.replace('-', ''))), 1)


def main():
    trv, libs = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix='trv_distance_')
    failures = []
    try:
        for name in ('3g01b.pdb', '1eufa.pdb', '1nn6.pdb', 'protease_three_templates.ali'):
            shutil.copy(os.path.join(DATA, name), work)
        with gzip.open(TARGET_GZ, 'rt') as f, open(os.path.join(work, '1fi8.pdb'), 'w') as g:
            g.write(f.read())
        aln = read_pir(os.path.join(work, 'protease_three_templates.ali'))
        cas = model_ca_atoms(os.path.join(work, '1fi8.pdb'))
        chains = {'3g01b': 'B', '1eufa': 'A', '1nn6': 'A'}
        tpl_cas = {k: chain_cas(os.path.join(work, k + '.pdb'), c) for k, c in chains.items()}
        for templates, out in ((['3g01b'], 'one.rsr'), (['3g01b', '1eufa', '1nn6'], 'three.rsr')):
            got = run(trv, libs, work, templates + ['1fi8'], out)
            want = expected(aln, templates, '1fi8', cas, tpl_cas)
            got_pairs = {(a[0], a[1]): (rec, p) for rec, a, p in got}
            if set(got_pairs) != set(want):
                failures.append('%s: %d pairs restrained, %d expected (%d missing, %d extra)' % (
                    out, len(got_pairs), len(want), len(set(want) - set(got_pairs)),
                    len(set(got_pairs) - set(want))))
                continue
            s = [identity(aln[k][1], aln['1fi8'][1]) for k in templates]
            t = [x + 3.2646539 * x * x for x in s]
            w_all = [x / sum(t) for x in t]
            for key, rows in want.items():
                rec, p = got_pairs[key]
                n = len(rows)
                if n == 1:
                    ok = rec[0] == 3 and abs(p[0] - rows[0]) <= 1e-3
                else:
                    means = p[n:2 * n]
                    ok = rec[0] == 4 and rec[1] == n and all(abs(a - b) <= 1e-3 for a, b in zip(means, rows))
                    if ok and n == len(templates):
                        ok = all(abs(a - b) <= 1e-4 for a, b in zip(p[:n], w_all))
                if not ok:
                    failures.append('%s: pair %s: %s %s, expected %s' % (out, key, rec, p, rows))
                    break
            print('%s: %d restraints as expected' % (out, len(want)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
