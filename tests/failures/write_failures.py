#!/usr/bin/env python3
"""Writers never report a failed write as success, and never destroy the file
they were to replace.

A table of writers (every statement that writes a file) crossed with a table
of failures (full disk, read-only file, read-only directory, symbolic link to
a file that cannot be written).  Each case runs a small script through the
program and checks: exit status 1, an error message naming the file, the old
file byte-identical, no temporary left beside it.  A control row per writer
writes to a plain writable file and checks the new file (exit status 0, the
old file's permission bits kept, a symbolic link still a link).

    write_failures.py --trv <program> --libs <library list> --pdb <pdb file>
                      --work <scratch directory>

As root, permissions do not stop a write: the permission rows then run the
program as the user "nobody" (setpriv; another unprivileged id where the
user namespace does not map nobody), with copies of the program, the library
directory and the inputs that user can read, in a directory it can reach
(under the system's temporary directory when the work directory is not).  The full-disk row mounts a small
tmpfs in a private mount namespace (unshare) when that is allowed, and is
otherwise skipped; the /dev/full row runs everywhere.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

OLD = b"old content: must survive a failed write\n"

# A two-entry alignment for the alignment writers.
ALIGNMENT = """>P1;seqA
sequence:seqA:::::::0.00: 0.00
ACDEFGHIKLMNPQRSTVWY*

