#!/usr/bin/env python3
"""Runs that cannot finish their writing end as failures and lose nothing.

  - The script's own file (OPEN_FILE with FILE_STATUS OLD, UNKNOWN, or APPEND
    access) is written through a copy: a run killed half way through writing
    it (SIGXFSZ from a file-size limit) leaves it byte for byte as it was; a
    write refused by the limit (the signal ignored: EFBIG, as on a full disk)
    is an error, exit status 1, the file as it was and no temporary left.
  - The hidden temporary the killed run left is removed at the next start in
    that directory (message 829); files that only look like one, and a
    temporary another program still holds locked, stay.  In another folder
    it is removed (829) when a later run writes that file; another live
    run's temporary of the file, and one of a file not written, stay.
  - A log that cannot be written (standard output on /dev/full, a log file cut
    by the size limit) ends the run with exit status 1 and message 827 on
    standard error.
  - An allocation the system refuses (ALIGN_SEQUENCES of two long sequences
    under an address-space limit of 300 MB) is message 828 and exit status 1, the log
    complete to its last line (skipped under the sanitizers, whose allocator
    ends the process itself).

    run_failures.py --trv <program> --libs <library list> --work <scratch directory> [--no-memory]
"""
import argparse
import fcntl
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys

OLD = b"".join(b"old line %04d of the user file: it must survive\n" % i for i in range(200))
LIMIT = 64 << 10  # bytes a run may write to one file

# Writes 2,000 lines of 120 characters (240 KB) to unit 21, the statement
# trace off so that the log stays far below the limit.  A file opened to be
# read and written has its first line read first; one opened to be added to
# stands at its end, where reading is an error.
USER_FILE_SCRIPT = """NO_OPERATION OUTPUT_CONTROL = 1 0 1 1 1
OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = 'user.txt', FILE_STATUS = {status}{access}
{read}INTEGER DECLARED_NAMES = I
DO I = 1, 2000, 1
WRITE_LINE FILE_UNIT = 21, OUTPUT_WORDS = '{words}'
END_DO
CLOSE_FILE FILE_UNIT = 21
"""
WORDS = "x" * 119
MODES = [("OLD", ""), ("UNKNOWN", ""), ("OLD", ", FILE_ACCESS = APPEND"), ("UNKNOWN", ", FILE_ACCESS = APPEND")]

def read_line(access):
    return "" if "APPEND" in access else "READ_LINE FILE_UNIT = 21\n"


TEMP = re.compile(r"^\.user\.txt\.trvtmp\.[A-Za-z0-9]{6}$")


def limits(fsize=None, ignore_xfsz=False, address_space=None):
    def f():
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore_xfsz else signal.SIG_DFL)
    return f


def run(args, d, script_name, script, stdin=False, stdout=subprocess.PIPE, **kw):
    """Runs the script (from standard input, as "-", when `stdin`)."""
    path = os.path.join(d, script_name)
    with open(path, "w") as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=args.libs)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    with open(path) as inp:
        return subprocess.run([args.trv, "-" if stdin else script_name], cwd=d, env=env,
                              stdin=inp if stdin else subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                              timeout=300, **kw)


def fresh(work, name):
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


def read(path):
    with open(path, "rb") as f:
        return f.read()


def log_of(d, job):
    p = os.path.join(d, job + ".log")
    return open(p, errors="replace").read() if os.path.exists(p) else ""


def messages(text, number):
    """The lines of message `number` ("routine_NNNNE> text")."""
    return [ln for ln in text.splitlines() if ln[7:11].lstrip("_") == str(number) and ln[12:13] == ">"]


