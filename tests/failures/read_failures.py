#!/usr/bin/env python3
"""A model read that yields no structure is an error.

A table of inputs that hold no model (empty or garbage file, a range naming
a residue or a chain that is not there, a corrupt or truncated compressed
file, a file that cannot be read, a CHARMM file with an atom count of 0, an
empty UHBD file, an unknown MODEL_FORMAT), for READ_MODEL and for
READ_SECOND_MODEL.  Each row runs twice:
  - at the default settings: exit status 1, an error message, and the
    existing output file of the WRITE_MODEL that follows untouched;
  - with STOP_ON_ERROR raised so that the run goes on: exit status 1 still,
    and the model read first stays as it was (written before and after the
    failed read, the two files are identical).

    read_failures.py --trv <program> --libs <library list> --pdb <pdb file> --work <scratch directory>
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys

OLD = b"old content: must survive\n"


def make_inputs(d, pdb):
    """The broken inputs of the table, in directory d."""
    with open(pdb, "rb") as f:
        good = f.read()
    open(os.path.join(d, "empty.pdb"), "wb").close()
    with open(os.path.join(d, "garbage.pdb"), "wb") as f:
        f.write(b"this is no coordinate file\nneither is this line\n")
    # Compressed inputs are found as NAME.Z when NAME is missing.
    with open(os.path.join(d, "corrupt.pdb.Z"), "wb") as f:
        f.write(b"\x1f\x8bthis is not gzip data at all")
    with open(os.path.join(d, "truncated.pdb.Z"), "wb") as f:
        f.write(gzip.compress(good)[:200])
    os.mkdir(os.path.join(d, "directory.pdb"))
    with open(os.path.join(d, "zero.crd"), "w") as f:
        f.write("* a CHARMM file with no atoms\n*\n    0\n")
    open(os.path.join(d, "empty.uhbd"), "wb").close()


# name, READ statement keywords (the file and what else the row needs).
ROWS = [
    ("empty_file", "FILE_NAME = 'empty.pdb'"),
    ("garbage_file", "FILE_NAME = 'garbage.pdb'"),
    ("missing_residue", "FILE_NAME = '{pdb}', {range} = '9990:A' '9999:A'"),
    ("missing_chain", "FILE_NAME = '{pdb}', {range} = 'FIRST:Q' 'END:Q'"),
    ("corrupt_compressed", "FILE_NAME = 'corrupt.pdb'"),
    ("truncated_compressed", "FILE_NAME = 'truncated.pdb'"),
    ("unreadable_file", "FILE_NAME = 'directory.pdb'"),
    ("charmm_count_zero", "FILE_NAME = 'zero.crd', MODEL_FORMAT = 'CHARMM'"),
    ("empty_uhbd", "FILE_NAME = 'empty.uhbd', MODEL_FORMAT = 'UHBD'"),
    ("unknown_format", "FILE_NAME = '{pdb}', MODEL_FORMAT = 'NO_SUCH_FORMAT'"),
]

READERS = [
    ("READ_MODEL", "WRITE_MODEL", "MODEL_RANGE"),
    ("READ_SECOND_MODEL", "WRITE_SECOND_MODEL", "SECOND_MODEL_RANGE"),
]


def run(trv, libs, d, text):
    with open(os.path.join(d, "job.top"), "w") as f:
        f.write(text)
    p = subprocess.run([trv, "job.top"], cwd=d, env=dict(os.environ, LIBS_LIB100=libs), stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    log_path = os.path.join(d, "job.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return p.returncode, log


def atoms(text):
    """The coordinate records of a PDB file (its header holds the time)."""
    return [ln for ln in text.splitlines() if ln[:6] in (b"ATOM  ", b"HETATM", b"TER   ")]


def has_error(log):
    return any(ln[11:14] == "E> " or "E>" in ln[:16] for ln in log.splitlines())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--pdb", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    trv, libs, pdb = (os.path.abspath(p) for p in (args.trv, args.libs, args.pdb))
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    errors = []
    for reader, writer, range_key in READERS:
        for name, keywords in ROWS:
            read = "%s %s\n" % (reader, keywords.format(pdb=pdb, range=range_key))
            case = "%s_%s" % (reader.lower(), name)

            # At the default settings: the run ends at the failed read.
            d = os.path.join(work, case, "default")
            os.makedirs(d)
            make_inputs(d, pdb)
            with open(os.path.join(d, "out.pdb"), "wb") as f:
                f.write(OLD)
            st, log = run(trv, libs, d, "%s FILE_NAME = '%s'\n%s%s FILE_NAME = 'out.pdb'\n"
                          % (reader, pdb, read, writer))
            if st != 1:
                errors.append("%s: exit status %d, expected 1" % (case, st))
            if not has_error(log):
                errors.append("%s: no error message" % case)
            with open(os.path.join(d, "out.pdb"), "rb") as f:
                if f.read() != OLD:
                    errors.append("%s: out.pdb was replaced" % case)

            # Going on past the error: the first model is kept.
            d = os.path.join(work, case, "going_on")
            os.makedirs(d)
            make_inputs(d, pdb)
            st, log = run(trv, libs, d, "NO_OPERATION STOP_ON_ERROR = 99\n%s FILE_NAME = '%s'\n"
                          "%s FILE_NAME = 'before.pdb'\n%s%s FILE_NAME = 'after.pdb', MODEL_FORMAT = 'PDB'\n"
                          % (reader, pdb, writer, read, writer))
            if st != 1:
                errors.append("%s (going on): exit status %d, expected 1" % (case, st))
            before, after = (os.path.join(d, n) for n in ("before.pdb", "after.pdb"))
            if not os.path.exists(before) or not os.path.exists(after):
                errors.append("%s (going on): a model file is missing\n%s" % (case, log[-1500:]))
            else:
                with open(before, "rb") as f1, open(after, "rb") as f2:
                    if atoms(f1.read()) != atoms(f2.read()):
                        errors.append("%s (going on): the model changed after the failed read" % case)
    for e in errors:
        print("FAIL", e)
    print("%d inputs x %d readers, %d failures" % (len(ROWS), len(READERS), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
