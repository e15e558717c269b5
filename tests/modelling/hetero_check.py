#!/usr/bin/python3
"""Checks that a model keeps the hetero groups of its template: ligands
copied as block residues, waters and ions.

    hetero_check.py TEMPLATE_PDB MODEL_PDB LOG [--status N] [--restyp FILE]

A residue is protein, water or hetero group by its name, as lib/restyp.lib
types it (the names of the amino acids and of their stand-ins B, Z, X are
protein, those of the water type are water, every other name is a hetero
group): the model writes every residue as an ATOM record and a block residue
under the name BLK, so neither the record nor the name tells.  The model's
hetero groups are matched to the template's in file order, waters with
waters and the others with the others, each with its template's name or BLK.
A hetero group of one atom in the template is an ion; one of more atoms is a
ligand.  Both files are compared as they are, in the template's frame: with
one template the model keeps it, which the frame check confirms.

Checks (each reported with its figures):
  * every water of the model is one O atom, and the model has as many
    waters as the template;
  * every ion is one atom of its template name within 0.5 A of its template
    place (an element column that differs is noted);
  * every ligand has its template's atoms, an internal RMSD after
    superposition of at most 0.2 A and its centroid within 1.0 A of its
    template place;
  * no atom of a hetero group lies within 2.2 A of a protein atom unless
    its template atom lies within 2.2 A of a protein atom of the template;
  * the log holds no error line (a message tag ending in E>), and the job's
    exit status, when given, is 0.

Exit status 0 when every check holds, 1 otherwise, 2 for unreadable input.
Plain Python: importable (check_model) and runnable.
"""
import argparse
import math
import os
import re
import sys

WATER_ONE_ATOM = "O"
ION_LIMIT = 0.5         # A, an ion from its template place
BLOCK_RMSD_LIMIT = 0.2  # A, a ligand's internal RMSD after superposition
CENTROID_LIMIT = 1.0    # A, a ligand's centroid from its template place
CONTACT_LIMIT = 2.2     # A, a hetero atom from a protein atom
FRAME_LIMIT = 0.5       # A, CA RMSD gained by superposing the model on the template
BLOCK_NAME = "BLK"      # the name a model gives a block residue
PROTEIN_TYPES = set(range(1, 21)) | {23, 24, 26}
WATER_TYPE = 25
ERROR_LINE = re.compile(r"^\S+E> ")

DEFAULT_RESTYP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lib", "restyp.lib")


def read_restyp(path=DEFAULT_RESTYP):
    """({protein residue names}, {water residue names}) of a residue-type library."""
    protein, water = set(), set()
    for line in open(path):
        if line.startswith("#") or line.count("|") < 4:
            continue
        fields = [f.strip() for f in line.split("|")]
        try:
            number = int(fields[4])
        except ValueError:
            continue
        names = set(fields[1].split()) | {fields[3]}
        if number in PROTEIN_TYPES:
            protein |= names
        elif number == WATER_TYPE:
            water |= names
    return protein, water


def read_pdb(path):
    """Residues of the first model of a PDB file in file order:
    [{'name', 'chain', 'number', 'atoms': {name: (x, y, z)}, 'elements': {name: element}}];
    the first alternate location of an atom only."""
    residues, key = [], None
    for line in open(path, errors="replace"):
        if line.startswith("ENDMDL"):
            break
        if not line.startswith(("ATOM", "HETATM")):
            continue
        k = (line[21], line[22:27], line[17:20])
        if k != key:
            residues.append({"name": line[17:20].strip(), "chain": line[21], "number": line[22:27].strip(),
                             "atoms": {}, "elements": {}})
            key = k
        name = line[12:16].strip()
        atoms = residues[-1]["atoms"]
        if name in atoms:
            continue
        atoms[name] = tuple(float(line[c:c + 8]) for c in (30, 38, 46))
        # Old files hold other text in the element columns.
        element = line[76:78].strip()
        if not element.isalpha():
            element = name.lstrip("0123456789")[:1]
        residues[-1]["elements"][name] = element.upper()
    return residues


def _jacobi_max_eigenvalue(m):
    """The largest eigenvalue of a symmetric matrix (cyclic Jacobi rotations)."""
    a = [row[:] for row in m]
    n = len(a)
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(n) for j in range(n) if i != j)
        if off < 1e-22:
            break
        for p in range(n - 1):
            for q in range(p + 1, n):
                if abs(a[p][q]) < 1e-300:
                    continue
                theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q])
                t = (1.0 if theta >= 0 else -1.0) / (abs(theta) + math.sqrt(theta * theta + 1.0))
                c = 1.0 / math.sqrt(t * t + 1.0)
                s = t * c
                for k in range(n):
                    akp, akq = a[k][p], a[k][q]
                    a[k][p], a[k][q] = c * akp - s * akq, s * akp + c * akq
                for k in range(n):
                    apk, aqk = a[p][k], a[q][k]
                    a[p][k], a[q][k] = c * apk - s * aqk, s * apk + c * aqk
    return max(a[i][i] for i in range(n))


