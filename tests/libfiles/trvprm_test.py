#!/usr/bin/python3
"""The standard-deviation models of lib/trvprm.lib against their own data.

  - shape: six sets with (variables, coefficients) (3, 10), (3, 10), (4, 15),
    (4, 15), (4, 35), (4, 35), each line as the start-up reader counts it;
  - the polynomial evaluated term by term here, in the order the distance
    derivation uses, equals the generator's design-matrix value (a fit made in
    another term order would not);
  - every set, with the gap penalty, is at least 0.05 A on a grid over the
    feature domain finer than the generator's own;
  - on two training pairs (1FI8 <- 3G01B, 1MZDA <- 1OP8F) set 1 follows the
    robust SD of the main-chain distance differences within a factor of 2 in
    the distance bands 0-5, 5-10 and 10-15 A (single pairs scatter about the
    model: 1MZDA <- 1OP8F is 1.3-1.7 times broader than its identity says); its median rises over the
    bands and is larger for the less similar pair in each band;
  - the generator's alignments equal EMBOSS needle's (BLOSUM62, gap 10 and
    0.5, end gaps free) in length and identities (when needle is installed);
  - held out (never fitted): z = difference / SD has a robust SD in 0.8-1.25
    for every set on haemoglobin 2HHB alpha/beta and adenylyl cyclase 1CS4 A/B,
    and in 0.8-1.35 pooled with the Fab 1A0Q L/H as well (its light and heavy
    chains differ in the angle between their two domains); on haemoglobin and
    the Fab in 0.8-1.25 for the sets the modelling road uses, with the road's
    widening near alignment gaps (SD_GAP_COEFFICIENTS of lib/modelling.top).

Usage: trvprm_test.py <trevanix> <library list>
Exit status 0 when all holds, 77 (skipped) without gemmi, numpy, Biopython or
the Debian data packages (t-coffee-examples, emboss-test, freesasa).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'tools'))

try:
    import numpy as np
    import Bio  # noqa: F401
    import gen_trvprm as gen
except ImportError as e:
    print('skipped: %s' % e)
    sys.exit(77)

LIB = os.path.join(ROOT, 'lib')
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print('FAIL: ' + text)


def read_sets(path):
    sets = []
    with open(path) as f:
        for line in f:
            if line.startswith('#'):
                continue
            check(len(line) <= 1024, 'line longer than the reader takes: %r' % line[:40])
            w = [float(x) for x in line.split()]
            check(len(w) - 2 == round(w[1]), 'coefficient count of %r' % line[:40])
            sets.append((round(w[0]), round(w[1]), w[2:]))
    return sets


def program_stdev(x, coef):
    """The derivation's polynomial: constant, linear terms, then i <= j, then i <= j <= l."""
    n, k = len(x), len(coef)
    s, m = coef[0], 1
    terms = [[(i,) for i in range(n)],
             [(i, j) for i in range(n) for j in range(i, n)],
             [(i, j, l) for i in range(n) for j in range(i, n) for l in range(j, n)]]
    for group in terms:
        if m == k:
            break
        for t in group:
            s += coef[m] * np.prod([x[i] for i in t])
            m += 1
    check(m == k, 'coefficient count %d matches no degree for %d variables' % (k, n))
    return s


def needle_counts(seq_a, seq_b):
    """(alignment length, identities) of EMBOSS needle with the generator's settings."""
    with tempfile.TemporaryDirectory() as tmp:
        for name, seq in (('a', seq_a), ('b', seq_b)):
            with open(os.path.join(tmp, name + '.fa'), 'w') as f:
                f.write('>%s\n%s\n' % (name, seq))
        subprocess.run(['needle', '-asequence', 'a.fa', '-bsequence', 'b.fa', '-gapopen', '10', '-gapextend', '0.5',
                        '-datafile', 'EBLOSUM62', '-outfile', 'n.txt', '-auto'], cwd=tmp, check=True)
        with open(os.path.join(tmp, 'n.txt')) as f:
            m = re.search(r'# Identity:\s+(\d+)/(\d+)', f.read())
    return int(m.group(2)), int(m.group(1))


