#!/usr/bin/python3
"""Structure alignment of small domains and of unlike chains against TMalign.

Structures (Debian packages):
  - 23 cysteine-rich domains of TNF receptors in t-coffee-examples
    (/usr/share/doc/t-coffee/examples/1D4V2.pdb.gz ... 3IJ24.pdb.gz, 29-44
    residues each; 1EXTA, 2HEYR, 3ALQR and 3IJ2X are left out: each has
    the coordinates of another file of the set);
  - chains of other entries shipped by Debian: 1A0Q chains L/H (freesasa's
    test data, antibody light and heavy chains), 1CS4 chains A/B (emboss-test,
    the C1a and C2a domains of adenylyl cyclase), 3V2U chains A/C
    (t-coffee-examples).

Reference: TMalign on the two chains' CA atoms; its residue pairs marked
":" (closer than 5 A) are the close pairs.  Pairs whose TM-score
(normalised by the shorter chain) is above 0.5 are scored.

  - ALIGN_STRUCTURES (code 75) at its defaults, started from the two
    chains' sequences side by side (as a user who names two atom files
    gets): the share of TMalign's close pairs that it reproduces;
  - ALIGN_MANY_STRUCTURES (code 79) at its defaults on groups of five
    domains, started likewise, started from code 75's alignments of each
    domain with the first, and from TMalign's: the mean TM-score of the
    pairs of its alignment (TMalign -I on the pair's rows) beside the mean
    of TMalign's own pairwise TM-scores and, for the domains, that of
    t-coffee-examples' structure-mode alignment of all 23
    (sample_3Dseq1.aln), a multiple alignment made from structures by
    another program.

Pairs are split into a tuning set (even positions of the pair list) and a
check set (odd positions); groups of five likewise alternate.

With --wider, a set that none of the settings was chosen on (theseus-examples):
10 cytochromes c (/usr/share/doc/theseus/examples/cytochromes, 103-108
residues) and 10 lactate/malate dehydrogenases of unlike sequences
(/usr/share/doc/theseus/examples/ldh, 300-330 residues); every pair within a
family, and two groups of five per family.

  structure_families.py TREVANIX LIBS_LIB WORK_DIR [--check] [--wider] [--pairs-only|--groups-only] [--extra OPTIONS]

With --check (exit status 1 when one fails), in each set: the median share
is at least 0.95 and at least 0.8 of the pairs reach 0.9; code 79 ends
normally on every group and its mean pair TM-score is at most 0.25 below
TMalign's pairwise mean.  (The figures these floors guard, and the targets
they fall short of, are in src/aligncmds/README.md.)
Exit status 77 when TMalign or the examples package is missing.
"""
import gzip
import itertools
import os
import re
import shutil
import statistics
import subprocess
import sys

from pir_entries import read_pir

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'multialign'))

EX = '/usr/share/doc/t-coffee/examples'
TNFR = ['1D4V2', '1D4V3', '1EXT1', '1EXT2', '1EXT3', '1EXT4', '1JMA1', '1JMA2', '1OQE1', '1XU12', '1XU21',
        '2HEY1', '2HEY2', '2HEY4', '2RPJ1', '3ALQ1', '3ALQ2', '3ALQ3', '3ALQ4', '3IJ21', '3IJ22', '3IJ23', '3IJ24']
OTHER = [('a0ql', '/usr/share/freesasa/test-data/1a0q.pdb', 'L'),
         ('a0qh', '/usr/share/freesasa/test-data/1a0q.pdb', 'H'),
         ('cs4a', '/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent', 'A'),
         ('cs4b', '/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent', 'B'),
         ('v2ua', EX + '/3V2U.pdb.gz', 'A'),
         ('v2uc', EX + '/3V2U.pdb.gz', 'C')]
OTHER_PAIRS = [('a0ql', 'a0qh'), ('cs4a', 'cs4b'), ('v2ua', 'v2uc')]
THESEUS = '/usr/share/doc/theseus/examples'
WIDER = {'cytc': [THESEUS + '/cytochromes/d%s.pdb.gz' % c for c in
                  ('1cih__', '1crj__', '1csu__', '1csx__', '1kyow_', '1lfma_', '1m60a_', '1u74d_', '1yeb__', '2pcbb_')],
         'ldh': [THESEUS + '/ldh/%s.pdb.gz' % c for c in
                 ('1civ_A', '5mdh_A', '1wze_A', '1iz9_A', '1b8p_A', '3d5t_A', '1emd_A', '1hyh_A', '2x0i_A', '9ldb_A')]}
