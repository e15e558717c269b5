#!/usr/bin/python3
"""The modelling road (lib/modelling.top, default settings) on templates with
hetero groups, each kept in the model: HETATM_IO and WATER_IO on, `w` for
each water, `.` for each ligand copied as a block residue, the topology
library's letter for an ion it builds (`z` zinc), `.` for one it does not.
Each model is checked against its template with hetero_check.py (waters one
O atom, ions in place, ligands with their shape and place, no new contacts
with the protein, no error line, exit status 0).

Templates:
  ubiquitin   examples/data/1ubq.pdb, its 58 waters in chain A, with a
              sulfate (S-O 1.47 A, tetrahedral) and a zinc added on the
              surface where no atom is within 4 A; and the same cut after
              residue 40: a template with more waters than residues;
  mre11       emboss-test's 1ii7.ent (Mre11 nuclease, its first 43
              residues): a phosphate, four manganese ions, three sulfates,
              dAMP and three waters (skipped when emboss-test is absent).
The alignment lays each template out as the program reads it: the protein
chain, then the hetero groups in file order, in the same segment.

First the checker itself is shown to pass a template against itself and to
fail each fault made in a copy of it.

    hetero_groups_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import itertools
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hetero_check  # noqa: E402
from road_support import ONE_LETTER, Checks, hetatm, in_parallel, run_job, xyz  # noqa: E402

MRE11 = "/usr/share/EMBOSS/test/data/structure/1ii7.ent"
SULFATE_BOND = 1.47  # S-O, A
CLEARANCE = 4.0      # an added group's centre from every atom, A
PART_LAST_RESIDUE = 40  # ubiquitin cut here holds fewer residues than waters

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = 'target', TEMPLATE_CODES = '{code}', ;
  HETATM_IO = ON, WATER_IO = ON
CALL ROUTINE_NAME = MAKE_MODELS
"""
HETERO_LETTER = {"HOH": "w", "ZN": "z"}  # the rest: block residues '.'

check = Checks()


def free_places(atoms, count, spacing):
    """`count` points on a 1 A grid around the atoms, each at least CLEARANCE
    from every atom and within CLEARANCE + 1.5 A of one, and `spacing` apart:
    surface sites, the same for the same atoms."""
    lo = [math.floor(min(p[i] for p in atoms)) for i in range(3)]
    hi = [math.ceil(max(p[i] for p in atoms)) for i in range(3)]
    places = []
    for x, y, z in itertools.product(*(range(lo[i], hi[i] + 1) for i in range(3))):
        q = (float(x), float(y), float(z))
        if any(math.dist(q, p) < spacing for p in places):
            continue
        d = min(math.dist(q, p) for p in atoms)
        if CLEARANCE <= d <= CLEARANCE + 1.5:
            places.append(q)
            if len(places) == count:
                break
    return places


def ubiquitin_template(source, path, last_residue=None):
    """1ubq.pdb with a sulfate and a zinc added after its waters (chain A);
    with `last_residue`, the protein cut after that residue."""
    lines = open(os.path.join(source, "examples", "data", "1ubq.pdb")).readlines()
    atoms = [xyz(l) for l in lines if l.startswith(("ATOM", "HETATM"))]
    (s, zn) = free_places(atoms, 2, 8.0)
    b = SULFATE_BOND / math.sqrt(3.0)
    added = [hetatm(701, "S", "SO4", "A", 201, s, "S")]
    for k, (dx, dy, dz) in enumerate(((1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1))):
        added.append(hetatm(702 + k, "O%d" % (k + 1), "SO4", "A", 201, (s[0] + b * dx, s[1] + b * dy, s[2] + b * dz),
                            "O"))
    added.append(hetatm(706, "ZN", "ZN", "A", 202, zn, "ZN"))
    last = max(k for k, l in enumerate(lines) if l.startswith("HETATM"))
    lines = lines[:last + 1] + added + lines[last + 1:]
    if last_residue:
        lines = [l for l in lines if not (l.startswith("ATOM") and int(l[22:26]) > last_residue)]
    open(path, "w").writelines(lines)


def mre11_template(path):
    """The emboss-test file as it is."""
    shutil.copy(MRE11, path)


def layout(pdb):
    """The template's sequence as the road reads it: residues in file order,
    amino acids by their letters, hetero groups by HETERO_LETTER or '.'."""
    text = ""
    for r in hetero_check.read_pdb(pdb):
        if r["name"] in ONE_LETTER:
            text += ONE_LETTER[r["name"]]
        else:
            text += HETERO_LETTER.get(r["name"], ".")
    return text


def run_road(trv, libs, work, code, template_writer):
    d = os.path.join(work, code)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    pdb = os.path.join(d, code + ".pdb")
    template_writer(pdb)
    seq = layout(pdb)
    with open(os.path.join(d, "job.ali"), "w") as f:
        f.write(">P1;%s\nstructureX:%s:FIRST:@:END::::0.00:0.00\n%s*\n\n" % (code, code, seq))
        f.write(">P1;target\nsequence:target:::::::0.00:0.00\n%s*\n" % seq)
    open(os.path.join(d, "job.top"), "w").write(JOB.format(code=code))
    return d, pdb, seq, run_job(trv, libs, d).returncode


