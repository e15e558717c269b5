#!/usr/bin/python3
"""The shipped feature tables against structures they were not fitted on.

On the held-out pairs (2HHB alpha/beta, 1CS4 A/B, 1A0Q L/H, each chain in
turn template and target, aligned globally with BLOSUM62) the class that a
restraint derived from one template makes dominant, i.e. the largest entry of
the template's table row with the target type's impossible classes removed,
is compared with the target's real class, and with the likeliest class of
the residue type's prior (lib/resdih.lib, lib/mnch1.lib):

  - the table's class is right more often than the prior's: exact McNemar
    test on the discordant residues, p < 0.01;
  - the real class has a higher mean log-probability under the table's row
    than under the prior.

Asserted for the phi/psi classes, the PSI and PHI-PSI_BINORMAL tables; the
PHI table's figures are printed only (its prior is right for about 93% of
residues, too few discordant residues for the test).  Skips (exit 77) when
gemmi, numpy or scipy (Debian python3-*) or the structures (emboss-test,
freesasa) are missing.  Prints the figures quoted in lib/README.md.
"""
import math
import os
import sys

try:
    import numpy as np
    from scipy.stats import binomtest
    import gemmi  # noqa: F401
except ImportError as e:
    print('skipped: %s' % e)
    sys.exit(77)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import check_libdata  # noqa: E402
import gen_feature_tables as gft  # noqa: E402

for (a, _), (b, _) in gft.HELD_OUT_PAIRS:
    if not (os.path.exists(a) and os.path.exists(b)):
        print('skipped: %s or %s missing' % (a, b))
        sys.exit(77)

LIB = os.path.join(ROOT, 'lib')
failures = []


def expect(cond, text):
    if not cond:
        failures.append(text)


def table_rows(path):
    """Cells of a shipped table as a function of the condition bins."""
    dims, cells = check_libdata.kdt_table_rows(path)
    return dims, lambda bins: np.array(cells(bins))


def evaluate(lib, chains, pairs, label, fname, d, asserted):
    dims, row = table_rows(os.path.join(LIB, fname))
    feats = [x[0] for x in dims]
    hits_table = hits_prior = only_table = only_prior = 0
    logp_table, logp_prior = [], []
    for (ka, kb), (aligned, s) in pairs.items():
        for tmpl, targ, flip in ((ka, kb, False), (kb, ka, True)):
            rt, ra = chains[tmpl], chains[targ]
            ct, ca = lib.classes(rt, d), lib.classes(ra, d)
            ib = gft.identity_bin(s)
            for i, j in aligned:
                if flip:
                    i, j = j, i
                at = ra[j]['type']
                if lib.ncls_of(at, d) == 0 or ca[j] > lib.ncls_of(at, d):
                    continue
                by_feature = {1: rt[i]['type'], 2: at, 15: ib, feats[0 if d == 0 else 2]: ct[i]}
                r = row([by_feature[f] for f in feats[:-1]])
                prior = lib.prior(at, d)
                r = np.where(prior < 1e-6, 0.0, r)
                r = r / r.sum()
                k = ca[j] - 1
                t_ok = int(np.argmax(r)) == k
                p_ok = int(np.argmax(prior)) == k
                hits_table += t_ok
                hits_prior += p_ok
                only_table += t_ok and not p_ok
                only_prior += p_ok and not t_ok
                logp_table.append(math.log(max(r[k], 1e-12)))
                logp_prior.append(math.log(max(prior[k], 1e-12)))
    n = len(logp_table)
    p = binomtest(only_table, only_table + only_prior, 0.5).pvalue if only_table + only_prior else 1.0
    mt, mp = float(np.mean(logp_table)), float(np.mean(logp_prior))
    print('%-16s %4d residues: table right %4d (%.1f%%), prior right %4d (%.1f%%); discordant %d/%d, '
          'McNemar p = %.2g; mean log-probability of the real class %.3f (table), %.3f (prior)'
          % (label, n, hits_table, 100.0 * hits_table / n, hits_prior, 100.0 * hits_prior / n,
             only_table, only_prior, p, mt, mp))
    if not asserted:
        return
    expect(only_table > only_prior and p < 0.01, '%s: McNemar %d against %d, p = %.3g' % (label, only_table,
                                                                                        only_prior, p))
    expect(mt > mp, '%s: mean log-probability %.3f (table) not above %.3f (prior)' % (label, mt, mp))


def main():
    lib = gft.Library()
    matrix = gft.blosum62()
    chains, pairs = {}, {}
    for a, b in gft.HELD_OUT_PAIRS:
        for key in (a, b):
            chains[key] = gft.load_chain(*key)
        al = gft.align_global(''.join(r['code'] for r in chains[a]), ''.join(r['code'] for r in chains[b]), matrix)
        pairs[(a, b)] = (al, gft.identity(chains[a], chains[b], al))
        print('%s %s / %s: identity %.3f, %d aligned' % (os.path.basename(a[0]), a[1], b[1], pairs[(a, b)][1],
                                                       len(al)))
    # None of the held-out structures is among the fitted pairs.
    fitted = {p for pair in gft.fitting_pairs() for p in pair}
    expect(not fitted & set(chains), 'a held-out chain is among the fitted pairs')
    for t, label, fname, d, _, _, _ in gft.TABLES:
        if label in ('PHI', 'PSI', 'PHI-PSI_BINORMAL'):
            evaluate(lib, chains, pairs, label, fname, d, label != 'PHI')
    for f in failures:
        print('FAILED: %s' % f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
