#!/usr/bin/python3
"""Accuracy of the sequence alignment commands against TMalign.

For six template/target pairs of t-coffee-examples structures, the program
aligns the target sequence to the template with

  code 73  ALIGN_SEQUENCES            (as1.sim.mat, gaps -450 -50)
  code 96  ALIGN_SEQUENCE_STRUCTURE   (the same, structure gap penalties
                                       0.35 1.2 0.9 1.2 0.6 8.6 1.2 0 0,
                                       set before this test was run and not
                                       tuned on these pairs)
  code 96  with all nine structure penalties 0
  code 89  CONSENSUS_ALIGNMENT        (GAP_PENALTIES_1D 0 0)

and the accuracy of an alignment is the share of TMalign's residue pairs
within 5 A (":" in its output) that it reproduces.  Checks:
  - the mean accuracy of code 96 is above that of code 73 and of code 96
    without structure penalties;
  - code 89 on identical sequences gives accuracy 1.0 at every position;
  - over all pairs, positions of code 89 with accuracy >= 0.9 are
    TMalign-correct more often than those below 0.5.

    align_accuracy.py --trv <program> --libs <library list> --work <dir>

Exits 77 (skipped) when TMalign or the structures are absent.
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys

from pir_entries import read_pir

EXAMPLES = '/usr/share/doc/t-coffee/examples'
PAIRS = [('1PPG', '1SGFX'), ('1AE5A', '1GVZA'), ('1AE5A', '2EEKA'), ('1AE5A', '4Q2KD'), ('1MZDA', '4YM9A'),
         ('1PPG', '4KGAB')]
THREE = {'ALA': 'A', 'ARG': 'R', 'ASN': 'N', 'ASP': 'D', 'CYS': 'C', 'GLN': 'Q', 'GLU': 'E', 'GLY': 'G',
         'HIS': 'H', 'ILE': 'I', 'LEU': 'L', 'LYS': 'K', 'MET': 'M', 'PHE': 'F', 'PRO': 'P', 'SER': 'S',
         'THR': 'T', 'TRP': 'W', 'TYR': 'Y', 'VAL': 'V'}
PENALTIES_2D = '0.35 1.2 0.9 1.2 0.6 8.6 1.2 0 0'


def clean_chain(src, dst):
    """The first chain's standard residues that have a CA atom, first
    alternative location only; returns the sequence."""
    with gzip.open(src, 'rt') as f:
        lines = [l for l in f if l.startswith('ATOM  ')]
    chain = lines[0][21]
    residues, order = {}, []
    for l in lines:
        if l[21] != chain or l[17:20] not in THREE or l[16] not in ' A':
            continue
        key = l[22:27]
        if key not in residues:
            residues[key] = []
            order.append(key)
        residues[key].append(l[:16] + ' ' + l[17:])
    keep = [k for k in order if any(a[12:16] == ' CA ' for a in residues[k])]
    seq = ''.join(THREE[residues[k][0][17:20]] for k in keep)
    with open(dst, 'w') as f:
        for k in keep:
            f.writelines(residues[k])
        f.write('END\n')
    return seq


def wrap(seq):
    return '\n'.join(seq[i:i + 60] for i in range(0, len(seq), 60))


def write_pir(path, entries):
    with open(path, 'w') as f:
        for code, kind, seq in entries:
            if kind == 'structure':
                f.write('>P1;%s\nstructureX:%s:FIRST:@:LAST:@::::\n*\n\n' % (code, code))
            else:
                f.write('>P1;%s\nsequence:%s:::::::0.00:0.00\n%s*\n\n' % (code, code, wrap(seq)))


def pairs_of(a, b):
    """Residue index pairs (1-based) of two alignment texts."""
    i = j = 0
    out = set()
    for x, y in zip(a, b):
        gx, gy = x in '-/', y in '-/'
        if not gx:
            i += 1
        if not gy:
            j += 1
        if not gx and not gy:
            out.add((i, j))
    return out


def tmalign_pairs(tm, a, b):
    """TMalign's residue pairs within 5 A."""
    res = subprocess.run([tm, a, b], capture_output=True, text=True, check=True).stdout.splitlines()
    k = max(i for i, l in enumerate(res) if l.startswith('(":"'))
    s1, marks, s2 = res[k + 1], res[k + 2], res[k + 3]
    i = j = 0
    close = set()
    for x, m, y in zip(s1, marks, s2):
        if x != '-':
            i += 1
        if y != '-':
            j += 1
        if x != '-' and y != '-' and m == ':':
            close.add((i, j))
    return close


