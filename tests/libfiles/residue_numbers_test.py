#!/usr/bin/env python3
"""Residue numbers past 9,999 and atom serials past 99,999, written and read back.

Two structures go through the program's writers and reader, and gemmi reads
what the program wrote:
  - a model generated from a sequence of twelve residues and 10,150 waters
    (residue numbers 1 to 10,162), written as PDB and mmCIF files and read
    back by READ_MODEL, and written as CHARMM coordinates, read back and
    written as a PDB file;
  - a file gemmi writes of 20,010 residues of five atoms (100,050 atoms),
    read by READ_MODEL and written back as a PDB file.
Each PDB file holds no field of asterisks; the program reads its own file
back with as many residues and atoms as gemmi finds in it; gemmi finds every
residue and atom once, with the residue numbers of the model (hybrid-36 in
the PDB columns, integers in the mmCIF file) and serial numbers 1 to N.

    residue_numbers_test.py <program> <library list> <work dir>

Exit status 77 when python3-gemmi is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

try:
    import gemmi
except ImportError:
    print("gemmi not installed: skipped")
    sys.exit(77)

WATERS = 10150
PROTEIN = "MQIFVKTLTGKT"


def run(trv, libs, d, script):
    with open(os.path.join(d, "job.top"), "w") as f:
        f.write(script)
    p = subprocess.run([trv, "job.top"], cwd=d, env=dict(os.environ, LIBS_LIB100=libs),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(os.path.join(d, "job.log"), errors="replace") as f:
        return p.returncode, f.read()


def read_counts(log):
    """Residues and atoms of every 'Structure read' line of the log."""
    return [(int(m.group(1)), int(m.group(2)))
            for m in re.finditer(r"Structure read:\s+\d+ segments,\s+(\d+) residues,\s+(\d+) atoms", log)]


def gemmi_counts(path):
    st = gemmi.read_structure(path)
    model = st[0]
    residues = sum(len(ch) for ch in model)
    atoms = sum(len(r) for ch in model for r in ch)
    return st, residues, atoms


def stars(path):
    with open(path) as f:
        return [ln.rstrip("\n") for ln in f if ln.startswith(("ATOM", "HETATM", "TER")) and "*" in ln]


failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def generated_model(trv, libs, d):
    seq = PROTEIN + "/" + "w" * WATERS
    with open(os.path.join(d, "many.ali"), "w") as f:
        f.write(">P1;many\nsequence:many:::::::0.00: 0.00\n")
        f.write("\n".join(seq[i:i + 75] for i in range(0, len(seq), 75)) + "*\n")
    code, log = run(trv, libs, d, """READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = 'many.ali', ALIGN_CODES = 'many'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 'many', DEFAULT_PATCHES = OFF
BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES', BUILD_ALL_ATOMS = ON, RAND_SEED = -3
WRITE_MODEL FILE_NAME = 'many.pdb'
WRITE_MODEL FILE_NAME = 'many.cif', MODEL_FORMAT = 'MMCIF'
READ_MODEL FILE_NAME = 'many.pdb', WATER_IO = ON, MODEL_FORMAT = 'PDB'
""")
    check(code == 0, "generated model: exit status %d" % code)
    pdb, cif = os.path.join(d, "many.pdb"), os.path.join(d, "many.cif")
    check(not stars(pdb), "generated model: asterisks in many.pdb: %s" % stars(pdb)[:2])
    counts = read_counts(log)
    want = len(PROTEIN) + WATERS
    check(bool(counts) and counts[-1][0] == want, "generated model read back: %s residues, %d expected" %
          (counts[-1][0] if counts else None, want))
    for path in (pdb, cif):
        try:
            st, residues, atoms = gemmi_counts(path)
        except (ValueError, RuntimeError) as e:
            check(False, "%s: gemmi cannot read it: %s" % (os.path.basename(path), e))
            continue
        check(residues == want, "%s: gemmi reads %d residues, %d expected" % (os.path.basename(path), residues, want))
        check(bool(counts) and atoms == counts[-1][1],
              "%s: gemmi reads %d atoms, the program %s" % (os.path.basename(path), atoms, counts[-1:]))
        numbers = [r.seqid.num for ch in st[0] for r in ch]
        check(sorted(numbers) == list(range(1, want + 1)),
              "%s: residue numbers are not 1 to %d" % (os.path.basename(path), want))
    print("generated model: %d residues, %s" % (want, counts[-1:] if counts else "no read"))

    # The same model through the CHARMM writer and reader, written back as a
    # PDB file: the residue numbers past 9,999 (hybrid-36 in the four columns
    # of the residue identifier) come back in the number columns, and gemmi
    # reads the residues of the model.
    code, log = run(trv, libs, d, """READ_MODEL FILE_NAME = 'many.pdb', WATER_IO = ON, MODEL_FORMAT = 'PDB'
