#!/usr/bin/env python3
"""One atom far from the others, on every road whose grid follows the atoms.

The input is ubiquitin (tests/data/pdb/1ubq.pdb) with one water added 9,000 A
away from it, a legal file.  Each row of the table runs one command on it and
checks how the run ends:
  - the brick grids of the volume and the cavity analysis, whose size follows
    the atoms' extent: counted when the model is oriented first (the far atom
    then lies along one axis), refused beyond their bound when it is not (a
    grid 9,000 A along every axis): exit status 1 and message 860, which
    names the grid's bricks, its memory and the bound;
  - the cell grids of the accessibility, neighbour and curvature analyses
    widen their cells with the extent: exit status 0 and their files written;
  - the same ubiquitin with a record shifted two columns by a serial number
    too long for its columns (digits of two fields run together across a
    blank) is refused where it is read: exit status 1 and message 270 with
    the line.
Every run must end by itself (CTest's time limit) with no crash.

    far_atom_grids.py --trv <program> --libs <library list> --pdb <1ubq.pdb> --work <dir>
"""
import argparse
import os
import shutil
import subprocess
import sys

FAR = 5220.0  # x = y = z: 9,000 A from ubiquitin's atoms

# name, statements after READ_MODEL, exit status, text the log must hold,
# files the run must write.
ROWS = [
    # Oriented on its inertia axes first (the default), the model's far atom
    # lies along one axis: a long thin grid, counted.
    ("protein_volume", "PROTEIN_VOLUME", 0, "volume____> Number of grid units", []),
    ("find_cavities", "FIND_CAVITIES OUTPUT = 'INNER-CAVITY', FILE_NAME = 'cavities'", 0,
     "volume_c__> Number of grid units", ["cavities.cav"]),
    # As it lies, the grid spans 9,000 A along every axis.
    ("protein_volume_unoriented", "PROTEIN_VOLUME ORIENT_FIRST = OFF", 1, "860E> Grid of", []),
    ("protein_volume_sections", "PROTEIN_VOLUME ORIENT_FIRST = OFF, GRID_UNIT = 1.0, FILE_NAME = 'sections', "
     "OUTPUT = 'CROSS-SECTIONS'", 1, "860E> Grid of", []),
    ("find_cavities_unoriented", "FIND_CAVITIES ORIENT_FIRST = OFF, OUTPUT = 'INNER-CAVITY', FILE_NAME = 'cavities'",
     1, "860E> Grid of", []),
    ("accessibility", "ANALYSE_STRUCTURE OUTPUT = 'PSA', FILE_NAME = 'far'", 0, "", ["far.psa", "far.sol"]),
    ("neighbours", "ANALYSE_STRUCTURE OUTPUT = 'NGH', FILE_NAME = 'far'", 0, "", ["far.ngh"]),
    ("curvature", "ANALYSE_STRUCTURE OUTPUT = 'CRV', FILE_NAME = 'far'", 0, "", []),
]


def write_inputs(d, pdb):
    with open(pdb) as f:
        atoms = [ln.rstrip("\n") for ln in f if ln.startswith("ATOM")]
    water = "HETATM 9999  O   HOH A 901    %8.3f%8.3f%8.3f  1.00 20.00           O" % (FAR, FAR, FAR)
    with open(os.path.join(d, "far.pdb"), "w") as f:
        f.write("\n".join(atoms + [water, "END"]) + "\n")
    # Atom 428 with a serial of seven columns: every field after it two
    # columns to the right ("82  19.2" where x stands).
    shifted = list(atoms)
    rec = shifted[427]
    shifted[427] = rec[:6] + "  -1e30" + rec[11:]
    with open(os.path.join(d, "shifted.pdb"), "w") as f:
        f.write("\n".join(shifted + ["END"]) + "\n")
    return 428  # the line of the shifted record


def run(args, d, script):
    with open(os.path.join(d, "job.top"), "w") as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=args.libs)
    p = subprocess.run([args.trv, "job.top"], cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    log = open(os.path.join(d, "job.log"), errors="replace").read() if os.path.exists(os.path.join(d, "job.log")) else ""
    return p.returncode, log


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--pdb", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures = 0

    def check(name, ok, what):
        nonlocal failures
        if not ok:
            failures += 1
            print("FAIL %s: %s" % (name, what))

    for name, statements, status, text, files in ROWS:
        d = os.path.join(args.work, name)
        os.makedirs(d)
        write_inputs(d, args.pdb)
        code, log = run(args, d, "READ_MODEL FILE_NAME = 'far.pdb', WATER_IO = ON\n" + statements + "\n")
        check(name, "Structure read:" in log and "603 atoms" in log, "the far water is not read")
        check(name, code == status, "exit status %d, expected %d" % (code, status))
        check(name, not text or text in log, "no '%s' in the log" % text)
        if status == 1:
            check(name, "bound of 8192 MiB" in log and "bricks needs" in log, "the message names no size and bound")
            check(name, not any(f.startswith(("sections", "cavities")) for f in os.listdir(d)),
                  "a grid file was left")
        for fn in files:
            check(name, os.path.exists(os.path.join(d, fn)), "%s not written" % fn)
        print("%-26s exit %d" % (name, code))

    d = os.path.join(args.work, "shifted_record")
    os.makedirs(d)
    line = write_inputs(d, args.pdb)
    code, log = run(args, d, "READ_MODEL FILE_NAME = 'shifted.pdb'\nPROTEIN_VOLUME\n")
    check("shifted_record", code == 1, "exit status %d, expected 1" % code)
    check("shifted_record", "270E>" in log and "shifted.pdb (line %d)" % line in log,
          "no message 270 naming the file and line %d" % line)
    check("shifted_record", "volume____>" not in log, "the volume was computed")
    print("%-26s exit %d" % ("shifted_record", code))

    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
