#!/usr/bin/env python3
"""The command line of the program: what each form writes, where, and with what exit status.

  - "--help" and "-h": the usage line on standard output, exit status 0.
  - Any other argument that starts with "-" (but "-" alone): the usage line on
    standard error, exit status 1.
  - No argument or two: the usage line and an empty line on standard output,
    exit status 1.
  - A script that cannot be found: its message (230, naming it) on standard
    error as well as in the log, exit status 1.
  - Only a script name makes a log file; an option never does.

    command_line.py --trv <program> --libs <library list> --work <scratch directory>
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

USAGE = r"usage: trv\d{3} script\[\.top\]\n"
SCRIPT = "NO_OPERATION\n"

# arguments, standard input, exit status, standard output, standard error
# (regular expressions, matched whole), the files the run leaves besides ok.top.
CASES = [
    (["--help"], None, 0, USAGE, "", []),
    (["-h"], None, 0, USAGE, "", []),
    (["--version"], None, 1, "", USAGE, []),
    (["-v"], None, 1, "", USAGE, []),
    (["--"], None, 1, "", USAGE, []),
    (["-ok.top"], None, 1, "", USAGE, []),
    ([], None, 1, USAGE + r"\n", "", []),
    (["ok.top", "ok.top"], None, 1, USAGE + r"\n", "", []),
    (["--help", "ok.top"], None, 1, USAGE + r"\n", "", []),
    (["nosuch"], None, 1, "", r"fullfn__230E> Input file nosuch not found [^\n]*\n", ["nosuch.log"]),
    (["nosuch.top"], None, 1, "", r"fullfn__230E> Input file nosuch\.top not found [^\n]*\n", ["nosuch.log"]),
    (["ok.top"], None, 0, "", "", ["ok.log"]),
    (["ok"], None, 0, "", "", ["ok.log"]),
    (["-"], SCRIPT, 0, r"(?s).*\nTotal CPU time \[seconds\] +: +[0-9.]+\n", "", []),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    trv, libs, work = map(os.path.abspath, (args.trv, args.libs, args.work))
    env = dict(os.environ, LIBS_LIB100=libs)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    errors = []
    for k, (argv, stdin, status, out, err, files) in enumerate(CASES):
        d = os.path.join(work, "case%02d" % k)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        with open(os.path.join(d, "ok.top"), "w") as f:
            f.write(SCRIPT)
        p = subprocess.run([trv] + argv, cwd=d, env=env, input=(stdin or "").encode(), capture_output=True,
                           timeout=120)
        label = "trevanix %s" % " ".join(argv)
        got_out, got_err = p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
        if p.returncode != status:
            errors.append("%s: exit status %s, expected %s" % (label, p.returncode, status))
        if not re.fullmatch(out, got_out):
            errors.append("%s: standard output %r, expected %r" % (label, got_out[-300:], out))
        if not re.fullmatch(err, got_err):
            errors.append("%s: standard error %r, expected %r" % (label, got_err[-300:], err))
        left = sorted(n for n in os.listdir(d) if n != "ok.top")
        if left != sorted(files):
            errors.append("%s: files made %s, expected %s" % (label, left, sorted(files)))
        for log in files:
            text = open(os.path.join(d, log), errors="replace").read()
            if not text.rstrip("\n").split("\n")[-1].startswith("Total CPU time"):
                errors.append("%s: the log %s does not end with the time report" % (label, log))
            if status != 0 and got_err and got_err.strip() not in text:
                errors.append("%s: the log %s lacks what standard error says" % (label, log))
    for e in errors:
        print("FAIL", e)
    print("%d cases, %d failures" % (len(CASES), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
