#!/usr/bin/env python3
"""Mutation fuzzer over the project's own scripts, data files and libraries.

Each case mutates one input and runs the program (or one of its drivers) on
it in a scratch directory.  The kinds of case:
  script   a TOP script of tests/scripts or examples/;
  pdb      a PDB file of the test data, read and written back by a small script;
  data     a file a script of tests/scripts or examples/ reads (alignments in
           PIR, FASTA and PAP, restraint files, sequence databases in text and
           binary, profiles in text and binary, topology and parameter files,
           residue matrices, atom files, lists), the script itself unchanged;
  library  a file of the library directory (topology, parameters, residue
           types, atom classes, feature definitions, bin and table files,
           matrices, the vocabulary and messages), seen by a run of a script
           of tests/scripts through a library list of its own;
  driver   a settings file or a data file of the drivers: the scan driver
           (the .ppscan settings of tests/scripts), the alignment driver (a
           family of tests/data) and the density-fitting driver (a map made
           here from a model of tests/data).
A text file is mutated line by line (characters, lines, numbers turned into
extremes, cuts); a binary file byte by byte (32-bit words turned into
extremes, flips, cuts, repeated or removed blocks); any file may also become
missing, empty, a directory, or a link to /dev/zero.  Each run must
  - end by itself (no hang: a limit of processor time per run),
  - end with exit status 0 or 1 (no crash), with no sanitizer report in its
    output (the programs built with the sanitizers are told to end with
    status SANITIZER_EXIT on a report, which the sanitizers otherwise end
    with status 1, as a clean refusal does),
  - not follow an error line ("E>") with exit status 0 at the default settings,
  - read back every coordinate, alignment and profile file it wrote.

    fuzz_inputs.py --trv <program> --libs <library list> --source <tree>
                   --work <scratch directory> [--drivers <directory>]
                   [--seed N] [--cases N] [--jobs N] [--timeout S]
                   [--kinds script,pdb,data,library,driver]

A script the mutation made endless (a jump back into a loop, say) is no
fault of the program: a run still executing the script's statements at the
time limit, or one whose log reached the file-size limit, counts as such.
A data, library or driver case that meets the time limit counts only when
the same run on the files as they were ends within it.
`--self-test PROGRAM` judges the runs of a small program with planted faults
(tests/failures/planted_fault.cpp, built with the sanitizers) and fails
unless every fault is caught and the clean runs pass.

A failing case is kept under <work>/failed/<case>/ with its inputs and log,
and the command line that repeats it is printed.  Statements that run shell
commands are taken out of the scripts before mutation.
"""
import argparse
import concurrent.futures
import glob
import math
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys

EXTREMES = ["0", "-0", "1e30", "-1e30", "nan", "inf", "-inf", "2147483647", "2147483648", "-2147483649",
            "16777217", "9999999999", "1.5", "-1", "0.0", "'", "''", ";", "#", "$(NOPE)", "${HOME}",
            "=", ",", "\\'", "99999999", "1E", ".", "-", "DEFAULT"]

PDB_SCRIPT = """READ_MODEL FILE_NAME = 'in.pdb'{fmt}
WRITE_MODEL FILE_NAME = 'out{ext}'{wfmt}
"""

# Written files the program reads back, by extension: the statements that
# read each (the first the name suggests; a mutated script may have asked for
# another format under that name, which is no fault).
_MODEL = "READ_MODEL FILE_NAME = '{name}', MODEL_FORMAT = '%s'\n"
_ALIGNMENT = "READ_ALIGNMENT FILE_NAME = '{name}', ALIGN_CODES = 'all', ALIGNMENT_FORMAT = '%s', " \
             "ATOM_FILES_DIRECTORY = '{dirs}'\n"