WRITE_MODEL FILE_NAME = 'many.crd', MODEL_FORMAT = 'CHARMM'
READ_MODEL FILE_NAME = 'many.crd', WATER_IO = ON, MODEL_FORMAT = 'CHARMM'
WRITE_MODEL FILE_NAME = 'back.pdb', MODEL_FORMAT = 'PDB'
""")
    check(code == 0, "CHARMM round trip: exit status %d" % code)
    counts = read_counts(log)
    check(len(counts) == 2 and counts[1][0] == want, "CHARMM file read back: %s, %d residues expected" % (counts, want))
    back = os.path.join(d, "back.pdb")
    try:
        st, residues, atoms = gemmi_counts(back)
        ref, _, ref_atoms = gemmi_counts(pdb)
    except (ValueError, RuntimeError) as e:
        check(False, "back.pdb: gemmi cannot read it: %s" % e)
        return
    check(residues == want and atoms == ref_atoms,
          "back.pdb: gemmi reads %d residues and %d atoms, %d and %d expected" % (residues, atoms, want, ref_atoms))
    ids = [(r.seqid.num, r.seqid.icode) for ch in st[0] for r in ch]
    ref_ids = [(r.seqid.num, r.seqid.icode) for ch in ref[0] for r in ch]
    check(ids == ref_ids, "back.pdb: residue numbers differ from many.pdb's, first at %s" %
          next((k for k, (a, b) in enumerate(zip(ids, ref_ids)) if a != b), min(len(ids), len(ref_ids))))
    print("CHARMM round trip: gemmi reads %d residues" % residues)


def gemmi_file(trv, libs, d):
    st = gemmi.Structure()
    model = gemmi.Model("1")
    chain = gemmi.Chain("A")
    names = ["N", "CA", "C", "O", "CB"]
    serial = 0
    for k in range(20010):
        res = gemmi.Residue()
        res.name = "ALA"
        res.seqid = gemmi.SeqId(k + 1, " ")
        res.het_flag = "A"
        for j, name in enumerate(names):
            a = gemmi.Atom()
            a.name = name
            a.element = gemmi.Element(name[0])
            serial += 1
            a.serial = serial
            a.pos = gemmi.Position(0.5 * (k % 100) + 0.3 * j, 0.5 * ((k // 100) % 100), 0.5 * (k // 10000))
            a.occ = 1.0
            a.b_iso = 10.0
            res.add_atom(a)
        chain.add_residue(res)
    model.add_chain(chain)
    st.add_model(model)
    st.setup_entities()
    src = os.path.join(d, "big.pdb")
    st.write_pdb(src)
    code, log = run(trv, libs, d, """READ_MODEL FILE_NAME = 'big.pdb'
WRITE_MODEL FILE_NAME = 'out.pdb'
READ_MODEL FILE_NAME = 'out.pdb'
""")
    check(code == 0, "gemmi's file: exit status %d" % code)
    out = os.path.join(d, "out.pdb")
    check(not stars(out), "gemmi's file: asterisks in out.pdb: %s" % stars(out)[:2])
    counts = read_counts(log)
    check(len(counts) == 2 and counts[0] == counts[1] == (20010, 100050),
          "gemmi's file read and read back: %s, (20010, 100050) expected" % counts)
    try:
        back, residues, atoms = gemmi_counts(out)
    except (ValueError, RuntimeError) as e:
        check(False, "out.pdb: gemmi cannot read it: %s" % e)
        return
    check((residues, atoms) == (20010, 100050), "out.pdb: gemmi reads %d residues, %d atoms" % (residues, atoms))
    check([r.seqid.num for ch in back[0] for r in ch] == list(range(1, 20011)), "out.pdb: residue numbers changed")
    check([a.serial for ch in back[0] for r in ch for a in r] == list(range(1, 100051)), "out.pdb: serials not 1 to N")
    print("gemmi's file: %s" % counts)


def main():
    trv, libs, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    for name, fn in (("generated", generated_model), ("gemmi", gemmi_file)):
        d = os.path.join(work, name)
        os.makedirs(d)
        fn(trv, libs, d)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
