#!/usr/bin/python3
"""Family runs of the multiple alignment against TM-align, clustalo and muscle.

Families (t-coffee-examples): 19 serine proteases and the 23 TNF-receptor
domains of sample_3Dseq1.template.  Reference: for every pair, TM-align's
residue pairs marked ":"; an alignment's score is the fraction of them that
it puts in one column.  clustalo and muscle align the CA sequences; the
program runs sequence-only (BLOSUM62, tree, similarity kept, gaps -10 -5)
and then in structure mode (feature 2, FIT and IMPROVE_ALIGNMENT, started
from the sequence-only alignment, gap penalties 0 200).

  families.py TALIGN_DRIVER WORK_DIR [--family NAME] [--check]

With --check the acceptance limits are tested (exit status 1 when one
fails); 77 when a tool or the examples are missing.
"""
import gzip
import itertools
import os
import subprocess
import sys

EX = '/usr/share/doc/t-coffee/examples'
PROTEASES = ['1AE5A', '1AZZB', '1EUFA', '1FI8', '1FY3A', '1GVZA', '1MZDA', '1NN6', '1OP8F', '1PPG', '1SGFX',
             '2EEKA', '2RDLB', '3G01B', '4KGAB', '4Q2KD', '4YM9A', '5ABWA', '5FCRD']
THREE = {'ALA': 'A', 'CYS': 'C', 'ASP': 'D', 'GLU': 'E', 'PHE': 'F', 'GLY': 'G', 'HIS': 'H', 'ILE': 'I',
         'LYS': 'K', 'LEU': 'L', 'MET': 'M', 'ASN': 'N', 'PRO': 'P', 'GLN': 'Q', 'ARG': 'R', 'SER': 'S',
         'THR': 'T', 'VAL': 'V', 'TRP': 'W', 'TYR': 'Y', 'MSE': 'M'}


def tnf_codes():
    out = []
    for line in open(os.path.join(EX, 'sample_3Dseq1.template')):
        w = line.split()
        if len(w) >= 3 and w[2].endswith('.pdb'):
            out.append(w[2][:-4])
    return out


def prepare(codes, work):
    """Writes the ATOM records of each entry's first chain as CODE.pdb; returns
    the CA sequences."""
    seqs = {}
    for c in codes:
        src = os.path.join(EX, c + '.pdb.gz')
        lines = gzip.open(src, 'rt').read().splitlines()
        chain, keep, seq, last = None, [], [], None
        for l in lines:
            if l.startswith('ENDMDL'):
                break
            if not l.startswith('ATOM'):
                continue
            if l[16] not in ' A':
                continue
            if chain is None:
                chain = l[21]
            if l[21] != chain:
                continue
            keep.append(l)
            rid = l[22:27]
            if l[12:16] == ' CA ' and rid != last:
                last = rid
                seq.append(THREE.get(l[17:20], 'X'))
        with open(os.path.join(work, c + '.pdb'), 'w') as f:
            f.write('\n'.join(keep) + '\nEND\n')
        seqs[c] = ''.join(seq)
    return seqs


def tmalign_pairs(codes, work):
    """For every pair (a, b): the set of (i, j) residue pairs (0-based indices
    in the CA sequences) that TM-align marks ':'."""
    ref = {}
    for a, b in itertools.combinations(codes, 2):
        cache = os.path.join(work, 'tm_%s_%s.txt' % (a, b))
        if not os.path.exists(cache):
            text = subprocess.run(['TMalign', os.path.join(work, a + '.pdb'), os.path.join(work, b + '.pdb')],
                                  capture_output=True, text=True).stdout
            with open(cache, 'w') as f:
                f.write(text)
        out = open(cache).read().splitlines()
        k = [i for i, l in enumerate(out) if l.startswith('(":" denotes')][0]
        s1, marks, s2 = out[k + 1], out[k + 2], out[k + 3]
        i = j = 0
        pairs = set()
        for x, m, y in zip(s1, marks, s2):
            if x != '-' and y != '-' and m == ':':
                pairs.add((i, j))
            if x != '-':
                i += 1
            if y != '-':
                j += 1
        ref[(a, b)] = pairs
    return ref


def read_fasta(path):
    out, name = {}, None
    for l in open(path):
        l = l.rstrip('\n')
        if l.startswith('>'):
            name = l[1:].split()[0]
            out[name] = ''
        elif name:
            out[name] += l.strip()
    return out


def read_pir(path):
    out, name, body = {}, None, None
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        l = lines[k]
        if l.startswith('>P1;'):
            name = l[4:].strip()
            k += 2
            body = ''
            while k < len(lines) and not lines[k].startswith('>P1;'):
                body += lines[k].strip()
                k += 1
            out[name] = body.rstrip('*')
            continue
        k += 1
    return out


