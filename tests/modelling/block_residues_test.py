#!/usr/bin/python3
"""The modelling road (lib/modelling.top) with block residues ('.' in both
rows of the alignment, HETATM_IO on): a group copied from the template keeps
its shape and its place among the protein atoms around it.

Fixtures, written here from the example data:
  - sulfate: examples/data/1ubq.pdb (its waters left out) with one sulfate
    (S-O 1.47 A, tetrahedral) 3.8 A out from the NZ of Lys 11, after the
    chain;
  - pocket: a synthetic branched group of 30 atoms (bonds 1.5 A, angles
    105-127 degrees, at least 3.3 A from every protein atom) grown into the
    pocket by Ser 178 of examples/data/1nn6.pdb, the example protease job
    with '.' after both rows;
  - in chain: 1ubq with its Lys 33 given as a hetero residue, '.' in its
    place in both rows.
Per model: every block atom written; internal RMSD after superposition on
the template group at most 0.2 A; centroid within 1.0 A of its template
place; no block atom within 2.2 A of a protein atom unless the template has
that pair within 2.5 A; each pair of atoms of one block residue restrained once in
the restraint file; exit status 0 and no error in the log but the
peptide-link search's missing atoms (442) at a chain's end.  The sulfate
with its four oxygens all named O1 is refused (845, exit status 1, no
model): the atoms are copied by name.

    block_residues_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hetero_check import centroid, fitted_rmsd, read_pdb  # noqa: E402
from road_support import ONE_LETTER, Checks, hetatm, in_parallel, run_job, xyz  # noqa: E402

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = '{ali}', TARGET_CODE = '{target}', TEMPLATE_CODES = '{template}', ;
  HETATM_IO = ON, MODEL_COUNT = 2
CALL ROUTINE_NAME = MAKE_MODELS
"""

