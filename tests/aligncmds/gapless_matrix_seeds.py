#!/usr/bin/python3
"""ALIGN_MANY_SEQUENCES with a score matrix that has no gap column, on three
Pfam seed families of Debian's hmmer-examples (/usr/share/doc/hmmer/examples/):
tutorial/fn3.sto (98 sequences), tutorial/Pkinase.sto (38) and
testsuite/SMC_N.sto.gz (29, up to 1271 residues).  The sequences go in
unaligned, in file order, as tests/multialign/reference_families.py reads them.

For each family the command runs at its defaults with the default matrix
(residue_scores.mat, which has a gap column) and with the shipped
blosum62.mat (the same scores without one).  Checks:
  - the blosum62.mat alignment has at most 1.1 times the seed's columns;
  - its sum-of-pairs agreement with the seed (the share of the seed's residue
    pairs it puts in one column) is within 0.05 of the default matrix's;
  - neither run reports message 839;
  - fn3 with a gap column of -4 added to blosum62.mat (below two gap
    extensions) is reported with message 839.
The default matrix with LOCAL_ALIGNMENT = ON: local matches leave each
entry's unmatched ends beside the block's, and on these seeds the alignment
grows to many times the seed's columns.  That is the method; the checks are
that such a result (above 1.1 times the seed's columns) is reported with
message 838, and that message 839 (whose remedy is the gap scores) is not
given in local mode.
clustalo's figures are printed beside when clustalo is installed and
--clustalo is given (it takes most of the half minute of such a run).

  gapless_matrix_seeds.py TREVANIX LIBS_LIB WORK_DIR [--clustalo]
  (77: hmmer-examples missing)
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'multialign'))
from families import read_fasta  # noqa: E402
from reference_families import GAPS, agreement, ordered, read_reference, reference_pairs  # noqa: E402

HMMER = '/usr/share/doc/hmmer/examples'
FAMILIES = [('fn3', HMMER + '/tutorial/fn3.sto'), ('Pkinase', HMMER + '/tutorial/Pkinase.sto'),
            ('SMC_N', HMMER + '/testsuite/SMC_N.sto.gz')]
LIB = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'lib')


def with_gap_column(src, dst, residue_gap, gap_gap):
    """A copy of a matrix file without a gap column, with one added."""
    out, codes = [], None
    for line in open(src).read().splitlines():
        if line.startswith('#') or not line.strip():
            out.append(line)
        elif codes is None:
            codes = line.strip()
            out.append(codes + '-')
        else:
            out.append(line + ' %d' % residue_gap)
    out.append(' '.join(['%d' % residue_gap] * len(codes) + ['%d' % gap_gap]))
    with open(dst, 'w') as f:
        f.write('\n'.join(out) + '\n')


def code80(trv, libs, d, name, matrix, settings=''):
    """The alignment, whether message 839 was given, and the log."""
    with open(os.path.join(d, name + '.top'), 'w') as f:
        f.write("READ_ALIGNMENT FILE_NAME = 'family.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                "ALIGN_MANY_SEQUENCES RR_FILE = '%s'%s\n"
                "WRITE_ALIGNMENT FILE_NAME = '%s.fasta', ALIGNMENT_FORMAT = 'FASTA'\n" % (matrix, settings, name))
    r = subprocess.run([trv, name + '.top'], cwd=d, env=dict(os.environ, LIBS_LIB100=libs), capture_output=True,
                       text=True)
    log = open(os.path.join(d, name + '.log'), errors='replace').read()
    if r.returncode != 0:
        sys.exit('%s: exit status %d; see %s' % (name, r.returncode, os.path.join(d, name + '.log')))
    return read_fasta(os.path.join(d, name + '.fasta')), message(log, 839), log


def message(log, number):
    return re.search(r'_%d[A-Z]?>' % number, log) is not None


def main():
    trv, libs, work = (os.path.abspath(a) for a in sys.argv[1:4])
    peers = '--clustalo' in sys.argv[4:]
    if not all(os.path.exists(p) for _, p in FAMILIES):
        print('SKIP: the Pfam seeds of hmmer-examples are not installed')
        return 77
    shutil.rmtree(work, ignore_errors=True)
    ok = True
    for name, path in FAMILIES:
        d = os.path.join(work, name)
        os.makedirs(d)
        rows = read_reference(path)
        seqs = [''.join(x for x in t if x not in GAPS).upper() for _, t in rows]
        codes = ['s%d' % (k + 1) for k in range(len(rows))]
        pairs = reference_pairs(rows)
        with open(os.path.join(d, 'family.fasta'), 'w') as f:
            for c, s in zip(codes, seqs):
                f.write('>%s\n%s\n' % (c, s))
        figures = {}
        for key, matrix in (('default', '$(LIB)residue_scores.mat'), ('blosum62', '$(LIB)blosum62.mat')):
            aln, warned, _ = code80(trv, libs, d, key, matrix)
            got = ordered(aln, codes, seqs)
            figures[key] = (len(got[0]), agreement(got, pairs))
            if warned:
                print('FAIL: %s %s reported message 839' % (name, key))
                ok = False
        peer = ''
        if peers and shutil.which('clustalo'):
            out = os.path.join(d, 'clustalo.fasta')
            subprocess.run(['clustalo', '-i', os.path.join(d, 'family.fasta'), '-o', out, '--threads=1', '--force'],
                           check=True, capture_output=True)
            got = ordered(read_fasta(out), codes, seqs)
            peer = ' | clustalo %d columns, sum-of-pairs %.3f' % (len(got[0]), agreement(got, pairs))
        seed = len(rows[0][1])
        print('%-8s n %3d longest %4d seed %4d columns | default %5d columns, sum-of-pairs %.3f | '
              'blosum62.mat %5d columns, sum-of-pairs %.3f%s'
              % (name, len(seqs), max(map(len, seqs)), seed, figures['default'][0], figures['default'][1],
                 figures['blosum62'][0], figures['blosum62'][1], peer), flush=True)
        if figures['blosum62'][0] > 1.1 * seed:
            print('FAIL: %s: %d columns with blosum62.mat, more than 1.1 x the seed\'s %d'
                  % (name, figures['blosum62'][0], seed))
            ok = False
        if abs(figures['blosum62'][1] - figures['default'][1]) > 0.05:
            print('FAIL: %s: sum-of-pairs %.3f with blosum62.mat, %.3f with the default matrix'
                  % (name, figures['blosum62'][1], figures['default'][1]))
            ok = False
        aln, warned, log = code80(trv, libs, d, 'local', '$(LIB)residue_scores.mat', ', LOCAL_ALIGNMENT = ON')
        got = ordered(aln, codes, seqs)
        reported = message(log, 838)
        print('%-8s local alignment: %d columns, sum-of-pairs %.3f, message 838 %s'
              % (name, len(got[0]), agreement(got, pairs), 'given' if reported else 'not given'), flush=True)
        if len(got[0]) > 1.1 * seed and not reported:
            print('FAIL: %s: %d columns in local mode, more than 1.1 x the seed\'s %d, and no message 838'
                  % (name, len(got[0]), seed))
            ok = False
        if warned:
            print('FAIL: %s: message 839 in local mode' % name)
            ok = False
        if name == 'fn3':
            with_gap_column(os.path.join(LIB, 'blosum62.mat'), os.path.join(d, 'low_gap.mat'), -4, 11)
            aln, warned, _ = code80(trv, libs, d, 'low_gap', 'low_gap.mat')
            length = len(next(iter(aln.values())))
            print('%-8s gap column -4: %d columns, message 839 %s' % (name, length, 'given' if warned else 'not given'))
            if not warned:
                print('FAIL: fn3 with a gap column of -4 (%d columns) gave no message 839' % length)
                ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
