#!/usr/bin/python3
"""The modelling road (lib/modelling.top, HETATM_IO on) with a kept ion or
ligand beside a residue that the target mutates, and the same sites modelled
on themselves.

Cases, one chain each, cut from PDB files of the Debian packages CI installs
(a case whose file is absent is left out with a note):
  - examples/data/1ubq.pdb with a zinc stand-in ('z') bound to the NE2 of
    His 68 (2.05 A, on the line from the middle of CD2 and CE1 through NE2):
    the His made Trp and Tyr, and kept (the structures of the packages with
    a metal bound to a His are kept for independent checks);
  - t-coffee-examples' 3V2U.pdb chain C with its magnesium ('m'), ATP and
    galactose ('.'): the magnesium's Ser 163 (OG 2.2 A) made Pro (the ATP's
    phosphates lie beside it too), and kept;
  - theseus-examples' 1a5z_A.pdb with its cadmium ions and oxamate ('.'):
    the His 195 beside a cadmium (CE1 2.5 A) made Trp, the Asn 140 the
    oxamate binds (OD1 2.7 A) made Trp, and both kept;
  - the zinc's His 68 made Trp with two conjugate-gradient steps a pass:
    the optimisation leaves overlaps, each named by warning 846;
  - examples/data/1ubq.pdb with a six-atom glycan stand-in ('.') linked to
    the ND2 of Asn 60 by its C1 (1.45 A): kept, and the Asn made Leu;
  - examples/data/1ubq.pdb with a calcium (residue CA, element column
    blank) and a mercury stand-in (residue HG, element column HG: without
    it the name reads as a hydrogen's, which the reader leaves out), each
    2.4 A out from a carboxylate oxygen, both kept ('.'): their names read
    as carbon and hydrogen in the model's residue BLK;
  - examples/data/1ubq.pdb with no element columns (as files of older tools
    and archives have none) and, kept ('.'), a ligand whose chlorine and
    bromine are named CL1 and BR1 from column 13 (a one-letter element's
    name, C1, from column 14), and a mercury HG of residue HG, where the PDB
    lays out two-letter elements: read as chlorine, bromine and mercury (no
    carbon, boron or hydrogen; the mercury is no hydrogen the reader leaves
    out), in the row the README's recipe prints too;
  - emboss-test's 4at1.ent chain B, a zinc held by the SG of Cys 109, 114,
    138 and 141 (2.33-2.34 A): Cys 109 made Trp, Cys 114 made Tyr, and kept;
  - emboss-test's 1ii7.ent chain A, a manganese ('.') held by Asp 8, Asp 49
    and His 10: His 10 made Tyr, Asp 8 made Phe;
  - 1a5z_A's cadmium held by Glu 238 and Glu 241: Glu 241 made Phe;
  - 3V2U chain C with its magnesium, ATP, galactose and waters, the target
    plast-example's galactokinase ENSTTRP00000000436 (28 % identity) in
    needle's alignment (tests/data/sequences): the target's protein pulls
    the magnesium's place restraints apart.

Checks on each model and its restraint file:
  - exit status 0, no error line, the model written;
  - no atom of an ion, a water or a block residue within 2.2 A of an amino
    acid's atom unless the template holds the same two atoms (same residue
    type, same atom names) at most 0.3 A farther apart (an overlap); as many
    warnings 846 as overlaps (none but in the short case, where there is at
    least one);
  - where target and template residue agree, every template contact of a
    hetero atom and an amino acid's atom under 3.0 A is kept within 0.3 A
    (self-models and point mutants), and none is pressed more than 0.2 A
    below its template distance (every case); as many warnings 847 as
    pressed contacts;
  - no place restraint (group 23) joins a hetero atom to a side-chain atom
    of a residue whose type the target changes (the template's His NE2
    distance carried to a Trp's CE2);
  - no pair of atoms restrained twice in group 23;
  - each hetero atom has its template atom's element as gemmi reads the
    model, and as it reads the PDB and mmCIF files written from the model
    read back (READ_MODEL, WRITE_MODEL); left out with a note when gemmi is
    absent.

    hetero_contacts_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import gzip
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hetero_check  # noqa: E402
from road_support import ONE_LETTER, Checks, hetatm, in_parallel, run_job, xyz, written_model  # noqa: E402

try:
    import gemmi
except ImportError:
    gemmi = None

GALACTOKINASE = "/usr/share/doc/t-coffee/examples/3V2U.pdb.gz"
ZINC_CYS4 = "/usr/share/EMBOSS/test/data/structure/pdb/4at1.ent"
MANGANESE = "/usr/share/EMBOSS/test/data/structure/1ii7.ent"
# needle's alignment of 3V2U chain C with a galactokinase of 28 % identity
GALACTOKINASE_TARGET = os.path.join("tests", "data", "sequences", "3v2uc_galk_tursiops_needle.ali")
LACTATE_DEHYDROGENASE = "/usr/share/doc/theseus/examples/ldh/1a5z_A.pdb.gz"

GLYCAN = "ubq_glycan.pdb"  # written in the work folder by glycan_fixture
ZINC = "ubq_zinc.pdb"      # written in the work folder by zinc_fixture
METALS = "ubq_metals.pdb"  # written in the work folder by metals_fixture
HALOGENS = "ubq_halogens.pdb"  # written in the work folder by halogens_fixture

OVERLAP = 2.2          # A, a hetero atom and an amino acid's atom closer than this
TEMPLATE_MARGIN = 0.3  # A, unless the template holds the pair within this of it
CONTACT = 3.0          # A, a template contact of a hetero atom
CONTACT_KEPT = 0.3     # A, how closely a self-model keeps it
COMPRESSION = 0.2      # A, a template contact kept no shorter than its template distance less this
PLACE_GROUP = "23"
MAIN_CHAIN = {"N", "CA", "C", "O", "OXT", "OT1", "OT2"}
# Ions with a residue topology are built as their letter; other groups are copied ('.').
ION_LETTERS = {"ZN": "z", "MG": "m", "HOH": "w"}
# Target letters the road builds as a standard amino acid.
BUILT_AS = {"X": "A", "B": "N", "Z": "Q", "U": "C", "O": "K", "J": "L"}

# The model read back and written as PDB and mmCIF files.
REWRITE = """READ_MODEL FILE_NAME = 'target.B99990001.pdb', MODEL_FORMAT = 'PDB', HETATM_IO = ON, WATER_IO = ON
WRITE_MODEL FILE_NAME = 'again.pdb', MODEL_FORMAT = 'PDB MMCIF'
"""

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION HETATM_IO = ON
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = 'target', TEMPLATE_CODES = 'tpl', ;
  TEMPLATE_DIRECTORY = '.', MODEL_COUNT = 1{extra}
CALL ROUTINE_NAME = MAKE_MODELS
"""

