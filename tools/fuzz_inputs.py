#!/usr/bin/env python3
"""Mutation fuzzer over the project's own scripts and PDB files.

Each case mutates one input (a TOP script of tests/scripts or examples/, or a
PDB file of the test data, read and written back by a small script), runs the
program on it in a scratch directory and checks that
  - the program ends by itself (no hang: a time limit per run),
  - it ends with exit status 0 or 1 (no crash, no sanitizer report),
  - no error line ("E>") is followed by exit status 0 at the default settings,
  - every coordinate file it wrote is read back by the program itself.

    fuzz_inputs.py --trv <program> --libs <library list> --source <tree>
                   --work <scratch directory> [--seed N] [--cases N]
                   [--jobs N] [--timeout S]

A script the mutation made endless (a jump back into a loop, say) is no
fault of the program: a run still executing the script's statements at the
time limit, or one whose log reached the file-size limit, counts as such.
A failing case is kept under <work>/failed/<case>/ with its inputs and log,
and the command line that repeats it is printed.  Statements that run shell
commands are taken out of the scripts before mutation.
"""
import argparse
import concurrent.futures
import glob
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys

EXTREMES = ["0", "-0", "1e30", "-1e30", "nan", "inf", "-inf", "2147483647", "2147483648", "-2147483649",
            "16777217", "9999999999", "1.5", "-1", "0.0", "'", "''", ";", "#", "$(NOPE)", "${HOME}",
            "=", ",", "\\'", "99999999", "1E", ".", "-", "DEFAULT"]

PDB_SCRIPT = """READ_MODEL FILE_NAME = 'in.pdb'{fmt}
WRITE_MODEL FILE_NAME = 'out{ext}'{wfmt}
"""
READBACK_SCRIPT = "READ_MODEL FILE_NAME = '{name}'{fmt}\n"

# Model formats the program both writes and reads, with their extensions.
READABLE_OUTPUTS = {".pdb": "PDB", ".crd": "CHARMM", ".uhbd": "UHBD"}


def mutate_text(rng, text):
    lines = text.split("\n")
    for _ in range(rng.randint(1, 4)):
        if not lines:
            lines = [""]
        k = rng.randrange(len(lines))
        op = rng.randrange(11)
        ln = lines[k]
        if op == 0 and ln:  # flip a character
            i = rng.randrange(len(ln))
            lines[k] = ln[:i] + chr(rng.choice([rng.randint(32, 126), 9, 0, 255])) + ln[i + 1:]
        elif op == 1:  # delete a line
            del lines[k]
        elif op == 2:  # duplicate a line
            lines.insert(k, ln)
        elif op == 3 and ln:  # truncate a line
            lines[k] = ln[:rng.randrange(len(ln))]
        elif op == 4:  # a number becomes an extreme
            nums = list(re.finditer(r"-?\d+(\.\d*)?", ln))
            if nums:
                m = rng.choice(nums)
                lines[k] = ln[:m.start()] + rng.choice(EXTREMES) + ln[m.end():]
        elif op == 5:  # insert a token
            i = rng.randrange(len(ln) + 1)
            lines[k] = ln[:i] + " " + rng.choice(EXTREMES) + " " + ln[i:]
        elif op == 6:  # a very long line
            lines[k] = ln + " " + "X" * rng.choice([700, 5000, 20000])
        elif op == 7:  # swap two lines
            j = rng.randrange(len(lines))
            lines[k], lines[j] = lines[j], lines[k]
        elif op == 8:  # cut the file here
            lines = lines[:k]
        elif op == 9 and len(ln) > 30:  # shift columns
            i = rng.randrange(len(ln))
            lines[k] = ln[:i] + " " + ln[i:]
        else:  # a number field of a fixed-column record
            if len(ln) >= 54:
                i = rng.choice([30, 38, 46, 54, 60])
                lines[k] = ln[:i] + rng.choice(["     nan", "  1e+30 ", "99999999", "-999.999", "    inf ",
                                                "********", "        ", "1.0E+5"])[:8].rjust(8) + ln[i + 8:]
    return "\n".join(lines)


def no_shell(text):
    return "\n".join("NO_OPERATION" if "RUN_SHELL" in ln.upper() else ln for ln in text.split("\n"))


class Case:
    def __init__(self, index, kind, source, seed):
        self.index, self.kind, self.source, self.seed = index, kind, source, seed


def corpus(source):
    # The example modelling jobs optimise for many seconds by design: a
    # mutated copy that still runs would only meet the time limit.
    scripts = sorted(glob.glob(os.path.join(source, "tests", "scripts", "*.top")) +
                     [p for p in glob.glob(os.path.join(source, "examples", "*.top"))
                      if not os.path.basename(p).startswith("model_")])
    pdbs = sorted(glob.glob(os.path.join(source, "tests", "data", "pdb", "*.pdb")))
    return scripts, pdbs


LOG_LIMIT = 8 << 20  # bytes a run may write to one file


def limit_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LOG_LIMIT, LOG_LIMIT))


def tail_of(path, n=65536):
    with open(path, "rb") as f:
        f.seek(0, 2)
        size = f.tell()
        f.seek(max(0, size - n))
        return f.read().decode(errors="replace")