>P1;seqB
sequence:seqB:::::::0.00: 0.00
ACDEFGHIK-MNPQRSTVWY*
"""

# name, script text writing to {out} (reading {pdb} or {ali} first when
# needed), and the extension the program appends to a root name ({root}, or
# {stem} without its directory) when the statement names its file by a root
# ("" when it takes {out} itself); then, where needed, options: "beside" the
# extensions of the other files the statement writes from the same root (left
# out of the directory comparison), "in_cwd" for a statement that writes in
# the working directory (the program then runs in the target's directory,
# with its script and log elsewhere).
WRITERS = [
    ("model_pdb", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_MODEL FILE_NAME = '{out}', MODEL_FORMAT = 'PDB'\n"),
    ("model_mmcif", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_MODEL FILE_NAME = '{out}', MODEL_FORMAT = 'MMCIF'\n"),
    ("model_grasp", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_MODEL FILE_NAME = '{out}', MODEL_FORMAT = 'GRASP'\n"),
    ("model_charmm", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_MODEL FILE_NAME = '{out}', MODEL_FORMAT = 'CHARMM'\n"),
    ("model_uhbd", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_MODEL FILE_NAME = '{out}', MODEL_FORMAT = 'UHBD'\n"),
    ("second_model", "READ_SECOND_MODEL FILE_NAME = '{pdb}'\nWRITE_SECOND_MODEL FILE_NAME = '{out}'\n"),
    ("program", "WRITE_PROGRAM FILE_NAME = '{out}'\n" + "NO_OPERATION\n" * 2000),
    ("user_file", "OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = '{out}', FILE_STATUS = REPLACE\n"
                  "INTEGER DECLARED_NAMES = I\nDO I = 1, 400, 1\nWRITE_LINE OUTPUT_WORDS = 'a line of the user file, written 400 times'\n"
                  "END_DO\nCLOSE_FILE\n"),
] + [
    # The script's own file opened to be read and written (OLD, UNKNOWN; its
    # first line read) or added to (APPEND, standing at its end, where
    # reading is an error): still replaced whole when it is closed.
    ("user_file_" + st.lower() + ("_append" if acc else ""),
     "OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = '{out}', FILE_STATUS = %s%s\n" % (st, acc) +
     ("" if acc else "READ_LINE FILE_UNIT = 21\n") + "INTEGER DECLARED_NAMES = I\nDO I = 1, 400, 1\n"
     "WRITE_LINE OUTPUT_WORDS = 'a line of the user file, written 400 times'\nEND_DO\nCLOSE_FILE\n")
    for st, acc in (("OLD", ""), ("UNKNOWN", ""), ("OLD", ", FILE_ACCESS = APPEND"))
] + [
    ("alignment_" + f.lower(), "READ_ALIGNMENT FILE_NAME = '{ali}', ALIGN_CODES = 'all'\n"
     "WRITE_ALIGNMENT FILE_NAME = '{out}', ALIGNMENT_FORMAT = '%s'\n" % f) for f in ("PIR", "FASTA", "PAP", "QUANTA")
] + [
    ("restraints_" + f.lower(), "READ_MODEL FILE_NAME = '{pdb}'\n"
     "ADD_RESTRAINT RESTRAINT_NUMBERS = 3 1 1 8 2 2 0 5.4 0.2, RESTRAINT_ATOMS = 'CA:1:A' 'CA:5:A'\n"
     "WRITE_RESTRAINTS FILE_NAME = '{out}', RESTRAINT_FORMAT = '%s'\n" % f) for f in ("STANDARD", "USER")
] + [
    ("topology_library", "READ_TOPOLOGY FILE_NAME = '$(LIB)topology_full.lib'\nWRITE_TOPOLOGY_LIBRARY FILE_NAME = '{out}'\n"),
] + [
    ("analysis_" + w.lower(), "READ_MODEL FILE_NAME = '{pdb}'\nANALYSE_STRUCTURE FILE_NAME = '{root}', OUTPUT = '%s'\n" % w,
     "." + w.lower()) for w in ("DIH", "NGH", "SSM")
] + [
    # The optimisers' progress records, on a file kept open until the run ends.
    ("auxiliary_file", "READ_MODEL FILE_NAME = '{pdb}'\n"
     "ADD_RESTRAINT RESTRAINT_NUMBERS = 3 1 1 8 2 2 0 5.4 0.2, RESTRAINT_ATOMS = 'CA:1:A' 'CA:5:A'\n"
     "OPEN_AUXILIARY_FILE FILE_NAME = '{out}'\nOPTIMIZE MAX_ITERATIONS = 3, PROGRESS_INTERVAL = 1\n"),
    ("schedule", "READ_MODEL FILE_NAME = '{pdb}'\nMAKE_SCHEDULE SCHEDULE_SECTION = 1\n"
     "WRITE_SCHEDULE FILE_NAME = '{out}'\n"),
    ("energy_profile", "READ_MODEL FILE_NAME = '{pdb}'\n"
     "EVALUATE_ENERGY OUTPUT = 'ENERGY_PROFILE', FILE_NAME = '{out}'\n"),
] + [
    ("volume_sections", "READ_MODEL FILE_NAME = '{pdb}'\nPROTEIN_VOLUME FILE_NAME = '{root}', OUTPUT = 'CROSS-SECTIONS', "
     "NUMBER_OF_STEPS = 1, GRID_UNIT = 2.0\n", ".cav"),
] + [
    # Accessibility writes two files from one root: each fails in its turn.
    ("accessibility_" + e[1:], "READ_MODEL FILE_NAME = '{pdb}'\nANALYSE_STRUCTURE FILE_NAME = '{root}', OUTPUT = 'PSA'\n",
     e, {"beside": [o]}) for e, o in ((".sol", ".psa"), (".psa", ".sol"))
] + [
    # One file per chain, "<code><chain>.chn" in the working directory (the
    # test model has chains A and C).
    ("chain_files", "READ_MODEL FILE_NAME = '{pdb}'\nWRITE_CHAIN_FILES FILE_NAME = '{stem}'\n", "A.chn",
     {"in_cwd": True, "beside": ["C.chn"]}),
] + [
    # Template clustering writes two files of fixed names into the output
    # directory: each fails in its turn.
    ("cluster_" + e.split(".")[0], "READ_MODEL FILE_NAME = '{data}/ubq10.pdb'\n"
     "READ_ALIGNMENT FILE_NAME = '{data}/t.ali', ALIGN_CODES = 'ubq10' 'copy' 'model', ATOM_FILES_DIRECTORY = '{data}'\n"
     "TRANSFER_COORDINATES CLUSTER_CUT = 1.0, CLUSTER_METRIC = 'rmsd', OUTPUT_DIRECTORY = '{root}'\n",
     e, {"fixed": True, "beside": [o]}) for e, o in (("nmemb.dat", "occupancy.dat"), ("occupancy.dat", "nmemb.dat"))
]

# Two templates and the model's entry for the clustering writer.
TRANSFER_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "transfer_coordinates")


def writer_body(wname):
    return next(w[1] for w in WRITERS if w[0] == wname)


def writer_ext(wname):
    w = next(w for w in WRITERS if w[0] == wname)
    return w[2] if len(w) > 2 else ""


def writer_option(wname, key):
    w = next(w for w in WRITERS if w[0] == wname)
    return w[3].get(key) if len(w) > 3 else None


def target_name(directory, stem, wname):
    """The file a writer writes in `directory`: `stem` with the writer's
    extension ("out" + ".file" for writers that take the whole name), or the
    writer's fixed name."""
    if writer_option(wname, "fixed"):
        return os.path.join(directory, writer_ext(wname))
    return os.path.join(directory, stem + (writer_ext(wname) or ".file"))

