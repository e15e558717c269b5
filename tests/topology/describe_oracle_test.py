#!/usr/bin/python3
"""The description report (code 77) of real structures against gemmi.

Structure entries: 1FI8 chain A, 3G01B chain B and 4Q2KD chain D (t-coffee
examples; the last two under codes that are not their file names, as the
report reads each structure under its entry's code).  For each, the report's cysteines (residue
numbers), charge counts, SG-SG bridges (< 2.5 A), omega outliers (more than
30 degrees off 180, CA-C-N-CA of consecutive residues) and chain breaks (CA
to next CA beyond 5 A) equal what gemmi and numpy find in the file.

    describe_oracle_test.py TREVANIX LIBS_LIST WORK_DIR

Exits 77 (skipped) when gemmi or a structure is missing.
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_job  # noqa: E402

gemmi = example_job.module_or_skip('gemmi')


def residue_number(r):
    return '%d%s' % (r.seqid.num, r.seqid.icode.strip())


def expected(path, chain_name):
    st = gemmi.read_structure(path)
    st.remove_alternative_conformations()
    chain = [r for r in st[0][chain_name] if gemmi.find_tabulated_residue(r.name)
             and gemmi.find_tabulated_residue(r.name).is_amino_acid() and r.het_flag == 'A']
    num = [residue_number(r) for r in chain]
    want = {'cys': [num[i] for i, r in enumerate(chain) if r.name == 'CYS'],
            'charges': (sum(r.name in ('ASP', 'GLU') for r in chain), sum(r.name in ('LYS', 'ARG') for r in chain))}
    sg = [(num[i], r.find_atom('SG', '*').pos) for i, r in enumerate(chain) if r.name == 'CYS' and r.find_atom('SG', '*')]
    want['bridges'] = sorted((a, b) for k, (a, p) in enumerate(sg) for b, q in sg[k + 1:] if p.dist(q) < 2.5)
    omega, breaks = [], []
    for i in range(len(chain) - 1):
        a, b = chain[i], chain[i + 1]
        atoms = [a.find_atom('CA', '*'), a.find_atom('C', '*'), b.find_atom('N', '*'), b.find_atom('CA', '*')]
        if all(atoms):
            w = math.degrees(gemmi.calculate_dihedral(*[x.pos for x in atoms]))
            if abs(180.0 - abs(w)) > 30.0:
                omega.append((num[i], num[i + 1], round(w, 1)))
        if atoms[0] and atoms[3] and atoms[0].pos.dist(atoms[3].pos) > 5.0:
            breaks.append(round(atoms[0].pos.dist(atoms[3].pos), 2))
    want['omega'], want['breaks'] = omega, breaks
    return want


def reported(section):
    """The same items read from one structure's part of the report."""
    part = lambda title: section.split(title, 1)[1].split('>>', 1)[0]
    got = {'cys': [l.split()[1] for l in part('Positions of CYS residues').splitlines() if re.match(r' +\d+ ', l)]}
    c = re.findall(r': +(-?\d+)', part('>> Charges'))
    got['charges'] = (int(c[0]), int(c[1]))
    got['bridges'] = sorted((l.split()[2], l.split()[6]) for l in part('CYS--CYS disulfides').splitlines()
                            if re.match(r' +\d+ +\d+ ', l))
    got['omega'] = [(m.group(1), m.group(2), float(m.group(3))) for m in
                    re.finditer(r'^ +\S+ ?-\S+ +\d+ +(\S+) ?- *(\S+) +(-?\d*\.\d)$', part('Omega deviations'), re.M)]
    got['breaks'] = [float(x) for x in re.findall(r'Break \[A\]: +(\d+\.\d+)', section.split('Chain breaks', 1)[1])]
    return got


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('1FI8', '3G01B', '4Q2KD')):
        return 77
    # The report reads each structure under its entry's code.
    for code, f in (('prtb', '3G01B'), ('prtd', '4Q2KD')):
        shutil.copy(os.path.join(work, f + '.pdb'), os.path.join(work, code + '.pdb'))
    entries = [('1FI8', '1FI8', 'A'), ('prtb', 'prtb', 'B'), ('prtd', 'prtd', 'D')]
    ali = ''.join('>P1;%s\nstructureX:%s:FIRST:%s:LAST:%s:::-1.00:-1.00\n*\n\n' % (c, f, ch, ch)
                  for c, f, ch in entries)
    open(os.path.join(work, 'd.ali'), 'w').write(ali)
    log = example_job.run_script(trv, libs, work, 'describe',
                                 "READ_ALIGNMENT FILE_NAME = 'd.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n"
                                 "DESCRIBE_ALIGNMENT\n")
    if log is None:
        return 1
    sections = log.split('Characterization of structure:')[1:]
    if len(sections) != len(entries):
        print('expected a report per entry, got', len(sections))
        return 1
    errors = 0
    for (code, f, ch), section in zip(entries, sections):
        want, got = expected(os.path.join(work, f + '.pdb'), ch), reported(section)
        for key in ('cys', 'charges', 'bridges', 'omega', 'breaks'):
            same = want[key] == got[key]
            if key == 'omega':
                same = len(want[key]) == len(got[key]) and all(
                    w[:2] == g[:2] and abs(w[2] - g[2]) <= 0.15 for w, g in zip(want[key], got[key]))
            if key == 'breaks':
                same = len(want[key]) == len(got[key]) and all(abs(w - g) <= 0.011 for w, g in zip(want[key], got[key]))
            print(code, key, 'gemmi', want[key], 'report', got[key] if not same else '(same)')
            errors += 0 if same else 1
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
