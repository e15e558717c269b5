#!/usr/bin/python3
"""A loop missing from the template, built by the program (code 53).

The template is 1FI8 chain A (t-coffee examples) with six residues cut out
by gemmi; the target is the whole chain, aligned with a six-residue gap in
the template.  After the coordinates are copied (code 67):
- the build from internal coordinates (rebuild off) moves no atom that was
  copied and places every missing one; consecutive CA atoms from the
  residue before the loop to its last residue lie 3.70-3.85 A apart (a
  peptide before a proline 3.60-3.85 A);
- the interpolation (3D_INTERPOLATION) puts each run of missing atoms evenly
  on the line between its two placed neighbours, offset by the noise of
  [-0.4, 0) A per axis.

    missing_loop_test.py TREVANIX LIBS_LIST WORK_DIR

Exits 77 (skipped) when gemmi or the t-coffee example structures are missing.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_job  # noqa: E402

LOOP = (61, 66)   # residue positions (1-based, inclusive) cut from the template

gemmi = example_job.module_or_skip('gemmi')

SCRIPT = """READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = 'loop.ali', ALIGN_CODES = 'tmpl' 'target', ATOM_FILES_DIRECTORY = '.'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 'target'
TRANSFER_COORDINATES
WRITE_MODEL FILE_NAME = 'copied.pdb'
BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES', BUILD_ALL_ATOMS = OFF
WRITE_MODEL FILE_NAME = 'built.pdb'
TRANSFER_COORDINATES
BUILD_COORDINATES BUILD_METHOD = '3D_INTERPOLATION', BUILD_ALL_ATOMS = OFF
WRITE_MODEL FILE_NAME = 'interpolated.pdb'
"""


def read_atoms(path):
    """(residue index, atom name, (x, y, z)) of every atom record, in order."""
    atoms, residues = [], {}
    for line in open(path):
        if line.startswith(('ATOM', 'HETATM')):
            key = (line[21], line[22:27])
            residues.setdefault(key, len(residues) + 1)
            atoms.append((residues[key], line[12:16].strip(),
                          (float(line[30:38]), float(line[38:46]), float(line[46:54]))))
    return atoms


def undefined(p):
    return p == (-999.0, -999.0, -999.0)


def pir(code, text):
    lines = [text[k:k + 75] for k in range(0, len(text), 75)]
    return '>P1;%s\nstructureX:%s:FIRST:A:LAST:A:::-1.00:-1.00\n%s*\n\n' % (code, code, '\n'.join(lines))


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('1FI8',)):
        return 77
    os.rename(os.path.join(work, '1FI8.pdb'), os.path.join(work, 'target.pdb'))
    st = gemmi.read_structure(os.path.join(work, 'target.pdb'))
    st.remove_ligands_and_waters()
    st.remove_hydrogens()
    for m in list(st)[1:]:
        del st[m.name]
    for ch in list(st[0]):
        if ch.name != 'A':
            del st[0][ch.name]
    chain = st[0]['A']
    letters = ''.join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper() for r in chain)
    first, last = LOOP
    cut = letters[first - 1:last]
    for k in range(last, first - 1, -1):
        del chain[k - 1]
    st.setup_entities()
    st.write_pdb(os.path.join(work, 'tmpl.pdb'))
    template_text = letters[:first - 1] + '-' * len(cut) + letters[last:]
    open(os.path.join(work, 'loop.ali'), 'w').write(pir('tmpl', template_text) + pir('target', letters))
    log = example_job.run_script(trv, libs, work, 'loop', SCRIPT)
    if log is None or ' E> ' in log:
        print('trevanix failed' if log else '')
        return 1

    copied = read_atoms(os.path.join(work, 'copied.pdb'))
    built = read_atoms(os.path.join(work, 'built.pdb'))
    interpolated = read_atoms(os.path.join(work, 'interpolated.pdb'))
    errors = 0
    if not (len(copied) == len(built) == len(interpolated)):
        print('atom counts differ', len(copied), len(built), len(interpolated))
        return 1
    missing = [k for k, a in enumerate(copied) if undefined(a[2])]
    loop_missing = [k for k in missing if first <= copied[k][0] <= last]
    print('atoms', len(copied), 'missing after the copy', len(missing), 'of them in the loop', len(loop_missing))
    if len(loop_missing) < 6 * 4:
        print('the loop was not left undefined')
        errors += 1

    # Internal coordinates: copied atoms stay, missing ones are placed.
    for (r, name, p), (_, _, q) in zip(copied, built):
        if undefined(q):
            print('left undefined:', r, name)
            errors += 1
        elif not undefined(p) and p != q:
            print('copied atom moved:', r, name, p, q)
            errors += 1
    ca = {r: p for r, name, p in built if name == 'CA'}
    for r in range(first - 1, last):
        d = math.dist(ca[r], ca[r + 1])
        print('CA %d-%d %s-%s %.3f' % (r, r + 1, letters[r - 1], letters[r], d))
        # A trans peptide; before a proline the force field's shorter C-N
        # bond (1.30 A) and narrower angles (112.5, 117 degrees) give 3.66 A.
        low = 3.60 if letters[r] == 'P' else 3.70
        if not low <= d <= 3.85:
            errors += 1

    # Interpolation: each run of missing atoms on the line between its placed neighbours.
    k = 0
    while k < len(copied):
        if not undefined(copied[k][2]):
            k += 1
            continue
        e = k
        while e < len(copied) and undefined(copied[e][2]):
            e += 1
        if k == 0 or e == len(copied):
            k = e   # a run at an end of the chain is extrapolated, not checked here
            continue
        p, q, n = copied[k - 1][2], copied[e][2], e - k
        for j in range(k, e):
            w = (j - k + 1) / (n + 1)
            got = interpolated[j][2]
            for axis in range(3):
                off = got[axis] - (p[axis] + w * (q[axis] - p[axis]))
                if not -0.4 - 0.002 <= off <= 0.002:
                    print('off the line:', interpolated[j][:2], axis, round(off, 3))
                    errors += 1
        for j in list(range(0, k)) + list(range(e, len(copied))):
            if not undefined(copied[j][2]) and copied[j][2] != interpolated[j][2]:
                print('copied atom moved by the interpolation:', interpolated[j][:2])
                errors += 1
                break
        k = e
    print('errors', errors)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