_PROFILE = "READ_PROFILE FILE_NAME = '{name}', PROFILE_FORMAT = '%s'\n"
_MODELS = [_MODEL % f for f in ("PDB", "CHARMM", "UHBD")]
_ALIGNMENTS = [_ALIGNMENT % f for f in ("PIR", "FASTA", "PAP")]
READABLE_OUTPUTS = {
    ".pdb": _MODELS, ".crd": [_MODEL % "CHARMM"] + _MODELS, ".uhbd": [_MODEL % "UHBD"] + _MODELS,
    ".ali": _ALIGNMENTS, ".pir": _ALIGNMENTS, ".fasta": [_ALIGNMENT % "FASTA"] + _ALIGNMENTS,
    ".pap": [_ALIGNMENT % "PAP"] + _ALIGNMENTS,
    ".prf": [_PROFILE % "TEXT", _PROFILE % "BINARY"],
}

# 32-bit words a binary file's counts and numbers become.
EXTREME_WORDS = [0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x01000001, 0x7F800000, 0xFF800000, 0x7FC00000,
                 0x7F7FFFFF, 0x00010000, 0x40000000]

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




def mutate_binary(rng, data):
    b = bytearray(data) or bytearray(b"\0")
    for _ in range(rng.randint(1, 4)):
        if not b:
            b = bytearray(b"\0")
        op = rng.randrange(6)
        i = rng.randrange(len(b))
        if op == 0:  # a 32-bit word (aligned, as the records hold them) becomes an extreme
            i &= ~3
            b[i:i + 4] = struct.pack("<I", rng.choice(EXTREME_WORDS))
        elif op == 1:  # flip bytes
            for _ in range(rng.randint(1, 8)):
                b[rng.randrange(len(b))] = rng.randrange(256)
        elif op == 2:  # cut the file here
            del b[i:]
        elif op == 3:  # a block repeated
            j = min(len(b), i + rng.randint(1, 64))
            b[i:i] = b[i:j]
        elif op == 4:  # a block removed
            del b[i:i + rng.randint(1, 64)]
        else:  # random bytes over a block
            for k in range(i, min(len(b), i + rng.randint(1, 32))):
                b[k] = rng.randrange(256)
    return bytes(b)


def mutate_file(rng, path):
    """Mutates the file in place; now and then it becomes missing, empty, a
    directory or a link to a device that never ends."""
    with open(path, "rb") as f:
        data = f.read()
    r = rng.random()
    if r < 0.03:
        os.remove(path)
        os.symlink("/dev/zero", path)
    elif r < 0.05:
        os.remove(path)
        os.mkdir(path)
    elif r < 0.07:
        os.remove(path)
    elif r < 0.09:
        open(path, "wb").close()
    else:
        if b"\0" in data[:4096]:
            data = mutate_binary(rng, data)
        else:
            data = mutate_text(rng, data.decode("latin-1")).encode("latin-1", errors="replace")
        with open(path, "wb") as f:
            f.write(data)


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


def script_inputs(script):
    """The folders a script reads its files from: its own folder beside it
    (tests/scripts/NAME/) and a data folder beside it (examples/data)."""
    src_dir = os.path.dirname(script)
    name = os.path.splitext(os.path.basename(script))[0]
    return [p for p in (os.path.join(src_dir, name), os.path.join(src_dir, "data")) if os.path.isdir(p)]


def data_corpus(scripts):
    """Scripts with files of their own to mutate."""
    return [s for s in scripts if script_inputs(s)]


def files_under(d):
    out = []
    for root, _, files in os.walk(d):
        out += [os.path.join(root, f) for f in sorted(files) if not os.path.islink(os.path.join(root, f))]
    return sorted(out)


def library_list(libs):
    """(LIB_TREVANIX directory, the lines of the library list)."""
    lines = open(libs).read().split("\n")
    lib_dir = next(ln.split(None, 1)[1].strip() for ln in lines if ln.startswith("LIB_TREVANIX"))
    return lib_dir.rstrip("/"), lines


