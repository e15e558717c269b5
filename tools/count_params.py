#!/usr/bin/env python3
"""List the functions of src/ by their number of parameters.

Reads the signatures of every function definition and declaration under src/
(.h, .cpp, .inc) from Universal Ctags and counts the top-level commas of each
parameter list (brackets, parentheses and template arguments nest).  A
function declared and defined counts once, by name and file stem.

    python3 tools/count_params.py            # the longest twenty
    python3 tools/count_params.py --top 10
    python3 tools/count_params.py --max 12   # exit 1 when one takes more
    python3 tools/count_params.py --self-test

Exit status 77 (a skipped test) when Universal Ctags is not installed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def count_params(sig):
    sig = sig.strip()
    if sig.startswith("("):
        sig = sig[1:]
    close = 0
    depth = 0
    for i, ch in enumerate(sig):
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            if depth == 0:
                close = i
                break
            depth -= 1
    else:
        close = len(sig)
    body = sig[:close].strip()
    if body in ("", "void"):
        return 0
    depth = 0
    n = 1
    for ch in body:
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
        elif ch == "," and depth == 0:
            n += 1
    return n


def self_test():
    """A tree of two functions, of 13 and 12 parameters (template arguments,
    a function type and a default holding commas among them): --max 12
    lists the first and fails; --max 13 passes."""
    fixture = (
        "#include <map>\n"
        "int wide(int a, std::map<int, int> b, void (*f)(int, int), int c, int d, int e, int g,\n"
        "         int h, int i, int j, int k, int l, int m = f2(1, 2));\n"
        "int fits(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l) { return a; }\n")
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        with open(os.path.join(root, "src", "x.h"), "w") as f:
            f.write(fixture)
        me = [sys.executable, os.path.abspath(__file__), "--root", root]
        strict = subprocess.run(me + ["--max", "12"], capture_output=True, text=True)
        loose = subprocess.run(me + ["--max", "13"], capture_output=True, text=True)
    rows = [line.split()[:2] for line in strict.stdout.splitlines()]
    ok = strict.returncode == 1 and loose.returncode == 0 and rows == [["13", "wide"], ["12", "fits"]]
    print("self-test %s: %s (exit %d with --max 12, %d with --max 13)"
          % ("passed" if ok else "FAILED", rows, strict.returncode, loose.returncode))
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--top", type=int, default=20)
    ap.add_argument("--max", type=int, default=None)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--self-test", action="store_true")
    args = ap.parse_args()
    if shutil.which("ctags") is None:
        print("count_params: ctags (Universal Ctags) is not installed", file=sys.stderr)
        return 77
    if args.self_test:
        return self_test()
    out = subprocess.run(
        ["ctags", "-R", "--languages=C++", "--langmap=C++:+.inc", "--c++-kinds=fp", "--fields=+nS",
         "--sort=no", "-f", "-", "src"],
        cwd=args.root, capture_output=True, text=True, check=True).stdout
    best = {}
    for line in out.splitlines():
        parts = line.split("\t")
        name, path = parts[0], parts[1]
        sig = None
        lineno = "?"
        for f in parts[3:]:
            if f.startswith("signature:"):
                sig = f[len("signature:"):]
            elif f.startswith("line:"):
                lineno = f[len("line:"):]
        if sig is None:
            continue
        n = count_params(sig)
        key = (name, os.path.splitext(path)[0], n)
        if key not in best:
            best[key] = (n, name, f"{path}:{lineno}")
    rows = sorted(best.values(), key=lambda r: (-r[0], r[1]))
    for n, name, where in rows[:args.top]:
        print(f"{n:3d}  {name:40s} {where}")
    if args.max is not None:
        over = [r for r in rows if r[0] > args.max]
        if over:
            print(f"{len(over)} functions take more than {args.max} parameters", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
