#!/usr/bin/python3
"""The modelling road (lib/modelling.top, HETATM_IO and WATER_IO on) with a
target letter opposite a template residue of another kind.  An ion or a
water takes its atom's place from the template atom of its own name in the
aligned template residue, so a template must hold the same group there: one
opposite gaps only, or opposite another ion, a water or a ligand, is refused
at GENERATE_TOPOLOGY (840, 841).  An amino-acid letter opposite a template's
ligand, ion or water is refused (842): it would be built from whatever atoms
of the group carry main-chain names.  A template residue with an amino
acid's main chain (selenomethionine read from HETATM records, given as '.')
still serves, and so does a template group given as '.' whose one atom is
the ion's.  A refused job ends with exit status 1, the numbered error
naming the entry, the position, the letter and what the template holds, and
no model.

Templates: examples/data/1ubq.pdb with its 58 waters (the last one a zinc
in its place for the zinc cases); the same without waters, Met 1 as a
selenomethionine HETATM residue; emboss-test's 1ii7.ent (Mre11 fragment:
phosphate, manganese ions, sulfates, dAMP, waters; its cases are left out
when emboss-test is absent).

A built model is checked: exit status 0, no error line, every ion within
0.5 A of its template atom, no restraint between an ion or a water and an
amino acid outside the hetero place and block shape groups (21, 23).

    facing_groups_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hetero_check  # noqa: E402
from road_support import ONE_LETTER, Checks, in_parallel, residue_records, run_job, xyz, written_model  # noqa: E402

MRE11 = "/usr/share/EMBOSS/test/data/structure/1ii7.ent"
ION_LIMIT = 0.5  # A, an ion from its template atom
HETERO_PLACE_GROUPS = {"21", "23"}

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION HETATM_IO = ON, WATER_IO = ON
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = 'target', TEMPLATE_CODES = '{code}', ;
  TEMPLATE_DIRECTORY = '.', MODEL_COUNT = 1, CG_ITERATIONS = 5, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

check = Checks()


def ubiquitin(source, waters=True, zinc=False, selenomethionine=False):
    """1ubq.pdb's text and the template's row as the road reads it; with
    `zinc` the last water is a zinc in its place; with `selenomethionine`
    Met 1 is an MSE HETATM residue, given as '.' in the row."""
    lines = open(os.path.join(source, "examples", "data", "1ubq.pdb")).read().splitlines()
    if not waters:
        lines = [l for l in lines if not (l.startswith("HETATM") and l[17:20] == "HOH")]
    water_lines = [k for k, l in enumerate(lines) if l.startswith("HETATM") and l[17:20] == "HOH"]
    if zinc:
        last = lines[water_lines[-1]]
        lines[water_lines[-1]] = last[:12] + "ZN    ZN" + last[20:76] + "ZN"
    if selenomethionine:
        for k, l in enumerate(lines):
            if l.startswith("ATOM") and l[17:20] == "MET" and l[22:26] == "   1":
                l = "HETATM" + l[6:17] + "MSE" + l[20:]
                lines[k] = l[:12] + "SE  " + l[16:76] + "SE" if l[12:16] == " SD " else l
    row, seen = "", set()
    for l in lines:
        if l.startswith("ATOM") and l[22:27] not in seen:
            seen.add(l[22:27])
            row += ONE_LETTER[l[17:20]]
    if selenomethionine:
        row = "." + row
    nwat = len(water_lines) - (1 if zinc else 0)
    if waters:
        row += "/" + "w" * nwat + ("z" if zinc else "")
    return "\n".join(lines) + "\n", row


def mre11_row():
    """1ii7.ent's row: its amino acids, then '.' for each hetero group, 'w' for each water."""
    return "".join(ONE_LETTER.get(r["name"], "w" if r["name"] == "HOH" else ".") for r in hetero_check.read_pdb(MRE11))


def mre11_index(name):
    return [k for k, r in enumerate(hetero_check.read_pdb(MRE11)) if r["name"] == name][0]


def put(row, k, letter):
    return row[:k] + letter + row[k + 1:]


def position(row, k):
    """The alignment position of row[k]: a chain break '/' takes none."""
    return len(row[:k].replace("/", "")) + 1