THREE = {'ALA': 'A', 'ARG': 'R', 'ASN': 'N', 'ASP': 'D', 'CYS': 'C', 'GLN': 'Q', 'GLU': 'E', 'GLY': 'G',
         'HIS': 'H', 'ILE': 'I', 'LEU': 'L', 'LYS': 'K', 'MET': 'M', 'PHE': 'F', 'PRO': 'P', 'SER': 'S',
         'THR': 'T', 'TRP': 'W', 'TYR': 'Y', 'VAL': 'V', 'MSE': 'M'}


def lines_of(path):
    if path.endswith('.gz'):
        with gzip.open(path, 'rt') as f:
            return f.read().split('\n')
    with open(path) as f:
        return f.read().split('\n')


def write_chain(src, chain, dst):
    """The standard residues of one chain (first model, first alternative
    location) that have a CA atom; returns the one-letter sequence."""
    residues, order = {}, []
    for l in lines_of(src):
        if l.startswith('ENDMDL'):
            break
        if not l.startswith('ATOM  ') or l[17:20] not in THREE or l[16] not in ' A':
            continue
        if chain is not None and l[21] != chain:
            continue
        if chain is None:
            chain = l[21]
        key = l[22:27]
        if key not in residues:
            residues[key] = []
            order.append(key)
        residues[key].append(l[:16] + ' ' + l[17:])
    keep = [k for k in order if any(a[12:16] == ' CA ' for a in residues[k])]
    with open(dst, 'w') as f:
        for k in keep:
            f.write(''.join(a.rstrip('\n') + '\n' for a in residues[k]))
        f.write('END\n')
    return ''.join(THREE[residues[k][0][17:20]] for k in keep)


def tmalign(a, b, extra=()):
    """TM-score normalised by the shorter chain and the close pairs (1-based)."""
    out = subprocess.run(['TMalign', a, b] + list(extra), capture_output=True, text=True).stdout
    tms = [float(x) for x in re.findall(r'TM-score=\s*([\d.]+)', out)[:2]]
    lens = [int(x) for x in re.findall(r'Length of Chain_\d:\s*(\d+)', out)]
    tm = tms[0] if lens[0] <= lens[1] else tms[1]
    lines = out.rstrip('\n').split('\n')
    s1, mark, s2 = lines[-3], lines[-2], lines[-1]
    r1 = r2 = 0
    close = set()
    for k in range(len(s1)):
        g1, g2 = s1[k] != '-', s2[k] != '-'
        r1 += g1
        r2 += g2
        if g1 and g2 and k < len(mark) and mark[k] == ':':
            close.add((r1, r2))
    return tm, close


def pairs_of(t1, t2):
    out, i, j = set(), 0, 0
    for x, y in zip(t1, t2):
        i += x != '-'
        j += y != '-'
        if x != '-' and y != '-':
            out.add((i, j))
    return out


def run_trv(trv, libs, work, name, script):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(script)
    out = os.path.join(work, name + '.ali')
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([trv, name + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs), capture_output=True)
    return read_pir(out) if os.path.exists(out) else []


def code75(trv, libs, work, a, b, extra=''):
    ali = run_trv(trv, libs, work, 'p_%s_%s' % (a, b),
                  "ALIGN_STRUCTURES ALIGN_CODES = '%s' '%s', ATOM_FILES_DIRECTORY = '.'%s\n"
                  "WRITE_ALIGNMENT FILE_NAME = 'p_%s_%s.ali'\n" % (a, b, extra, a, b))
    return pairs_of(ali[0][1], ali[1][1]) if len(ali) == 2 else set()


def fixed_tm(work, a, b, t1, t2):
    """TM-score (shorter chain) of the superposition that TMalign finds on a
    given alignment (-I)."""
    path = os.path.join(work, 'fix_%s_%s.fasta' % (a, b))
    with open(path, 'w') as f:
        f.write('>%s\n%s\n>%s\n%s\n' % (a, t1, b, t2))
    tm, _ = tmalign(os.path.join(work, a + '.pdb'), os.path.join(work, b + '.pdb'), ['-I', path])
    return tm


def code75_rows(trv, libs, work, a, b, extra):
    ali = run_trv(trv, libs, work, 's_%s_%s' % (a, b),
                  "ALIGN_STRUCTURES ALIGN_CODES = '%s' '%s', ATOM_FILES_DIRECTORY = '.'%s\n"
                  "WRITE_ALIGNMENT FILE_NAME = 's_%s_%s.ali'\n" % (a, b, extra, a, b))
    return (ali[0][1], ali[1][1]) if len(ali) == 2 else None


def tmalign_rows(work, a, b):
    out = subprocess.run(['TMalign', os.path.join(work, a + '.pdb'), os.path.join(work, b + '.pdb')],
                         capture_output=True, text=True).stdout.rstrip('\n').split('\n')
    return out[-3], out[-1]