def centroid(points):
    n = len(points)
    return tuple(sum(p[i] for p in points) / n for i in range(3))


def rmsd(a, b):
    """RMSD of two equal lists of points as they are."""
    return math.sqrt(sum(math.dist(p, q) ** 2 for p, q in zip(a, b)) / len(a))


def fitted_rmsd(a, b):
    """RMSD of two equal lists of points after the best rigid superposition
    (the quaternion method: the largest eigenvalue of the key matrix)."""
    ca, cb = centroid(a), centroid(b)
    x = [[p[i] - ca[i] for i in range(3)] for p in a]
    y = [[p[i] - cb[i] for i in range(3)] for p in b]
    s = [[sum(p[i] * q[j] for p, q in zip(x, y)) for j in range(3)] for i in range(3)]
    sxx, sxy, sxz = s[0]
    syx, syy, syz = s[1]
    szx, szy, szz = s[2]
    key = [[sxx + syy + szz, syz - szy, szx - sxz, sxy - syx],
           [syz - szy, sxx - syy - szz, sxy + syx, szx + sxz],
           [szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy],
           [sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz]]
    lam = _jacobi_max_eigenvalue(key)
    e = sum(v * v for p in x for v in p) + sum(v * v for p in y for v in p)
    return math.sqrt(max(0.0, (e - 2.0 * lam) / len(a)))


def _closest(point, atoms):
    return min((math.dist(point, q) for q in atoms), default=math.inf)


def classify(residues, protein_names, water_names):
    """(protein residues, waters, other hetero groups) of a residue list."""
    protein = [r for r in residues if r["name"] in protein_names]
    waters = [r for r in residues if r["name"] in water_names]
    others = [r for r in residues if r["name"] not in protein_names and r["name"] not in water_names]
    return protein, waters, others


def match_groups(template, model):
    """[(template group, model group or None)]: each template group in order
    takes the next model group of its name, or a block residue (BLK) holding
    at least half its atom names; model groups passed over stay unmatched."""
    out, j = [], 0
    for t in template:
        for k in range(j, len(model)):
            m = model[k]
            if m["name"] == t["name"] or (
                    m["name"] == BLOCK_NAME and 2 * len(set(m["atoms"]) & set(t["atoms"])) >= len(t["atoms"])):
                out.append((t, m))
                j = k + 1
                break
        else:
            out.append((t, None))
    return out


def label(r):
    return "%s %s%s" % (r["name"], r["chain"].strip() + ":" if r["chain"].strip() else "", r["number"])


