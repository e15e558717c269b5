#!/usr/bin/env python3
"""Checks that every source file includes only headers of the folders its own
folder may use (tools/layering.tsv).

Usage: check_layering.py <source root> <table>
Every '#include "folder/..."' of a file under src/<folder>/ is checked; an
include of a folder the table does not allow, and a folder the table does not
list, are reported with file and line.  Exit status 1 when anything is wrong.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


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


def self_test(table):
    """The check must refuse a forbidden include and an unknown folder."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        for folder, text in (("shell", '#include "data/groups.h"\n'), ("data", '#include "shell/array.h"\n')):
            os.makedirs(os.path.join(tmp, folder))
            with open(os.path.join(tmp, folder, "x.cpp"), "w", encoding="utf-8") as f:
                f.write(text)
        bad = check(tmp, table)
        os.makedirs(os.path.join(tmp, "nowhere"))
        unknown = check(tmp, table)
    ok = len(bad) == 1 and "shell/ may not include data/" in bad[0] and len(unknown) == 2
    print("self-test:", "passed" if ok else f"FAILED {bad} {unknown}")
    return 0 if ok else 1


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
        print(f"{len(faults)} include(s) break the layering of {table}")
        return 1
    print("layering: every include is allowed")
    return 0


def check(root, table):
    allowed = read_table(table)
    faults = []
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        if folder not in allowed:
            faults.append(f"{path}: folder not in {table}")
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                fpath = os.path.join(dirpath, name)
                with open(fpath, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) not in allowed[folder]:
                            faults.append(f"{fpath}:{lineno}: {folder}/ may not include {m.group(1)}/ "
                                          f"({line.strip()})")
    return faults


if __name__ == "__main__":
    sys.exit(main())
