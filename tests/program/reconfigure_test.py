"""A second configure of a build tree with the same options must not make
every object out of date: the build stamp changes at each configure, and the
files that every object depends on (each target's flags.make) must not carry
it.  Configures a scratch tree twice, a second apart, and compares those
files; the generated source that holds the stamp is the one file allowed to
change.

    reconfigure_test.py <source tree> <scratch directory>
"""
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import time


def configure(source, build):
    subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Unix Makefiles", "-DTRV_BENCH=OFF"], check=True,
                   stdout=subprocess.DEVNULL)


def snapshot(build, into):
    """Copies of every flags.make of the tree, by path below the tree."""
    files = sorted(os.path.relpath(p, build) for p in glob.glob(os.path.join(build, "**", "flags.make"),
                                                                 recursive=True))
    for rel in files:
        os.makedirs(os.path.dirname(os.path.join(into, rel)), exist_ok=True)
        shutil.copy2(os.path.join(build, rel), os.path.join(into, rel))
    return files


def main():
    source, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    build, first = os.path.join(work, "tree"), os.path.join(work, "first")
    configure(source, build)
    files = snapshot(build, first)
    if not any(f.endswith(os.path.join("trvcore.dir", "flags.make")) for f in files):
        sys.exit("no flags.make of the core library in %s" % build)
    stamp = os.path.join(build, "generated", "build_stamp.cpp")
    stamp_text = open(stamp).read() if os.path.isfile(stamp) else None
    time.sleep(1.1)  # the stamp counts seconds
    configure(source, build)
    changed = [f for f in files if not filecmp.cmp(os.path.join(first, f), os.path.join(build, f), shallow=False)]
    if changed:
        sys.exit("a second configure changed %s: every object of those targets would be compiled again"
                 % ", ".join(changed))
    if stamp_text is None:
        sys.exit("no generated build stamp %s" % stamp)
    with open(stamp) as f:
        if f.read() == stamp_text:
            sys.exit("the build stamp did not change with the second configure")
    shutil.rmtree(work, ignore_errors=True)
    print("%d flags files unchanged by a second configure" % len(files))


if __name__ == "__main__":
    main()