def library_files(libs):
    lib_dir, _ = library_list(libs)
    return sorted(os.path.join(lib_dir, f) for f in os.listdir(lib_dir)
                  if os.path.isfile(os.path.join(lib_dir, f)) and not f.startswith(("README", "libs.lib")))


# The drivers' seeds: the scan driver's settings files of tests/scripts, and
# two made here from the project's data.
TALIGN_SETTINGS = """# A family of serine proteases (tests/data/sequences), aligned by sequence.
ALIGNMENT_FILE = family.fasta
ALIGNMENT_FORMAT = FASTA
OUTPUT_ALIGNMENT = family_out.ali
"""
EMFIT_SETTINGS = """map_file = target.xplor
map_format = xplor
grid_size = 16
grid_step = 2
resolution = 6
model_files = start.pdb
order = INPUT
region = SPECIFIC
search = NONE
rounds = 1
angular_step = 30
temperature = 1
solutions_kept = 1
density_function = GAUSS
filter = NONE
threshold = 0 0
docking_log = dock.log
seed = 17
"""


def driver_seeds(args):
    """{driver: [(settings file, {name in the case: source path})]}, the
    made seeds written under <work>/seeds."""
    seeds = os.path.join(args.work, "seeds")
    os.makedirs(seeds, exist_ok=True)
    out = {"ppscan_driver": [], "talign_driver": [], "emfit_driver": []}
    for p in sorted(glob.glob(os.path.join(args.source, "tests", "scripts", "*.ppscan"))):
        extra = {os.path.basename(d): d for d in script_inputs(p[:-len(".ppscan")] + ".top")}
        out["ppscan_driver"].append((p, extra))
    # Five sequences of the protease family.
    fasta = open(os.path.join(args.source, "tests", "data", "sequences", "proteases16.fasta")).read()
    family = ">" + ">".join(fasta.split(">")[1:6])
    for name, text in (("family.talign", TALIGN_SETTINGS), ("family.fasta", family)):
        with open(os.path.join(seeds, name), "w") as f:
            f.write(text)
    out["talign_driver"].append((os.path.join(seeds, "family.talign"),
                                 {"family.fasta": os.path.join(seeds, "family.fasta")}))
    # Ubiquitin's C-alpha atoms in the middle of a 16-point grid of 2 A, and
    # its density made of one Gaussian per atom.
    atoms = []
    for ln in open(os.path.join(args.source, "tests", "data", "pdb", "1ubq.pdb")):
        if ln.startswith("ATOM") and ln[12:16] == " CA ":
            atoms.append([float(ln[30:38]), float(ln[38:46]), float(ln[46:54]), ln])
    centre = [sum(a[k] for a in atoms) / len(atoms) for k in range(3)]
    with open(os.path.join(seeds, "start.pdb"), "w") as f:
        for a in atoms:
            for k in range(3):
                a[k] = a[k] - centre[k] + 16.0
            f.write(a[3][:30] + "%8.3f%8.3f%8.3f" % tuple(a[:3]) + a[3][54:])
        f.write("END\n")
    n, step = 16, 2.0
    lines = ["", "%8d" % 1, "%-20swritten here" % "target", "".join("%8d" % v for v in (n, 1, n) * 3),
             "".join("%12.5E" % v for v in (n * step,) * 3 + (90.0,) * 3), "ZYX"]
    for k in range(1, n + 1):
        lines.append("%8d" % k)
        values = []
        for j in range(1, n + 1):
            for i in range(1, n + 1):
                x, y, z = i * step, j * step, k * step
                values.append(sum(2.718281828 ** (-((x - a[0]) ** 2 + (y - a[1]) ** 2 + (z - a[2]) ** 2) / 8.0)
                                  for a in atoms))
        for m in range(0, len(values), 6):
            lines.append("".join("%12.5E" % v for v in values[m:m + 6]))
    lines += ["%8d" % -9999, "%12.4E %12.4E" % (0.0, 1.0)]
    with open(os.path.join(seeds, "target.xplor"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(seeds, "fit.emfit"), "w") as f:
        f.write(EMFIT_SETTINGS)
    out["emfit_driver"].append((os.path.join(seeds, "fit.emfit"),
                                {"target.xplor": os.path.join(seeds, "target.xplor"),
                                 "start.pdb": os.path.join(seeds, "start.pdb")}))
    return out


LOG_LIMIT = 8 << 20  # bytes a run may write to one file


def limit_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LOG_LIMIT, LOG_LIMIT))


