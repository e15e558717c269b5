#!/usr/bin/env python3
"""Large structures are read and written in memory and time linear in their
atoms.

Each case writes a PDB file of N atoms in residues of 8 atoms or of 1 atom
(chains of 9,999 residues), runs READ_MODEL and WRITE_MODEL on it through the
program and checks: exit status 0, every atom written back with its name,
residue and coordinates, and the peak memory of the run.  The sizes come in
pairs (N and 10 N): the larger run may take at most `--ratio` times the
memory of the smaller one beyond the memory of a 10-atom run, so a layout that
grows faster than the atoms fails; `--max-mb` bounds the memory of the larger
run, which a layout of 20 atom slots per residue or of residues times the
alignment capacity exceeds many times over.

    large_structures.py --trv <program> --libs <library list> --work <dir>
                        [--sizes 10000,100000] [--max-mb 400] [--no-memory]

`--no-memory` (sanitizer builds) checks the contents only; so does a machine
without /usr/bin/time (Debian package time), which measures the peak.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

NAMES = ["N", "CA", "C", "O", "CB", "CG", "CD", "CE"]
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def write_pdb(path, atoms, per_residue):
    residue = "GLY" if per_residue == 1 else "LYS"
    chains = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    out = []
    s, r = 1, 0
    while s <= atoms:
        chain = chains[(r // 9999) % 26]
        for k in range(per_residue):
            if s > atoms:
                break
            name = NAMES[k]
            out.append("ATOM  %5d  %-3s %3s %s%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n"
                       % (s % 100000, name, residue, chain, r % 9999 + 1, 0.5 * (s % 1000) + 0.25,
                          0.5 * ((s // 1000) % 1000), 0.5 * (s // 1000000), 1.0, 10.0, name[0]))
            s += 1
        r += 1
    out.append("END\n")
    with open(path, "w") as f:
        f.writelines(out)


def atom_fields(path):
    """(name, residue name, chain, residue number, x, y, z) of every ATOM record."""
    rows = []
    with open(path) as f:
        for ln in f:
            if ln.startswith("ATOM"):
                rows.append((ln[12:16].strip(), ln[17:20], ln[21], ln[22:27].strip(),
                             float(ln[30:38]), float(ln[38:46]), float(ln[46:54])))
    return rows


def run_case(args, atoms, per_residue):
    """(peak resident kB, seconds) of one read and write; exits on a fault."""
    stem = os.path.join(args.work, "s%d_%d" % (per_residue, atoms))
    pdb, out = stem + ".pdb", stem + ".out.pdb"
    write_pdb(pdb, atoms, per_residue)
    with open(stem + ".top", "w") as f:
        f.write("READ_MODEL FILE_NAME = '%s'\nWRITE_MODEL FILE_NAME = '%s'\n" % (pdb, out))
    env = dict(os.environ, LIBS_LIB100=os.path.abspath(args.libs))
    # The peak memory of the program alone: /usr/bin/time starts it as a fresh
    # process (a child of this script would count the script's own pages).
    prefix = [TIME, "-f", "%M", "-o", stem + ".rss"] if TIME else []
    start = time.monotonic()
    with open(stem + ".log", "w") as log:
        code = subprocess.run(prefix + [os.path.abspath(args.trv), stem + ".top"], cwd=args.work, env=env,
                              stdout=log, stderr=subprocess.STDOUT).returncode
    seconds = time.monotonic() - start
    peak_kb = 0
    if TIME:
        with open(stem + ".rss") as f:
            peak_kb = int(f.read().split()[-1])
    if code != 0:
        sys.exit("%d atoms, %d a residue: exit status %d (log %s.log)" % (atoms, per_residue, code, stem))
    got, want = atom_fields(out), atom_fields(pdb)
    if len(got) != atoms:
        sys.exit("%d atoms, %d a residue: %d atoms written" % (atoms, per_residue, len(got)))
    for g, w in zip(got, want):
        if g[:4] != w[:4] or any(abs(a - b) > 0.0005 for a, b in zip(g[4:], w[4:])):
            sys.exit("%d atoms, %d a residue: %s written as %s" % (atoms, per_residue, w, g))
    for f in (pdb, out):
        os.remove(f)
    print("%8d atoms, %d a residue: %7.1f MB, %6.2f s" % (atoms, per_residue, peak_kb / 1024.0, seconds))
    return peak_kb, seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--sizes", default="10000,100000")
    ap.add_argument("--max-mb", type=float, default=400.0)
    ap.add_argument("--ratio", type=float, default=14.0)
    ap.add_argument("--no-memory", action="store_true")
    args = ap.parse_args()
    if not TIME and not args.no_memory:
        print("skipped: memory checks (no /usr/bin/time, Debian package time)")
        args.no_memory = True
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    small, large = (int(x) for x in args.sizes.split(","))
    # The program's memory for a tiny model: start-up libraries and the like.
    base, _ = run_case(args, 10, 1)
    failures = []
    for per_residue in (8, 1):
        m1, _ = run_case(args, small, per_residue)
        m2, _ = run_case(args, large, per_residue)
        if args.no_memory:
            continue
        grown1, grown2 = max(m1 - base, 1), m2 - base
        if grown2 > args.ratio * grown1:
            failures.append("%d a residue: %d atoms took %.1f MB beyond start-up, %d atoms %.1f MB"
                            % (per_residue, large, grown2 / 1024.0, small, grown1 / 1024.0))
        if m2 / 1024.0 > args.max_mb:
            failures.append("%d a residue: %d atoms took %.1f MB (at most %.0f)"
                            % (per_residue, large, m2 / 1024.0, args.max_mb))
    if failures:
        sys.exit("\n".join(failures))
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