def user_file_cases(args, errors):
    for status, access in MODES:
        label = status + access.replace(", FILE_ACCESS = ", "_")
        script = USER_FILE_SCRIPT.format(status=status, access=access, words=WORDS, read=read_line(access))
        # Killed half way (the default action of SIGXFSZ): the file as it was,
        # the temporary left behind for the next run to clear.
        d = fresh(args.work, "killed_" + label)
        with open(os.path.join(d, "user.txt"), "wb") as f:
            f.write(OLD)
        p = run(args, d, "job.top", script, preexec_fn=limits(fsize=LIMIT))
        if p.returncode != -signal.SIGXFSZ:
            errors.append("%s killed: exit %s, expected the signal SIGXFSZ" % (label, p.returncode))
        if read(os.path.join(d, "user.txt")) != OLD:
            errors.append("%s killed: the user file changed" % label)
        temps = [n for n in os.listdir(d) if TEMP.match(n)]
        if len(temps) != 1:
            errors.append("%s killed: temporaries left %s, expected one" % (label, temps))
        # A write the limit refuses: an error, the file as it was, nothing left.
        d = fresh(args.work, "refused_" + label)
        with open(os.path.join(d, "user.txt"), "wb") as f:
            f.write(OLD)
        p = run(args, d, "job.top", script, preexec_fn=limits(fsize=LIMIT, ignore_xfsz=True))
        log = log_of(d, "job")
        if p.returncode != 1:
            errors.append("%s refused: exit %s, expected 1" % (label, p.returncode))
        if not any("user.txt" in ln for ln in messages(log, 228)):
            errors.append("%s refused: no message 228 naming the file" % label)
        if read(os.path.join(d, "user.txt")) != OLD:
            errors.append("%s refused: the user file changed" % label)
        if sorted(os.listdir(d)) != ["job.log", "job.top", "user.txt"]:
            errors.append("%s refused: the directory holds %s" % (label, sorted(os.listdir(d))))
        # Control: written whole, appended to with APPEND, exit 0.
        d = fresh(args.work, "control_" + label)
        with open(os.path.join(d, "user.txt"), "wb") as f:
            f.write(OLD)
        p = run(args, d, "job.top", script)
        new = (WORDS + "\n").encode() * 2000
        want = OLD + new if access else OLD.split(b"\n")[0] + b"\n" + new
        if p.returncode != 0 or read(os.path.join(d, "user.txt")) != want:
            errors.append("%s control: exit %s, file as expected: %s" %
                          (label, p.returncode, read(os.path.join(d, "user.txt")) == want))
        if sorted(os.listdir(d)) != ["job.log", "job.top", "user.txt"]:
            errors.append("%s control: the directory holds %s" % (label, sorted(os.listdir(d))))


def cleanup_case(args, errors):
    """The next start clears what killed runs left, and nothing else."""
    d = fresh(args.work, "cleanup")
    with open(os.path.join(d, "user.txt"), "wb") as f:
        f.write(OLD)
    p = run(args, d, "job.top", USER_FILE_SCRIPT.format(status="OLD", access="", words=WORDS, read=read_line("")),
            preexec_fn=limits(fsize=LIMIT))
    left = [n for n in os.listdir(d) if TEMP.match(n)]
    # Names that only look like the program's temporaries, and a temporary
    # a running program holds locked.
    decoys = [".user.txt.abcdef", ".user.txt.trvtmp.abcde", ".user.txt.trvtmp.abc_ef", "user.txt.trvtmp.ABCDEF",
              ".trvz-abc", ".trvz-ABCDEFG", ".trvtmp.ABCDEF", "notes.trvtmp.123456"]
    for n in decoys + [".held.trvtmp.Q1w2E3", ".trvz-Zz9Yy8"]:
        with open(os.path.join(d, n), "wb") as f:
            f.write(b"not the program's\n")
    held = open(os.path.join(d, ".held.trvtmp.Q1w2E3"), "rb")
    fcntl.flock(held, fcntl.LOCK_EX)
    # Made long ago (a temporary made a moment ago may not be locked yet).
    for n in os.listdir(d):
        os.utime(os.path.join(d, n), (1e9, 1e9))
    p = run(args, d, "next.top", "NO_OPERATION\n")
    log = log_of(d, "next")
    held.close()
    removed = sorted(m.split()[-1] for m in messages(log, 829))
    expected = sorted(left + [".trvz-Zz9Yy8"])
    if p.returncode != 0 or removed != expected:
        errors.append("cleanup: exit %s, removed %s, expected %s" % (p.returncode, removed, expected))
    still = set(os.listdir(d))
    for n in decoys + [".held.trvtmp.Q1w2E3"]:
        if n not in still:
            errors.append("cleanup: %s was removed" % n)
    for n in expected:
        if n in still:
            errors.append("cleanup: %s is still there" % n)
    if read(os.path.join(d, "user.txt")) != OLD:
        errors.append("cleanup: the user file changed")
    # A temporary of another run that has just been made stays.
    with open(os.path.join(d, ".new.trvtmp.AbCdEf"), "wb") as f:
        f.write(b"being written\n")
    run(args, d, "again.top", "NO_OPERATION\n")
    if not os.path.exists(os.path.join(d, ".new.trvtmp.AbCdEf")):
        errors.append("cleanup: a temporary made a moment ago was removed")


