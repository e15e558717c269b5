"""Shared set-up of the oracle tests that run the program on the t-coffee
example structures: a fresh working directory with the structures
decompressed, and one script run there."""
import gzip
import importlib
import os
import shutil
import subprocess
import sys

EXAMPLES = '/usr/share/doc/t-coffee/examples'


def module_or_skip(name):
    """The Python module `name`; without it the test is skipped (exit 77)."""
    try:
        return importlib.import_module(name)
    except ImportError:
        print(name + ' missing: skipped')
        sys.exit(77)


def prepare(work, codes, aligned=None):
    """A fresh `work` holding CODE.pdb of each code (and the alignment file
    `aligned` as t.ali); False when an example structure is missing."""
    for code in codes:
        if not os.path.exists(os.path.join(EXAMPLES, code + '.pdb.gz')):
            print('t-coffee examples missing: skipped')
            return False
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for code in codes:
        with gzip.open(os.path.join(EXAMPLES, code + '.pdb.gz'), 'rb') as f:
            open(os.path.join(work, code + '.pdb'), 'wb').write(f.read())
    if aligned:
        shutil.copy(aligned, os.path.join(work, 't.ali'))
    return True


def run_script(trv, libs, work, name, text):
    """Runs the script `text` as NAME.top in `work`; its log, or None (with
    the log's end printed) when the run fails."""
    open(os.path.join(work, name + '.top'), 'w').write(text)
    run = subprocess.run([trv, name + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                         capture_output=True, text=True)
    path = os.path.join(work, name + '.log')
    log = open(path).read() if os.path.exists(path) else run.stdout + run.stderr
    if run.returncode != 0:
        print(log[-3000:])
        print('trevanix failed')
        return None
    return log
