#!/usr/bin/python3
"""The statistical pair term of lib/stat_pair.lib.

  - one record for every unordered pair of the classes of lib/atom_classes.lib
    (no more), each a cubic spline of the distance in restraint group 31 with
    its six header values and as many values as the record says;
  - the soft-sphere penalty is folded in: below the contact distance of the
    two classes (0.9 times the sum of their atom-model-3 radii of
    lib/radii.lib) the value less that penalty stays within 5 kcal/mol, the
    value rises towards shorter distances from 0.1 A inside on, and 0.3 A
    inside it is above 5 kcal/mol;
    every value is 0 at the upper end;
  - the mean force has the contacts of structures: the main-chain hydrogen
    bond (NH1-O) and the salt bridge (NH3-OC) have wells below -1 and -0.5 kcal/mol
    between 2.7 and 3.1 A, deeper than the like-charged carboxylate pair (OC-OC)
    at the same distance, and methyl groups (CT3-CT3) attract at 4 A;
  - the program reads the file after the force field: 378 class restraints,
    no warning or error;
  - tools/gen_stat_pair.py makes the file as it is shipped (when gemmi, numpy,
    scipy and every structure package of tools/pdb_sample.py are installed;
    else this check alone is skipped, saying what is missing).

Usage: stat_pair_test.py <trevanix> <library list>
Exit status 0 when all holds, 1 otherwise, 77 (skipped) without numpy.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LIB = os.path.join(ROOT, 'lib')
RT = 0.5900991

try:
    import numpy as np
except ImportError:
    print('numpy missing: skipped')
    sys.exit(77)

failures = []


def check(ok, what):
    print(('ok      ' if ok else 'FAILED  ') + what)
    if not ok:
        failures.append(what)


def classes():
    return [line.split()[1] for line in open(os.path.join(LIB, 'atom_classes.lib')) if line.startswith('ATMGRP')]


def radii():
    out, started = {}, False
    for line in open(os.path.join(LIB, 'radii.lib')):
        if line.startswith('# START:'):
            started = True
        elif started and not line.startswith('#') and len(line.split()) >= 5:
            w = line.split()
            out[w[1]] = float(w[4])
    return out


def records(path):
    """{(class, class): (header, values)} of the TRV5 records."""
    out, bad = {}, []
    for line in open(path):
        w = line.split()
        if not w or w[0] != 'R':
            continue
        ints = [int(x) for x in w[1:8]]
        n = ints[1]
        head = [float(x) for x in w[10:16]]
        vals = np.array([float(x) for x in w[16:]])
        if ints != [10, n, 1, 31, 2, 6 + n, 0] or len(vals) != n or abs(head[1] + (n - 1) * head[3] - head[2]) > 1e-4:
            bad.append(w[8:10])
        key = tuple(sorted(w[8:10]))
        if key in out:
            bad.append(key)
        out[key] = (head, vals)
    return out, bad


def main():
    trv, libs = (os.path.abspath(a) for a in sys.argv[1:3])
    path = os.path.join(LIB, 'stat_pair.lib')
    names = classes()
    recs, bad = records(path)
    want = {tuple(sorted((a, b))) for i, a in enumerate(names) for b in names[i:]}
    check(set(recs) == want and not bad,
          f'one spline record of group 31 for each of the {len(want)} class pairs ({len(recs)} read, faults {bad[:3]})')

    rad = radii()
    steep, ends = [], []
    for (a, b), (head, v) in recs.items():
        r = head[1] + head[3] * np.arange(len(v))
        r0 = 0.9 * (rad[a] + rad[b])
        inside = r < r0 - 1e-6
        penalty = 0.5 * RT * ((r - r0) / 0.05) ** 2
        # What is left after the penalty is the weighted mean force, a few
        # kcal/mol at most; 0.1 A and more inside the contact distance the
        # value rises towards shorter distances.
        rest = v - np.where(inside, penalty, 0.0)
        k = np.nonzero(r < r0 - 0.1)[0]
        rise_ok = all(v[i] > v[i + 1] for i in k if i + 1 < len(v))
        at = np.interp(r0 - 0.3, r, v)
        if not rise_ok or np.abs(rest).max() > 5.0 or at < 5.0:
            steep.append((a, b, round(float(at), 2)))
        if abs(v[-1]) > 1e-4:
            ends.append((a, b))
    check(not steep, f'the soft-sphere penalty below each contact distance ({steep[:4]})')
    check(not ends, f'every value 0 at the upper end ({ends[:4]})')

    def energy(a, b, x):
        head, v = recs[tuple(sorted((a, b)))]
        return float(np.interp(x, head[1] + head[3] * np.arange(len(v)), v))

    def well(a, b):
        return min(energy(a, b, x) for x in np.arange(2.7, 3.1001, 0.05))
    hb, salt, like = well('NH1', 'O'), well('NH3', 'OC'), well('OC', 'OC')
    check(hb < -1.0 and salt < -0.5 and salt < like,
          f'hydrogen bond {hb:.2f} and salt bridge {salt:.2f} wells, carboxylates {like:.2f} kcal/mol')
    check(energy('CT3', 'CT3', 4.0) < 0.0, f'methyl groups attract at 4 A ({energy("CT3", "CT3", 4.0):.2f})')

    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, 'read.top')
        with open(script, 'w') as f:
            f.write("READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib', ADD_PARAMETERS = OFF\n"
                    "READ_PARAMETERS FILE_NAME = '$(LIB)stat_pair.lib', ADD_PARAMETERS = ON\n")
        rc = subprocess.run([trv, script], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                            capture_output=True).returncode
        log = open(os.path.join(work, 'read.log')).read()
        counts = re.findall(r'rdparf__232_> Parameter library read.*?((?:\s+\d+){6})\s*$', log, re.M)
        modes = [c.split()[-1] for c in counts]
        check(rc == 0 and modes == ['0', str(len(want))] and not re.search(r'^\S+[WE]> ', log, re.M),
              f'the program reads it after the force field (exit {rc}, class restraints {modes})')

    # The shipped file is made from the whole sample: with a package of it
    # missing the generator makes another file, and the comparison is skipped.
    try:
        import gemmi  # noqa: F401
        import scipy  # noqa: F401
        sys.path.insert(0, os.path.join(ROOT, 'tools'))
        import pdb_sample
        absent = pdb_sample.missing_packages()
    except ImportError as e:
        absent = [f'Python module {e.name}']
    if absent:
        print(f'skipped: tools/gen_stat_pair.py makes the shipped file ({", ".join(absent)} missing)')
    else:
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, 'stat_pair.lib')
            subprocess.run(['/usr/bin/python3', os.path.join(ROOT, 'tools', 'gen_stat_pair.py'), out], check=True,
                           capture_output=True)
            check(open(out).read() == open(path).read(), 'tools/gen_stat_pair.py makes the shipped file')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