# A run's time limit is processor time (RLIMIT_CPU: SIGXCPU at the limit),
# which a loaded machine does not stretch; the wall-clock limit only catches a
# run that waits without computing, and is wide for the same reason.
WALL_FACTOR = 12


def limits_of(cpu_seconds):
    def limit():
        limit_files()
        soft = max(1, int(math.ceil(cpu_seconds)))
        resource.setrlimit(resource.RLIMIT_CPU, (soft, soft + 1))
    return limit


def tail_of(path, n=65536):
    with open(path, "rb") as f:
        f.seek(0, 2)
        size = f.tell()
        f.seek(max(0, size - n))
        return f.read().decode(errors="replace")


# The exit status of a run that the sanitizers stopped with a report.
SANITIZER_EXIT = 86
# The first line of a report of AddressSanitizer (or its leak checker) and of
# UndefinedBehaviorSanitizer.
SANITIZER_REPORT = re.compile(r"ERROR: (?:Address|Leak|UndefinedBehavior)Sanitizer|runtime error:")


def sanitizer_env(env):
    """The environment with the sanitizers told to stop at the first report
    and end with SANITIZER_EXIT (options given in the environment kept, the
    exit status put last so that it wins); no effect on a program built
    without them."""
    env = dict(env)
    env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS", "detect_leaks=0"),
                                               "exitcode=%d" % SANITIZER_EXIT) if o)
    env["UBSAN_OPTIONS"] = ":".join(o for o in (env.get("UBSAN_OPTIONS", "print_stacktrace=1"), "halt_on_error=1",
                                                "exitcode=%d" % SANITIZER_EXIT) if o)
    return env


def run_program(args, cwd, command, log_path, timeout, libs=None, endless_check=True):
    """(exit status, log); status None for a hang, ENDLESS for a script that
    kept running its own statements (a loop the mutation made: the trace
    shows statements still being executed)."""
    env = sanitizer_env(os.environ)
    if libs or args.libs:
        env["LIBS_LIB100"] = os.path.abspath(libs or args.libs)
    try:
        p = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=WALL_FACTOR * timeout, preexec_fn=limits_of(timeout))
        status, out = p.returncode, p.stdout.decode(errors="replace")
        if status in (-signal.SIGXCPU, -signal.SIGKILL):
            status, out = None, ""
    except subprocess.TimeoutExpired:
        status, out = None, ""
    if status is None or status == -signal.SIGXFSZ:
        tail = tail_of(log_path) if os.path.exists(log_path) else ""
        os.path.exists(log_path) and os.remove(log_path)
        endless = endless_check and tail.count("TOP_________>") >= 20
        return (ENDLESS if endless else None), tail
    log = open(log_path, errors="replace").read() if os.path.isfile(log_path) else ""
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
    report = SANITIZER_REPORT.search(log)
    if report:
        return "%s: sanitizer report (exit status %d)\n%s" % (what, status, log[max(0, report.start() - 200):][:3000])
    if status not in (0, 1):
        return "%s: exit status %d\n%s" % (what, status, log[-3000:])
    if status == 0 and error_lines(log) and default_error_settings(log):
        return "%s: error lines with exit status 0: %s" % (what, error_lines(log)[:3])
    return None



def copy_inputs(script, d):
    for src in script_inputs(script):
        shutil.copytree(src, os.path.join(d, os.path.basename(src)), symlinks=True)


