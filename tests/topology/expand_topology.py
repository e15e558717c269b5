#!/usr/bin/env python3
"""Expands a residue topology library over a sequence on its own, for the
topology tests: the residues' atoms, the default terminal patches with their
deletions, bonds and impropers resolved by name inside each chain, the AUTO
angles and dihedrals from the bonds, and the internal coordinates that can
be placed.

Usage: expand_topology.py <library> <chain> [<chain> ...]
Each chain is a string of one-letter residue codes.  Prints one line:
atoms bonds angles dihedrals impropers internal-coordinates.
"""
import sys

THREE = {"A": "ALA", "C": "CYS", "D": "ASP", "E": "GLU", "F": "PHE", "G": "GLY", "H": "HIS", "I": "ILE",
         "K": "LYS", "L": "LEU", "M": "MET", "N": "ASN", "P": "PRO", "Q": "GLN", "R": "ARG", "S": "SER",
         "T": "THR", "V": "VAL", "W": "TRP", "Y": "TYR"}
SIZES = {"BOND": 2, "ANGL": 3, "THET": 3, "DIHE": 4, "PHI": 4, "IMPR": 4, "IMPH": 4}
KINDS = {"BOND": "bonds", "ANGL": "angles", "THET": "angles", "DIHE": "dihedrals", "PHI": "dihedrals",
         "IMPR": "impropers", "IMPH": "impropers"}


def new_entry(first, last):
    return {"atoms": [], "bonds": [], "angles": [], "dihedrals": [], "impropers": [], "ics": [],
            "dele_atoms": [], "dele": {"bonds": [], "angles": [], "dihedrals": [], "impropers": []},
            "first": first, "last": last}


def read_library(path):
    entries, auto = {}, set()
    first, last = "NONE", "NONE"
    cur = None
    for line in open(path, encoding="utf-8"):
        if line.startswith("*"):
            continue
        w = line.split("!")[0].split()
        if not w:
            continue
        key = w[0][:4]
        if key == "DEFA":
            for a, b in zip(w[1::2], w[2::2]):
                if a.startswith("FIRS"):
                    first = b
                elif a.startswith("LAST"):
                    last = b
        elif key == "AUTO":
            auto.update(x[:4] for x in w[1:])
        elif key in ("RESI", "PRES"):
            cur = new_entry(first, last)
            entries[w[1]] = cur
        elif key == "ATOM":
            cur["atoms"].append(w[1])
        elif key in SIZES:
            n = SIZES[key]
            items = w[1:]
            for k in range(0, len(items) - n + 1, n):
                cur[KINDS[key]].append(tuple(items[k:k + n]))
        elif key == "IC":
            cur["ics"].append(tuple(w[1:5]))
        elif key == "DELE":
            what = w[1][:4]
            if what == "ATOM":
                cur["dele_atoms"].extend(w[2:])
            else:
                n = SIZES[what]
                for k in range(2, len(w) - n + 1, n):
                    cur["dele"][KINDS[what]].append(tuple(w[k:k + n]))
        elif key == "PATC":
            for a, b in zip(w[1::2], w[2::2]):
                if a.startswith("FIRS"):
                    cur["first"] = b
                elif a.startswith("LAST"):
                    cur["last"] = b
    return entries, auto


