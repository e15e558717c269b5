#!/usr/bin/python3
"""Coordinate transfer (code 67) of 1FI8 from its template 1EUFA, checked
with gemmi: every model atom whose aligned template residue has an atom of
its name takes that atom's coordinates and B (the O/OT1 rule at chain ends),
the others stay undefined, and the counts of message 511 are those found.

    transfer_oracle_test.py TREVANIX LIBS_LIST WORK_DIR

Exits 77 (skipped) when gemmi or the t-coffee example structures are missing.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_job  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ALIGNMENT = os.path.join(HERE, '..', 'data', 'transfer', '1fi8_1eufa.ali')

gemmi = example_job.module_or_skip('gemmi')


def read_pir(path):
    entries, code = {}, None
    lines = open(path).read().split('\n')
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.startswith('>P1;'):
            code = line[4:].strip()
            k += 2
            text = ''
            while k < len(lines) and not text.endswith('*'):
                text += lines[k].strip()
                k += 1
            entries[code] = text.rstrip('*')
            continue
        k += 1
    return entries


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('1EUFA', '1FI8'), ALIGNMENT):
        return 77
    log = example_job.run_script(
        trv, libs, work, 'transfer',
        "READ_MODEL FILE_NAME = '1FI8.pdb'\n"
        "READ_ALIGNMENT FILE_NAME = 't.ali', ALIGN_CODES = '1EUFA' '1FI8', ATOM_FILES_DIRECTORY = '.'\n"
        "TRANSFER_COORDINATES\n"
        "WRITE_MODEL FILE_NAME = 'out.pdb'\n")
    if log is None:
        return 1

    aln = read_pir(ALIGNMENT)
    tmpl = gemmi.read_structure(os.path.join(work, '1EUFA.pdb'))[0][0]
    model_in = gemmi.read_structure(os.path.join(work, '1FI8.pdb'))[0][0]
    # Alignment position -> residue index of each entry.
    t_of_model = {}
    it = im = 0
    for a, b in zip(aln['1EUFA'], aln['1FI8']):
        if a != '-':
            it += 1
        if b != '-':
            im += 1
            t_of_model[im] = it if a != '-' else 0
    t_residues = list(tmpl)
    n_model = len(model_in)
    # The written model, record by record (undefined coordinates as -999.0).
    out = [l for l in open(os.path.join(work, 'out.pdb')) if l.startswith(('ATOM', 'HETATM'))]
    errors, given, undefined, k = 0, 0, 0, 0
    for i, res in enumerate(model_in, start=1):
        tr = t_of_model.get(i, 0)
        tres = t_residues[tr - 1] if tr else None
        for atom in res:
            line = out[k]
            k += 1
            name = line[12:16].strip()
            if name != atom.name:
                print('atom order differs at', k, name, atom.name)
                return 1
            xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
            b = float(line[60:66])
            want = None
            if tres is not None:
                names = {a.name: a for a in tres}
                if name in names:
                    want = names[name]
                elif name == 'O' and tr == len(t_residues) and 'OT1' in names:
                    want = names['OT1']
                elif name == 'OT1' and i == n_model and 'O' in names:
                    want = names['O']
            if want is None:
                undefined += 1
                if xyz != (-999.0, -999.0, -999.0) or b != 0.0:
                    errors += 1
                    print('should be undefined:', i, name, xyz, b)
            else:
                given += 1
                p = want.pos
                if max(abs(xyz[0] - p.x), abs(xyz[1] - p.y), abs(xyz[2] - p.z)) > 0.001 or abs(b - want.b_iso) > 0.01:
                    errors += 1
                    print('wrong coordinates:', i, name, xyz, (p.x, p.y, p.z), b, want.b_iso)
    m = re.search(r'transfe_511_> Coordinates from +(\d+) templates: +(\d+) atoms set, +(\d+) undefined', log)
    if not m:
        print('no message 511')
        return 1
    if (int(m.group(2)), int(m.group(3))) != (given, undefined):
        print('511 counts', m.groups(), 'expected', given, undefined)
        errors += 1
    print('atoms given', given, 'undefined', undefined, 'errors', errors)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