def subfolder_case(args, errors):
    """A killed run's temporary outside the starting folder goes when a later run writes that file."""
    d = fresh(args.work, "subfolder")
    sub = os.path.join(d, "sub")
    os.makedirs(sub)
    with open(os.path.join(sub, "user.txt"), "wb") as f:
        f.write(OLD)
    script = USER_FILE_SCRIPT.format(status="OLD", access="", words=WORDS,
                                     read=read_line("")).replace("'user.txt'", "'sub/user.txt'")
    p = run(args, d, "job.top", script, preexec_fn=limits(fsize=LIMIT))
    left = [n for n in os.listdir(sub) if TEMP.match(n)]
    if p.returncode != -signal.SIGXFSZ or len(left) != 1:
        errors.append("subfolder killed: exit %s, temporaries left %s" % (p.returncode, left))
        return
    # The temporary of the same file that another run is writing now, and a
    # left-behind one of a file the next run does not write: both stay.
    live, other = ".user.txt.trvtmp.LiVe99", ".notes.txt.trvtmp.OtHeR1"
    for n in (live, other):
        with open(os.path.join(sub, n), "wb") as f:
            f.write(b"half written\n")
    for n in os.listdir(sub):
        os.utime(os.path.join(sub, n), (1e9, 1e9))
    held = open(os.path.join(sub, live), "rb")
    fcntl.flock(held, fcntl.LOCK_EX)
    p = run(args, d, "next.top", "OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = 'sub/user.txt', FILE_STATUS = OLD\n"
            "WRITE_LINE FILE_UNIT = 21, OUTPUT_WORDS = 'new'\nCLOSE_FILE FILE_UNIT = 21\n")
    held.close()
    removed = [m.split()[-1] for m in messages(log_of(d, "next"), 829)]
    if p.returncode != 0 or removed != ["sub/" + left[0]]:
        errors.append("subfolder: exit %s, removed %s, expected %s" % (p.returncode, removed, ["sub/" + left[0]]))
    if sorted(os.listdir(sub)) != sorted([other, live, "user.txt"]):
        errors.append("subfolder: the folder holds %s" % sorted(os.listdir(sub)))
    if read(os.path.join(sub, "user.txt")) != b"new\n":
        errors.append("subfolder: the user file is not what the run wrote")


def log_cases(args, errors):
    script = "NO_OPERATION\n" * 20
    # Standard output as the log, on a device that is always full.
    d = fresh(args.work, "log_dev_full")
    with open("/dev/full", "wb") as full:
        p = run(args, d, "s.top", script, stdin=True, stdout=full)
    err = p.stderr.decode(errors="replace")
    if p.returncode != 1 or not messages(err, 827) or "standard output" not in err:
        errors.append("log on /dev/full: exit %s, standard error %r" % (p.returncode, err[-300:]))
    # Control: the same run to a pipe.
    p = run(args, d, "s.top", script, stdin=True)
    if p.returncode != 0 or b"Total CPU time" not in p.stdout or p.stderr:
        errors.append("log to a pipe: exit %s, standard error %r" % (p.returncode, p.stderr[-300:]))
    # A log file that reaches the file-size limit (a full disk for the log).
    d = fresh(args.work, "log_file_limit")
    long_script = "".join("NO_OPERATION\n" for _ in range(3000))
    p = run(args, d, "job.top", long_script, preexec_fn=limits(fsize=8192, ignore_xfsz=True))
    err = p.stderr.decode(errors="replace")
    if p.returncode != 1 or not any("job.log" in ln for ln in messages(err, 827)):
        errors.append("log file at the size limit: exit %s, standard error %r" % (p.returncode, err[-300:]))


def memory_case(args, errors):
    d = fresh(args.work, "memory")
    rng = random.Random(44)
    with open(os.path.join(d, "long.ali"), "w") as f:
        for code in ("longa", "longb"):
            seq = "".join(rng.choice("ACDEFGHIKLMNPQRSTVWY") for _ in range(30000))
            f.write(">P1;%s\nsequence:%s:::::::0.00: 0.00\n" % (code, code))
            f.write("\n".join(seq[i:i + 75] for i in range(0, len(seq), 75)) + "*\n")
    p = run(args, d, "job.top", "READ_ALIGNMENT FILE_NAME = 'long.ali', ALIGN_CODES = 'all'\nALIGN_SEQUENCES\n",
            preexec_fn=limits(address_space=300 << 20))
    log = log_of(d, "job")
    last = log.rstrip("\n").split("\n")[-1] if log else ""
    if p.returncode != 1 or not messages(log, 828) or not last.startswith("Total CPU time"):
        errors.append("allocation failure: exit %s, message 828 %s, last line %r, standard error %r" %
                      (p.returncode, messages(log, 828), last, p.stderr[-300:]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--no-memory", action="store_true", help="leave out the allocation case (sanitizer builds)")
    args = ap.parse_args()
    args.trv, args.libs, args.work = map(os.path.abspath, (args.trv, args.libs, args.work))
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    errors = []
    user_file_cases(args, errors)
    cleanup_case(args, errors)
    subfolder_case(args, errors)
    log_cases(args, errors)
    if not args.no_memory:
        memory_case(args, errors)
    for e in errors:
        print("FAIL", e)
    print("%d failures" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
