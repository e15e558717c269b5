#!/usr/bin/env python3
"""Checks that every source file includes only headers of the folders its own
folder may use (tools/layering.tsv), and that the table itself runs one way.

Usage: check_layering.py <source root> <table>
       check_layering.py --self-test <table>

Every include of a file under src/<folder>/ (.h, .cpp and .inc files) is
checked, in each form: "folder/x.h", <folder/x.h>, "../folder/x.h" and "x.h"
(the file's own folder).  An include of a folder the table does not allow, a
folder the table does not list, and a table in which two folders may include
each other (or any longer circle of folders) are reported.  Exit status 1
when anything is wrong.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")


def read_table(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            folder, _, rest = line.partition("\t")
            folder = folder.strip()
            if not folder or folder in allowed:
                sys.exit(f"{path}:{lineno}: bad or repeated folder line: {line!r}")
            allowed[folder] = set(rest.split()) | {folder}
    return allowed


def table_circles(allowed):
    """The circles of the table (a folder that may include itself through
    others), each as a list of folders; empty when dependencies run one way."""
    circles, state = [], {}

    def visit(folder, path):
        state[folder] = 1
        path.append(folder)
        for used in sorted(allowed.get(folder, ())):
            if used == folder or used not in allowed:
                continue
            if state.get(used) == 1:
                circles.append(path[path.index(used):] + [used])
            elif used not in state:
                visit(used, path)
        path.pop()
        state[folder] = 2

    for folder in sorted(allowed):
        if folder not in state:
            visit(folder, [])
    return circles


def included_folder(root, fpath, folder, bracket, target):
    """The source folder an include names, or None for a header from outside
    the source tree (a system or library header)."""
    if target.startswith(("./", "../")):
        resolved = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(fpath), target)), root)
        if resolved.startswith(".."):
            return None
        return resolved.split(os.sep)[0]
    if "/" not in target:
        return folder if bracket == '"' else None
    first = target.split("/")[0]
    return first if os.path.isdir(os.path.join(root, first)) else None


def check(root, table):
    allowed = read_table(table)
    faults = [f"{table}: the folders {' -> '.join(c)} may include each other; dependencies must run one way"
              for c in table_circles(allowed)]
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        if folder not in allowed:
            faults.append(f"{path}: folder not in {table}")
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                fpath = os.path.join(dirpath, name)
                with open(fpath, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        used = included_folder(root, fpath, folder, m.group(1), m.group(2))
                        if used is not None and used not in allowed[folder]:
                            faults.append(f"{fpath}:{lineno}: {folder}/ may not include {used}/ ({line.strip()})")
    return faults


def self_test(table):
    """The check must refuse a forbidden include in each form and in a .inc
    file, an unknown folder, an include from restraints/ of energy/ with the
    shipped table, and a table in which two folders include each other."""
    import tempfile
    failures = []

    def tree(tmp, files):
        for rel, text in files.items():
            os.makedirs(os.path.join(tmp, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(tmp, rel), "w", encoding="utf-8") as f:
                f.write(text)

    forms = {
        "quoted": '#include "data/groups.h"\n',
        "angle": "#include <data/groups.h>\n",
        "relative": '#include "../data/groups.h"\n',
    }
    for form, text in forms.items():
        for suffix in (".cpp", ".inc"):
            with tempfile.TemporaryDirectory() as tmp:
                tree(tmp, {"shell/x" + suffix: text, "data/groups.h": '#include "shell/array.h"\n#include <vector>\n'})
                bad = check(tmp, table)
                if len(bad) != 1 or "shell/ may not include data/" not in bad[0]:
                    failures.append(f"{form} include in a {suffix} file: {bad}")
    with tempfile.TemporaryDirectory() as tmp:
        tree(tmp, {"restraints/x.cpp": '#include "energy/objective.h"\n', "energy/objective.h": ""})
        bad = check(tmp, table)
        if len(bad) != 1 or "restraints/ may not include energy/" not in bad[0]:
            failures.append(f"restraints including energy: {bad}")
        os.makedirs(os.path.join(tmp, "nowhere"))
        if not any("nowhere: folder not in" in b for b in check(tmp, table)):
            failures.append("unknown folder not reported")
    with tempfile.TemporaryDirectory() as tmp:
        loop = os.path.join(tmp, "loop.tsv")
        with open(loop, "w", encoding="utf-8") as f:
            f.write("shell\t\nrestraints\tshell energy\nenergy\tshell restraints\n")
        os.makedirs(os.path.join(tmp, "src"))
        bad = check(os.path.join(tmp, "src"), loop)
        if len(bad) != 1 or "may include each other" not in bad[0]:
            failures.append(f"table with a pair both ways: {bad}")
    print("self-test:", "passed" if not failures else "FAILED " + "; ".join(failures))
    return 0 if not failures else 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, table = sys.argv[1], sys.argv[2]
    faults = check(root, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) break the layering of {table}")
        return 1
    print("layering: every include is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
