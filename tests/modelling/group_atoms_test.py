#!/usr/bin/python3
"""The modelling road (lib/modelling.top, HETATM_IO and WATER_IO on) with
kept waters and ions whose template atoms are not named as the topology
names them, or whose template residue is printed 'X'.  A water takes its
starting place and its place restraints from the one oxygen of its template
water whatever the file calls it (O, OW, OH2; residue HOH or SOL); an ion
from the one atom of its template residue (a zinc named ZN1); an ion
opposite a template residue of a name the residue-type library lacks
(printed 'X') whose one atom is the ion's is held as the letter check
accepts it.  A group whose template residue holds no such atom is refused
(861: a zinc residue of two atoms ZN1 and ZN2), and an ion opposite an 'X'
residue whose one atom has another name is refused (841).

Template: examples/data/1ubq.pdb with its 58 waters (the last one a zinc in
its place for the zinc cases), the waters' atoms and residues renamed.

A built model is checked: exit status 0, no error line, every water and ion
within 0.5 A of its template atom and held by at least one place restraint
(group 23).  A refusal: exit status 1, the numbered error naming the
template residue, and no model.

    group_atoms_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from facing_groups_test import position, put, run_table, ubiquitin  # noqa: E402
from road_support import ONE_LETTER, Checks, residue_records, xyz, written_model  # noqa: E402

PLACE_LIMIT = 0.5  # A, a water or an ion from its template atom
PLACE_GROUP = "23"

check = Checks()


def renamed(text, residue=None, atom=None, old_residue="HOH", old_atom=" O  "):
    """The text with each HETATM record of residue `old_residue` and atom
    field `old_atom` renamed (residue name, then the four-column atom field)."""
    out = []
    for line in text.splitlines():
        if line.startswith("HETATM") and line[17:20] == old_residue and line[12:16] == old_atom:
            if atom is not None:
                line = line[:12] + atom + line[16:]
            if residue is not None:
                line = line[:17] + "%3s" % residue + line[20:]
        out.append(line)
    return "\n".join(out) + "\n"


def two_atom_zinc(text):
    """The zinc as a residue of two atoms, ZN1 and ZN2, 1.0 A apart."""
    out = []
    for line in text.splitlines():
        if line.startswith("HETATM") and line[17:20] == " ZN":
            x, y, z = xyz(line)
            out.append(line[:12] + "ZN1 " + line[16:])
            line = line[:12] + "ZN2 " + line[16:30] + "%8.3f%8.3f%8.3f" % (x + 1.0, y, z) + line[54:]
        out.append(line)
    return "\n".join(out) + "\n"


def cases(source):
    """(name, template code, template text, template row, target row,
    expected): the expected result is a refusal's pattern, or None for a model."""
    out = []
    text, row = ubiquitin(source)
    out += [
        # The GROMACS name of a water's oxygen, with its two residue names,
        # and the CHARMM name.
        ("water_ow_hoh", "1ubqw", renamed(text, atom=" OW "), row, row, None),
        ("water_ow_sol", "1ubqw", renamed(text, residue="SOL", atom=" OW "), row, row, None),
        ("water_oh2", "1ubqw", renamed(text, atom=" OH2"), row, row, None),
    ]
    text, row = ubiquitin(source, zinc=True)
    zinc = len(row) - 1
    out += [
        # A zinc whose atom is ZN1.
        ("zinc_zn1", "1ubqz", renamed(text, atom="ZN1 ", old_residue=" ZN", old_atom="ZN  "), row, row, None),
        # A zinc of a residue name the library lacks (printed 'X'), its atom
        # ZN: 'z' opposite it, and '.' in both rows.
        ("zinc_znx_z", "1ubqz", renamed(text, residue="ZNX", old_residue=" ZN", old_atom="ZN  "),
         put(row, zinc, "X"), row, None),
        ("zinc_znx_copied", "1ubqz", renamed(text, residue="ZNX", old_residue=" ZN", old_atom="ZN  "),
         put(row, zinc, "."), put(row, zinc, "."), None),
        # Refused: a zinc residue of two atoms, neither named ZN; an 'X'
        # residue whose one atom is ZN1 opposite 'z'.
        ("zinc_two_atoms", "1ubqz", two_atom_zinc(text), row, row,
         r"gener___861E> Model entry target: .*'z'.* at alignment position +%d\b.* template 1ubqz, residue ZN \d+ "
         r"\(atoms ZN1 ZN2\)" % position(row, zinc)),
        ("zinc_znx_zn1", "1ubqz",
         renamed(renamed(text, residue="ZNX", old_residue=" ZN", old_atom="ZN  "), atom="ZN1 ", old_residue="ZNX",
                 old_atom="ZN  "), put(row, zinc, "X"), row,
         r"gener___841E> Model entry target: .*'z'.* at alignment position +%d\b.* UNK \(residue +\d+\) of template "
         r"1ubqz\b" % position(row, zinc)),
    ]
    return out


def check_model(name, d, rc, template_text):
    path, _ = written_model(check, name, d, rc)
    if path is None:
        return
    model = residue_records(path)
    places = [xyz(line) for line in template_text.splitlines() if line.startswith("HETATM")]
    groups, serial = [], 0
    for residue, _, atoms in model:
        for atom in atoms:
            serial += 1
            if residue not in ONE_LETTER:
                groups.append((serial, atom[1]))
    check(len(groups) == len(places), "%s: the model has the template's %d waters and ions (%d)" % (
        name, len(places), len(groups)))
    held = {a: 0 for a, _ in groups}
    for line in open(os.path.join(d, "target.rsr")):
        w = line.split()
        if w[:1] != ["R"] or len(w) < 9 or w[4] != PLACE_GROUP:
            continue
        for a in w[8:8 + int(w[5])]:
            if int(a) in held:
                held[int(a)] += 1
    moved = [math.dist(p, t) for (_, p), t in zip(groups, places)]
    far = sum(1 for m in moved if m > PLACE_LIMIT)
    check(moved and far == 0, "%s: every water and ion within %.1f A of its template atom (%d farther, most %.2f)" % (
        name, PLACE_LIMIT, far, max(moved, default=0.0)))
    free = sum(1 for n in held.values() if n == 0)
    check(free == 0, "%s: every water and ion held by place restraints (%d by none; the last %d)" % (
        name, free, held[groups[-1][0]] if groups else 0))


def main():
    return run_table(sys.argv, cases, check_model, check, "the template residue")

if __name__ == "__main__":
    sys.exit(main())