def columns(aln, codes):
    """Per code the column of each residue (0-based residue -> column)."""
    cols = {}
    for c in codes:
        t = aln[c]
        cols[c] = [p for p, x in enumerate(t) if x not in '-./']
    return cols


def score(aln, codes, ref, seqs):
    for c in codes:
        got = ''.join(x for x in aln[c] if x not in '-./')
        if got.upper() != seqs[c].upper():
            raise SystemExit('entry %s: residues differ from its CA sequence' % c)
    cols = columns(aln, codes)
    hit = tot = 0
    for (a, b), pairs in ref.items():
        for i, j in pairs:
            tot += 1
            hit += cols[a][i] == cols[b][j]
    return hit / max(tot, 1)


def run_driver(driver, work, name, settings):
    path = os.path.join(work, name + '.talign')
    with open(path, 'w') as f:
        f.write(settings)
    r = subprocess.run([driver, path], cwd=work, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit('%s failed (%d); see %s.log' % (name, r.returncode, path))


def family(driver, work, name, codes, check):
    os.makedirs(work, exist_ok=True)
    seqs = prepare(codes, work)
    ref = tmalign_pairs(codes, work)
    fasta = os.path.join(work, name + '.fasta')
    with open(fasta, 'w') as f:
        for c in codes:
            f.write('>%s\n%s\n' % (c, seqs[c]))
    subprocess.run(['clustalo', '-i', fasta, '-o', os.path.join(work, name + '.clustalo'), '--force'],
                   check=True, capture_output=True)
    subprocess.run(['muscle', '-align', fasta, '-output', os.path.join(work, name + '.muscle')], check=True,
                   capture_output=True)
    s_clustalo = score(read_fasta(os.path.join(work, name + '.clustalo')), codes, ref, seqs)
    s_muscle = score(read_fasta(os.path.join(work, name + '.muscle')), codes, ref, seqs)
    lib = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'lib')
    common = 'ATOM_FILES_DIRECTORY = %s\nOUTPUT_CONTROL = 1 0 1 1 1\n' % work
    run_driver(driver, work, name + '_seq',
               common + 'SETUP_CODES = %s\nFEATURE_WEIGHTS = 1 0 0 0 0 0\nALIGN_WHAT = TREE\n'
               'RR_FILE = %s/blosum62.mat\nKEEP_MATRIX_KIND = ON\nGAP_PENALTIES = -10 -5\n'
               'OUTPUT_ALIGNMENT = %s_seq.ali\n' % (' '.join(codes), lib, name))
    s_seq = score(read_pir(os.path.join(work, name + '_seq.ali')), codes, ref, seqs)
    run_driver(driver, work, name + '_str',
               common + 'ALIGNMENT_FILE = %s_seq.ali\nFEATURE_WEIGHTS = 0 1 0 0 0 0\nALIGN_WHAT = TREE\n'
               'FIT = ON\nIMPROVE_ALIGNMENT = ON\nGAP_PENALTIES = 0 200\nOUTPUT_ALIGNMENT = %s_str.ali\n'
               % (name, name))
    s_str = score(read_pir(os.path.join(work, name + '_str.ali')), codes, ref, seqs)
    print('%s: clustalo %.3f muscle %.3f sequence-only %.3f structure %.3f' % (name, s_clustalo, s_muscle, s_seq,
                                                                             s_str))
    ok = True
    if check:
        for what, cond in [('sequence-only >= 0.9 clustalo', s_seq >= 0.9 * s_clustalo),
                           ('sequence-only >= 0.75 muscle', s_seq >= 0.75 * s_muscle),
                           ('structure >= sequence-only + 0.04', s_str >= s_seq + 0.04),
                           ('structure >= clustalo', s_str >= s_clustalo)]:
            if not cond:
                print('  FAILED: ' + what)
                ok = False
    return ok


def main():
    args = sys.argv[1:]
    check = '--check' in args
    only = None
    if '--family' in args:
        only = args[args.index('--family') + 1]
    pos = [a for a in args if not a.startswith('--') and a != only]
    driver, work = os.path.abspath(pos[0]), os.path.abspath(pos[1])
    for tool in ('TMalign', 'clustalo', 'muscle'):
        if subprocess.run(['which', tool], capture_output=True).returncode != 0:
            print('%s not installed: skipped' % tool)
            return 77
    if not os.path.isdir(EX):
        print('t-coffee examples not installed: skipped')
        return 77
    ok = True
    fams = [('proteases', PROTEASES), ('tnfr', tnf_codes())]
    for name, codes in fams:
        if only and name != only:
            continue
        ok &= family(driver, os.path.join(work, name), name, codes, check)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