NOBODY = 65534


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def unprivileged_ids():
    """User ids to run the permission rows as: nobody, else the first id
    other than root that this user namespace maps (a rootless container may
    map only a few)."""
    ids = [NOBODY]
    try:
        with open("/proc/self/uid_map") as f:
            for ln in f:
                inner, _, count = (int(x) for x in ln.split())
                first = max(inner, 1)
                if first < inner + count and first not in ids:
                    ids.append(first)
    except (OSError, ValueError):
        pass
    return ids


class Env:
    def __init__(self, args, nobody=True):
        self.args = args
        self.root = os.geteuid() == 0
        self.trv = os.path.abspath(args.trv)
        self.libs = os.path.abspath(args.libs)
        self.pdb = os.path.abspath(args.pdb)
        self.work = os.path.abspath(args.work)
        if os.path.isdir(self.work):
            subprocess.run(["chmod", "-R", "u+rwx", self.work])
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        os.chmod(self.work, 0o755)
        self.ali = os.path.join(self.work, "aln.ali")
        with open(self.ali, "w") as f:
            f.write(ALIGNMENT)
        self.data = os.path.abspath(TRANSFER_DATA)
        # Where the cases of the unprivileged user live (the work directory,
        # or a directory of its own under the system's temporary directory
        # when the user cannot reach the work directory).
        self.cases = self.work
        self.scratch = None
        self.as_nobody = None
        self.uid = None
        if self.root and nobody:
            self.prepare_nobody()

    def prepare_nobody(self):
        """Copies of the program, the library directory and the inputs that an
        unprivileged user can read, in a directory that user can reach; none
        when setpriv cannot switch to such a user."""
        if not shutil.which("setpriv"):
            return
        lib_dir = None
        with open(self.libs) as f:
            lines = f.read().splitlines()
        for ln in lines:
            if ln.startswith("LIB_TREVANIX"):
                lib_dir = ln.split()[1]
        if not lib_dir:
            return
        for place in ("work", "tmp"):
            if place == "work":
                base = self.work
            else:
                self.scratch = base = tempfile.mkdtemp(prefix="trv-write-failures-")
                os.chmod(base, 0o755)
            share = os.path.join(base, "share")
            os.makedirs(share)
            shutil.copy2(self.trv, os.path.join(share, "trevanix"))
            shutil.copytree(lib_dir, os.path.join(share, "lib"))
            with open(os.path.join(share, "libs.lib"), "w") as f:
                for ln in lines:
                    f.write(ln.replace(lib_dir.rstrip("/"), os.path.join(share, "lib")) + "\n")
            shutil.copy2(self.pdb, os.path.join(share, "in.pdb"))
            shutil.copy2(self.ali, os.path.join(share, "aln.ali"))
            shutil.copytree(self.data, os.path.join(share, "transfer"))
            subprocess.run(["chmod", "-R", "a+rX", share], check=True)
            for uid in unprivileged_ids():
                probe = run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                             "sh", "-c", 'test -r "$0/libs.lib" && test -x "$0/trevanix" && test -r "$0/transfer/t.ali"',
                             share])
                if probe.returncode == 0:
                    self.as_nobody, self.uid, self.cases = share, uid, base
                    return

    def cleanup(self):
        if self.scratch:
            subprocess.run(["chmod", "-R", "u+rwx", self.scratch])
            shutil.rmtree(self.scratch, ignore_errors=True)

    def program(self, nobody):
        """(command prefix, program, library list, input pdb, alignment, transfer data)."""
        if nobody:
            s = self.as_nobody
            return (["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.uid, "--clear-groups"],
                    os.path.join(s, "trevanix"), os.path.join(s, "libs.lib"), os.path.join(s, "in.pdb"),
                    os.path.join(s, "aln.ali"), os.path.join(s, "transfer"))
        return ([], self.trv, self.libs, self.pdb, self.ali, self.data)


def listing(d, wname=None):
    """The names in d, less the other files the writer writes beside its
    target."""
    beside = tuple(writer_option(wname, "beside") or ()) if wname else ()
    return sorted(n for n in os.listdir(d) if not (beside and n.endswith(beside)))


def run_script(env, case_dir, wname, out, nobody, prefix=()):
    pre, trv, libs, pdb, ali, data = env.program(nobody)
    script = os.path.join(case_dir, "job.top")
    ext = writer_ext(wname)
    root = out[:-len(ext)] if ext and out.endswith(ext) else out
    with open(script, "w") as f:
        f.write(writer_body(wname).format(out=out, root=root, stem=os.path.basename(root), pdb=pdb, ali=ali,
                                           data=data))
    if nobody:
        os.chown(case_dir, env.uid, env.uid)
        os.chown(script, env.uid, env.uid)
    e = dict(os.environ, LIBS_LIB100=libs)
    if nobody:
        # A sanitizer build's leak check traces the process, which a user
        # without privileges may not be allowed to do; leaks are not what
        # these rows test.
        e.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    # The log goes beside the script.
    cwd = os.path.dirname(out) if writer_option(wname, "in_cwd") else case_dir
    p = run(list(prefix) + pre + [trv, script], cwd=cwd, env=e)
    log_path = os.path.join(case_dir, "job.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return p.returncode, log, p.stdout.decode(errors="replace")


def names_file_in_error(log, path):
    return any("E>" in ln[:16] and path in ln for ln in log.splitlines())


def check_failure(name, status, log, out, old_path, target_dir, before, errors):
    wname = name.split("/")[0]
    if status != 1:
        errors.append("%s: exit status %d, expected 1" % (name, status))
    # A file written in the working directory is named as the program named it.
    named = [os.path.basename(out) if writer_option(wname, "in_cwd") else out]
    # Where the statement's earlier file fails first (the same directory), the
    # statement stops there, and that file is the one named.
    ext = writer_ext(wname)
    if ext and out.endswith(ext):
        named += [out[:-len(ext)] + b for b in writer_option(wname, "beside") or ()]
    if not any(names_file_in_error(log, n) for n in named):
        errors.append("%s: no error message naming %s" % (name, out))
    if "Written:" in log:
        errors.append("%s: the log says 'Written'" % name)
    if old_path is not None:
        with open(old_path, "rb") as f:
            if f.read() != OLD:
                errors.append("%s: the old file changed" % name)
    if target_dir is not None and listing(target_dir, wname) != before:
        errors.append("%s: directory now holds %s, before %s" % (name, listing(target_dir, wname), before))


def owned(env, *paths):
    """As root, hand the paths to the unprivileged user the case runs as, so
    that only the permission bits stop the write."""
    if env.root:
        for p in paths:
            os.lchown(p, env.uid, env.uid)


def case_readonly_file(env, wname, body, errors):
    d = tempfile.mkdtemp(dir=env.cases)
    os.chmod(d, 0o755)
    tdir = os.path.join(d, "target")
    os.mkdir(tdir)
    out = target_name(tdir, "out", wname)
    with open(out, "wb") as f:
        f.write(OLD)
    os.chmod(out, 0o444)
    owned(env, tdir, out)
    before = listing(tdir, wname)
    st, log, _ = run_script(env, d, wname, out, env.root)
    check_failure(wname + "/readonly_file", st, log, out, out, tdir, before, errors)


def case_readonly_dir(env, wname, body, errors):
    d = tempfile.mkdtemp(dir=env.cases)
    os.chmod(d, 0o755)
    tdir = os.path.join(d, "target")
    os.mkdir(tdir)
    out = target_name(tdir, "out", wname)
    with open(out, "wb") as f:
        f.write(OLD)
    os.chmod(out, 0o666)
    owned(env, tdir, out)
    os.chmod(tdir, 0o555)
    before = listing(tdir, wname)
    st, log, _ = run_script(env, d, wname, out, env.root)
    check_failure(wname + "/readonly_dir", st, log, out, out, tdir, before, errors)


def case_symlink(env, wname, body, errors):
    d = tempfile.mkdtemp(dir=env.cases)
    os.chmod(d, 0o755)
    tdir = os.path.join(d, "elsewhere")
    os.mkdir(tdir)
    real = os.path.join(tdir, "real.file")
    with open(real, "wb") as f:
        f.write(OLD)
    os.chmod(real, 0o444)
    ldir = os.path.join(d, "links")
    os.mkdir(ldir)
    out = target_name(ldir, "out", wname)
    os.symlink(real, out)
    owned(env, tdir, real, ldir, out)
    before_t, before_l = listing(tdir, wname), listing(ldir, wname)
    st, log, _ = run_script(env, d, wname, out, env.root)
    check_failure(wname + "/symlink", st, log, out, real, tdir, before_t, errors)
    if listing(ldir, wname) != before_l or not os.path.islink(out):
        errors.append("%s/symlink: the link was replaced or a file left beside it" % wname)


def case_dev_full(env, wname, body, errors):
    d = tempfile.mkdtemp(dir=env.work)
    out = "/dev/full"
    if writer_ext(wname):
        # A name the program makes from a root: a link to the device.
        out = target_name(d, "full", wname)
        os.symlink("/dev/full", out)
    st, log, _ = run_script(env, d, wname, out, False)
    check_failure(wname + "/dev_full", st, log, out, None, None, None, errors)


def tmpfs_allowed():
    if not shutil.which("unshare"):
        return False
    p = run(["unshare", "-m", "sh", "-c", "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\""])
    return p.returncode == 0


def case_full_disk(env, wname, body, errors):
    """A 64 KB tmpfs holding the old file and a filler that leaves about 2 KB
    free, in a private mount namespace: this driver runs again inside it."""
    d = tempfile.mkdtemp(dir=env.work)
    mnt = os.path.join(d, "mnt")
    os.mkdir(mnt)
    inner = [sys.executable, os.path.abspath(__file__), "--inner-full", mnt, "--trv", env.trv, "--libs", env.libs,
             "--pdb", env.pdb, "--work", d + "/inner", "--writer", wname]
    p = run(["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"', mnt] + inner)
    out = p.stdout.decode(errors="replace")
    if p.returncode != 0:
        errors.append("%s/full_disk: %s" % (wname, out.strip() or "failed (%d)" % p.returncode))


def inner_full(args):
    """Inside the namespace: fill the tmpfs, run the writer, check."""
    env = Env(args, nobody=False)
    mnt = args.inner_full
    out = target_name(mnt, "out", args.writer)
    with open(out, "wb") as f:
        f.write(OLD)
    # Fill all but about 2 KB: far less than any writer of the table writes.
    filler = os.path.join(mnt, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(fd, b"x" * 1024)
    except OSError:
        pass
    os.close(fd)
    size = os.path.getsize(filler)
    os.truncate(filler, max(0, size - 2048))
    before = listing(mnt, args.writer)
    errors = []
    st, log, _ = run_script(env, env.work, args.writer, out, False)
    check_failure(args.writer + "/full_disk", st, log, out, out, mnt, before, errors)
    for e in errors:
        print(e)
    return 1 if errors else 0


def case_control(env, wname, body, errors):
    """A writable target: written, exit 0, permission bits kept, link kept."""
    d = tempfile.mkdtemp(dir=env.work)
    tdir = os.path.join(d, "target")
    os.mkdir(tdir)
    real = os.path.join(tdir, "real.file")
    with open(real, "wb") as f:
        f.write(OLD)
    os.chmod(real, 0o640)
    out = target_name(tdir, "out", wname)
    os.symlink("real.file", out)
    st, log, text = run_script(env, d, wname, out, False)
    name = wname + "/control"
    if st != 0:
        errors.append("%s: exit status %d\n%s" % (name, st, log[-2000:] or text))
        return
    with open(real, "rb") as f:
        if f.read() == OLD:
            errors.append("%s: the file was not replaced" % name)
    if stat.S_IMODE(os.stat(real).st_mode) != 0o640:
        errors.append("%s: permission bits %o, expected 640" % (name, stat.S_IMODE(os.stat(real).st_mode)))
    if not os.path.islink(out):
        errors.append("%s: the symbolic link was replaced" % name)
    if listing(tdir, wname) != sorted([os.path.basename(out), "real.file"]):
        errors.append("%s: directory holds %s" % (name, listing(tdir, wname)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trv", required=True)
    ap.add_argument("--libs", required=True)
    ap.add_argument("--pdb", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--inner-full")
    ap.add_argument("--writer")
    args = ap.parse_args()
    if args.inner_full:
        return inner_full(args)
    env = Env(args)
    full = tmpfs_allowed() if env.root else False
    perms = not env.root or env.as_nobody is not None
    errors, skipped = [], []
    only = set(args.writer.split(",")) if args.writer else None
    for w in WRITERS:
        wname, body = w[0], w[1]
        if only and wname not in only:
            continue
        case_control(env, wname, body, errors)
        case_dev_full(env, wname, body, errors)
        if perms:
            case_readonly_file(env, wname, body, errors)
            case_readonly_dir(env, wname, body, errors)
            case_symlink(env, wname, body, errors)
        if full:
            case_full_disk(env, wname, body, errors)
    env.cleanup()
    if not perms:
        skipped.append("permission rows (running as root, and setpriv cannot switch to a user without privileges)")
    elif env.root:
        print("permission rows ran as user id %d in %s" % (env.uid, env.cases))
    if not full:
        skipped.append("full-disk tmpfs rows (no private tmpfs mount here; /dev/full rows ran)")
    for s in skipped:
        print("skipped:", s)
    for e in errors:
        print("FAIL", e)
    print("%d writers, %d failures" % (len(WRITERS), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
