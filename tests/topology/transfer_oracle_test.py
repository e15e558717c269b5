#!/usr/bin/python3
"""Coordinate transfer (code 67) of 1FI8 from its template 1EUFA, and from
1EUFA and 3G01B together, checked with gemmi: every model atom whose aligned
template residues have an atom of its name takes that atom's coordinates and
B (the O/OT1 rule at chain ends), averaged over the templates that have it;
the others stay undefined, and the counts of message 511 are those found.

    transfer_oracle_test.py TREVANIX LIBS_LIST WORK_DIR

Exits 77 (skipped) when gemmi or the t-coffee example structures are missing.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'aligncmds'))
import example_job  # noqa: E402
from pir_entries import read_pir  # noqa: E402

ALIGNMENT = os.path.join(HERE, '..', 'data', 'transfer', '1fi8_1eufa.ali')
ALIGNMENT_3G01B = os.path.join(HERE, '..', 'data', 'sequences', '3g01b_1fi8_needle.ali')

gemmi = example_job.module_or_skip('gemmi')


def model_map(template_text, model_text):
    """Model residue index -> template residue index (0 for a gap) of a
    pairwise alignment, and the template residues inserted before each model
    residue (key n + 1: after the last)."""
    t_of_model, inserted = {}, {}
    it = im = 0
    for a, b in zip(template_text, model_text):
        if a != '-':
            it += 1
        if b != '-':
            im += 1
            t_of_model[im] = it if a != '-' else 0
        elif a != '-':
            inserted.setdefault(im + 1, []).append(a)
    return t_of_model, inserted


def merged_alignment(pairs, model_code, model_text, path):
    """Writes a PIR file of the templates of `pairs` ((code, header, template
    text, model text) each, the model's sequence the same in all) and the model
    last: the templates' insertions as columns of their own."""
    maps = [model_map(t, m) for _, _, t, m in pairs]
    letters = [[c for c in t if c != '-'] for _, _, t, _ in pairs]
    model = [c for c in model_text if c != '-']
    rows = [[] for _ in range(len(pairs) + 1)]

    def insertions(im):
        for k, (_, ins) in enumerate(maps):
            for c in ins.get(im, []):
                for r, row in enumerate(rows):
                    row.append(c if r == k else '-')
    for im, c in enumerate(model, start=1):
        insertions(im)
        for k, (tmap, _) in enumerate(maps):
            rows[k].append(letters[k][tmap[im] - 1] if tmap[im] else '-')
        rows[-1].append(c)
    insertions(len(model) + 1)
    with open(path, 'w') as f:
        for (code, header, _, _), row in zip(pairs, rows):
            f.write('>P1;%s\n%s\n%s*\n\n' % (code, header, ''.join(row)))
        f.write('>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s*\n' % (model_code, model_code, ''.join(rows[-1])))


def check_transfer(work, log, templates, maps):
    """Errors of the written model out.pdb against the mean of the templates'
    atoms (`templates`: gemmi chains; `maps`: model residue -> template
    residue of each); prints the counts."""
    model_in = gemmi.read_structure(os.path.join(work, '1FI8.pdb'))[0][0]
    t_residues = [list(t) for t in templates]
    n_model = len(model_in)
    out = [l for l in open(os.path.join(work, 'out.pdb')) if l.startswith(('ATOM', 'HETATM'))]
    errors, given, undefined, k = 0, 0, 0, 0
    for i, res in enumerate(model_in, start=1):
        tres = []
        for t, tmap in zip(t_residues, maps):
            tr = tmap.get(i, 0)
            if tr:
                tres.append((tr, len(t), {a.name: a for a in t[tr - 1]}))
        for atom in res:
            line = out[k]
            k += 1
            name = line[12:16].strip()
            if name != atom.name:
                print('atom order differs at', k, name, atom.name)
                return 1
            xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
            b = float(line[60:66])
            found = []
            for tr, nt, names in tres:
                if name in names:
                    found.append(names[name])
                elif name == 'O' and tr == nt and 'OT1' in names:
                    found.append(names['OT1'])
                elif name == 'OT1' and i == n_model and 'O' in names:
                    found.append(names['O'])
            if not found:
                undefined += 1
                if xyz != (-999.0, -999.0, -999.0) or b != 0.0:
                    errors += 1
                    print('should be undefined:', i, name, xyz, b)
                continue
            given += 1
            want = [sum(getattr(a.pos, c) for a in found) / len(found) for c in 'xyz']
            want_b = sum(a.b_iso for a in found) / len(found)
            if max(abs(u - v) for u, v in zip(xyz, want)) > 0.001 or abs(b - want_b) > 0.01:
                errors += 1
                print('wrong coordinates:', i, name, xyz, want, b, want_b)
    m = re.search(r'transfe_511_> Coordinates from +(\d+) templates: +(\d+) atoms set, +(\d+) undefined', log)
    if not m:
        print('no message 511')
        return errors + 1
    if (int(m.group(1)), int(m.group(2)), int(m.group(3))) != (len(templates), given, undefined):
        print('511 counts', m.groups(), 'expected', len(templates), given, undefined)
        errors += 1
    print('templates', len(templates), 'atoms given', given, 'undefined', undefined, 'errors', errors)
    return errors


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('1EUFA', '3G01B', '1FI8'), ALIGNMENT):
        return 77
    script = ("READ_MODEL FILE_NAME = '1FI8.pdb'\n"
              "READ_ALIGNMENT FILE_NAME = '%s', ALIGN_CODES = %s, ATOM_FILES_DIRECTORY = '.'\n"
              "TRANSFER_COORDINATES\n"
              "WRITE_MODEL FILE_NAME = 'out.pdb'\n")
    # One template.
    log = example_job.run_script(trv, libs, work, 'transfer', script % ('t.ali', "'1EUFA' '1FI8'"))
    if log is None:
        return 1
    one = dict(read_pir(ALIGNMENT))
    eufa = gemmi.read_structure(os.path.join(work, '1EUFA.pdb'))[0][0]
    map_eufa = model_map(one['1EUFA'], one['1FI8'])[0]
    errors = check_transfer(work, log, [eufa], [map_eufa])

    # Two templates: the mean of the atoms each has.
    two = dict(read_pir(ALIGNMENT_3G01B))
    if ''.join(c for c in two['1fi8'] if c != '-') != ''.join(c for c in one['1FI8'] if c != '-'):
        print('the two alignments differ in the model sequence')
        return 1
    merged_alignment([('1EUFA', 'structureX:1EUFA:FIRST:A:LAST:A:::-1.00:-1.00', one['1EUFA'], one['1FI8']),
                      ('3G01B', 'structureX:3G01B:FIRST:B:LAST:B:::-1.00:-1.00', two['3g01b'], two['1fi8'])],
                     '1FI8', one['1FI8'], os.path.join(work, 't3.ali'))
    log = example_job.run_script(trv, libs, work, 'transfer_two', script % ('t3.ali', "'1EUFA' '3G01B' '1FI8'"))
    if log is None:
        return 1
    g01b = gemmi.read_structure(os.path.join(work, '3G01B.pdb'))[0]['B']
    map_g01b = model_map(two['3g01b'], two['1fi8'])[0]
    both = sum(1 for i in map_eufa if map_eufa[i] and map_g01b.get(i))
    print('model residues aligned with both templates:', both)
    if both < 150:
        print('too few residues aligned with both templates for a test of the means')
        errors += 1
    errors += check_transfer(work, log, [eufa, g01b], [map_eufa, map_g01b])
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