def check_model(template_pdb, model_pdb, log_path, status=None, restyp=DEFAULT_RESTYP):
    """Checks a model against its template and its job's log.  Returns
    (ok, report lines, figures); figures is a dict of the measured values."""
    protein_names, water_names = read_restyp(restyp)
    t_prot, t_wat, t_het = classify(read_pdb(template_pdb), protein_names, water_names)
    m_prot, m_wat, m_het = classify(read_pdb(model_pdb), protein_names, water_names)
    lines, failures = [], []
    figures = {"waters": (len(m_wat), len(t_wat)), "ions": [], "ligands": [], "contacts": [], "error_lines": 0}

    def check(ok, what):
        lines.append(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    t_prot_atoms = [p for r in t_prot for p in r["atoms"].values()]
    m_prot_atoms = [p for r in m_prot for p in r["atoms"].values()]
    check(bool(m_prot_atoms), "the model has protein atoms (%d)" % len(m_prot_atoms))

    # The frame: the model's CA atoms against the template's, residue by
    # residue in order as long as the residue names agree.
    ca_pairs = []
    for t, m in zip(t_prot, m_prot):
        if t["name"] != m["name"]:
            break
        if "CA" in t["atoms"] and "CA" in m["atoms"]:
            ca_pairs.append((m["atoms"]["CA"], t["atoms"]["CA"]))
    if len(ca_pairs) >= 3:
        m_ca, t_ca = [p for p, _ in ca_pairs], [q for _, q in ca_pairs]
        plain, fitted = rmsd(m_ca, t_ca), fitted_rmsd(m_ca, t_ca)
        figures["frame"] = (plain, fitted)
        check(plain - fitted <= FRAME_LIMIT, "the model is in the template's frame: CA RMSD %.3f A as written, "
              "%.3f A superposed (%d residues)" % (plain, fitted, len(ca_pairs)))
    else:
        lines.append("note    frame not checked: fewer than 3 leading residues of the model match the template's")

    # Waters.
    check(len(m_wat) == len(t_wat), "the model has the template's %d waters (%d)" % (len(t_wat), len(m_wat)))
    bad = [label(r) + " " + ",".join(r["atoms"]) for r in m_wat if list(r["atoms"]) != [WATER_ONE_ATOM]]
    check(not bad, "every water of the model is one O atom%s" % (": not " + "; ".join(bad[:8]) if bad else ""))

    # Ions and ligands, matched in file order.
    matched = match_groups(t_het, m_het)
    missing = [label(t) for t, m in matched if m is None]
    extra = [label(m) for m in m_het if all(m is not n for _, n in matched)]
    check(not missing and not extra, "the model has the template's %d hetero groups other than water (%d%s%s)" % (
        len(t_het), len(m_het), "; missing " + " ".join(missing) if missing else "",
        "; unmatched in the model " + " ".join(extra) if extra else ""))
    pairs = []
    for t, m in matched:
        if m is None:
            continue
        pairs.append((t, m))
        if len(t["atoms"]) == 1:
            (name, place), = t["atoms"].items()
            element = t["elements"][name]
            if len(m["atoms"]) != 1:
                check(False, "ion %s is one atom in the model (%s)" % (label(t), ",".join(m["atoms"])))
                continue
            (m_name, m_place), = m["atoms"].items()
            shift = math.dist(place, m_place)
            figures["ions"].append((label(t), shift))
            check(m_name == name and shift <= ION_LIMIT,
                  "ion %s: one atom %s, %.3f A from its template place" % (label(t), m_name, shift))
            if m["elements"][m_name] != element:
                lines.append("note    ion %s: element written %s, template %s" % (label(t), m["elements"][m_name],
                                                                                 element))
            continue
        missing = sorted(set(t["atoms"]) - set(m["atoms"]))
        extra = sorted(set(m["atoms"]) - set(t["atoms"]))
        check(not missing and not extra, "ligand %s has its %d template atoms%s" % (
            label(t), len(t["atoms"]), (" (missing %s; extra %s)" % (missing, extra)) if missing or extra else ""))
        names = [n for n in t["atoms"] if n in m["atoms"]]
        if len(names) < 2:
            continue
        a = [t["atoms"][n] for n in names]
        b = [m["atoms"][n] for n in names]
        internal, shift = fitted_rmsd(b, a), math.dist(centroid(a), centroid(b))
        figures["ligands"].append((label(t), internal, shift))
        check(internal <= BLOCK_RMSD_LIMIT and shift <= CENTROID_LIMIT,
              "ligand %s keeps its shape and place: internal RMSD %.3f A, centroid %.3f A from its template place"
              % (label(t), internal, shift))
    pairs += list(zip(t_wat, m_wat))

    # Hetero atoms close to protein atoms, against the template.
    close = []
    for t, m in pairs:
        for name, place in m["atoms"].items():
            d = _closest(place, m_prot_atoms)
            if d >= CONTACT_LIMIT:
                continue
            d_t = _closest(t["atoms"][name], t_prot_atoms) if name in t["atoms"] else math.inf
            figures["contacts"].append((label(t), name, d, d_t))
            if d_t >= CONTACT_LIMIT:
                close.append("%s %s %.2f A (template %.2f A)" % (label(t), name, d, d_t))
    for kind, t_group, m_group in (("water", t_wat, m_wat), ("hetero group", t_het, m_het)):
        d = min((_closest(p, m_prot_atoms) for r in m_group for p in r["atoms"].values()), default=math.inf)
        d_t = min((_closest(p, t_prot_atoms) for r in t_group for p in r["atoms"].values()), default=math.inf)
        figures["contacts_closest_" + kind.split()[0]] = (d, d_t)
        lines.append("note    closest %s-protein distance %.2f A (template %.2f A)" % (kind, d, d_t))
    check(not close, "no hetero atom within %.1f A of a protein atom unless the template has it so%s" %
          (CONTACT_LIMIT, (": " + "; ".join(close[:10]) + (" and %d more" % (len(close) - 10) if len(close) > 10
                                                           else "")) if close else ""))

    # The log and the exit status.
    errors = [line.rstrip("\n") for line in open(log_path, errors="replace") if ERROR_LINE.match(line)]
    figures["error_lines"] = len(errors)
    check(not errors, "no error line in the log (%d%s)" % (len(errors), ": " + errors[0] if errors else ""))
    if status is not None:
        check(status == 0, "the job's exit status is 0 (%d)" % status)
    return not failures, lines, figures


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("template")
    p.add_argument("model")
    p.add_argument("log")
    p.add_argument("--status", type=int, help="the job's exit status")
    p.add_argument("--restyp", default=DEFAULT_RESTYP, help="the residue-type library (lib/restyp.lib)")
    a = p.parse_args(argv)
    for path in (a.template, a.model, a.log, a.restyp):
        if not os.path.isfile(path):
            print("hetero_check: no file %s" % path, file=sys.stderr)
            return 2
    ok, lines, _ = check_model(a.template, a.model, a.log, a.status, a.restyp)
    print("\n".join(lines))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
