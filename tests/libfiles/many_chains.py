#!/usr/bin/python3
"""A structure of more chains than the segment table starts with (60).

 1. A PDB file of 75 chains of four glycines, each ended by TER (chain ids
    A-Z, a-z, 0-9, then A-M again with residue numbers from 101): READ_MODEL
    keeps 75 segments, no message 223, and WRITE_MODEL writes every atom back
    with its chain, residue number and coordinates, in 75 segments.  gemmi,
    when installed, reads both files to the same atoms.
 2. A sequence entry of 75 chains: GENERATE_TOPOLOGY makes 75 segments and
    the model built from them is written in 75 segments.

  many_chains.py TREVANIX LIBS_LIB WORK_DIR
"""
import os
import shutil
import subprocess
import sys

IDS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
CHAINS = 75


def write_pdb(path):
    out, s = [], 1
    for c in range(CHAINS):
        chain = IDS[c % len(IDS)]
        for r in range(1, 5):
            for k, name in enumerate(("N", "CA", "C", "O")):
                x, y, z = c * 10.0 + r * 3.8 + k * 0.5, float(c % 7), float(r)
                out.append("ATOM  %5d  %-3s GLY %s%4d    %8.3f%8.3f%8.3f  1.00 10.00           %s\n"
                           % (s, name, chain, r + (c // len(IDS)) * 100, x, y, z, name[0]))
                s += 1
        out.append("TER\n")
    out.append("END\n")
    with open(path, "w") as f:
        f.writelines(out)


def atoms(path):
    with open(path) as f:
        return [(ln[12:16].strip(), ln[21], ln[22:27].strip(), ln[30:54]) for ln in f if ln.startswith("ATOM")]


def segment_ids(path):
    with open(path) as f:
        return {ln[72:76] for ln in f if ln.startswith("ATOM")}


def run(trv, libs, work, name, script):
    with open(os.path.join(work, name + ".top"), "w") as f:
        f.write(script)
    code = subprocess.run([trv, name + ".top"], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    with open(os.path.join(work, name + ".log"), errors="replace") as f:
        return code, f.read()


def main():
    trv, libs, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    pdb, out = os.path.join(work, "chains.pdb"), os.path.join(work, "written.pdb")
    write_pdb(pdb)
    code, log = run(trv, libs, work, "read", "READ_MODEL FILE_NAME = 'chains.pdb'\n"
                    "WRITE_MODEL FILE_NAME = 'written.pdb'\n")
    if code != 0 or "_223" in log or ("Structure read: %d segments" % CHAINS) not in " ".join(log.split()):
        failures.append("read: exit %d, log %s" % (code, [l for l in log.splitlines() if "_2" in l][:4]))
    elif atoms(out) != atoms(pdb):
        failures.append("written atoms differ from those read")
    elif len(segment_ids(out)) != CHAINS:
        failures.append("written in %d segments, not %d" % (len(segment_ids(out)), CHAINS))
    try:
        import gemmi
        a, b = gemmi.read_structure(pdb), gemmi.read_structure(out)
        ca = sorted((ch.name, str(r.seqid.num), at.name) for ch in a[0] for r in ch for at in r)
        cb = sorted((ch.name, str(r.seqid.num), at.name) for ch in b[0] for r in ch for at in r)
        if ca != cb or len(ca) != CHAINS * 16:
            failures.append("gemmi: %d atoms read, %d written" % (len(ca), len(cb)))
    except ImportError:
        print("gemmi not installed: its comparison skipped")

    with open(os.path.join(work, "chains.ali"), "w") as f:
        f.write(">P1;many\nsequence:many:::::::0.00: 0.00\n%s*\n" % "/".join(["GAG"] * CHAINS))
    code, log = run(trv, libs, work, "generate", "\n".join([
        "READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'",
        "READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'",
        "READ_ALIGNMENT FILE_NAME = 'chains.ali', ALIGN_CODES = 'many'",
        "GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 'many'",
        "BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES'",
        "WRITE_MODEL FILE_NAME = 'generated.pdb'"]) + "\n")
    gen = os.path.join(work, "generated.pdb")
    if code != 0 or "_223" in log or not os.path.exists(gen):
        failures.append("generate: exit %d %s" % (code, [l for l in log.splitlines() if "E>" in l][:3]))
    elif len(segment_ids(gen)) != CHAINS:
        failures.append("generated model in %d segments, not %d" % (len(segment_ids(gen)), CHAINS))

    for f in failures:
        print("FAIL", f)
    if failures:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
