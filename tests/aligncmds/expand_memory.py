#!/usr/bin/python3
"""EXPAND_ALIGNMENT: memory in proportion to the entries, and a count the
memory cannot hold refused before anything is sized.

 1. Ubiquitin (76 residues) expanded to 10,000 entries: peak memory of the
    whole run below 100 MB, the alignment written holds 10,000 entries.
 2. Three 1,500-residue sequences expanded to 10^6 entries (some 80 GB of
    alignment arrays): message 355, the alignment written afterwards is the
    one read, the script goes on and ends with exit status 0.

  expand_memory.py TREVANIX LIBS_LIB WORK_DIR
"""
import os
import random
import resource
import subprocess
import sys

UBIQUITIN = 'MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG'


def run(trv, libs, work, name, fasta, ranges):
    with open(os.path.join(work, name + '.fasta'), 'w') as f:
        f.write(fasta)
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write("READ_ALIGNMENT FILE_NAME = '%s.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                "EXPAND_ALIGNMENT EXPANSION_RANGES = %s\n"
                "WRITE_ALIGNMENT FILE_NAME = '%s.ali', ALIGNMENT_FORMAT = 'PIR'\n" % (name, ranges, name))
    r = subprocess.run([trv, name + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                       capture_output=True, text=True)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    log = open(os.path.join(work, name + '.log'), errors='replace').read()
    entries = open(os.path.join(work, name + '.ali')).read().count('>P1;') if os.path.exists(
        os.path.join(work, name + '.ali')) else -1
    # The largest peak of any child so far: the first run's own.
    return r.returncode, peak / 1024.0, log, entries


def main():
    trv, libs, work = sys.argv[1:4]
    # Under the sanitizers the allocator's shadow and quarantine memory makes
    # the peak no measure of the program's own.
    measure_peak = '--no-peak' not in sys.argv[4:]
    os.makedirs(work, exist_ok=True)
    failures = []
    status, mb, log, entries = run(trv, libs, work, 'ten_thousand', '>ubq\n%s\n' % UBIQUITIN, '1 100 1 100 0')
    print('10^4 entries: exit %d, peak %.1f MB, %d entries written' % (status, mb, entries))
    if status != 0 or entries != 10000:
        failures.append('10^4 entries: exit %d, %d entries' % (status, entries))
    if measure_peak and mb >= 100.0:
        failures.append('10^4 entries: peak %.1f MB' % mb)
    rng = random.Random(5)
    long_fasta = ''.join('>long%d\n%s\n' % (k, ''.join(rng.choice('ACDEFGHIKLMNPQRSTVWY') for _ in range(1500)))
                         for k in range(3))
    status, mb, log, entries = run(trv, libs, work, 'million', long_fasta, '1 1000 1 1000 0')
    print('10^6 entries: exit %d, peak %.1f MB, %d entries written, 355 %s' %
          (status, mb, entries, 'given' if 'expand__355W>' in log else 'missing'))
    if status != 0 or entries != 3 or 'expand__355W>' not in log:
        failures.append('10^6 entries: exit %d, %d entries, 355 %s' % (status, entries, 'expand__355W>' in log))
    for f in failures:
        print('FAILED:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
