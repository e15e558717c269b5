#!/usr/bin/python3
"""The modelling road (lib/modelling.top) on the example protease with one
letter of the target's sequence that is no standard residue, in place of the
first K of "LKLKSKAK" (residue 93, opposite a Lys of the template) or of the
Y of "LKNYFD" (residue 147, opposite a gap of the template).  A letter that
stands for a standard residue and has no residue topology (X B Z U O J, and
a lower-case letter that names no residue type) is built as that residue,
with one warning naming the entry, the position and the letter, and the
model has every residue.  A lower-case letter that names a hetero group
keeps its meaning: opposite an amino acid of the template it is refused
(834), and a group with no residue topology (heme) is refused (832).  A
letter that cannot be built, or a digit or '*' inside the sequence, fails
the job with a numbered error and exit status 1, and no model is written.

    target_letters_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_support import Checks, in_parallel, run_job  # noqa: E402

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'data/protease_one_template.ali', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = '1nn6', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1, ;
  CG_ITERATIONS = 3, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

# The places a letter is put (the letter replaced is the 8th of SITE and the
# 6th of GAP_SITE), its residue number in the target and its alignment position.
SITE = "MLLKLKSKAK"
RESIDUE = 93
POSITION = 98
GAP_SITE = "ESLKNYFDK"   # the Y opposite the template's gap
GAP_RESIDUE = 155
GAP_POSITION = 160


def hetero_opposite_lys(letter):
    return (rf"gener___834E> Model entry 1fi8: hetero-group letter '{letter}' at alignment position +{POSITION} "
            rf"faces LYS \(residue +96\) of template 1nn6")


# Letter, where it is put, the residue built there (None: the job fails), the
# error expected.
CASES = [
    ("X", SITE, "ALA", None), ("B", SITE, "ASN", None), ("Z", SITE, "GLN", None), ("U", SITE, "CYS", None),
    ("O", SITE, "LYS", None), ("J", SITE, "LEU", None), ("g", SITE, "GLY", None), ("K", SITE, "LYS", None),
    # Hetero-group letters keep their meaning: a water, a potassium ion or a
    # glycerol opposite the template's Lys is no Lys or Trp written in lower case.
    ("w", SITE, None, hetero_opposite_lys("w")),
    ("k", SITE, None, hetero_opposite_lys("k")),
    ("x", SITE, None, hetero_opposite_lys("x")),
    # A heme opposite a gap: no residue topology; the block residue '.' copies a group.
    ("h", GAP_SITE, None, rf"gener___832E> Model entry 1fi8: letter 'h' at alignment position +{GAP_POSITION} "
                          rf"\(residue +{GAP_RESIDUE}\) has no residue topology; '\.' copies a group from a template"),
    ("7", SITE, None, r"rdpir___833E> Alignment file data/protease_one_template\.ali line +14: entry 1fi8 holds '7'"),
    ("*", SITE, None, r"rdpir___833E> Alignment file data/protease_one_template\.ali line +14: entry 1fi8 holds '\*'"),
    (" ", SITE, None, rf"gener___832E> Model entry 1fi8: letter ' ' at alignment position +{POSITION} "
                      rf"\(residue +{RESIDUE}\)"),
]


def case_dir(work, letter, site):
    return os.path.join(work, "case_%02x%s" % (ord(letter), "" if site == SITE else "_gap"))


def run_case(trv, libs, source, work, letter, site):
    d = case_dir(work, letter, site)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "data"))
    for name in ("1nn6.pdb", "protease_one_template.ali"):
        shutil.copy(os.path.join(source, "examples", "data", name), os.path.join(d, "data"))
    ali = os.path.join(d, "data", "protease_one_template.ali")
    text = open(ali).read()
    at = 7 if site == SITE else 5
    assert text.count(site) == 1, "the example alignment changed"
    open(ali, "w").write(text.replace(site, site[:at] + letter + site[at + 1:]))
    open(os.path.join(d, "job.top"), "w").write(JOB)
    r = run_job(trv, libs, d, timeout=600)
    log = open(os.path.join(d, "job.log"), errors="replace").read()
    model = os.path.join(d, "1fi8.B99990001.pdb")
    residues = []
    if os.path.exists(model):
        for line in open(model):
            if line.startswith("ATOM") and line[12:16] == " CA ":
                residues.append((int(line[22:26]), line[17:20]))
    return r.returncode, log, residues


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    check = Checks()
    runs = in_parallel(lambda c: run_case(trv, libs, source, work, c[0], c[1]), CASES)
    for (letter, site, built, error), (rc, log, residues) in zip(CASES, runs):
        label = f"letter {letter!r}"
        warnings = re.findall(r"^gener___831W> .*$", log, re.M)
        if built:
            check(rc == 0, f"{label}: exit status 0 (got {rc})")
            check(not re.search(r"^\S+E> ", log, re.M), f"{label}: no error in the log")
            check(len(residues) == 219, f"{label}: the model has all 219 residues with a CA (got {len(residues)})")
            check((RESIDUE, built) in residues, f"{label}: residue {RESIDUE} built as {built}")
            if letter == "K":
                check(not warnings, f"{label}: no warning 831 for a standard letter")
            else:
                want = (rf"^gener___831W> Model entry 1fi8: residue letter '{re.escape(letter)}' at alignment "
                        rf"position +{POSITION} \(residue +{RESIDUE}\) built as {built}\b")
                check(len(warnings) == 1 and re.match(want, warnings[0]) is not None,
                      f"{label}: one warning 831 naming entry, position, letter and {built}: {warnings}")
            # The transfer sees the residue that was built: no type mismatch.
            check("508W>" not in log, f"{label}: no alignment/model type mismatch")
            check("models written: 1 of 1" in open(os.path.join(case_dir(work, letter, site), "1fi8.models")).read(),
                  f"{label}: 1fi8.models counts the model")
        else:
            check(rc == 1, f"{label}: exit status 1 (got {rc})")
            check(re.search(error, log) is not None, f"{label}: the error names entry, place and letter")
            check(not residues, f"{label}: no model written")
            listing = open(os.path.join(case_dir(work, letter, site), "1fi8.models")).read()
            check("models written: 0 of 1" in listing, f"{label}: 1fi8.models counts no model")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
