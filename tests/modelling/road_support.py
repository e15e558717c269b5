"""Plumbing shared by the modelling road tests of this folder: the check
reporter, the job runner, the one-letter table and small PDB record helpers.
Plain Python; imported by the tests, never run on its own.
"""
import concurrent.futures
import itertools
import os
import re
import subprocess

ONE_LETTER = {"ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H", "ILE": "I",
              "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q", "ARG": "R", "SER": "S",
              "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y"}


class Checks:
    """The checks of one test: each printed as it is made, 'ok' or 'FAILED'
    before what it checks; status() prints how many failed and gives the
    test's exit status."""

    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            self.failures.append(what)

    def status(self):
        """1 after printing 'N checks failed' when any check failed, else 0."""
        if self.failures:
            print("%d checks failed" % len(self.failures))
            return 1
        return 0


def run_job(trv, libs, cwd, script="job.top", timeout=900):
    """Runs a TOP script in `cwd` with LIBS_LIB100 set to the built library
    file; the completed process, its output (stdout and stderr) as text."""
    return subprocess.run([trv, script], cwd=cwd, env=dict(os.environ, LIBS_LIB100=libs), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace", timeout=timeout)


def written_model(check, name, d, rc):
    """The checks every model case begins with: exit status 0, no error line
    in `d`/job.log, the model `d`/target.B99990001.pdb written.  The model's
    path, or None when it was not written; the log's text."""
    log = open(os.path.join(d, "job.log"), errors="replace").read()
    check(rc == 0, "%s: exit status 0 (%d)" % (name, rc))
    errors = re.findall(r"^\S+E> .*$", log, re.M)
    check(not errors, "%s: no error line (%d, first: %s)" % (name, len(errors), errors[:1]))
    path = os.path.join(d, "target.B99990001.pdb")
    check(os.path.isfile(path), "%s: the model is written" % name)
    return (path if os.path.isfile(path) else None), log


def in_parallel(function, cases, workers=2):
    """[function(case) for case in cases], two at a time; the results in the cases' order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(function, cases))


def xyz(line):
    """The coordinates of an ATOM or HETATM record."""
    return (float(line[30:38]), float(line[38:46]), float(line[46:54]))


def hetatm(serial, name, residue, chain, number, place, element):
    """A HETATM record of 80 columns; a name shorter than four characters of
    a one-letter element starts in column 14."""
    atom = (" " + name) if len(name) < 4 and len(element) == 1 else name
    return "HETATM%5d %-4s %3s %1s%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s  \n" % (
        serial, atom, residue, chain, number, place[0], place[1], place[2], element)


def residue_records(path):
    """[(residue name, residue number, [(atom name, (x, y, z))])]: every ATOM
    and HETATM record in file order, one entry for each run of records of one
    chain and residue number (with its insertion code)."""
    records = [line for line in open(path) if line.startswith(("ATOM", "HETATM"))]
    out = []
    for _, run in itertools.groupby(records, key=lambda line: (line[21], line[22:27])):
        run = list(run)
        out.append((run[0][17:20].strip(), int(run[0][22:26]), [(line[12:16].strip(), xyz(line)) for line in run]))
    return out
