#!/usr/bin/python3
"""The modelling road (lib/modelling.top) at its defaults with hetero groups
in the protein's chain whose atoms are named like main-chain atoms: their
place comes from the template distances of groups 21 and 23 alone, never
from a peptide bond, an angle, a dihedral, an omega, phi/psi or main-chain
class restraint, nor from the main-chain CA-CA and N-O distances.

Cases (fixtures written here from the example data):
  - ligand in chain: the synthetic 30-atom group grown into the pocket of
    examples/data/1nn6.pdb (block_residues_test.py), four of its atoms named
    C, CA, N and O, as '.' right after the chain's last residue in both rows
    (the "...TLNF." layout: no chain break before the group);
  - waters in chain: examples/data/1ubq.pdb with its waters, one 'w' each
    right after the chain's last residue;
  - residue as block: 1ubq with its Lys 33 given as a hetero residue, '.'
    in its place in both rows (a block residue inside a chain).
Per case: exit status 0 and no error line; every restraint of the restraint
file that holds an atom of a residue that is no amino acid lies in group 21
(a block's shape) or 23 (places); a block group's internal RMSD after
superposition on its template group at most 0.2 A.

    main_chain_hetero_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from block_residues_test import in_chain_fixture, pocket_fixture  # noqa: E402
from hetero_check import fitted_rmsd  # noqa: E402
from road_support import ONE_LETTER, Checks, in_parallel, residue_records, run_job  # noqa: E402

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = '{target}', TEMPLATE_CODES = '{template}', ;
  HETATM_IO = ON, WATER_IO = ON, MODEL_COUNT = 1
CALL ROUTINE_NAME = MAKE_MODELS
"""

PLACE_GROUPS = {"21", "23"}
MAIN_CHAIN_NAMES = {1: "C", 2: "CA", 3: "N", 5: "O"}  # group atom number -> name


def ligand_fixture(source, d):
    template, target = pocket_fixture(source, d)
    path = os.path.join(d, template + ".pdb")
    lines = open(path).read().splitlines(True)
    for k, line in enumerate(lines):
        if line.startswith("HETATM") and line[17:20] == "LIG":
            number = int(line[13:16].strip()[1:])
            if number in MAIN_CHAIN_NAMES:
                lines[k] = line[:12] + " %-3s" % MAIN_CHAIN_NAMES[number] + line[16:]
    open(path, "w").write("".join(lines))
    return template, target


def waters_fixture(source, d):
    lines = [l for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")) if l.startswith(("ATOM", "HETATM"))]
    open(os.path.join(d, "ubw.pdb"), "w").write("".join(lines) + "END\n")
    seq = "".join(ONE_LETTER[l[17:20]] for l in lines if l.startswith("ATOM") and l[12:16] == " CA ")
    row = seq + "w" * sum(1 for l in lines if l[17:20] == "HOH")
    open(os.path.join(d, "job.ali"), "w").write(
        f">P1;ubw\nstructureX:ubw:FIRST:A:LAST:A::::-1.00:-1.00\n{row}*\n\n"
        f">P1;ubq\nsequence:ubq:::::::-1.00:-1.00\n{row}*\n")
    return "ubw", "ubq"


CASES = [("ligand in chain", ligand_fixture), ("waters in chain", waters_fixture),
         ("residue as block", in_chain_fixture)]


def run_case(trv, libs, source, work, name, fixture):
    d = os.path.join(work, name.replace(" ", "_"))
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    template, target = fixture(source, d)
    open(os.path.join(d, "job.top"), "w").write(JOB.format(target=target, template=template))
    return d, template, target, run_job(trv, libs, d).returncode


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    check = Checks()
    runs = in_parallel(lambda c: run_case(trv, libs, source, work, *c), CASES)
    for (name, _), (d, template, target, rc) in zip(CASES, runs):
        check(rc == 0, f"{name}: exit status 0 (got {rc})")
        log = open(os.path.join(d, "job.log"), errors="replace").read()
        errors = re.findall(r"^\S+E> .*$", log, re.M)
        check(not errors, f"{name}: no error line in the log: {errors[:3]}")
        model_file = os.path.join(d, target + ".B99990001.pdb")
        rsr_file = os.path.join(d, target + ".rsr")
        if not (os.path.exists(model_file) and os.path.exists(rsr_file)):
            check(False, f"{name}: the model and the restraint file are written")
            continue
        model = residue_records(model_file)
        # The residue name of every atom serial (the model's atoms in order).
        owner = [None] + [r[0] for r in model for _ in r[2]]
        hetero = set(range(1, len(owner))) - {a for a in range(1, len(owner)) if owner[a] in ONE_LETTER}
        check(hetero, f"{name}: the model holds the hetero group ({len(hetero)} atoms)")
        outside = {}
        for line in open(rsr_file):
            w = line.split()
            if w[:1] != ["R"] or len(w) < 8:
                continue
            atoms = [int(a) for a in w[8:8 + int(w[5])]]
            if any(a in hetero for a in atoms) and w[4] not in PLACE_GROUPS:
                outside[w[4]] = outside.get(w[4], 0) + 1
        check(not outside, f"{name}: every restraint on a hetero atom lies in group 21 or 23 "
                           f"(others by group: {outside})")
        blocks = [r for r in model if r[0] == "BLK"]
        if not blocks:
            continue
        tmpl = {(r[0], a): p for r in residue_records(os.path.join(d, template + ".pdb")) if r[0] not in ONE_LETTER
                for a, p in r[2]}
        pairs = [(tmpl[k], p) for r in blocks for a, p in r[2] for k in tmpl if k[1] == a]
        check(len(pairs) == sum(len(r[2]) for r in blocks) == len(tmpl),
              f"{name}: every block atom written ({len(pairs)} of {len(tmpl)})")
        if pairs:
            rmsd = fitted_rmsd([p for _, p in pairs], [t for t, _ in pairs])
            check(rmsd <= 0.2, f"{name}: internal RMSD {rmsd:.3f} A at most 0.2 A")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