def run_program(args, cwd, script, timeout):
    """(exit status, log); status None for a hang, ENDLESS for a script that
    kept running its own statements (a loop the mutation made: the trace
    shows statements still being executed)."""
    env = dict(os.environ, LIBS_LIB100=os.path.abspath(args.libs))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    log_path = os.path.join(cwd, script[:-4] + ".log")
    try:
        p = subprocess.run([os.path.abspath(args.trv), script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout, preexec_fn=limit_files)
        status, out = p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        status, out = None, ""
    if status is None or status == -signal.SIGXFSZ:
        tail = tail_of(log_path) if os.path.exists(log_path) else ""
        os.path.exists(log_path) and os.remove(log_path)
        return (ENDLESS if tail.count("TOP_________>") >= 20 else None), tail
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return status, log + out


def error_lines(log):
    return [ln for ln in log.splitlines() if len(ln) >= 14 and ln[11:14] == "E> "]


def default_error_settings(log):
    """False when a statement of the run changed how errors end it: a script
    that lowers STOP_ON_ERROR or resets ERROR_STATUS may end with status 0
    after an error line by its own choice."""
    statements, current = [], None
    for ln in log.splitlines():
        if ln.startswith("TOP_________>"):
            current = ln.rstrip()
            statements.append(current)
        elif current is not None and current.endswith(";") and ln.startswith(" "):
            # An echoed statement goes on after ';' on the next line.
            current = current[:-1] + ln.strip()
            statements[-1] = current
        else:
            current = None
    return not any("STOP_ON_ERROR" in st or "ERROR_STATUS" in st for st in statements)


ENDLESS = "endless"


def check_run(status, log, what):
    if status == ENDLESS:
        return None
    if status is None:
        return "%s: no end within the time limit" % what
    if status not in (0, 1):
        return "%s: exit status %d\n%s" % (what, status, log[-3000:])
    if status == 0 and error_lines(log) and default_error_settings(log):
        return "%s: error lines with exit status 0: %s" % (what, error_lines(log)[:3])
    return None


def run_case(args, case):
    rng = random.Random(case.seed)
    d = os.path.join(args.work, "case%04d" % case.index)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    if case.kind == "script":
        src_dir = os.path.dirname(case.source)
        name = os.path.splitext(os.path.basename(case.source))[0]
        extra = os.path.join(src_dir, name)
        if os.path.isdir(extra):
            shutil.copytree(extra, os.path.join(d, name))
        data = os.path.join(src_dir, "data")
        if os.path.isdir(data):
            shutil.copytree(data, os.path.join(d, "data"))
        text = open(case.source, errors="replace").read()
        with open(os.path.join(d, "job.top"), "w", errors="replace") as f:
            f.write(no_shell(mutate_text(rng, no_shell(text))))
    else:
        text = open(case.source, errors="replace").read()
        ext, fmt = rng.choice([(".pdb", "PDB"), (".pdb", "PDB"), (".crd", "CHARMM"), (".uhbd", "UHBD"),
                               (".cif", "MMCIF"), (".grasp", "GRASP")])
        with open(os.path.join(d, "in.pdb"), "w", errors="replace") as f:
            f.write(mutate_text(rng, text))
        with open(os.path.join(d, "job.top"), "w") as f:
            f.write(PDB_SCRIPT.format(fmt="", ext=ext, wfmt=", MODEL_FORMAT = '%s'" % fmt))
    before = set(os.listdir(d))
    status, log = run_program(args, d, "job.top", args.timeout)
    problem = check_run(status, log, "run")
    # Every coordinate file written is read back by the program.
    if problem is None and status != ENDLESS:
        for fn in sorted(set(os.listdir(d)) - before):
            ext = os.path.splitext(fn)[1].lower()
            if ext not in READABLE_OUTPUTS or fn.startswith("job"):
                continue
            # The format the name suggests first; a mutated script may have
            # asked for another format under that name, which is no fault.
            formats = [READABLE_OUTPUTS[ext]] + [f for f in READABLE_OUTPUTS.values() if f != READABLE_OUTPUTS[ext]]
            for fmt in formats:
                rb = os.path.join(d, "readback_%s_%s.top" % (fn.replace(".", "_"), fmt))
                with open(rb, "w") as f:
                    # A quote inside a quoted value is written twice.
                    f.write(READBACK_SCRIPT.format(name=fn.replace("'", "''"), fmt=", MODEL_FORMAT = '%s'" % fmt))
                st2, log2 = run_program(args, d, os.path.basename(rb), args.timeout)
                if st2 == 0:
                    break
                if fmt == formats[0]:
                    first = (st2, log2)
            else:
                st2, log2 = first
                problem = "written file %s is not read back (exit %s)\n%s" % (fn, st2, "\n".join(error_lines(log2)))
                break
    if problem:
        keep = os.path.join(args.work, "failed", "case%04d" % case.index)
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(d, keep)
    shutil.rmtree(d, ignore_errors=True)
    return problem


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seed", type=int, default=26)
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--first", type=int, default=0, help="run only from this case on")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=5.0)
    args = ap.parse_args()
    args.work = os.path.abspath(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    scripts, pdbs = corpus(args.source)
    if not scripts or not pdbs:
        print("no inputs found under", args.source)
        return 1
    master = random.Random(args.seed)
    cases = []
    for i in range(args.cases):
        kind = "script" if master.random() < 0.5 else "pdb"
        src = master.choice(scripts if kind == "script" else pdbs)
        cases.append(Case(i, kind, src, master.getrandbits(32)))
    cases = cases[args.first:]
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for case, problem in zip(cases, pool.map(lambda c: run_case(args, c), cases)):
            if problem:
                failures += 1
                print("FAIL case %d (%s %s): %s" % (case.index, case.kind, os.path.relpath(case.source, args.source),
                                                    problem))
                print("  repeat: %s --seed %d --cases %d --first %d" % (sys.argv[0], args.seed, case.index + 1,
                                                                      case.index))
    print("%d cases, %d failures (seed %d)" % (len(cases), failures, args.seed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