def prepare(args, case, d, mutate):
    """Fills the case directory; returns (command, log path, library list).
    `mutate` False gives the same run on the files as they were."""
    rng = random.Random(case.seed)
    trv = os.path.abspath(args.trv)
    job = os.path.join(d, "job.log")
    if case.kind == "script":
        copy_inputs(case.source, d)
        text = open(case.source, errors="replace").read()
        with open(os.path.join(d, "job.top"), "w", errors="replace") as f:
            f.write(no_shell(mutate_text(rng, no_shell(text)) if mutate else no_shell(text)))
        return [trv, "job.top"], job, None
    if case.kind == "pdb":
        text = open(case.source, errors="replace").read()
        ext, fmt = rng.choice([(".pdb", "PDB"), (".pdb", "PDB"), (".crd", "CHARMM"), (".uhbd", "UHBD"),
                               (".cif", "MMCIF"), (".grasp", "GRASP")])
        with open(os.path.join(d, "in.pdb"), "w", errors="replace") as f:
            f.write(mutate_text(rng, text) if mutate else text)
        with open(os.path.join(d, "job.top"), "w") as f:
            f.write(PDB_SCRIPT.format(fmt="", ext=ext, wfmt=", MODEL_FORMAT = '%s'" % fmt))
        return [trv, "job.top"], job, None
    if case.kind == "data":
        copy_inputs(case.source, d)
        target = rng.choice(files_under(d))
        if mutate:
            mutate_file(rng, target)
        with open(os.path.join(d, "job.top"), "w", errors="replace") as f:
            f.write(no_shell(open(case.source, errors="replace").read()))
        return [trv, "job.top"], job, None
    if case.kind == "library":
        script, lib_name = case.source
        copy_inputs(script, d)
        with open(os.path.join(d, "job.top"), "w", errors="replace") as f:
            f.write(no_shell(open(script, errors="replace").read()))
        # The library directory of the case: links to the project's files,
        # the one mutated file a copy.
        lib_dir, lines = library_list(args.libs)
        own = os.path.join(d, "caselib")
        os.makedirs(own)
        for f in os.listdir(lib_dir):
            os.symlink(os.path.join(lib_dir, f), os.path.join(own, f))
        os.remove(os.path.join(own, lib_name))
        shutil.copy(os.path.join(lib_dir, lib_name), os.path.join(own, lib_name))
        if mutate:
            mutate_file(rng, os.path.join(own, lib_name))
        libs = os.path.join(d, "case_libs.lib")
        with open(libs, "w") as f:
            for ln in lines:
                parts = ln.split(None, 1)
                if not ln.startswith("#") and len(parts) == 2 and parts[1].strip().startswith(lib_dir):
                    ln = parts[0] + " " + own + parts[1].strip()[len(lib_dir):]
                f.write(ln + "\n")
        return [trv, "job.top"], job, libs
    # A driver: its settings file and the files it names.
    driver, settings, extra = case.source
    name = "job" + os.path.splitext(settings)[1]
    shutil.copy(settings, os.path.join(d, name))
    for dest, src in extra.items():
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(d, dest), symlinks=True)
        else:
            shutil.copy(src, os.path.join(d, dest))
    if mutate:
        mutate_file(rng, rng.choice(files_under(d)))
    return [os.path.join(os.path.abspath(args.drivers), driver), name], os.path.join(d, name + ".log"), None


def alignment_dirs(d):
    """Every folder of the case, for the atom files of a written alignment."""
    dirs = ["."] + sorted(os.path.relpath(root, d) for root, _, _ in os.walk(d) if root != d)
    return ":".join(dirs)[:250]