def refused(number, position, letter, faces=None, template=None):
    """The refusal's pattern: its number, the model entry, the letter and
    position, and what the template holds there."""
    text = rf"gener___{number}E> Model entry target: .*'{re.escape(letter)}'.* at alignment position +{position}\b"
    if faces:
        text += rf".* {re.escape(faces)} \(residue +\d+\) of template {template}\b"
    return text


def cases(source):
    """(name, template code, template text, template row, target row, expected): the
    expected result is a refusal's pattern, or None for a model."""
    out = []
    text, row = ubiquitin(source)
    water1 = row.index("w")
    out += [
        # A zinc opposite the first water.
        ("zinc_opposite_water", "1ubqw", text, row, put(row, water1, "z"),
         refused(841, position(row, water1), "z", "HOH", "1ubqw")),
        # A water after the protein's waters, a potassium ion before the
        # protein: opposite gaps.
        ("water_after_gap", "1ubqw", text, row + "-", row + "w", refused(840, position(row, len(row)), "w")),
        ("potassium_before_gap", "1ubqw", text, "-" + row, "k" + row, refused(840, 1, "k")),
        # Protein written in lower case after Ile 30: K, MG, CL opposite gaps.
        ("lower_case_insertion", "1ubqw", text, row[:30] + "---" + row[30:], row[:30] + "kml" + row[30:],
         refused(840, 31, "k") + r".*upper case"),
        # An amino acid opposite the first water.
        ("glycine_opposite_water", "1ubqw", text, row, put(row, water1, "G"),
         refused(842, position(row, water1), "G", "HOH", "1ubqw") + r".*'\.' keeps the group"),
    ]
    text, row = ubiquitin(source, zinc=True)
    zinc = len(row) - 1
    out += [
        # The same group: the zinc in its place; also opposite the zinc
        # given as a group to copy ('.'), whose one atom is a zinc.
        ("zinc_opposite_zinc", "1ubqz", text, row, row, None),
        ("zinc_opposite_copied_zinc", "1ubqz", text, put(row, zinc, "."), row, None),
        # A magnesium ion, a water opposite the zinc.
        ("magnesium_opposite_zinc", "1ubqz", text, row, put(row, zinc, "m"),
         refused(841, position(row, zinc), "m", "ZN", "1ubqz")),
        ("water_opposite_zinc", "1ubqz", text, row, put(row, zinc, "w"),
         refused(841, position(row, zinc), "w", "ZN", "1ubqz")),
    ]
    # Selenomethionine copied as a block residue: a Met opposite it is built.
    text, row = ubiquitin(source, waters=False, selenomethionine=True)
    out.append(("methionine_opposite_selenomethionine", "1ubqm", text, row, "M" + row[1:], None))
    if os.path.isfile(MRE11):
        text, row = open(MRE11).read(), mre11_row()
        mn, po4, damp = mre11_index("MN"), mre11_index("PO4"), mre11_index("101")
        out += [
            # Mre11's manganese in the target as magnesium.
            ("mre11_magnesium_for_manganese", "1ii7", text, row, put(row, mn, "m"),
             refused(841, mn + 1, "m", "MN", "1ii7")),
            # Amino-acid letters opposite the phosphate.
            ("mre11_glycine_opposite_phosphate", "1ii7", text, row, put(row, po4, "G"),
             refused(842, po4 + 1, "G", "PO4", "1ii7")),
            ("mre11_x_opposite_phosphate", "1ii7", text, row, put(row, po4, "X"),
             refused(842, po4 + 1, "X", "PO4", "1ii7")),
            ("mre11_lower_g_opposite_phosphate", "1ii7", text, row, put(row, po4, "g"),
             refused(842, po4 + 1, "g", "PO4", "1ii7")),
            # The dAMP given as 'X' in both rows, as a template row copied as
            # the target's: an unknown residue without a main chain.
            ("mre11_x_opposite_x_ligand", "1ii7", text, put(row, damp, "X"), put(row, damp, "X"),
             refused(842, damp + 1, "X", "UNK", "1ii7")),
        ]
    else:
        print("note    %s absent (emboss-test): the Mre11 cases are left out" % MRE11)
    return out


