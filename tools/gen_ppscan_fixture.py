#!/usr/bin/python3
"""Writes the profiles of the scan driver's script tests (tests/scripts/ppscan_*/).

Synthetic sequences only (a fixed seed): a family of related sequences, made
by point mutations and a few indels from one random ancestor, and unrelated
random sequences.  Each profile is made by the program itself: the
alignment is read, turned into the profile and written as a text profile.

  gen_ppscan_fixture.py TREVANIX LIBS_LIB SOURCE_DIR

Profiles written into tests/scripts/ppscan_statistics/ (all of them, and the
list of entries) and tests/scripts/ppscan_aligned/ (the query, the family,
the pair, the tiny profile and two random ones):
  query.prf        the family's first three members, aligned (3 rows)
  family_N.prf     one further member each (1 row), N = 1..3
  pair.prf         two further members, aligned (2 rows)
  random_NN.prf    unrelated sequences, 1 row each, lengths 60 to 220
  tiny.prf         one position
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

AA = 'ACDEFGHIKLMNPQRSTVWY'


def mutate(rng, s, rate, indel):
    out = []
    for c in s:
        r = rng.random()
        if r < indel:
            continue                       # deletion
        out.append(rng.choice(AA) if rng.random() < rate else c)
        if rng.random() < indel:
            out.append(rng.choice(AA))     # insertion
    return ''.join(out)


def pir(entries):
    """Ungapped PIR entries of equal length (the aligned rows)."""
    text = ''
    for code, seq in entries:
        text += '>P1;%s\nsequence:%s:::::::-1.00:-1.00\n%s*\n\n' % (code, code, seq)
    return text


def main():
    trv, libs, src = sys.argv[1], sys.argv[2], sys.argv[3]
    trv, libs = os.path.abspath(trv), os.path.abspath(libs)
    dirs = {d: os.path.join(src, 'tests', 'scripts', d) for d in ('ppscan_statistics', 'ppscan_aligned')}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
    rng = random.Random(3117)
    ancestor = ''.join(rng.choice(AA) for _ in range(140))
    # Aligned members: substitutions only, so the rows align column by column.
    aligned = [mutate(rng, ancestor, 0.25, 0.0) for _ in range(5)]
    # Unaligned members: substitutions and indels.
    members = [mutate(rng, ancestor, 0.30, 0.02) for _ in range(3)]
    jobs = [('query', [('fam_a', aligned[0]), ('fam_b', aligned[1]), ('fam_c', aligned[2])]),
            ('pair', [('fam_d', aligned[3]), ('fam_e', aligned[4])]),
            ('tiny', [('tiny', 'W')])]
    for k, m in enumerate(members, 1):
        jobs.append(('family_%d' % k, [('member_%d' % k, m)]))
    for k in range(1, 41):
        n = rng.randint(60, 220)
        jobs.append(('random_%02d' % k, [('random_%02d' % k, ''.join(rng.choice(AA) for _ in range(n)))]))
    work = tempfile.mkdtemp(prefix='ppscan_fixture')
    top = ''
    for name, entries in jobs:
        with open(os.path.join(work, name + '.ali'), 'w') as f:
            f.write(pir(entries))
        top += ("READ_ALIGNMENT FILE_NAME = '%s.ali', ALIGN_CODES = 'all'\nALIGNMENT_TO_PROFILE\n"
                "WRITE_PROFILE FILE_NAME = '%s.prf'\n" % (name, name))
    with open(os.path.join(work, 'make.top'), 'w') as f:
        f.write(top)
    r = subprocess.run([trv, 'make.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs))
    if r.returncode != 0:
        sys.exit('the program failed: see %s/make.log' % work)
    # The matrix line names the file without the directory of this tree.
    for name, _ in jobs:
        path = os.path.join(work, name + '.prf')
        lines = open(path).read().split('\n')
        lines = [l if not l.startswith('# RR_FILE') else l[:23] + os.path.basename(l[23:].strip()) for l in lines]
        with open(path, 'w') as f:
            f.write('\n'.join(lines))
    small = ['query', 'family_1', 'family_2', 'family_3', 'pair', 'tiny', 'random_01', 'random_02']
    entries = [name for name, _ in jobs if name != 'query']
    for name, _ in jobs:
        shutil.copy(os.path.join(work, name + '.prf'), os.path.join(dirs['ppscan_statistics'], name + '.prf'))
        if name in small:
            shutil.copy(os.path.join(work, name + '.prf'), os.path.join(dirs['ppscan_aligned'], name + '.prf'))
    with open(os.path.join(dirs['ppscan_statistics'], 'entries.list'), 'w') as f:
        f.write(''.join('ppscan_statistics/%s.prf\n' % e for e in entries))
    with open(os.path.join(dirs['ppscan_aligned'], 'entries.list'), 'w') as f:
        f.write(''.join('ppscan_aligned/%s.prf\n' % e for e in small if e != 'query'))
    shutil.rmtree(work)


if __name__ == '__main__':
    main()