def star_alignment(trv, libs, work, codes, extra, pair=None):
    """PIR text of the alignment that code 75 (or the given pair aligner)
    gives each entry with the first (its pairwise steps): the first entry's
    residues are the columns, the other entries' unaligned residues get
    columns of their own."""
    first = None
    rows = {c: [] for c in codes}
    maps = {}
    for c in codes[1:]:
        got = pair(codes[0], c) if pair else code75_rows(trv, libs, work, codes[0], c, extra)
        if got is None:
            return None
        t1, t2 = got
        first = ''.join(x for x in t1 if x != '-')
        # residues of c before each residue of the first entry, and the one with it
        i, ins, with_i = 0, {0: ''}, {}
        for x, y in zip(t1, t2):
            if x != '-':
                i += 1
                ins.setdefault(i, '')
                if y != '-':
                    with_i[i] = y
            elif y != '-':
                ins[i] = ins.get(i, '') + y
        maps[c] = (ins, with_i)
    n1 = len(first)
    for i in range(0, n1 + 1):
        for c in codes[1:]:
            extra_res = maps[c][0].get(i, '')
            for c2 in codes:
                rows[c2].append(extra_res if c2 == c else '-' * len(extra_res))
        if i < n1:
            rows[codes[0]].append(first[i])
            for c in codes[1:]:
                rows[c].append(maps[c][1].get(i + 1, '-'))
    return ''.join('>P1;%s\nstructureX:%s:FIRST:@:LAST:@::::\n%s*\n\n' % (c, c, ''.join(rows[c])) for c in codes)


def code79(trv, libs, work, codes, extra='', start=None, label='_star'):
    name = 'g_' + '_'.join(codes) + (label if start else '')
    read = ''
    if start:
        with open(os.path.join(work, name + '_in.ali'), 'w') as f:
            f.write(start)
        read = "READ_ALIGNMENT FILE_NAME = '%s_in.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n" % name
    ali = run_trv(trv, libs, work, name, read +
                  "ALIGN_MANY_STRUCTURES ALIGN_CODES = %s, ATOM_FILES_DIRECTORY = '.'%s\n"
                  "WRITE_ALIGNMENT FILE_NAME = '%s.ali'\n" % (' '.join("'%s'" % c for c in codes), extra, name))
    if len(ali) != len(codes):
        return None
    return mean_pair_tm(work, codes, dict(ali))


def expresso_rows(work, codes):
    """The rows of t-coffee-examples' structure-mode alignment of the 23
    domains (sample_3Dseq1.aln) for the given codes, with the residues that
    the alignment leaves out at the chains' ends in columns of their own;
    None when a code is not in it."""
    from reference_families import read_reference
    names = {}
    with open(os.path.join(EX, 'sample_3Dseq1.template')) as f:
        for l in f:
            w = l.split()
            if len(w) >= 3:
                names[w[2].split('.')[0]] = w[0][1:]
    aln = dict(read_reference(os.path.join(EX, 'sample_3Dseq1.aln')))
    if any(c not in names or names[c] not in aln for c in codes):
        return None
    pre, mid, suf = {}, {}, {}
    for c in codes:
        row = aln[names[c]]
        seq = ''.join(x for x in row if x not in '-.')
        chain = ''.join(THREE[l[17:20]] for l in lines_of(os.path.join(work, c + '.pdb'))
                        if l.startswith('ATOM') and l[12:16] == ' CA ')
        at = max(range(len(chain) - len(seq) + 1), key=lambda o: sum(x == y for x, y in zip(chain[o:], seq)))
        it = iter(chain[at:at + len(seq)])
        pre[c], suf[c] = chain[:at], chain[at + len(seq):]
        mid[c] = ''.join(next(it) if x not in '-.' else '-' for x in row)
    return {c: ''.join(pre[d] if d == c else '-' * len(pre[d]) for d in codes) + mid[c] +
            ''.join(suf[d] if d == c else '-' * len(suf[d]) for d in codes) for c in codes}


def mean_pair_tm(work, codes, rows):
    tms = []
    for a, b in itertools.combinations(codes, 2):
        t1, t2 = rows[a], rows[b]
        keep = [k for k in range(len(t1)) if t1[k] != '-' or t2[k] != '-']
        tms.append(fixed_tm(work, a, b, ''.join(t1[k] for k in keep), ''.join(t2[k] for k in keep)))
    return statistics.mean(tms)