# (name, file, chain, hetero groups kept, {residue number: target letter} or the
# alignment of the template's amino acids with another target's, extra settings)
CASES = [
    ("zinc_his68_trp", ZINC, "A", {"ZN"}, {"68": "W"}, ""),
    ("zinc_his68_tyr", ZINC, "A", {"ZN"}, {"68": "Y"}, ""),
    ("zinc_self", ZINC, "A", {"ZN"}, {}, ""),
    ("magnesium_ser163_pro", GALACTOKINASE, "C", {"MG", "ATP", "GLA"}, {"163": "P"}, ""),
    ("magnesium_atp_self", GALACTOKINASE, "C", {"MG", "ATP", "GLA"}, {}, ""),
    ("cadmium_his195_trp", LACTATE_DEHYDROGENASE, "A", {"CD", "OXM"}, {"195": "W"}, ""),
    ("oxamate_asn140_trp", LACTATE_DEHYDROGENASE, "A", {"CD", "OXM"}, {"140": "W"}, ""),
    ("cadmium_oxamate_self", LACTATE_DEHYDROGENASE, "A", {"CD", "OXM"}, {}, ""),
    ("zinc_his68_trp_short", ZINC, "A", {"ZN"}, {"68": "W"}, ", CG_ITERATIONS = 2, MD_STEPS = 0"),
    ("glycan_asn60_self", GLYCAN, "A", {"NAG"}, {}, ""),
    ("glycan_asn60_leu", GLYCAN, "A", {"NAG"}, {"60": "L"}, ""),
    ("zinc_cys109_trp", ZINC_CYS4, "B", {"ZN"}, {"109": "W"}, ""),
    ("zinc_cys114_tyr", ZINC_CYS4, "B", {"ZN"}, {"114": "Y"}, ""),
    ("zinc_cys4_self", ZINC_CYS4, "B", {"ZN"}, {}, ""),
    ("manganese_his10_tyr", MANGANESE, "A", {"MN"}, {"10": "Y"}, ""),
    ("manganese_asp8_phe", MANGANESE, "A", {"MN"}, {"8": "F"}, ""),
    ("cadmium_glu241_phe", LACTATE_DEHYDROGENASE, "A", {"CD", "OXM"}, {"241": "F"}, ""),
    ("magnesium_galactokinase", GALACTOKINASE, "C", {"MG", "ATP", "GLA", "HOH"}, GALACTOKINASE_TARGET,
     ", WATER_IO = ON"),
    ("calcium_mercury_self", METALS, "A", {"CA", "HG"}, {}, ""),
    ("halogens_mercury_no_element_columns", HALOGENS, "A", {"HAL", "HG"}, {}, ""),
]

