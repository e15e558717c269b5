#!/usr/bin/env python3
"""Start-up refuses broken libraries.

A table of the library files read at start-up crossed with a table of
faults (missing, empty, garbage, cut in the middle of a record, a device that
never ends, a pipe without a writer), and each file without the line feed of
its last line: the two lists (PDB entries, feature tables) read it as a line
and the job's log is that of the intact files, the libraries of records
refuse it.  Each case
runs a one-statement script with a library list whose library directory is a
copy of the real one (links to its files) holding the broken file, and
checks: exit status 1, an error message naming the file, and no statement
run.  Control rows: the intact copy runs (exit 0), and a library the list
leaves out with "-" is allowed.

    library_failures.py --trv <program> --libs <library list> --work <scratch directory>
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# Library-list key (None: the file is named by a TOP variable whose default
# is in the library directory) and the file name in the library directory.
LIBRARIES = [
    (None, "restyp.lib"),
    ("RESDIH_LIB", "resdih.lib"),
    ("RESGRP_LIB", "resgrp.lib"),
    ("TRVPRM_LIB", "trvprm.lib"),
    ("KDT_LIB", "kdt_files.lib"),
    ("ATMEQV_LIB", "atmeqv.lib"),
    ("RADII_LIB", "radii.lib"),
    ("RADII14_LIB", "radii14.lib"),
    ("SSTRUC_LIB", "sstruc.lib"),
    ("FEATS_LIB", "feats.lib"),
    ("MNCHDEF_LIB", "mnchdef.lib"),
    ("MNCH_LIB", "mnch.lib"),
    ("MNCH1_LIB", "mnch1.lib"),
    ("MNCH2_LIB", "mnch2.lib"),
    ("MNCH3_LIB", "mnch3.lib"),
    ("RR_MAT", "rr_distance.mat"),
    (None, "atom_classes.lib"),
    ("PDBENT_LIB", "pdb_entries.lib"),
]


def cut_inside_record(text):
    """The file cut in the middle of a line about half way through (just
    after the first character of the line that holds the middle)."""
    start = text.rfind(b"\n", 0, len(text) // 2) + 1
    while text[start:start + 1] == b"\n":
        start += 1
    return text[:start + 1]


FAULTS = [
    ("missing", None),
    ("empty", lambda t: b""),
    ("garbage", lambda t: b"this is not a library file\n"),
    ("cut", cut_inside_record),
    # Not files of data at all: read as one, either would never end.
    ("device", "/dev/zero"),
    ("pipe", "fifo"),
]

# The message file, read before anything can be said by number: a file that
# is not there, or is no file of data, ends the run at once with its own
# line naming it (an empty or garbled one leaves the run without messages,
# and the first message ends it).
MESSAGE_FAULTS = [("missing", None), ("device", "/dev/zero"), ("pipe", "fifo")]

# Faults a library's format cannot tell from a record: any line of the
# PDB-entry list is a path, and the first words of a line of the
# feature-table list are not checked by its reader.  The shipped PDB-entry
# list holds comments only: cut inside one, it ends with a comment.
NOT_DETECTABLE = {("pdb_entries.lib", "garbage"), ("kdt_files.lib", "garbage"), ("pdb_entries.lib", "cut")}

# The lists of names, one a line, often edited by hand: a last line without
# its line feed is read as a line when it is a whole entry.  Every other
# library is a file of records whose last line must end with a line feed (a
# file cut inside a record).
LISTS = ["pdb_entries.lib", "kdt_files.lib"]


def without_final_line_feed(text):
    return text[:-1] if text.endswith(b"\n") else text


def with_entry(ended, path):
    """The PDB-entry list with one entry after its comments, its last line
    ended by a line feed or not."""
    def text(t):
        return t + path.encode() + (b"\n" if ended else b"")
    return text


def cut_in_line(start, keep):
    """The list cut `keep` characters into its line that begins with
    `start`: the last line has no line feed."""
    def text(t):
        at = t.index(start)
        return t[:at + keep]
    return text


# A list cut inside a line: the feature-table list inside its ninth entry
# (" 9 PHI-PSI_BINORMAL  kdt_mnch.lib   kdt_bins.lib": before its names,
# inside the table's name, inside the bin file's name), the PDB-entry list
# inside the path of its entry.  Each is refused at start-up, naming the
# file and the line.
CUT_LISTS = [
    ("kdt_files.lib", "kdt_files.lib_cut_type", cut_in_line(b" 9 PHI", 2), 13),
    ("kdt_files.lib", "kdt_files.lib_cut_words", cut_in_line(b" 9 PHI", 19), 13),
    ("kdt_files.lib", "kdt_files.lib_cut_table", cut_in_line(b" 9 PHI", 26), 13),
    ("kdt_files.lib", "kdt_files.lib_cut_bins", cut_in_line(b" 9 PHI", 41), 13),
    ("kdt_files.lib", "kdt_files.lib_cut_last", cut_in_line(b"10 DISTANCE", 25), 14),
]


# Lines that differ between two runs of one job (times, the job's folder).
VARYING = re.compile(r"time|[0-9]{4}/[0-9]{2}/[0-9]{2}|Kind, OS|compilation", re.I)


def steady_log(text, d):
    return [ln.replace(d, "<case>") for ln in text.splitlines() if not VARYING.search(ln)]

# Libraries a configuration may leave out with "-".
LEFT_OUT = ["PDBENT_LIB", "KDT_LIB", "MNCH3_LIB"]


def read_list(path):
    with open(path) as f:
        return f.read().splitlines()


def lib_dir_of(lines):
    for ln in lines:
        if ln.startswith("LIB_TREVANIX"):
            return ln.split()[1].rstrip("/")
    raise SystemExit("no LIB_TREVANIX in the library list")


def make_case(work, name, lines, src_dir, fname=None, fault=None, left_out=None):
    """A case directory with its own library directory (links to the real
    files, the broken one a real file) and library list."""
    d = os.path.join(work, name)
    lib = os.path.join(d, "lib")
    os.makedirs(lib)
    for f in os.listdir(src_dir):
        if f == fname:
            continue
        os.symlink(os.path.join(src_dir, f), os.path.join(lib, f))
    if fault == "/dev/zero":
        os.symlink(fault, os.path.join(lib, fname))
    elif fault == "fifo":
        os.mkfifo(os.path.join(lib, fname))
    elif fname is not None and fault is not None:
        with open(os.path.join(src_dir, fname), "rb") as f:
            text = f.read()
        with open(os.path.join(lib, fname), "wb") as f:
            f.write(fault(text))
    with open(os.path.join(d, "libs.lib"), "w") as f:
        for ln in lines:
            words = ln.split()
            if left_out and words and words[0] == left_out:
                f.write("%s -\n" % left_out)
            else:
                f.write(ln.replace(src_dir, lib) + "\n")
    with open(os.path.join(d, "job.top"), "w") as f:
        f.write("OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = 'ran.txt', FILE_STATUS = REPLACE\nCLOSE_FILE\n")
    return d, os.path.join(lib, fname) if fname else None


def run(trv, d):
    try:
        p = subprocess.run([trv, "job.top"], cwd=d, env=dict(os.environ, LIBS_LIB100=os.path.join(d, "libs.lib")),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    except subprocess.TimeoutExpired:
        return None, "no end within 30 s"
    log_path = os.path.join(d, "job.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return p.returncode, log + p.stdout.decode(errors="replace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    trv = os.path.abspath(args.trv)
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    lines = read_list(args.libs)
    src_dir = lib_dir_of(lines)
    errors = []

    d, _ = make_case(work, "control", lines, src_dir)
    st, text = run(trv, d)
    if st != 0 or not os.path.exists(os.path.join(d, "ran.txt")):
        errors.append("control: exit status %d\n%s" % (st, text[-2000:]))

    for key in LEFT_OUT:
        d, _ = make_case(work, "left_out_" + key, lines, src_dir, left_out=key)
        st, text = run(trv, d)
        if st != 0:
            errors.append("%s left out: exit status %d\n%s" % (key, st, text[-1500:]))

    for key, fname in LIBRARIES:
        for fault_name, fault in FAULTS:
            if (fname, fault_name) in NOT_DETECTABLE:
                continue
            name = "%s_%s" % (fname, fault_name)
            d, path = make_case(work, name, lines, src_dir, fname, fault)
            st, text = run(trv, d)
            if st != 1:
                errors.append("%s: exit status %s, expected 1" % (name, st))
            if not any("E>" in ln[:16] and path in ln for ln in text.splitlines()):
                errors.append("%s: no error message naming %s" % (name, path))
            if os.path.exists(os.path.join(d, "ran.txt")):
                errors.append("%s: the script ran" % name)

    for fault_name, fault in MESSAGE_FAULTS:
        name = "messages.lib_" + fault_name
        d, path = make_case(work, name, lines, src_dir, "messages.lib", fault)
        st, text = run(trv, d)
        if st != 1 or not any("E>" in ln[:16] and path in ln for ln in text.splitlines()) or \
                os.path.exists(os.path.join(d, "ran.txt")):
            errors.append("%s: exit status %s, expected 1 and an error naming the file\n%s" % (name, st, text[-1500:]))

    # A last line without its line feed: the lists run as with it (the same
    # log), the libraries of records are refused.
    _, control_log = run(trv, os.path.join(work, "control"))
    control_log = steady_log(control_log, os.path.join(work, "control"))
    pairs = [(fname, fname + "_no_final_line_feed", without_final_line_feed, None) for _, fname in LIBRARIES]
    entry = os.path.join(work, "structures", "pdb1abc.ent")
    os.makedirs(os.path.dirname(entry))
    with open(entry, "w") as f:
        f.write("END\n")
    pairs.append(("pdb_entries.lib", "pdb_entries.lib_entry_no_final_line_feed", with_entry(False, entry),
                  ("pdb_entries.lib_entry", with_entry(True, entry))))
    for fname, name, fault, reference in pairs:
        d, path = make_case(work, name, lines, src_dir, fname, fault)
        st, text = run(trv, d)
        if fname in LISTS:
            expected = control_log
            if reference:
                rd, _ = make_case(work, reference[0], lines, src_dir, fname, reference[1])
                _, ref_text = run(trv, rd)
                expected = steady_log(ref_text, rd)
            if st != 0 or not os.path.exists(os.path.join(d, "ran.txt")):
                errors.append("%s: exit status %s, expected 0\n%s" % (name, st, text[-1500:]))
            elif steady_log(text, d) != expected:
                errors.append("%s: the log differs from the run with the last line feed" % name)
        elif st != 1 or not any("E>" in ln[:16] and path in ln for ln in text.splitlines()):
            errors.append("%s: exit status %s, expected 1 and an error naming the file" % (name, st))

    # A list cut inside a line: refused at start-up with the file and line.
    cut_entry = os.path.join(work, "structures", "pdb1a")
    cases = CUT_LISTS + [("pdb_entries.lib", "pdb_entries.lib_cut_entry", with_entry(False, cut_entry), 4)]
    for fname, name, fault, line in cases:
        d, path = make_case(work, name, lines, src_dir, fname, fault)
        st, text = run(trv, d)
        said = [ln for ln in text.splitlines() if "E>" in ln[:16] and path + " (line %d)" % line in ln]
        if st != 1 or not said or os.path.exists(os.path.join(d, "ran.txt")):
            errors.append("%s: exit status %s, expected 1 and an error naming the file and line %d\n%s" %
                          (name, st, line, text[-1500:]))

    # The vocabulary file with a keyword numbered 0 (it would have no place in
    # its list, and the command reading it would find nothing): refused.
    def keyword_number_0(text):
        return re.sub(rb"(?m)^ *\d+(STRING  )", rb"  -0\1", text, count=1)
    d, path = make_case(work, "top.ini_keyword_0", lines, src_dir, "top.ini", keyword_number_0)
    st, text = run(trv, d)
    if st != 1 or not any("E>" in ln[:16] and path in ln for ln in text.splitlines()) or \
            os.path.exists(os.path.join(d, "ran.txt")):
        errors.append("top.ini with a keyword numbered 0: exit status %s\n%s" % (st, text[-1500:]))

    for e in errors:
        print("FAIL", e)
    print("%d libraries x %d faults, %d failures" % (len(LIBRARIES), len(FAULTS), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