def band_table(rows):
    out = []
    for lo, hi in ((0.0, 5.0), (5.0, 10.0), (10.0, 15.0001)):
        out.append(rows[(rows[:, 1] >= lo) & (rows[:, 1] < hi)])
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    trv, libs = sys.argv[1], sys.argv[2]
    needed = [os.path.join(gen.TCOFFEE, c + '.pdb.gz') for c in ('1FI8', '3G01B', '1MZDA', '1OP8F')]
    needed += [p for p, _, _ in gen.HELD_OUT_PAIRS]
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        print('skipped: missing %s' % ', '.join(missing))
        return 77

    sets = read_sets(os.path.join(LIB, 'trvprm.lib'))
    check([(n, k) for n, k, _ in sets] == [(3, 10), (3, 10), (4, 15), (4, 15), (4, 35), (4, 35)],
          'set shapes %s' % [(n, k) for n, k, _ in sets])
    coefs = [np.array(c) for _, _, c in sets]
    if failures:
        return 1

    # Term order and floor.
    rng = np.random.default_rng(5)
    for m, ((nfeat, degree, _), c) in enumerate(zip(gen.SETS, coefs), 1):
        x = rng.uniform(0.0, 2.0, size=(5, nfeat))
        mine = np.array([program_stdev(v, c) for v in x])
        check(np.allclose(mine, gen.design(x, degree) @ c, rtol=1e-12, atol=1e-12),
              'set %d: term order differs from the generator' % m)
        grid = gen.domain_grid(nfeat, steps=(41, 25, 51, 39))
        v = gen.design(grid, degree) @ c + gen.gap_penalty(grid, nfeat)
        check(v.min() >= gen.SD_FLOOR, 'set %d: %.4f A below the floor on the domain grid' % (m, v.min()))

    eqv, names = gen.read_atmeqv(LIB)

    # Training pairs: set 1 against the observed robust SD of main-chain pairs.
    codes = {'1FI8': 'A', '3G01B': 'B', '1MZDA': 'A', '1OP8F': 'F'}
    chains = [gen.load_chain(os.path.join(gen.TCOFFEE, c + '.pdb.gz'), ch) for c, ch in codes.items()]
    accs = gen.accessibilities(chains, trv, libs)
    prot = {c: gen.Protein(c, r, a) for c, r, a in zip(codes, chains, accs)}
    medians = []
    for target, template in (('1FI8', '3G01B'), ('1MZDA', '1OP8F')):
        if shutil.which('needle'):
            ia, ib = gen.align(prot[target].seq, prot[template].seq)
            both = (ia >= 0) & (ib >= 0)
            same = sum(1 for a, b in zip(ia[both], ib[both]) if prot[target].seq[a] == prot[template].seq[b])
            check((len(ia), same) == needle_counts(prot[target].seq, prot[template].seq),
                  '%s <- %s: alignment of length %d with %d identities, needle %s'
                  % (target, template, len(ia), same, needle_counts(prot[target].seq, prot[template].seq)))
        rows, ident = gen.pair_rows(prot[target], prot[template], eqv, names, (0.5, 0.0), np.random.default_rng(1))
        rows = rows[(rows[:, 5] > 0.5) & (rows[:, 4] >= gen.MIN_GAP_DISTANCE)]
        med = []
        for band in band_table(rows):
            observed = gen.robust_sd(band[:, 0])
            model = float(np.median(gen.model_sd(band, coefs[0], 3)))
            med.append(model)
            check(0.5 <= model / observed <= 2.0, '%s <- %s (identity %.2f): model %.3f, observed %.3f A'
                  % (target, template, ident, model, observed))
        check(med[0] < med[1] < med[2], '%s <- %s: median SD not rising over the bands: %s' % (target, template, med))
        medians.append(med)
    check(all(b > a for a, b in zip(*medians)), 'less similar pair not broader: %s' % medians)

    # Held out.
    hrows, labels = gen.held_out_rows(gen.held_out_proteins(trv, libs), eqv, names)
    for k, label in enumerate(labels):
        if label.startswith('1A0Q'):
            continue
        z = gen.z_robust_sd(hrows[hrows[:, -1] == k], coefs)
        check(all(0.8 <= v <= 1.25 for v in z), '%s: z robust SD %s' % (label, ['%.2f' % v for v in z]))
    z = gen.z_robust_sd(hrows, coefs)
    check(all(0.8 <= v <= 1.35 for v in z), 'pooled held out: z robust SD %s' % ['%.2f' % v for v in z])
    print('held-out z robust SD per set: %s' % ' '.join('%.3f' % v for v in z))
    # Haemoglobin and the Fab as the modelling road derives its restraints:
    # its SD models with its widening near alignment gaps (both read from
    # lib/modelling.top).
    road = open(os.path.join(LIB, 'modelling.top')).read()
    gap = tuple(float(x) for x in re.search(r'SD_GAP_COEFFICIENTS = (\S+) (\S+) (\S+)', road).groups())
    used = sorted({int(m) for m in re.findall(r'DISTANCE_SD_MODEL = ([3-6])\b', road)})
    check(bool(used), 'lib/modelling.top names no distance SD model 3-6')
    for k, label in enumerate(labels):
        if label.startswith(('1A0Q', '2HHB')):
            zf = gen.z_robust_sd(hrows[hrows[:, -1] == k], coefs, gap)
            zr = [zf[m - 1] for m in used]
            check(all(0.8 <= v <= 1.25 for v in zr), '%s, restraints as the road derives them (sets %s): z robust '
                  'SD %s' % (label, used, ['%.2f' % v for v in zr]))
            print('%s, as the road derives them, sets %s: %s' % (label, used, ' '.join('%.3f' % v for v in zr)))
    print('trvprm check: %d failure(s)' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