def run_case(trv, libs, work, case):
    name, code, text, template_row, target_row, _ = case
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    open(os.path.join(d, code + ".pdb"), "w").write(text)
    open(os.path.join(d, "job.ali"), "w").write(
        ">P1;%s\nstructureX:%s:FIRST:@:END::::0.00:0.00\n%s*\n\n>P1;target\nsequence:target:::::::0.00:0.00\n%s*\n"
        % (code, code, template_row, target_row))
    open(os.path.join(d, "job.top"), "w").write(JOB.format(code=code))
    return d, run_job(trv, libs, d).returncode


def restraints_to_protein(d, model):
    """{group: count} of the restraints joining an ion or a water (a residue
    of one atom, a copied group among them) to an amino acid."""
    owner, ions, serial = {}, set(), 0
    for name, _, atoms in model:
        for _ in atoms:
            serial += 1
            owner[serial] = name
            if len(atoms) == 1 and name not in ONE_LETTER:
                ions.add(serial)
    groups = {}
    for line in open(os.path.join(d, "target.rsr")):
        w = line.split()
        if w[:1] != ["R"] or len(w) < 9:
            continue
        atoms = [int(a) for a in w[8:8 + int(w[5])]]
        if any(a in ions for a in atoms) and any(owner.get(a) in ONE_LETTER for a in atoms):
            groups[w[4]] = groups.get(w[4], 0) + 1
    return groups


def check_model(name, d, rc, template_text):
    path, _ = written_model(check, name, d, rc)
    if path is None:
        return
    model = residue_records(path)
    template_ions = [(l[17:20].strip(), xyz(l)) for l in template_text.splitlines()
                     if l.startswith("HETATM") and l[17:20].strip() in ("ZN", "MN", "MG")]
    model_ions = [(atoms[0][0], atoms[0][1]) for _, _, atoms in model
                  if len(atoms) == 1 and atoms[0][0] in ("ZN", "MN", "MG")]
    check(len(model_ions) == len(template_ions), "%s: the model has the template's %d ions (%d)" % (
        name, len(template_ions), len(model_ions)))
    for (atom, place), (tatom, tplace) in zip(model_ions, template_ions):
        moved = math.dist(place, tplace)
        check(atom == tatom and moved <= ION_LIMIT, "%s: ion %s within %.1f A of its template atom (%.2f)" % (
            name, atom, ION_LIMIT, moved))
    outside = {g: n for g, n in restraints_to_protein(d, model).items() if g not in HETERO_PLACE_GROUPS}
    check(not outside, "%s: no restraint joins an ion or a water to an amino acid outside groups 21 and 23 (%s)" % (
        name, outside))
    if name.startswith("methionine"):
        first = model[0]
        check(first[0] == "MET" and {"N", "CA", "C", "SD"} <= {a for a, _ in first[2]},
              "%s: residue 1 is a Met with its main chain (%s %s)" % (name, first[0], [a for a, _ in first[2]]))


def run_table(argv, cases, check_model, check, named):
    """Runs the table `cases(source)` (name, _, template text, _, _, the
    expected refusal's pattern or None) and checks each case: a model by
    `check_model(name, d, rc, text)`; a refusal by its exit status 1, its
    error line (`named` says what it names), no model and no model counted.
    The test's exit status."""
    trv, libs, source, work = (os.path.abspath(a) for a in argv[1:5])
    os.makedirs(work, exist_ok=True)
    table = cases(source)
    runs = in_parallel(lambda c: run_case(trv, libs, work, c), table)
    for case, (d, rc) in zip(table, runs):
        name, _, text, _, _, expected = case
        if expected is None:
            check_model(name, d, rc, text)
            continue
        log = open(os.path.join(d, "job.log"), errors="replace").read()
        check(rc == 1, "%s: exit status 1 (%d)" % (name, rc))
        found = re.search(expected, log, re.M) is not None
        check(found, "%s: the refusal names %s (%s)" % (name, named, re.findall(r"^gener___\d+E> .*$", log, re.M)[:1]))
        check(not os.path.exists(os.path.join(d, "target.B99990001.pdb")), "%s: no model written" % name)
        check("models written: 0 of 1" in open(os.path.join(d, "target.models")).read(),
              "%s: target.models counts no model" % name)
    return check.status()


def main():
    return run_table(sys.argv, cases, check_model, check, "entry, position, letter and what the template holds")


if __name__ == "__main__":
    sys.exit(main())