def main():
    args = sys.argv[1:]
    check = '--check' in args
    pos = [a for a in args if not a.startswith('--')]
    trv, libs, work = (os.path.abspath(p) for p in pos[:3])
    extra = ''
    if '--extra' in args:
        extra = ', ' + args[args.index('--extra') + 1]
        pos = [a for a in pos if a != args[args.index('--extra') + 1]]
    if shutil.which('TMalign') is None or not os.path.isdir(EX):
        print('TMalign or t-coffee-examples not installed: skipped')
        return 77
    os.makedirs(work, exist_ok=True)
    codes = []
    if '--wider' in args:
        if not os.path.isdir(THESEUS):
            print('theseus-examples not installed: skipped')
            return 77
        pair_list, group_list = [], []
        for fam, paths in WIDER.items():
            fam_codes = []
            for path in paths:
                c = fam + os.path.basename(path).split('.')[0].strip('_d').replace('_', '').lower()
                write_chain(path, None, os.path.join(work, c + '.pdb'))
                fam_codes.append(c)
            pair_list += list(itertools.combinations(fam_codes, 2))
            group_list += [fam_codes[k:k + 5] for k in range(0, len(fam_codes) - 4, 5)]
    else:
        for c in TNFR:
            write_chain(os.path.join(EX, c + '.pdb.gz'), None, os.path.join(work, c + '.pdb'))
            codes.append(c)
        other = []
        for c, src, ch in OTHER:
            if os.path.exists(src):
                write_chain(src, ch, os.path.join(work, c + '.pdb'))
                other.append(c)
        pair_list = [p for p in itertools.combinations(codes, 2)] + [p for p in OTHER_PAIRS
                                                                      if p[0] in other and p[1] in other]
        group_list = [codes[k:k + 5] for k in range(0, len(codes) - 4, 5)]
    sets = ('wider',) if '--wider' in args else ('tuning', 'check')
    ok = True
    tm_of = {}
    if '--groups-only' not in args:
        rows = []
        for a, b in pair_list:
            tm, close = tmalign(os.path.join(work, a + '.pdb'), os.path.join(work, b + '.pdb'))
            tm_of[(a, b)] = tm
            if tm <= 0.5:
                continue
            ours = code75(trv, libs, work, a, b, extra)
            frac = len(ours & close) / max(len(close), 1)
            rows.append((a, b, tm, len(close), frac))
        for k, (a, b, tm, n, frac) in enumerate(rows):
            kind = sets[k % len(sets)]
            print('%-6s %s/%s TM %.3f close %3d code75 %.3f%s' % (kind, a, b, tm, n, frac,
                                                                '' if frac >= 0.9 else '  < 0.9'), flush=True)
        for kind, sel in ((k, rows[i::len(sets)]) for i, k in enumerate(sets)):
            if sel:
                low = [r for r in sel if r[4] < 0.9]
                print('%s: %d pairs with TM > 0.5, %d below 0.9 of the close pairs, lowest %.3f, median %.3f'
                      % (kind, len(sel), len(low), min(r[4] for r in sel), statistics.median(r[4] for r in sel)))
                ok &= statistics.median(r[4] for r in sel) >= 0.95 and len(low) <= 0.2 * len(sel)
    if '--pairs-only' not in args:
        for k, g in enumerate(group_list):
            kind = sets[k % len(sets)]
            ref = statistics.mean(tmalign(os.path.join(work, a + '.pdb'), os.path.join(work, b + '.pdb'))[0]
                                  for a, b in itertools.combinations(g, 2))
            ours = code79(trv, libs, work, g, extra)
            start = star_alignment(trv, libs, work, g, extra)
            star = code79(trv, libs, work, g, extra, start) if start else None
            steps = mean_pair_tm(work, g, {c: t.split('\n')[2].rstrip('*') for c, t in
                                           zip(g, start.split('>P1;')[1:])}) if start else None
            tm_start = star_alignment(trv, libs, work, g, extra, lambda a, b: tmalign_rows(work, a, b))
            tm_steps = mean_pair_tm(work, g, {c: t.split('\n')[2].rstrip('*') for c, t in
                                              zip(g, tm_start.split('>P1;')[1:])})
            tm_star = code79(trv, libs, work, g, extra, tm_start, '_tmstar')
            expresso = expresso_rows(work, g) if '--wider' not in args else None
            print('%-6s group %s: TMalign pairwise mean TM %.3f, code79 %s; code 75 pairs with the first %s, '
                  'code79 from them %s; TMalign pairs with the first %.3f, code79 from them %s%s'
                  % (kind, ' '.join(g), ref, 'failed' if ours is None else '%.3f' % ours,
                     'failed' if steps is None else '%.3f' % steps, 'failed' if star is None else '%.3f' % star,
                     tm_steps, 'failed' if tm_star is None else '%.3f' % tm_star,
                     '' if expresso is None else '; t-coffee structure mode %.3f'
                     % mean_pair_tm(work, g, expresso)), flush=True)
            ok &= ours is not None and ours >= ref - 0.25
    return 0 if ok or not check else 1


if __name__ == '__main__':
    sys.exit(main())