def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def sulfate_fixture(source, d):
    prot = [l for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")) if l.startswith("ATOM")]
    pts = [xyz(l) for l in prot]
    centre = [sum(p[i] for p in pts) / len(pts) for i in range(3)]
    nz = [xyz(l) for l in prot if l[12:16] == " NZ " and l[22:26].strip() == "11"][0]
    out = unit([nz[i] - centre[i] for i in range(3)])
    s = [nz[i] + 3.8 * out[i] for i in range(3)]
    # One edge of the tetrahedron towards the NZ: two oxygens 3.2 A from it.
    u = [-c for c in out]
    p = unit(cross(u, [1, 0, 0] if abs(u[0]) < 0.9 else [0, 1, 0]))
    q = cross(u, p)
    c, w = 1 / math.sqrt(3), math.sqrt(2 / 3)
    dirs = [[c * u[i] + w * p[i] for i in range(3)], [c * u[i] - w * p[i] for i in range(3)],
            [-c * u[i] + w * q[i] for i in range(3)], [-c * u[i] - w * q[i] for i in range(3)]]
    lines = [hetatm(700, "S", "SO4", "A", 101, s, "S")]
    lines += [hetatm(701 + k, "O%d" % (k + 1), "SO4", "A", 101, [s[i] + 1.47 * dirs[k][i] for i in range(3)], "O")
              for k in range(4)]
    open(os.path.join(d, "ubso4.pdb"), "w").write("".join(prot) + "TER\n" + "".join(lines) + "END\n")
    seq = "".join(ONE_LETTER[l[17:20]] for l in prot if l[12:16] == " CA ")
    open(os.path.join(d, "job.ali"), "w").write(
        f">P1;ubso4\nstructureX:ubso4:FIRST:A:LAST:A::::-1.00:-1.00\n{seq}.*\n\n"
        f">P1;ubq\nsequence:ubq:::::::-1.00:-1.00\n{seq}.*\n")
    return "ubso4", "ubq"


def in_chain_fixture(source, d):
    lines, seq = [], ""
    for l in open(os.path.join(source, "examples", "data", "1ubq.pdb")):
        if not l.startswith("ATOM"):
            continue
        if l[22:26].strip() == "33":
            l = "HETATM" + l[6:17] + "KXX" + l[20:]
        lines.append(l)
        if l[12:16] == " CA ":
            seq += ONE_LETTER.get(l[17:20], ".")
    open(os.path.join(d, "ubkxx.pdb"), "w").write("".join(lines) + "END\n")
    open(os.path.join(d, "job.ali"), "w").write(
        f">P1;ubkxx\nstructureX:ubkxx:FIRST:A:LAST:A::::-1.00:-1.00\n{seq}*\n\n"
        f">P1;ubq\nsequence:ubq:::::::-1.00:-1.00\n{seq}*\n")
    return "ubkxx", "ubq"


def pocket_fixture(source, d, natoms=30):
    data = os.path.join(source, "examples", "data")
    prot = [l for l in open(os.path.join(data, "1nn6.pdb")) if l.startswith("ATOM")]
    pts = [xyz(l) for l in prot]
    seed = [xyz(l) for l in prot if l[22:26].strip() == "178" and l[12:16] == " OG "][0]

    def buried(p):
        return sum(1 for q in pts if math.dist(p, q) < 8.0)

    def clear(p, limit):
        return all(math.dist(p, q) >= limit for q in pts)

    dirs = []
    for i in range(300):
        z = 1 - 2 * (i + 0.5) / 300
        r, ph = math.sqrt(1 - z * z), i * math.pi * (3 - math.sqrt(5))
        dirs.append((r * math.cos(ph), r * math.sin(ph), z))
    best = None
    for v in dirs:
        for s in (3.5, 4.0, 4.5, 5.0, 5.5, 6.0):
            p = tuple(seed[i] + s * v[i] for i in range(3))
            if clear(p, 3.4) and (best is None or buried(p) > best[0]):
                best = (buried(p), p)
    atoms, bonded = [best[1]], {0: []}
    while len(atoms) < natoms:
        grow = None
        for a, pa in enumerate(atoms):
            if len(bonded[a]) >= 3:
                continue
            for v in dirs:
                p = tuple(pa[i] + 1.5 * v[i] for i in range(3))
                if any(not -0.60 < sum((atoms[n][i] - pa[i]) * v[i] for i in range(3)) / 1.5 < -0.25
                       for n in bonded[a]):
                    continue
                if any(math.dist(p, q) < 2.45 for j, q in enumerate(atoms) if j != a) or not clear(p, 3.3):
                    continue
                if grow is None or buried(p) > grow[0]:
                    grow = (buried(p), a, p)
        assert grow is not None, "the pocket group could not be grown"
        _, a, p = grow
        bonded[len(atoms)] = [a]
        bonded[a].append(len(atoms))
        atoms.append(p)
    elements = "CCNCOCC"
    group = [hetatm(3000 + k, "%s%d" % (elements[k % 7], k + 1), "LIG", "A", 301, p, elements[k % 7])
             for k, p in enumerate(atoms)]
    open(os.path.join(d, "1nn6.pdb"), "w").write("".join(prot) + "TER\n" + "".join(group) + "END\n")
    text = open(os.path.join(data, "protease_one_template.ali")).read()
    assert text.count("1:A:222:A") == 1 and text.count("\nN*\n") == 1 and text.count("\n-*") == 1, \
        "the example alignment changed"
    text = text.replace("1:A:222:A", "1:A:301:A").replace("\nN*\n", "\nN.*\n").replace("\n-*", "\n-.*")
    open(os.path.join(d, "job.ali"), "w").write(text)
    return "1nn6", "1fi8"


CASES = [("sulfate", sulfate_fixture), ("pocket", pocket_fixture), ("in chain", in_chain_fixture)]


def repeated_names_fixture(source, d):
    """The sulfate with its four oxygens all named O1, as some docking and
    conversion tools write groups."""
    template, target = sulfate_fixture(source, d)
    path = os.path.join(d, template + ".pdb")
    text = open(path).read()
    for k in (2, 3, 4):
        text = text.replace(" O%d  SO4" % k, " O1  SO4")
    open(path, "w").write(text)
    return template, target


def read_atoms(path):
    """(residue number, residue name, atom name) -> coordinates, in order."""
    return {(r["number"], r["name"], name): p for r in read_pdb(path) for name, p in r["atoms"].items()}


def run_case(trv, libs, source, work, name, fixture):
    d = os.path.join(work, name.replace(" ", "_"))
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    template, target = fixture(source, d)
    open(os.path.join(d, "job.top"), "w").write(JOB.format(ali="job.ali", target=target, template=template))
    return d, template, target, run_job(trv, libs, d).returncode


def main():
    trv, libs, source, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    check = Checks()
    runs = in_parallel(lambda c: run_case(trv, libs, source, work, *c),
                       CASES + [("repeated names", repeated_names_fixture)])
    # A block residue's atoms are copied by name: a template group with two
    # atoms of one name is refused (845 naming the template, its residue and
    # the name), never built with atoms lost.
    d, template, target, rc = runs.pop()
    log = open(os.path.join(d, "job.log"), errors="replace").read()
    refusal = re.findall(r"^\S+845E> .*$", log, re.M)
    check(rc == 1, f"repeated names: exit status 1 (got {rc})")
    check(len(refusal) == 1 and all(w in refusal[0] for w in (template, "SO4 101", "O1")),
          f"repeated names: one 845 naming the template, SO4 101 and O1: {refusal}")
    check(not os.path.exists(os.path.join(d, target + ".B99990001.pdb")), "repeated names: no model written")
    for (name, _), (d, template, target, rc) in zip(CASES, runs):
        check(rc == 0, f"{name}: exit status 0 (got {rc})")
        log = open(os.path.join(d, "job.log"), errors="replace").read()
        errors = [l for l in re.findall(r"^\S+E> .*$", log, re.M) if not l.startswith("delete__442E> Atoms not found")]
        check(not errors, f"{name}: no error in the log: {errors[:3]}")
        check("models written: 2 of 2" in open(os.path.join(d, target + ".models")).read(),
              f"{name}: both models written")
        tmpl = read_atoms(os.path.join(d, template + ".pdb"))
        std = set(ONE_LETTER)
        group = {k: p for k, p in tmpl.items() if k[1] not in std}
        protein = {k: p for k, p in tmpl.items() if k[1] in std}
        # Each pair of atoms of the group once among the shape restraints.
        rsr = open(os.path.join(d, target + ".rsr")).read().split("\n")
        pairs = [tuple(sorted(map(int, l.split()[8:10]))) for l in rsr if l.startswith("R") and l.split()[4] == "21"]
        n = len(group)
        within = sum(1 for i, a in enumerate(group.values()) for b in list(group.values())[i + 1:]
                     if math.dist(a, b) <= 10.0)
        check(len(pairs) == within and len(set(pairs)) == len(pairs),
              f"{name}: {within} pairs of the group's {n} atoms restrained once each (got {len(pairs)}, "
              f"{len(set(pairs))} distinct)")
        for model in (1, 2):
            path = os.path.join(d, "%s.B9999%04d.pdb" % (target, model))
            if not os.path.exists(path):
                check(False, f"{name}: model {model} written")
                continue
            atoms = read_atoms(path)
            # The model's one block residue, its atoms by name.
            mgroup = {k[2]: p for k, p in atoms.items() if k[1] == "BLK"}
            keys = [k for k in group if k[2] in mgroup]
            check(len(keys) == n and len(mgroup) == n, f"{name} model {model}: all {n} group atoms written "
                                                        f"(got {len(mgroup)})")
            if not keys:
                continue
            xs = [group[k] for k in keys]
            ys = [mgroup[k[2]] for k in keys]
            rmsd = fitted_rmsd(ys, xs)
            check(rmsd <= 0.2, f"{name} model {model}: internal RMSD {rmsd:.3f} A at most 0.2 A")
            shift = math.dist(centroid(xs), centroid(ys))
            check(shift <= 1.0, f"{name} model {model}: centroid {shift:.2f} A from its template place")
            # A contact closer than 2.2 A is the template's when the template
            # has the group atom within one place deviation (0.3 A) of that
            # to a protein atom of that name (a block residue in a chain sits
            # 2.25 A from the O before it, held by its place restraints).
            close = []
            for k in keys:
                for pk, pp in atoms.items():
                    if pk[1] not in std or math.dist(mgroup[k[2]], pp) >= 2.2:
                        continue
                    if not any(tk[2] == pk[2] and math.dist(group[k], tp) < 2.5 for tk, tp in protein.items()):
                        close.append((k[2], pk, round(math.dist(mgroup[k[2]], pp), 2)))
            check(not close, f"{name} model {model}: no group atom within 2.2 A of a protein atom but as in the "
                             f"template: {close[:3]}")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
