#!/usr/bin/env python3
"""Damaged input files are refused, never half-read.

A table of reader families (the libraries read on command, restraint files,
alignments, sequence databases, profiles, coordinate files) crossed with a
table of damaged forms (missing, empty, cut in the middle of a record,
garbage text, random bytes, a number that is not finite, a valid file of
another kind, a device that never ends).  Each case runs a script that reads
the damaged file in a scratch directory holding other files as well, and
checks: exit status 1, an error message naming the file (and its line, for a
number that is not finite), and every file that was there before byte for
byte as it was.  Control rows: each family's intact file reads with exit 0.

Some families also check that a refused read keeps what was in memory: the
script, with STOP_ON_ERROR raised, writes the data after a good read and
again after the refused one; both files must be equal.

    reader_failures.py --trv <program> --libs <library list> --source <tree> --work <scratch directory>
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys

# Files every case directory holds (made once by the set-up script from the
# project's own data): name -> source path relative to the tree, or None for
# a file the set-up script writes.
SETUP_SCRIPT = """READ_ALIGNMENT FILE_NAME = 'seed.ali', ALIGN_CODES = 'all'
WRITE_ALIGNMENT FILE_NAME = 'good.pap', ALIGNMENT_FORMAT = 'PAP'
ALIGNMENT_TO_PROFILE
WRITE_PROFILE FILE_NAME = 'good.prf'
WRITE_PROFILE FILE_NAME = 'good.bprf', PROFILE_FORMAT = 'BINARY'
READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fasta', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'
WRITE_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'good.bin', SEQ_DATABASE_FORMAT = 'BINARY', CHAINS_LIST = 'good.list'
"""
SOURCES = {
    "seed.ali": "tests/scripts/profile_search_limits/seed.ali",
    "db.fasta": "tests/scripts/profile_search_limits/db15.fasta",
    "good.top.lib": "lib/topology_heavy_atoms.lib",
    "good.par.lib": "lib/parameters.lib",
    "good.restyp.lib": "lib/restyp.lib",
    "good.classes.lib": "lib/atom_classes.lib",
    "good.rsr": "examples/data/1ubq_native.rsr",
    "1ubq.pdb": "examples/data/1ubq.pdb",
    "good.ali": "tests/data/sequences/3g01b_1fi8_needle.ali",
    "good.fasta": "tests/data/sequences/proteases16.fasta",
    "good.sch": "tests/scripts/optimise_commands/short.sch",
}


def number_to(word, line_start, field):
    """A transform: in the first line starting with `line_start`, the
    `field`-th blank-separated word (0-based) becomes `word`."""
    def f(text):
        lines = text.split(b"\n")
        for i, ln in enumerate(lines):
            if ln.startswith(line_start):
                parts = re.split(rb"(\s+)", ln)
                words = [k for k in range(len(parts)) if parts[k] and not parts[k].isspace()]
                parts[words[field]] = word
                lines[i] = b"".join(parts)
                return b"\n".join(lines)
        raise SystemExit("no line starting with %r" % line_start)
    return f


def pdb_x_to_nan(text):
    lines = text.split(b"\n")
    for i, ln in enumerate(lines):
        if ln.startswith(b"ATOM"):
            lines[i] = ln[:30] + b"     nan" + ln[38:]
            return b"\n".join(lines)
    raise SystemExit("no ATOM line")


# Family: (name, good file, script reading {f}, transform giving a
# non-finite number or None where the format holds no number, a file of
# another kind, and a script writing the data in memory to {out} or None).
FAMILIES = [
    ("topology", "good.top.lib", "READ_TOPOLOGY FILE_NAME = '{f}'", number_to(b"nan", b"ATOM", 3), "1ubq.pdb",
     "READ_TOPOLOGY FILE_NAME = 'good.top.lib'", "WRITE_TOPOLOGY_LIBRARY FILE_NAME = '{out}'"),
    ("parameters", "good.par.lib", "READ_PARAMETERS FILE_NAME = '{f}'", number_to(b"inf", b"CT1  C ", 2), "1ubq.pdb",
     None, None),
    ("residue_types", "good.restyp.lib", "READ_RESIDUE_TYPES RESIDUE_TYPE_FILE = '{f}'", None, "1ubq.pdb",
     None, None),
    ("atom_classes", "good.classes.lib", "READ_ATOM_CLASSES ATOM_CLASS_FILE = '{f}'", None, "1ubq.pdb", None, None),
    ("restraints", "good.rsr", "READ_MODEL FILE_NAME = '1ubq.pdb'\nREAD_RESTRAINTS FILE_NAME = '{f}'",
     number_to(b"nan", b"R ", 11), "1ubq.pdb",
     "READ_MODEL FILE_NAME = '1ubq.pdb'\nREAD_RESTRAINTS FILE_NAME = 'good.rsr'", "WRITE_RESTRAINTS FILE_NAME = '{out}'"),
    ("alignment_pir", "good.ali", "READ_ALIGNMENT FILE_NAME = '{f}', ALIGN_CODES = 'all'", None, "1ubq.pdb",
     None, None),
    ("alignment_pap", "good.pap", "READ_ALIGNMENT FILE_NAME = '{f}', ALIGN_CODES = 'all', ALIGNMENT_FORMAT = 'PAP'",
     None, "1ubq.pdb", None, None),
    ("alignment_fasta", "good.fasta",
     "READ_ALIGNMENT FILE_NAME = '{f}', ALIGN_CODES = 'all', ALIGNMENT_FORMAT = 'FASTA'", None, "1ubq.pdb",
     None, None),
    ("database_fasta", "db.fasta",
     "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '{f}', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'", None,
     "1ubq.pdb", None, None),
    ("database_binary", "good.bin",
     "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '{f}', SEQ_DATABASE_FORMAT = 'BINARY', CHAINS_LIST = 'all'", None,
     "good.ali", None, None),
    ("profile_text", "good.prf", "READ_PROFILE FILE_NAME = '{f}'", number_to(b"nan", b"    1 ", 9), "1ubq.pdb",
     None, None),
    ("profile_binary", "good.bprf", "READ_PROFILE FILE_NAME = '{f}', PROFILE_FORMAT = 'BINARY'", None, "good.ali",
     None, None),
    ("coordinates_pdb", "1ubq.pdb", "READ_MODEL FILE_NAME = '{f}'", pdb_x_to_nan, "good.par.lib", None, None),
    ("schedule", "good.sch", "READ_SCHEDULE FILE_NAME = '{f}'", number_to(b"nan", b" 1  1", 4), "1ubq.pdb",
     "READ_SCHEDULE FILE_NAME = 'good.sch'", "WRITE_SCHEDULE FILE_NAME = '{out}'"),
]


def cut_inside_record(text):
    """The file cut in the middle of a line about half way through."""
    start = text.rfind(b"\n", 0, len(text) // 2) + 1
    while text[start:start + 1] == b"\n":
        start += 1
    return text[:start + 1 + (len(text) % 7)]


def random_bytes(text):
    rng = random.Random(len(text))
    return bytes(rng.randrange(256) for _ in range(3000))


def header_of_huge_counts(text):
    """A binary file whose first record declares counts far beyond the file."""
    rec = (2**31 - 1).to_bytes(4, "little") + (2**31 - 1).to_bytes(4, "little")
    return len(rec).to_bytes(4, "little") + rec + len(rec).to_bytes(4, "little") + text[16:200]


FORMS = ["missing", "empty", "cut", "garbage", "binary", "nonfinite", "wrong", "device", "huge_counts"]

# Damage a format cannot tell from a valid file: a FASTA record and a PAP
# block have no end mark, so a file cut after a letter holds a shorter
# sequence; any text of words and letters is a PAP block.
NOT_DETECTABLE = {("alignment_fasta", "cut"), ("database_fasta", "cut"), ("alignment_pap", "cut"),
                  ("alignment_pap", "wrong")}


def damaged(form, family, good_text, other_text):
    name, good, script, nonfinite, other, _, _ = family
    if form == "empty":
        return b""
    if form == "cut":
        return cut_inside_record(good_text)
    if form == "garbage":
        return b"this is not what the command reads\nnor is this line\n"
    if form == "binary":
        return random_bytes(good_text)
    if form == "nonfinite":
        return nonfinite(good_text) if nonfinite else None
    if form == "wrong":
        return other_text
    if form == "huge_counts":
        return header_of_huge_counts(good_text) if name.endswith("binary") else None
    return None


def digest(d):
    out = {}
    for root, _, files in os.walk(d):
        for fn in files:
            p = os.path.join(root, fn)
            if fn.startswith("job.") or not os.path.isfile(p):
                continue  # a device is no file of the case (and never ends)
            with open(p, "rb") as f:
                out[os.path.relpath(p, d)] = hashlib.sha256(f.read()).hexdigest()
    return out


def run(trv, libs, d, script, timeout=60):
    with open(os.path.join(d, "job.top"), "w") as f:
        f.write(script)
    try:
        p = subprocess.run([trv, "job.top"], cwd=d, env=dict(os.environ, LIBS_LIB100=libs),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        status = p.returncode
        out = p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        status, out = None, ""
    log_path = os.path.join(d, "job.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return status, log + out


def error_lines(text):
    return [ln for ln in text.splitlines() if ln[11:14] == "E> "]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    trv, libs, work = os.path.abspath(args.trv), os.path.abspath(args.libs), os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    base = os.path.join(work, "base")
    os.makedirs(base)
    for name, rel in SOURCES.items():
        shutil.copy(os.path.join(args.source, rel), os.path.join(base, name))
    st, text = run(trv, libs, base, SETUP_SCRIPT)
    if st != 0:
        print("FAIL set-up script: exit %s\n%s" % (st, "\n".join(error_lines(text))))
        return 1
    os.remove(os.path.join(base, "job.top"))
    os.remove(os.path.join(base, "job.log"))

    errors, cases = [], 0

    def case_dir(name):
        d = os.path.join(work, name)
        shutil.copytree(base, d)
        return d

    for fam in FAMILIES:
        name, good, script, _, other, keep_read, keep_write = fam
        with open(os.path.join(base, good), "rb") as f:
            good_text = f.read()
        with open(os.path.join(base, other), "rb") as f:
            other_text = f.read()
        d = case_dir(name + "_control")
        st, text = run(trv, libs, d, script.format(f=good) + "\n")
        if st != 0:
            errors.append("%s control: exit %s %s" % (name, st, error_lines(text)[:2]))
        for form in FORMS:
            if (name, form) in NOT_DETECTABLE:
                continue
            if form == "missing":
                content, target = None, "absent.dat"
            elif form == "device":
                content, target = None, "/dev/zero"
            else:
                content = damaged(form, fam, good_text, other_text)
                if content is None:
                    continue
                target = "damaged.dat"
            cases += 1
            label = "%s %s" % (name, form)
            d = case_dir("%s_%s" % (name, form))
            if content is not None:
                with open(os.path.join(d, target), "wb") as f:
                    f.write(content)
            before = digest(d)
            st, text = run(trv, libs, d, script.format(f=target) + "\n", timeout=30)
            errs = error_lines(text)
            if "runtime error:" in text or "Sanitizer" in text:
                errors.append("%s: sanitizer report" % label)
            if st != 1:
                errors.append("%s: exit status %s, expected 1 %s" % (label, st, errs[:2]))
            shown = os.path.basename(target)
            if not any(shown in ln for ln in errs):
                errors.append("%s: no error message naming %s: %s" % (label, shown, errs[:3]))
            elif form == "nonfinite" and not any(shown in ln and "line" in ln for ln in errs):
                errors.append("%s: the error names no line: %s" % (label, errs[:3]))
            if digest(d) != before:
                errors.append("%s: a file that was there changed" % label)
            # What was in memory stays after a refused read.
            if keep_read and content is not None:
                d2 = case_dir("%s_%s_kept" % (name, form))
                with open(os.path.join(d2, target), "wb") as f:
                    f.write(content)
                s = "\n".join([keep_read, keep_write.format(out="first.out"), "NO_OPERATION STOP_ON_ERROR = 99",
                               script.format(f=target).split("\n")[-1], keep_write.format(out="second.out")]) + "\n"
                st2, text2 = run(trv, libs, d2, s, timeout=30)
                a, b = os.path.join(d2, "first.out"), os.path.join(d2, "second.out")
                if not (os.path.exists(a) and os.path.exists(b)):
                    errors.append("%s: kept data not written (exit %s) %s" % (label, st2, error_lines(text2)[:2]))
                else:
                    ta = [ln for ln in open(a, "rb").read().split(b"\n") if b"Date" not in ln and b"TREVANIX" not in ln]
                    tb = [ln for ln in open(b, "rb").read().split(b"\n") if b"Date" not in ln and b"TREVANIX" not in ln]
                    if ta != tb:
                        errors.append("%s: the data in memory changed after the refused read" % label)
    # A structure entry whose atom file is missing, a directory or a device
    # holds no sequence: the read is refused naming the entry.
    for what in ("missing", "directory", "device"):
        cases += 1
        d = case_dir("structure_entry_" + what)
        if what == "directory":
            os.makedirs(os.path.join(d, "absent_atoms"))
        elif what == "device":
            os.symlink("/dev/zero", os.path.join(d, "absent_atoms"))
        with open(os.path.join(d, "entry.ali"), "w") as f:
            f.write(">P1;absent\nstructureX:absent_atoms:FIRST:A:LAST:A::::\n*\n")
        before = digest(d)
        st, text = run(trv, libs, d, "READ_ALIGNMENT FILE_NAME = 'entry.ali', ALIGN_CODES = 'all'\n")
        errs = error_lines(text)
        if st != 1 or not any("absent" in ln for ln in errs):
            errors.append("structure entry, atom file %s: exit %s %s" % (what, st, errs[:3]))
        if digest(d) != before:
            errors.append("structure entry, atom file %s: a file that was there changed" % what)
    # A structure entry whose range starts at a residue its atom file lacks
    # would read with no residue: refused naming the entry and the start.
    cases += 1
    d = case_dir("structure_entry_range")
    with open(os.path.join(d, "entry.ali"), "w") as f:
        f.write(">P1;ubq\nstructureX:1ubq.pdb:500:A:LAST:A::::\n*\n")
    before = digest(d)
    st, text = run(trv, libs, d, "READ_ALIGNMENT FILE_NAME = 'entry.ali', ALIGN_CODES = 'all'\n")
    errs = error_lines(text)
    if st != 1 or not any("ubq" in ln and "500" in ln for ln in errs):
        errors.append("structure entry, range start not in the file: exit %s %s" % (st, errs[:3]))
    if digest(d) != before:
        errors.append("structure entry, range start not in the file: a file that was there changed")
    # A refused profile search (no database, then a file that is no matrix) leaves no
    # state behind: with STOP_ON_ERROR raised, the next search runs.
    cases += 1
    d = case_dir("profile_search_after_refusal")
    st, text = run(trv, libs, d, "\n".join([
        "NO_OPERATION STOP_ON_ERROR = 99",
        "READ_ALIGNMENT FILE_NAME = 'seed.ali', ALIGN_CODES = 'all'",
        "ALIGNMENT_TO_PROFILE",
        "PROFILE_SEARCH N_PROF_ITERATIONS = 1",
        "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fasta', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'",
        "PROFILE_SEARCH N_PROF_ITERATIONS = 1, RR_FILE = 'db.fasta'",
        "PROFILE_SEARCH N_PROF_ITERATIONS = 1, RR_FILE = '$(LIB)blosum62.mat'"]) + "\n")
    msgs = [ln[7:11] for ln in text.splitlines() if ln[11:13] in ("_>", "W>", "E>")]
    if st != 1 or "_825" not in msgs or "_660" not in msgs:
        errors.append("profile search after refusals: exit %s, messages %s" % (st, msgs[-8:]))
    for e in errors:
        print("FAIL", e)
    print("%d families, %d damaged cases, %d failures" % (len(FAMILIES), cases, len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