def run(trv, libs, work, name, script):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=libs)
    r = subprocess.run([trv, name + '.top'], cwd=work, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('%s: exit status %d; see %s' % (name, r.returncode, os.path.join(work, name + '.log')))


def accuracy_line(path):
    """The per-position accuracy digits of a PAP file (0-9), in order."""
    digits = []
    with open(path) as f:
        for line in f:
            if line.startswith(' _accurac'):
                digits.append(line[10:].rstrip('\n').rstrip())
    return ''.join(digits)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--trv', required=True)
    ap.add_argument('--libs', required=True)
    ap.add_argument('--work', required=True)
    a = ap.parse_args()
    tm = shutil.which('TMalign')
    if not tm or not all(os.path.exists(os.path.join(EXAMPLES, c + '.pdb.gz')) for p in PAIRS for c in p):
        print('SKIP: TMalign or the t-coffee-examples structures are missing')
        return 77
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    acc = {'73': [], '96': [], '96zero': []}
    high = [0, 0]  # correct, total for accuracy >= 0.9
    low = [0, 0]   # for accuracy < 0.5
    for tpl, tgt in PAIRS:
        w = os.path.join(a.work, tpl + '_' + tgt)
        os.makedirs(w)
        clean_chain(os.path.join(EXAMPLES, tpl + '.pdb.gz'), os.path.join(w, 'tpl.pdb'))
        tseq = clean_chain(os.path.join(EXAMPLES, tgt + '.pdb.gz'), os.path.join(w, 'tgt.pdb'))
        write_pir(os.path.join(w, 'in.ali'), [('tpl', 'structure', ''), ('tgt', 'sequence', tseq)])
        truth = tmalign_pairs(tm, os.path.join(w, 'tpl.pdb'), os.path.join(w, 'tgt.pdb'))
        head = "READ_ALIGNMENT FILE_NAME = 'in.ali', ALIGN_CODES = 'all'\n"
        common = "RR_FILE = '$(LIB)as1.sim.mat', GAP_PENALTIES_1D = -450 -50, OFF_DIAGONAL = 9999"
        run(a.trv, a.libs, w, 'a73', head + "ALIGN_SEQUENCES %s\nWRITE_ALIGNMENT FILE_NAME = 'a73.ali'\n" % common)
        run(a.trv, a.libs, w, 'a96', head + "ALIGN_SEQUENCE_STRUCTURE %s, GAP_PENALTIES_2D = %s\n"
            "WRITE_ALIGNMENT FILE_NAME = 'a96.ali'\n" % (common, PENALTIES_2D))
        run(a.trv, a.libs, w, 'a96zero', head + "ALIGN_SEQUENCE_STRUCTURE %s, GAP_PENALTIES_2D = 0 0 0 0 0 0 0 0 0\n"
            "WRITE_ALIGNMENT FILE_NAME = 'a96zero.ali'\n" % common)
        for kind in acc:
            t = dict(read_pir(os.path.join(w, 'a%s.ali' % kind)))
            got = pairs_of(t['tpl'], t['tgt'])
            acc[kind].append(len(got & truth) / max(len(truth), 1))
        # The consensus: accuracy digits against TMalign's pairs.
        run(a.trv, a.libs, w, 'a89', head + "CONSENSUS_ALIGNMENT GAP_PENALTIES_1D = 0 0\n"
            "WRITE_ALIGNMENT FILE_NAME = 'a89.pap', ALIGNMENT_FORMAT = 'PAP', ALIGNMENT_ANNOTATIONS = 'ACCURACY'\n"
            "WRITE_ALIGNMENT FILE_NAME = 'a89.ali', ALIGNMENT_FORMAT = 'PIR'\n")
        t = dict(read_pir(os.path.join(w, 'a89.ali')))
        digits = accuracy_line(os.path.join(w, 'a89.pap'))
        i = j = 0
        for k, (x, y) in enumerate(zip(t['tpl'], t['tgt'])):
            i += x not in '-/'
            j += y not in '-/'
            if x in '-/' or y in '-/' or k >= len(digits) or not digits[k].isdigit():
                continue
            d = int(digits[k])
            bucket = high if d >= 9 else low if d < 5 else None
            if bucket is not None:
                bucket[0] += (i, j) in truth
                bucket[1] += 1
        print('%s/%s: accuracy 73 %.3f, 96 %.3f, 96 without structure %.3f' %
              (tpl, tgt, acc['73'][-1], acc['96'][-1], acc['96zero'][-1]))
    mean = {k: sum(v) / len(v) for k, v in acc.items()}
    print('mean accuracy: 73 %.3f, 96 %.3f, 96 without structure %.3f' % (mean['73'], mean['96'], mean['96zero']))
    fh = high[0] / max(high[1], 1)
    fl = low[0] / max(low[1], 1)
    print('consensus: accuracy >= 0.9 correct %d/%d (%.3f), < 0.5 correct %d/%d (%.3f)' %
          (high[0], high[1], fh, low[0], low[1], fl))
    ok = True
    if not (mean['96'] > mean['73'] and mean['96'] > mean['96zero']):
        print('FAIL: code 96 is not more accurate than code 73 and code 96 without structure penalties')
        ok = False
    if not (high[1] > 0 and low[1] > 0 and fh > fl):
        print('FAIL: confident consensus positions are not more often correct than unsure ones')
        ok = False

    # Identical sequences: every position of the consensus is certain.
    w = os.path.join(a.work, 'identical')
    os.makedirs(w)
    seq = clean_chain(os.path.join(EXAMPLES, '1AE5A.pdb.gz'), os.path.join(w, 'x.pdb'))
    write_pir(os.path.join(w, 'in.ali'), [('s1', 'sequence', seq), ('s2', 'sequence', seq)])
    run(a.trv, a.libs, w, 'same', "READ_ALIGNMENT FILE_NAME = 'in.ali', ALIGN_CODES = 'all'\n"
        "CONSENSUS_ALIGNMENT GAP_PENALTIES_1D = 0 0\n"
        "WRITE_ALIGNMENT FILE_NAME = 'same.pap', ALIGNMENT_FORMAT = 'PAP', ALIGNMENT_ANNOTATIONS = 'ACCURACY'\n")
    digits = accuracy_line(os.path.join(w, 'same.pap'))
    if len(digits) != len(seq) or set(digits) != {'9'}:
        print('FAIL: identical sequences: accuracy line %r' % digits)
        ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