# The README's recipe: the row of a template's file.
RECIPE = """NO_OPERATION HETATM_IO = ON
READ_MODEL FILE_NAME = 'tpl.pdb', MODEL_RANGE = 'FIRST:@' 'END:'
SEQUENCE_TO_ALIGNMENT ALIGN_CODES = 'tpl'
WRITE_ALIGNMENT FILE_NAME = 'tpl_row.ali'
"""

check = Checks()


def lines_of(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", errors="replace") as f:
        return f.read().splitlines()


def ubiquitin(source):
    """The ATOM records of examples/data/1ubq.pdb (no waters)."""
    return [l.rstrip("\n") for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")) if l.startswith("ATOM")]


def zinc_fixture(source, path):
    """examples/data/1ubq.pdb without its waters, with a zinc 2.05 A from the
    NE2 of His 68, on the line from the middle of CD2 and CE1 through NE2 (as
    a His binds a metal): at least 3 A from every other atom."""
    protein = ubiquitin(source)
    atom = {l[12:16].strip(): xyz(l) for l in protein if l[22:26].strip() == "68"}
    middle = [(atom["CD2"][i] + atom["CE1"][i]) / 2 for i in range(3)]
    u = unit([atom["NE2"][i] - middle[i] for i in range(3)])
    place = [atom["NE2"][i] + 2.05 * u[i] for i in range(3)]
    assert all(math.dist(place, xyz(l)) >= 3.0 for l in protein if l[22:26].strip() != "68"), "zinc too close"
    record = hetatm(len(protein) + 1, "ZN", "ZN", "A", 77, place, "ZN").rstrip("\n")
    open(path, "w").write("\n".join(protein + [record]) + "\nEND\n")


def glycan_fixture(source, path):
    """examples/data/1ubq.pdb without its waters, with a six-atom chain
    (NAG, bonds 1.46 A) linked to the ND2 of Asn 60 by its C1 at 1.45 A, in
    line with CG-ND2 and zigzagging in the plane of OD1: at least 4 A from
    every other residue."""
    protein = ubiquitin(source)
    atom = {l[12:16].strip(): xyz(l) for l in protein if l[22:26].strip() == "60"}
    u = unit([atom["ND2"][i] - atom["CG"][i] for i in range(3)])
    v = [atom["OD1"][i] - atom["CG"][i] for i in range(3)]
    along = sum(a * b for a, b in zip(u, v))
    v = unit([v[i] - along * u[i] for i in range(3)])
    places = [[atom["ND2"][i] + 1.45 * u[i] for i in range(3)]]
    for k in range(1, 6):
        side = 0.75 if k % 2 else -0.75
        places.append([places[-1][i] + 1.25 * u[i] + side * v[i] for i in range(3)])
    records = [hetatm(len(protein) + 1 + k, name, "NAG", "A", 77, place, name[0]).rstrip("\n")
               for k, (name, place) in enumerate(zip(("C1", "C2", "C3", "C4", "C5", "O5"), places))]
    open(path, "w").write("\n".join(protein + records) + "\nEND\n")


def metals_fixture(source, path):
    """examples/data/1ubq.pdb without its waters, with a calcium (element
    column blank) and a mercury (element column HG) each 2.4 A from a
    carboxylate oxygen, in line with the carbon-oxygen bond: the first
    oxygens of Asp and Glu, in file order, whose metal is at least 3 A from
    every other atom and 10 A from the other metal."""
    protein = ubiquitin(source)
    bonded = {("ASP", "OD1"): "CG", ("ASP", "OD2"): "CG", ("GLU", "OE1"): "CD", ("GLU", "OE2"): "CD"}
    places = []
    for line in protein:
        key = (line[17:20], line[12:16].strip())
        if key not in bonded:
            continue
        number = line[22:26].strip()
        carbon = [xyz(l) for l in protein if l[22:26].strip() == number and l[12:16].strip() == bonded[key]][0]
        u = unit([xyz(line)[i] - carbon[i] for i in range(3)])
        place = [xyz(line)[i] + 2.4 * u[i] for i in range(3)]
        if all(math.dist(place, xyz(l)) >= 3.0 for l in protein if l is not line) and \
                all(math.dist(place, p) >= 10.0 for p in places):
            places.append(place)
        if len(places) == 2:
            break
    assert len(places) == 2, "no room for the two metals"
    records = [hetatm(len(protein) + 1, "CA", "CA", "A", 77, places[0], "").rstrip("\n"),
               hetatm(len(protein) + 2, "HG", "HG", "A", 78, places[1], "HG").rstrip("\n")]
    open(path, "w").write("\n".join(protein + records) + "\nEND\n")


def halogens_fixture(source, path):
    """examples/data/1ubq.pdb without its waters and its element columns,
    with a ligand HAL of three atoms 1.8 A apart (CL1 and BR1 from column
    13, C1 from column 14) going out from the protein, 3.5 A beyond one of
    its atoms, and a mercury HG (residue HG, name from column 13) 2.6 A
    beyond another (a template contact), 10 A from the ligand; each at least
    3 A from every other atom."""
    protein = [l[:66] for l in ubiquitin(source)]
    points = [xyz(l) for l in protein]
    centre = [sum(p[i] for p in points) / len(points) for i in range(3)]

    def out_from(line, count, first):
        u = unit([xyz(line)[i] - centre[i] for i in range(3)])
        return [[xyz(line)[i] + (first + 1.8 * k) * u[i] for i in range(3)] for k in range(count)]

    def free(places, line):
        return all(math.dist(p, xyz(q)) >= 3.0 for p in places for q in protein if q is not line)

    ligand = next(places for places in (out_from(l, 3, 3.5) for l in protein) if free(places, None))
    mercury = next(places for line in protein for places in [out_from(line, 1, 2.6)]
                   if free(places, line) and all(math.dist(places[0], p) >= 10.0 for p in ligand))
    n = len(protein)
    records = ["HETATM%5d %-4s HAL A  77    %8.3f%8.3f%8.3f  1.00 20.00" % (n + 1 + k, name, *place)
               for k, (name, place) in enumerate(zip(("CL1", "BR1", " C1"), ligand))]
    records.append("HETATM%5d HG    HG A  78    %8.3f%8.3f%8.3f  1.00 20.00" % (n + 4, *mercury[0]))
    open(path, "w").write("\n".join(protein + records) + "\nEND\n")


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def fixture(path, chain, kept, mutations):
    """(template text, template row, target row): the chain's amino acids and
    its kept hetero groups (first alternate location), in file order."""
    out, order, seen = [], [], set()
    for line in lines_of(path):
        if line.startswith("ENDMDL"):
            break
        if not line.startswith(("ATOM", "HETATM")) or line[21] != chain or line[16] not in " A":
            continue
        if line.startswith("HETATM") and line[17:20].strip() not in kept:
            continue
        line = line[:16] + " " + line[17:]
        if not line[76:78].strip().isalpha():
            # An old layout (4at1.ent: the entry code and a serial number in
            # columns 73-80) where the element and charge columns stand.
            line = line[:72].rstrip()
        out.append(line)
        key = (line[17:20], line[22:27])
        if key not in seen:
            seen.add(key)
            order.append((line[17:20].strip(), line[22:27].strip(), line.startswith("ATOM")))
    row = "".join(ONE_LETTER[name] if atom else ION_LETTERS.get(name, ".") for name, _, atom in order)
    target = list(row)
    for number, letter in mutations.items():
        target[[k for k, (_, n, atom) in enumerate(order) if atom and n == number][0]] = letter
    return "\n".join(out) + "\nEND\n", row, "".join(target)


def aligned_rows(source, alignment, row):
    """(template row, target row) of the needle alignment `alignment` (of the
    template's amino acids with the target's), the template's hetero groups
    after it as `row` gives them, opposite the same groups in the target
    ('.' for a ligand)."""
    text = open(os.path.join(source, alignment)).read()
    protein = [re.sub(r"\s", "", body) for body in re.findall(r"^>P1;\S+\n[^\n]*\n([^*]*)\*", text, re.M)]
    amino = protein[0].replace("-", "")
    assert row.startswith(amino), "the alignment's template row is not the file's amino acids"
    hetero = row[len(amino):]
    return protein[0] + hetero, protein[1] + hetero


def run_case(trv, libs, work, source, case):
    name, path, chain, kept, mutations, extra = case
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    text, row, target = fixture(path, chain, kept, mutations if isinstance(mutations, dict) else {})
    if not isinstance(mutations, dict):
        row, target = aligned_rows(source, mutations, row)
    open(os.path.join(d, "tpl.pdb"), "w").write(text)
    open(os.path.join(d, "job.ali"), "w").write(
        ">P1;tpl\nstructureX:tpl:FIRST:@:END::::0.00:0.00\n%s*\n\n>P1;target\nsequence:target:::::::0.00:0.00\n%s*\n"
        % (row, target))
    open(os.path.join(d, "job.top"), "w").write(JOB.format(extra=extra))
    return d, run_job(trv, libs, d).returncode, row, target


def split(residues, protein):
    """[(index, residue)] of the amino acids and of the hetero groups."""
    amino = [(k, r) for k, r in enumerate(residues) if r["name"] in protein]
    hetero = [(k, r) for k, r in enumerate(residues) if r["name"] not in protein]
    return amino, hetero


def close_pairs(residues, protein, limit):
    """{(hetero index, atom, amino-acid index, residue name, atom): distance} under `limit`."""
    amino, hetero = split(residues, protein)
    out = {}
    for hk, h in hetero:
        for hn, hx in h["atoms"].items():
            for pk, p in amino:
                for pn, px in p["atoms"].items():
                    d = math.dist(hx, px)
                    if d < limit:
                        out[(hk, hn, pk, p["name"], pn)] = d
    return out


def place_restraints(path):
    """[(atom, atom)] of the two-atom restraints of group 23."""
    out = []
    for line in open(path):
        w = line.split()
        if w[:1] == ["R"] and len(w) >= 10 and w[4] == PLACE_GROUP and w[5] == "2":
            out.append((int(w[8]), int(w[9])))
    return out


def residue_map(row, target):
    """({template residue index: model residue index} of the columns where
    both rows have a residue, {model residue indices whose letter differs
    from the template's})."""
    t2m, mutated, t, m = {}, set(), 0, 0
    for a, b in zip(row, target):
        if a not in "-/" and b not in "-/":
            t2m[t] = m
            if a != BUILT_AS.get(b, b):
                mutated.add(m)
        t += a not in "-/"
        m += b not in "-/"
    return t2m, mutated


def hetero_elements(path, protein):
    """[(atom name, element)] of the atoms of the residues that are no amino
    acid, in file order, as gemmi reads the file."""
    structure = gemmi.read_structure(path)
    residues = [r for chain in structure[0] for r in chain]
    return [(a.name, a.element.name) for r in residues if r.name not in protein for a in r]


def check_elements(trv, libs, name, d, protein):
    """The template's element of every hetero atom in the model, and in the
    PDB and mmCIF files written from the model read back."""
    want = hetero_elements(os.path.join(d, "tpl.pdb"), protein)
    open(os.path.join(d, "rewrite.top"), "w").write(REWRITE)
    rc = run_job(trv, libs, d, "rewrite.top").returncode
    check(rc == 0, "%s: the model read back and written again (exit status %d)" % (name, rc))
    for written in ("target.B99990001.pdb", "again.pdb", "again.cif"):
        path = os.path.join(d, written)
        got = hetero_elements(path, protein) if os.path.isfile(path) else []
        wrong = [(w, g) for w, g in zip(want, got) if w != g]
        check(len(got) == len(want) and not wrong, "%s: %s has the template's elements of its %d hetero atoms (%d; "
              "first differences %s)" % (name, written, len(want), len(got), wrong[:3]))


def check_case(trv, libs, name, d, rc, row, target, protein):
    path, log = written_model(check, name, d, rc)
    if path is None:
        return
    if gemmi is not None:
        check_elements(trv, libs, name, d, protein)
    if "no_element_columns" in name:
        # The recipe's row holds every residue of the file.
        open(os.path.join(d, "row.top"), "w").write(RECIPE)
        run_job(trv, libs, d, "row.top")
        text = open(os.path.join(d, "tpl_row.ali")).read() if os.path.isfile(os.path.join(d, "tpl_row.ali")) else ""
        printed = "".join(text.strip().splitlines()[2:]).rstrip("*")
        check(len(printed) == len(row), "%s: the recipe's row has the file's %d residues (%d: %s)" % (
            name, len(row), len(printed), printed[-4:]))
    template = hetero_check.read_pdb(os.path.join(d, "tpl.pdb"))
    model = hetero_check.read_pdb(path)
    t2m, mutated = residue_map(row, target)
    m2t = {m: t for t, m in t2m.items()}
    size = sum(1 for c in target if c not in "-/")
    check(len(model) == size, "%s: the model has the target's %d residues (%d)" % (name, size, len(model)))
    if len(model) != size:
        return
    # Overlaps, and warning 846 for each.
    held = close_pairs(template, protein, 8.0)
    overlaps = []
    for key, d_model in sorted(close_pairs(model, protein, OVERLAP).items()):
        d_template = held.get((m2t.get(key[0]), key[1], m2t.get(key[2]), key[3], key[4]))
        if d_template is None or d_model < d_template - TEMPLATE_MARGIN:
            overlaps.append((key[1], key[4], "%s %s %s-%s %d %s %.2f" % (
                model[key[0]]["name"], model[key[0]]["number"], key[1], key[3], key[2] + 1, key[4], d_model)))
    warnings = re.findall(r"^\S+_846W> .*$", log, re.M)
    if name.endswith("_short"):
        check(len(overlaps) >= 1, "%s: the short optimisation leaves an overlap (%d)" % (name, len(overlaps)))
    else:
        check(not overlaps, "%s: no hetero atom within %.1f A of an amino acid's atom that the template does "
              "not hold so close (%d: %s)" % (name, OVERLAP, len(overlaps), [o[2] for o in overlaps[:4]]))
    check(len(warnings) == len(overlaps), "%s: one warning 846 for each overlap (%d warnings, %d overlaps; %s)" % (
        name, len(warnings), len(overlaps), warnings[:2]))
    for hetero_atom, amino_atom, text in overlaps:
        check(any(" atom %s, " % hetero_atom in w and " atom %s of " % amino_atom in w for w in warnings),
              "%s: a warning names %s" % (name, text))
    # Template contacts of residues the target keeps (same residue type, same
    # atom names): (hetero atom, amino acid's atom, model and template
    # distances, what they are).
    contacts = []
    for (hk, hn, pk, pname, pn), d_template in close_pairs(template, protein, CONTACT).items():
        mh, mp = t2m.get(hk), t2m.get(pk)
        if mh is None or mp is None or model[mp]["name"] != pname or pn not in model[mp]["atoms"]:
            continue
        d_model = math.dist(model[mh]["atoms"][hn], model[mp]["atoms"][pn])
        contacts.append((hn, pn, d_model, d_template, "%s %s-%s %d %s %.2f (template %.2f)" % (
            model[mh]["name"], hn, pname, mp + 1, pn, d_model, d_template)))
    # A self-model or a point mutant keeps them within CONTACT_KEPT (a distant
    # target's protein moves them farther apart); a self-model has some.
    if not name.endswith("_short") and "-" not in row + target:
        worst = max((abs(c[2] - c[3]) for c in contacts), default=0.0)
        check((contacts or row != target) and worst <= CONTACT_KEPT, "%s: %d template contacts under %.1f A kept "
              "within %.1f A (worst %.2f)" % (name, len(contacts), CONTACT, CONTACT_KEPT, worst))
    # None pressed shorter than the template holds it, less COMPRESSION; a
    # warning 847 for each that is (naming the two atoms).
    pressed = [c for c in contacts if c[2] < c[3] - COMPRESSION]
    pressed_warnings = re.findall(r"^\S+_847W> .*$", log, re.M)
    if not name.endswith("_short"):
        check(not pressed, "%s: no template contact pressed more than %.1f A (%d: %s)" % (
            name, COMPRESSION, len(pressed), [c[4] for c in pressed[:4]]))
    check(len(pressed_warnings) == len(pressed), "%s: one warning 847 for each pressed contact (%d warnings, "
          "%d pressed; %s)" % (name, len(pressed_warnings), len(pressed), pressed_warnings[:2]))
    for hetero_atom, amino_atom, _, _, text in pressed:
        check(any(" atom %s, " % hetero_atom in w and " atom %s of " % amino_atom in w for w in pressed_warnings),
              "%s: a warning names %s" % (name, text))
    # The restraint file: the atoms in the model's order.
    atoms = [(k, a) for k, r in enumerate(model) for a in r["atoms"]]
    hetero = {k for k, r in enumerate(model) if r["name"] not in protein}
    place = place_restraints(os.path.join(d, "target.rsr"))
    crossed = []
    for pair in place:
        (r1, a1), (r2, a2) = atoms[pair[0] - 1], atoms[pair[1] - 1]
        for (h, ha), (p, pa) in (((r1, a1), (r2, a2)), ((r2, a2), (r1, a1))):
            if h in hetero and p in mutated and pa not in MAIN_CHAIN:
                crossed.append("%s %s-%s %s %s" % (model[h]["name"], ha, model[p]["name"], model[p]["number"], pa))
    check(not crossed, "%s: no place restraint joins a hetero atom to a side-chain atom of a mutated residue "
          "(%d: %s)" % (name, len(crossed), crossed[:3]))
    pairs = [tuple(sorted(p)) for p in place]
    duplicates = len(pairs) - len(set(pairs))
    check(place and duplicates == 0, "%s: each of the %d place pairs restrained once (%d twice)" % (
        name, len(set(pairs)), duplicates))


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    table = []
    made = {GLYCAN: glycan_fixture, ZINC: zinc_fixture, METALS: metals_fixture, HALOGENS: halogens_fixture}
    if gemmi is None:
        print("note    gemmi absent: the elements of the models are not checked")
    for name, make in made.items():
        make(source, os.path.join(work, name))
    for case in CASES:
        if case[1] in made:
            case = case[:1] + (os.path.join(work, case[1]),) + case[2:]
        if os.path.isfile(case[1]):
            table.append(case)
        else:
            print("note    %s absent: case %s left out" % (case[1], case[0]))
    protein, _ = hetero_check.read_restyp(os.path.join(source, "lib", "restyp.lib"))
    runs = in_parallel(lambda c: run_case(trv, libs, work, source, c), table)
    for case, (d, rc, row, target) in zip(table, runs):
        check_case(trv, libs, case[0], d, rc, row, target, protein)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