def read_back(args, d, fn, libs):
    """None when the program reads the written file back, else the problem."""
    ext = os.path.splitext(fn)[1].lower()
    first = None
    for k, template in enumerate(READABLE_OUTPUTS[ext]):
        rb = os.path.join(d, "readback_%s_%d.top" % (re.sub(r"[^A-Za-z0-9]", "_", fn), k))
        with open(rb, "w") as f:
            # A quote inside a quoted value is written twice.
            f.write(template.format(name=fn.replace("'", "''"), dirs=alignment_dirs(d)))
        st2, log2 = run_program(args, d, [os.path.abspath(args.trv), os.path.basename(rb)], rb[:-4] + ".log",
                                args.timeout, libs, endless_check=False)
        # A read that crashes or hangs is a fault whatever the other formats do.
        if st2 is None or st2 not in (0, 1) or SANITIZER_REPORT.search(log2):
            return check_run(st2, log2, "reading back %s" % fn)
        if st2 == 0:
            return None
        if first is None:
            first = (st2, log2)
    # A written alignment may name the atom files of models that the case
    # never wrote: reading it in its own form then fails on those files
    # alone, which says nothing of the written file.
    if ext in (".ali", ".pir") and all(ln[8:11] in ("217", "225", "826") or ln.startswith("recover")
                                       for ln in error_lines(first[1])):
        return None
    return "written file %s is not read back (exit %s)\n%s" % (fn, first[0], "\n".join(error_lines(first[1])))


def run_case(args, case):
    d = os.path.join(args.work, "case%04d" % case.index)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    command, log_path, libs = prepare(args, case, d, True)
    before = set(os.listdir(d))
    status, log = run_program(args, d, command, log_path, args.timeout, libs, endless_check=case.kind == "script")
    problem = check_run(status, log, "run")
    if status is None and case.kind in ("data", "library", "driver"):
        # A run that meets the time limit on the files as they were too is
        # just a long run.
        c = d + "_asis"
        shutil.rmtree(c, ignore_errors=True)
        os.makedirs(c)
        command2, log2_path, libs2 = prepare(args, case, c, False)
        st_c, _ = run_program(args, c, command2, log2_path, args.timeout, libs2, endless_check=False)
        shutil.rmtree(c, ignore_errors=True)
        if st_c is None:
            problem = None
            status = ENDLESS
    # Every coordinate, alignment and profile file written is read back.
    if problem is None and status != ENDLESS:
        for fn in sorted(set(os.listdir(d)) - before):
            ext = os.path.splitext(fn)[1].lower()
            if ext not in READABLE_OUTPUTS or fn.startswith(("job", "readback_")) or not os.path.isfile(
                    os.path.join(d, fn)):
                continue
            problem = read_back(args, d, fn, libs)
            if problem:
                break
    if problem:
        keep = os.path.join(args.work, "failed", "case%04d" % case.index)
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(d, keep, symlinks=True)
    shutil.rmtree(d, ignore_errors=True)
    return problem


KINDS = ("script", "pdb", "data", "library", "driver")


