"""Independent reader for the coordinate-file tests (gemmi).

usage:
  pdb_oracle.py count FILE [keepH]         atoms, residues, chains of model 1 without waters (and hydrogens)
  pdb_oracle.py compare REF OUT            REF (model 1, first conformer, no waters, no hydrogens)
                                           against OUT atom by atom: "ok N" or the differences
  pdb_oracle.py dihedrals FILE             per residue of model 1 (no waters): phi psi omega chi1 in degrees
  pdb_oracle.py elements FILE              per atom of model 1, in order: its name and its element symbol
"""
import sys

import gemmi


def read(path):
    if path.endswith(".pdb"):
        # Old files carry an identifier and line number in columns 73-80,
        # where current readers expect the element and charge.
        text = "".join(l[:72].rstrip() + "\n" if l.startswith(("ATOM", "HETATM")) and l[76:80].strip().isdigit()
                       else l for l in open(path))
        return gemmi.read_pdb_string(text)
    return gemmi.read_structure(path)


def model1(path, strip=True, keep_h=False):
    st = read(path)
    if strip:
        st.remove_alternative_conformations()
        if not keep_h:
            st.remove_hydrogens()
        st.remove_waters()
    return st[0]


def atoms(model):
    out = {}
    for ch in model:
        for res in ch:
            for at in res:
                key = (ch.name.strip(), res.seqid.num, res.seqid.icode.strip(), res.name.strip(), at.name.strip())
                out[key] = (at.pos.x, at.pos.y, at.pos.z, at.b_iso)
    return out


def count(path, keep_h=False):
    m = model1(path, keep_h=keep_h)
    n = sum(len(res) for ch in m for res in ch)
    r = sum(len(ch) for ch in m)
    print(n, r, len(m))


def compare(ref, out):
    a = atoms(model1(ref))
    b = atoms(model1(out, strip=False))
    bad = []
    if set(a) != set(b):
        bad.append("keys differ: only ref %s only out %s" % (sorted(set(a) - set(b))[:5], sorted(set(b) - set(a))[:5]))
    for k in set(a) & set(b):
        pa, pb = a[k], b[k]
        if max(abs(pa[i] - pb[i]) for i in range(3)) > 0.0011 or abs(pa[3] - pb[3]) > 0.011:
            bad.append("values differ at %s: %s %s" % (k, pa, pb))
            break
    print("ok %d" % len(b) if not bad else "\n".join(bad))


def elements(path):
    for ch in read(path)[0]:
        for res in ch:
            for at in res:
                print(at.name.strip(), at.element.name)


CHI1 = {"VAL": "CG1", "ILE": "CG1", "THR": "OG1", "SER": "OG", "CYS": "SG"}


def dihedrals(path):
    st = read(path)
    st.remove_alternative_conformations()
    st.remove_hydrogens()
    st.remove_waters()
    res = [r for ch in st[0] for r in ch]

    def dih(a, b, c, d):
        if None in (a, b, c, d):
            return -999.0
        return gemmi.calculate_dihedral(a.pos, b.pos, c.pos, d.pos) * 180.0 / 3.141592653589793

    def get(r, name):
        if r is None:
            return None
        f = r.find_atom(name, "*")
        return f

    for i, r in enumerate(res):
        prev = res[i - 1] if i > 0 else None
        nxt = res[i + 1] if i + 1 < len(res) else None
        phi = dih(get(prev, "C"), get(r, "N"), get(r, "CA"), get(r, "C"))
        psi = dih(get(r, "N"), get(r, "CA"), get(r, "C"), get(nxt, "N"))
        omega = dih(get(r, "CA"), get(r, "C"), get(nxt, "N"), get(nxt, "CA"))
        g = CHI1.get(r.name, "CG")
        chi1 = dih(get(r, "N"), get(r, "CA"), get(r, "CB"), get(r, g)) if r.name not in ("GLY", "ALA") else -999.0
        print("%d %.5f %.5f %.5f %.5f" % (i + 1, phi, psi, omega, chi1))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "count":
        count(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "keepH")
    elif cmd == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif cmd == "dihedrals":
        dihedrals(sys.argv[2])
    elif cmd == "elements":
        elements(sys.argv[2])