def checker_self_test(source, work):
    """The checker passes a template against itself and fails each fault."""
    d = os.path.join(work, "checker")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    template = os.path.join(d, "template.pdb")
    ubiquitin_template(source, template)
    clean_log = os.path.join(d, "clean.log")
    open(clean_log, "w").write("rdpdb___297_> Structure read\nread_al_374W> Unusual residue letter\n")
    ok, lines, _ = hetero_check.check_model(template, template, clean_log, 0)
    check(ok, "checker: the template as its own model passes")
    if not ok:
        print("\n".join(lines))
    original = open(template).readlines()

    def first(pred):
        return next(k for k, l in enumerate(original) if pred(l))

    def moved(line, dx):
        return line[:30] + "%8.3f" % (float(line[30:38]) + dx) + line[38:]

    water = first(lambda l: l[17:20] == "HOH")
    zinc = first(lambda l: l[17:20] == " ZN")
    sulfur = first(lambda l: l[17:20] == "SO4")
    protein_n = first(lambda l: l.startswith("ATOM") and l[12:16] == " N  ")
    # Fault, its edit of the template's lines, the check that must fail.
    faults = [
        ("a water with a second atom", lambda ls: ls.insert(water + 1, ls[water].replace(" O  ", " H1 ")),
         "one O atom"),
        ("a water lost", lambda ls: ls.pop(water), "58 waters"),
        ("a water built as an amino acid", lambda ls: ls.__setitem__(water, ls[water].replace("HOH", "TRP")),
         "58 waters"),
        ("the zinc 0.6 A away", lambda ls: ls.__setitem__(zinc, moved(ls[zinc], 0.6)), "ion ZN"),
        ("the zinc with a second atom", lambda ls: ls.insert(zinc + 1, ls[zinc][:12] + " O  " + ls[zinc][16:]),
         "ion ZN"),
        ("a sulfate oxygen 0.8 A off", lambda ls: ls.__setitem__(sulfur + 1, moved(ls[sulfur + 1], 0.8)),
         "keeps its shape"),
        ("the sulfate 1.2 A away", lambda ls: [ls.__setitem__(sulfur + k, moved(ls[sulfur + k], 1.2))
                                               for k in range(5)], "keeps its shape"),
        ("a sulfate oxygen lost", lambda ls: ls.pop(sulfur + 4), "template atoms"),
        ("a water on a protein atom", lambda ls: ls.__setitem__(
            water, ls[water][:30] + ls[protein_n][30:38] + "%8.3f" % (float(ls[protein_n][38:46]) + 1.5)
            + ls[protein_n][46:]), "within 2.2 A"),
        ("the model moved 2 A", lambda ls: [ls.__setitem__(k, moved(l, 2.0)) for k, l in enumerate(ls)
                                            if l.startswith(("ATOM", "HETATM"))], "template's frame"),
    ]
    for what, edit, failing in faults:
        lines_ = list(original)
        edit(lines_)
        model = os.path.join(d, "model.pdb")
        open(model, "w").writelines(lines_)
        ok, report, _ = hetero_check.check_model(template, model, clean_log, 0)
        failed = [l for l in report if l.startswith("FAILED")]
        check(not ok and any(failing in l for l in failed), "checker: %s fails '%s' (%s)" % (what, failing, failed))
    error_log = os.path.join(d, "error.log")
    open(error_log, "w").write("delete__442E> Atoms not found: O: 76:\n")
    for log, status, failing in ((error_log, 0, "no error line"), (clean_log, 1, "exit status")):
        ok, report, _ = hetero_check.check_model(template, template, log, status)
        failed = [l for l in report if l.startswith("FAILED")]
        check(not ok and len(failed) == 1 and failing in failed[0], "checker: fails '%s' (%s)" % (failing, failed))


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    checker_self_test(source, work)
    cases = [("1ubq", lambda p: ubiquitin_template(source, p)),
             ("1ubq_part", lambda p: ubiquitin_template(source, p, PART_LAST_RESIDUE))]
    if os.path.isfile(MRE11):
        cases.append(("1ii7", mre11_template))
    else:
        print("note    %s absent (emboss-test): the Mre11 template is left out" % MRE11)
    runs = in_parallel(lambda c: run_road(trv, libs, work, *c), cases)
    for (code, _), (d, pdb, seq, rc) in zip(cases, runs):
        print("== %s: %d residues, %d waters, %d other hetero groups" % (
            code, len(seq), seq.count("w"), sum(not c.isupper() and c != "w" for c in seq)))
        model = os.path.join(d, "target.B99990001.pdb")
        if not os.path.isfile(model):
            errors = [l.rstrip() for l in open(os.path.join(d, "job.log"), errors="replace")
                      if hetero_check.ERROR_LINE.match(l)]
            check(False, "%s: the model is written (exit status %d; %s)" % (code, rc, "; ".join(errors[:3])))
            continue
        ok, lines, _ = hetero_check.check_model(pdb, model, os.path.join(d, "job.log"), rc)
        for line in lines:
            print("%s: %s" % (code, line))
        check(ok, "%s: the model keeps the template's hetero groups" % code)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