class Model:
    def __init__(self):
        self.atoms = []       # [residue, name, alive]
        self.chain_of = []    # chain of each residue
        self.lists = {"bonds": [], "angles": [], "dihedrals": [], "impropers": []}
        self.ics = 0
        self.index = {}       # (residue, name) -> first atom of that name

    def add_atom(self, r, name):
        self.atoms.append([r, name, True])
        self.index.setdefault((r, name), len(self.atoms) - 1)

    def find(self, r, name):
        i = self.index.get((r, name))
        return i if i is not None and self.atoms[i][2] else None

    def resolve(self, spec, base):
        n = 1
        if ":" in spec and spec.split(":")[0].isdigit():
            n, spec = int(spec.split(":")[0]), spec.split(":", 1)[1]
        shift = {"-": -1, "+": 1, "#": 2}.get(spec[:1], 0)
        if spec[:1] in "-+#*":
            spec = spec[1:]
        b = base[n - 1]
        r = b + shift
        if r < 0 or r >= len(self.chain_of) or self.chain_of[r] != self.chain_of[b]:
            return None
        return self.find(r, spec)

    def add_items(self, entry, base):
        for kind in ("bonds", "angles", "dihedrals", "impropers"):
            for t in entry[kind]:
                if "UNDF" in t:
                    continue
                idx = [self.resolve(s, base) for s in t]
                if None not in idx:
                    self.lists[kind].append(tuple(idx))

    def add_ics(self, entry, base):
        for t in entry["ics"]:
            i, j, k, l = (self.resolve(s, base) for s in t)
            if "*" in t[2]:
                ok = (i is not None and k is not None) or (k is not None and l is not None)
            else:
                ok = (i is not None and j is not None) or (k is not None and l is not None)
            self.ics += 1 if ok else 0

    def patch(self, entry, base):
        for spec in entry["atoms"]:
            a = self.resolve(spec, base)
            if a is None:
                name = spec.split(":", 1)[1] if ":" in spec else spec
                r = base[int(spec.split(":")[0]) - 1] if ":" in spec else base[0]
                self.add_atom(r, name)
        self.add_ics(entry, base)
        self.add_items(entry, base)
        for spec in entry["dele_atoms"]:
            a = self.resolve(spec, base)
            if a is not None:
                self.atoms[a][2] = False
        for kind in self.lists:
            self.lists[kind] = [t for t in self.lists[kind] if all(self.atoms[a][2] for a in t)]
            for t in entry["dele"][kind]:
                idx = tuple(self.resolve(s, base) for s in t)
                if None in idx:
                    continue
                for m, item in enumerate(self.lists[kind]):
                    if item == idx or item == idx[::-1]:
                        del self.lists[kind][m]
                        break


def expand(entries, auto, chains):
    m = Model()
    for c, chain in enumerate(chains):
        residues = []
        for code in chain:
            r = len(m.chain_of)
            m.chain_of.append(c)
            residues.append(r)
            for name in entries.get(THREE[code], {"atoms": []})["atoms"]:
                m.add_atom(r, name)
        for r, code in zip(residues, chain):
            if THREE[code] in entries:
                m.add_items(entries[THREE[code]], [r])
        for r, code in zip(residues, chain):
            if THREE[code] in entries:
                m.add_ics(entries[THREE[code]], [r])
        e1, e2 = entries.get(THREE[chain[0]]), entries.get(THREE[chain[-1]])
        if e1 and e1["first"] != "NONE":
            m.patch(entries[e1["first"]], [residues[0]])
        if e2 and e2["last"] != "NONE":
            m.patch(entries[e2["last"]], [residues[-1]])
    nb = {}
    for i, j in m.lists["bonds"]:
        nb.setdefault(i, []).append(j)
        nb.setdefault(j, []).append(i)
    angles = sum(len(v) * (len(v) - 1) // 2 for v in nb.values()) if "ANGL" in auto else len(m.lists["angles"])
    if "DIHE" in auto:
        dihedrals = sum(1 for j, k in m.lists["bonds"] for i in nb[j] for l in nb[k]
                        if i != l and i != k and l != j)
    else:
        dihedrals = len(m.lists["dihedrals"])
    atoms = sum(1 for a in m.atoms if a[2])
    return atoms, len(m.lists["bonds"]), angles, dihedrals, len(m.lists["impropers"]), m.ics


def main():
    entries, auto = read_library(sys.argv[1])
    print(*expand(entries, auto, sys.argv[2:]))


if __name__ == "__main__":
    main()
