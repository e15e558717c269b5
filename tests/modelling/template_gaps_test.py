#!/usr/bin/python3
"""The modelling road on templates with residues missing inside a chain,
their rows printed by the README's recipe (READ_MODEL,
SEQUENCE_TO_ALIGNMENT, WRITE_ALIGNMENT), which marks no missing residue.
Copied for the target (the self-model), such a row asks the model to join
the residues on both sides of each missing loop by one peptide bond.  The
road warns of each pair of consecutive target residues of one chain whose
template residues follow each other in the template's row but have CA
atoms farther apart than a peptide bond allows, 4.2 A (862: the template,
its two residues, their distance, and '-' or '/' to write), and the last
line of the list of models counts them ("template_gaps_joined: N").  That
holds for a loop of one or two residues (ends 5-7 A apart) and for a loop
of eight whose ends lie 5.5 A apart.  With '-' opposite the target's
residues the template lacks, with '/' at the loops and with a deletion of
the target (template residues opposite '-'), nothing is said and the
list's last line is as before.

Templates: examples/data/1nn6.pdb with loops cut out; a two-chain
template, 1nn6 as chain A and examples/data/1ubq.pdb as chain B beside it,
with two loops cut out of A and one of B; and 1ubq as chain A with a copy
40 A away as chain B and no TER record between them: the file is one
segment, its row has no '/', and the warning says that the two residues
are of two chains, which '/' parts.  The distances the warnings give are
checked against the template's CA atoms.

Only two amino acids are joined by a peptide bond: a group kept after the
chain with no TER record before it (as many files have none before their
HETATM records) is joined to nothing, though an atom of it is named CA.
1ubq with a calcium (residue CA, atom CA) 10 A beyond Gly 76, its row as
the recipe prints it ('c'), and 1ubq with a ligand of an atom CA kept with
'.' in the target's row: no warning, nothing counted, the group in the
model.

    template_gaps_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_support import Checks, in_parallel, run_job, xyz  # noqa: E402

TWO_CHAINS = "two_chains.pdb"  # written in the work folder by two_chains
NO_TER = "no_ter.pdb"          # written in the work folder by chains_without_ter
ION = "ion_after_chain.pdb"    # written in the work folder by groups_after_chain
LIGAND = "ligand_after_chain.pdb"
# Cases with a hetero group read (HETATM_IO on): the target's row from the
# recipe's row.
HETERO = {"calcium_after_chain_without_ter": lambda row: row,
          "ligand_after_chain_kept_as_block": lambda row: row[:-1] + "."}
GAP_LIMIT = 4.2  # A, no peptide bond joins two CA atoms farther apart
# examples/data/1nn6.pdb lacks a residue of its own between Thr 172 and Ala
# 173 (CA 7.6 A): no row of this test marks it.
OWN_GAP = {("172", "173")}

RECIPE = """READ_MODEL FILE_NAME = 'tmpl.pdb', MODEL_RANGE = 'FIRST:@' 'END:'
SEQUENCE_TO_ALIGNMENT ALIGN_CODES = 'tmpl'
WRITE_ALIGNMENT FILE_NAME = 'tmpl_row.ali'
"""

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = 'target', TEMPLATE_CODES = 'tmpl', ;
  TEMPLATE_DIRECTORY = '.', MODEL_COUNT = 1, CG_ITERATIONS = 5, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

WARNING = re.compile(r"^\S+862W> Model target joins positions +(\d+), +(\d+) though template tmpl has "
                     r"(\w+) (\S+), (\w+) (\S+) +([\d.]+) A apart \(CA\): (.*)$", re.M)
MISSING_ADVICE = "in its row '-' for missing residues, or '/'"
CHAINS_ADVICE = "they are of two chains, which '/' parts in both rows"

check = Checks()


def residue_keys(lines, chains=None):
    """The (chain, number) keys of the ATOM residues in file order."""
    keys = []
    for line in lines:
        if line.startswith("ATOM") and (chains is None or line[21] in chains):
            key = (line[21], line[22:27])
            if key not in keys:
                keys.append(key)
    return keys


def template(path, cuts, chains=None, hetero=False):
    """The ATOM records of `path` (of `chains`; and its HETATM records with
    `hetero`) less the residues at the indices `cuts` (ranges over the
    residues in file order); the full residue keys and the cut ones."""
    kinds = ("ATOM", "TER", "END") + (("HETATM",) if hetero else ())
    lines = [l for l in open(path).read().splitlines() if l.startswith(kinds)]
    lines = [l for l in lines if not l.startswith(("ATOM", "TER")) or chains is None or l[21] in chains]
    keys = residue_keys(lines, chains)
    cut = {keys[k] for r in cuts for k in r}
    kept = [l for l in lines if not (l.startswith("ATOM") and (l[21], l[22:27]) in cut)]
    return "\n".join(kept) + "\n", keys, cut


def recipe_row(trv, libs, d, hetero=False):
    """The template's header line and row as the README's recipe prints them."""
    open(os.path.join(d, "row.top"), "w").write(("NO_OPERATION HETATM_IO = ON\n" if hetero else "") + RECIPE)
    run_job(trv, libs, d, "row.top")
    text = open(os.path.join(d, "tmpl_row.ali")).read().strip().splitlines()
    return text[1], "".join(text[2:]).rstrip("*")


def mark(row, keys, cut, letter_for_cut):
    """A row over the full residues `keys` from the recipe's row of the
    residues left: each cut residue as `letter_for_cut(key)` ('-' or the
    target's own letter), '/' kept where the recipe's row has it."""
    out, k = [], 0
    kept = [key for key in keys if key not in cut]
    it = iter(row)
    for key in keys:
        if key in cut:
            out.append(letter_for_cut(key))
            continue
        c = next(it)
        while c == "/":
            out.append(c)
            c = next(it)
        out.append(c)
        k += 1
    out.extend(it)
    assert k == len(kept)
    return "".join(out)


def ca_gaps(text):
    """{(residue number 1, residue number 2): CA distance} of neighbours in
    the file's order of one segment (no TER record between them) more than
    GAP_LIMIT apart."""
    cas, segment = [], 0
    for l in text.splitlines():
        segment += l.startswith("TER")
        if l.startswith("ATOM") and l[12:16] == " CA ":
            cas.append((segment, l[22:27].strip(), xyz(l)))
    return {(a[1], b[1]): math.dist(a[2], b[2]) for a, b in zip(cas, cas[1:])
            if a[0] == b[0] and math.dist(a[2], b[2]) > GAP_LIMIT}


def two_chains(source, path):
    """examples/data/1nn6.pdb (222 residues) as chain A, its TER record, and
    the ATOM records of examples/data/1ubq.pdb as chain B, 80 A along x from
    it."""
    data = os.path.join(source, "examples", "data")
    a = [l.rstrip("\n") for l in open(os.path.join(data, "1nn6.pdb")) if l.startswith("ATOM")]
    b = []
    for l in open(os.path.join(data, "1ubq.pdb")):
        if l.startswith("ATOM"):
            l = l.rstrip("\n")
            b.append(l[:21] + "B" + l[22:30] + "%8.3f" % (float(l[30:38]) + 80.0) + l[38:])
    ter = "TER   %5d      %s" % (len(a) + 1, a[-1][17:26])
    open(path, "w").write("\n".join(a + [ter] + b + ["END"]) + "\n")


def chains_without_ter(source, path):
    """examples/data/1ubq.pdb's ATOM records as chain A and a copy 40 A
    along x as chain B, with no TER record between them (as many tools
    write them)."""
    a = [l.rstrip("\n") for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")) if l.startswith("ATOM")]
    b = [l[:21] + "B" + l[22:30] + "%8.3f" % (float(l[30:38]) + 40.0) + l[38:] for l in a]
    open(path, "w").write("\n".join(a + b + ["END"]) + "\n")


def groups_after_chain(source, work):
    """examples/data/1ubq.pdb's ATOM records and, with no TER record
    after them, a calcium (residue CA 101, atom CA) 10 A along x from Gly
    76's CA; and the same with a ligand LIG 101 of atoms CA, CB and C1
    instead."""
    a = [l.rstrip("\n") for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")) if l.startswith("ATOM")]
    x, y, z = xyz([l for l in a if l[12:16] == " CA "][-1])
    calcium = ["HETATM%5d CA    CA A 101    %8.3f%8.3f%8.3f  1.00 20.00          CA" % (len(a) + 1, x + 10.0, y, z)]
    ligand = ["HETATM%5d  %-3s LIG A 101    %8.3f%8.3f%8.3f  1.00 20.00           C" % (
        len(a) + 1 + i, n, x + 10.0 + 1.5 * i, y, z) for i, n in enumerate(("CA", "CB", "C1"))]
    for name, group in ((ION, calcium), (LIGAND, ligand)):
        open(os.path.join(work, name), "w").write("\n".join(a + group + ["END"]) + "\n")


def cases(source, work):
    """(name, file, loops cut, chains, how the rows are written, expected
    number of warnings)."""
    protease = os.path.join(source, "examples", "data", "1nn6.pdb")
    both = os.path.join(work, TWO_CHAINS)
    two_chains(source, both)
    no_ter = os.path.join(work, NO_TER)
    chains_without_ter(source, no_ter)
    groups_after_chain(source, work)
    loops = [range(40, 48), range(95, 101), range(170, 175)]
    # Each count includes 1nn6's own gap but where the loops cut take it in.
    out = [
        ("protease_three_loops", protease, loops, None, "recipe", 3),
        ("protease_dash_marks", protease, loops, None, "dash", 0),
        ("protease_break_marks", protease, loops, None, "break", 0),
        ("protease_one_residue_loop", protease, [range(60, 61)], None, "recipe", 2),
        # Residues 214-215 (CA 213-216 4.8 A) and 30-37 (CA 29-38 5.5 A).
        ("protease_two_residue_loop", protease, [range(214, 216)], None, "recipe", 2),
        ("protease_loop_ends_close", protease, [range(30, 38)], None, "recipe", 2),
        ("protease_short_loops_dash_marks", protease, [range(60, 61), range(214, 216)], None, "dash", 1),
        ("protease_target_deletion", protease, [range(40, 48)], None, "deletion", 1),
        # Chain A is residues 0..221 of the file's order, chain B 222..297:
        # ubiquitin's 31-38 cut (CA 30-39 11.6 A).
        ("two_chains_three_loops", both, [range(40, 48), range(95, 101), range(222 + 30, 222 + 38)], None, "recipe", 4),
        ("two_chains_without_ter", no_ter, [], None, "recipe", 1),
        ("calcium_after_chain_without_ter", os.path.join(work, ION), [], None, "recipe", 0),
        ("ligand_after_chain_kept_as_block", os.path.join(work, LIGAND), [], None, "recipe", 0),
    ]
    return out


def run_case(trv, libs, work, case):
    name, path, loops, chains, rows, _ = case
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    full_text = "\n".join(l for l in open(path).read().splitlines()
                          if l.startswith("ATOM") and (chains is None or l[21] in chains)) + "\n"
    if rows == "deletion":
        # The whole template; the target lacks the loop's residues.
        text, keys, cut = template(path, [], chains)
        open(os.path.join(d, "tmpl.pdb"), "w").write(text)
        header, row = recipe_row(trv, libs, d)
        _, _, cut = template(path, loops, chains)
        target = mark(row, keys, set(), None)
        target = "".join("-" if key in cut else c for key, c in zip(keys, target))
        template_row = row
    elif name in HETERO:
        text, _, _ = template(path, [], chains, hetero=True)
        open(os.path.join(d, "tmpl.pdb"), "w").write(text)
        header, template_row = recipe_row(trv, libs, d, hetero=True)
        target = HETERO[name](template_row)
    else:
        text, keys, cut = template(path, loops, chains)
        open(os.path.join(d, "tmpl.pdb"), "w").write(text)
        header, row = recipe_row(trv, libs, d)
        full_row = mark(row, keys, cut, lambda key: own_letter(full_text, key))
        if rows == "recipe":
            template_row, target = row, row
        elif rows == "dash":
            template_row, target = mark(row, keys, cut, lambda key: "-"), full_row
        else:
            # '/' after the last residue before each loop, in both rows.
            starts = {keys[r[0] - 1] for r in loops}
            template_row, target = "", ""
            it = iter(row)
            for key in keys:
                if key in cut:
                    continue
                c = next(it)
                while c == "/":
                    template_row += c
                    target += c
                    c = next(it)
                template_row += c
                target += c
                if key in starts:
                    template_row += "/"
                    target += "/"
    open(os.path.join(d, "job.ali"), "w").write(
        ">P1;tmpl\n%s\n%s*\n\n>P1;target\nsequence:target:::::::0.00:0.00\n%s*\n" % (header, template_row, target))
    job = JOB
    if name in HETERO:
        job = job.replace("\nNO_OPERATION ALIGNMENT_FILE", "\nNO_OPERATION HETATM_IO = ON\nNO_OPERATION ALIGNMENT_FILE", 1)
    open(os.path.join(d, "job.top"), "w").write(job)
    return d, run_job(trv, libs, d).returncode, text


def own_letter(text, key):
    from road_support import ONE_LETTER
    for l in text.splitlines():
        if l.startswith("ATOM") and (l[21], l[22:27]) == key:
            return ONE_LETTER[l[17:20]]
    raise KeyError(key)


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    table = cases(source, work)
    runs = in_parallel(lambda c: run_case(trv, libs, work, c), table)
    for case, (d, rc, text) in zip(table, runs):
        name, expected = case[0], case[-1]
        log = open(os.path.join(d, "job.log"), errors="replace").read()
        check(rc == 0, "%s: exit status 0 (%d)" % (name, rc))
        errors = re.findall(r"^\S+E> .*$", log, re.M)
        check(not errors, "%s: no error line (%d, first: %s)" % (name, len(errors), errors[:1]))
        warnings = WARNING.findall(log)
        check(len(warnings) == expected, "%s: %d warnings of a template gap joined (%d: %s)" % (
            name, expected, len(warnings), [w[2:] for w in warnings]))
        gaps = ca_gaps(text)
        if case[4] != "recipe":
            # Only the gaps no mark covers: the file's own.
            gaps = {k: v for k, v in gaps.items() if k in OWN_GAP}
        if expected:
            given = {(w[3].split(":")[0], w[5].split(":")[0]): float(w[6]) for w in warnings}
            check(set(given) == set(gaps), "%s: the warnings name the template's residues across each loop (%s; %s)" % (
                name, sorted(given), sorted(gaps)))
            off = max((abs(given[k] - gaps[k]) for k in given if k in gaps), default=0.0)
            check(off < 1e-3, "%s: the warnings give the template's CA distances (off by %.4f)" % (name, off))
            # The advice: '/' between two chains, '-' or '/' inside one.
            wrong = [w for w in warnings if w[7].strip() != (CHAINS_ADVICE if w[3][-1] != w[5][-1] else MISSING_ADVICE)]
            check(not wrong, "%s: each warning says what to write in the rows (%s)" % (name, [w[7] for w in wrong]))
            if "without_ter" in name:
                check(all(w[3][-1] != w[5][-1] for w in warnings), "%s: the warning names residues of two chains "
                      "(%s)" % (name, [w[2:6] for w in warnings]))
        if name in HETERO:
            # The group is in the model, where the template has it.
            group = [l for l in text.splitlines() if l.startswith("HETATM")]
            model = os.path.join(d, "target.B99990001.pdb")
            placed = [l for l in (open(model).read().splitlines() if os.path.isfile(model) else [])
                      if l.startswith(("ATOM", "HETATM")) and l[17:20].strip() in (group[0][17:20].strip(), "BLK")]
            off = max((math.dist(xyz(a), xyz(b)) for a, b in zip(group, placed)), default=99.0)
            check(len(placed) == len(group) and off < 1.0, "%s: the model holds the group's %d atoms near their "
                  "places (%d, %.2f A)" % (name, len(group), len(placed), off))
        models = open(os.path.join(d, "target.models")).read().splitlines()
        last = "models written: 1 of 1" + (" template_gaps_joined: %d" % expected if expected else "")
        check(models[-1:] == [last], "%s: the list of models ends '%s' (%s)" % (name, last, models[-1:]))
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