def self_test(args):
    """Judges the runs of the planted-fault program: each fault must be
    called one, and the clean runs must pass.  0 when all is as it should be."""
    os.makedirs(args.work, exist_ok=True)
    program = os.path.abspath(args.self_test)
    bad = []
    # (mode, a fault expected)
    for mode, fault in (("heap-read", True), ("overflow", True), ("error-ok", True), ("refuse", False),
                        ("ok", False)):
        status, log = run_program(args, args.work, [program, mode], os.path.join(args.work, "none.log"),
                                  args.timeout, endless_check=False)
        problem = check_run(status, log, "run")
        print("%-9s exit status %s: %s" % (mode, status, (problem or "clean").splitlines()[0]))
        if bool(problem) != fault:
            bad.append("%s: %s" % (mode, "not caught" if fault else "called a fault"))
        # The sanitizers end with a status of their own, not with a refusal's.
        if mode in ("heap-read", "overflow") and status != SANITIZER_EXIT:
            bad.append("%s: exit status %s, not %d" % (mode, status, SANITIZER_EXIT))
    # A report is a fault by its text alone, whatever the exit status says.
    for status, text in ((1, "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020"),
                         (0, "x.cpp:3:5: runtime error: signed integer overflow"),
                         (1, "==7==ERROR: LeakSanitizer: detected memory leaks")):
        if not check_run(status, text, "run"):
            bad.append("report with exit status %d not caught: %s" % (status, text))
    for b in bad:
        print("FAIL", b)
    print("self-test: %d failures" % len(bad))
    return 1 if bad else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv")
    ap.add_argument("--libs")
    ap.add_argument("--source")
    ap.add_argument("--work", required=True)
    ap.add_argument("--self-test", metavar="PROGRAM",
                    help="judge the runs of the planted-fault program (tests/failures/planted_fault.cpp)")
    ap.add_argument("--drivers", help="directory of the drivers (default: the program's)")
    ap.add_argument("--seed", type=int, default=26)
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--first", type=int, default=0, help="run only from this case on")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=5.0)
    ap.add_argument("--kinds", default=",".join(KINDS), help="the kinds of case to draw from")
    args = ap.parse_args()
    args.work = os.path.abspath(args.work)
    if args.self_test:
        return self_test(args)
    if not (args.trv and args.libs and args.source):
        ap.error("--trv, --libs and --source are required")
    args.drivers = args.drivers or os.path.dirname(os.path.abspath(args.trv))
    kinds = [k for k in args.kinds.split(",") if k]
    if any(k not in KINDS for k in kinds):
        print("unknown kind in", args.kinds)
        return 2
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    scripts, pdbs = corpus(args.source)
    if not scripts or not pdbs:
        print("no inputs found under", args.source)
        return 1
    data_scripts = data_corpus(scripts)
    libs = library_files(args.libs)
    drivers = [(drv, s, extra) for drv, seeds in sorted(driver_seeds(args).items())
               if os.path.exists(os.path.join(args.drivers, drv)) for s, extra in seeds]
    # Shares of the kinds: scripts and PDB files as before, then the readers.
    weights = {"script": 0.3, "pdb": 0.2, "data": 0.25, "library": 0.15, "driver": 0.1}
    if not drivers:
        weights["driver"] = 0
    pool = [k for k in kinds if weights[k] > 0]
    master = random.Random(args.seed)
    cases = []
    for i in range(args.cases):
        x = master.random() * sum(weights[k] for k in pool)
        kind = pool[-1]
        for k in pool:
            if x < weights[k]:
                kind = k
                break
            x -= weights[k]
        if kind == "script":
            src = master.choice(scripts)
        elif kind == "pdb":
            src = master.choice(pdbs)
        elif kind == "data":
            src = master.choice(data_scripts)
        elif kind == "library":
            src = (master.choice(data_scripts), os.path.basename(master.choice(libs)))
        else:
            src = master.choice(drivers)
        cases.append(Case(i, kind, src, master.getrandbits(32)))
    cases = cases[args.first:]
    failures = 0
    counts = {k: 0 for k in KINDS}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool_:
        for case, problem in zip(cases, pool_.map(lambda c: run_case(args, c), cases)):
            counts[case.kind] += 1
            if problem:
                failures += 1
                print("FAIL case %d (%s %s): %s" % (case.index, case.kind, describe(case, args.source), problem))
                print("  repeat: %s --seed %d --cases %d --first %d --kinds %s" %
                      (sys.argv[0], args.seed, case.index + 1, case.index, args.kinds))
    print("%d cases (%s), %d failures (seed %d)" %
          (len(cases), ", ".join("%d %s" % (counts[k], k) for k in KINDS if counts[k]), failures, args.seed))
    return 1 if failures else 0


def describe(case, source):
    if case.kind == "library":
        return "%s with lib/%s" % (os.path.relpath(case.source[0], source), case.source[1])
    if case.kind == "driver":
        return "%s %s" % (case.source[0], os.path.basename(case.source[1]))
    return os.path.relpath(case.source, source)


if __name__ == "__main__":
    sys.exit(main())
