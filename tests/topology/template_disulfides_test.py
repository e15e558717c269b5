#!/usr/bin/python3
"""Disulfide bridges of a template patched into the model (code 94), checked
with gemmi: the topology of 1FI8 generated from its sequence and patched from
template 1EUFA (aligned by EMBOSS needle) bridges exactly the cysteine pairs
whose SG atoms lie closer than 2.5 A in the experimental 1FI8.  The bridges
are read back from the stereochemical restraints (an SG-SG bond restraint
per bridge) and from message 522; the model's residues are those the program
writes.

    template_disulfides_test.py TREVANIX LIBS_LIST WORK_DIR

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

SCRIPT = """READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = 't.ali', ALIGN_CODES = '1EUFA' '1FI8', ATOM_FILES_DIRECTORY = '.'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = '1FI8'
PATCH_TEMPLATE_DISULFIDES
TRANSFER_COORDINATES
BUILD_COORDINATES
WRITE_MODEL FILE_NAME = 'out.pdb'
SELECT_ATOMS SELECTION_SET = 1, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' 'END:', ;
  SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = 'ALL', RES_TYPES = 'ALL'
MAKE_RESTRAINTS RESTRAINT_TYPE = 'STEREO'
WRITE_RESTRAINTS FILE_NAME = 'out.rsr'
"""


def sg_bridges(chain):
    """Pairs (i, j), i < j, of 1-based residue indices whose SG atoms lie
    closer than 2.5 A."""
    sg = [(i, r['SG'][0].pos) for i, r in enumerate(chain, start=1) if r.name == 'CYS' and r.find_atom('SG', '*')]
    return {(a, b) for k, (a, pa) in enumerate(sg) for b, pb in sg[k + 1:] if pa.dist(pb) < 2.5}


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('1EUFA', '1FI8'), ALIGNMENT):
        return 77
    log = example_job.run_script(trv, libs, work, 'bridges', SCRIPT)
    if log is None:
        return 1

    want = sg_bridges(gemmi.read_structure(os.path.join(work, '1FI8.pdb'))[0][0])
    # Atom index -> (residue index, residue name, atom name) of the written model.
    atoms, residues = {}, {}
    for line in open(os.path.join(work, 'out.pdb')):
        if line.startswith(('ATOM', 'HETATM')):
            key = (line[21], line[22:27])
            residues.setdefault(key, len(residues) + 1)
            atoms[len(atoms) + 1] = (residues[key], line[17:20].strip(), line[12:16].strip())
    got = set()
    for line in open(os.path.join(work, 'out.rsr')):
        f = line.split()
        # R form modality feature group natoms nparams nfeat atoms... : feature 1 is a bond.
        if len(f) < 10 or f[0] != 'R' or f[3] != '1':
            continue
        a, b = atoms[int(f[8])], atoms[int(f[9])]
        if a[2] == 'SG' or b[2] == 'SG':
            if a[2] == 'SG' and b[2] == 'SG' and a[1] == b[1] == 'CYS':
                got.add(tuple(sorted((a[0], b[0]))))
            elif not (a[0] == b[0] and {a[2], b[2]} == {'SG', 'CB'}):
                print('unexpected bond at SG:', a, b)
                return 1
    m = re.search(r'_522_> Disulfide bridges patched: +(\d+)', log)
    print('gemmi bridges of 1FI8', sorted(want), 'patched', sorted(got))
    errors = 0
    if len(want) != 3:
        print('expected three bridges in 1FI8')
        errors += 1
    if got != want:
        errors += 1
    if not m or int(m.group(1)) != len(want):
        print('message 522 missing or with a different count')
        errors += 1
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
