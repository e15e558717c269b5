#!/usr/bin/python3
"""Segment matching (code 103) against a plain Python enumeration.

A template (block 1), a target (block 2) and a marker entry with two
segments; four growth variants (start of segment 1 by -1..0, end of segment
2 by 0..1), shifts -3..3 and -2..4, loops 0 1 0, every placement reported and
written (cut-off below every score):
  - the placements, in order, are those of the bounds enumerated in Python
    (variants with the last growth value fastest, starts lexically);
  - every written score equals the Python sum of BLOSUM62 values read from
    the library's residue_scores.mat (0.05), with its SegE, ResE and WResE;
  - the placement at the segments' own positions gives SegE = ResE = WResE 0;
  - each PIR file read back aligns every segment residue of the template with
    the target residue of the placement, and leaves no residue out;
  - the distribution file has 1,000 lines whose running total ends at the
    number of placements of the last variant;
then bad inputs: a report step of 0, ALIGN_BLOCK 2 (no block 2), mismatched
shift and growth lists: each gives its message, exit status 1 and no file.

Usage: segment_oracle.py <trevanix> <library list> <work dir>
"""
import os
import shutil
import subprocess
import sys

from pir_entries import read_pir

HERE = os.path.dirname(os.path.abspath(__file__))
MATRIX = os.path.join(HERE, '..', '..', 'lib', 'residue_scores.mat')
TEMPLATE = 'MKVLAAGIVGLLLAHHEEWKRPAGTQ'
TARGET = 'MKVIAAGLVGLLLSHHDEWKRPSGTQ'
MARKER = '--VLAAG-----LLAHHE--------'
LOOPS = [0, 1, 0]
SHIFTS = [(-3, 3), (-2, 4)]
NGROW = [(-1, 0), (0, 0)]
CGROW = [(0, 0), (0, 1)]
FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print('FAIL:', text)


def read_matrix():
    rows = [l for l in open(MATRIX) if not l.startswith('#')]
    codes = rows[0].strip()
    vals = ' '.join(rows[1:]).split()
    n = len(codes)
    return {(codes[i], codes[j]): float(vals[i * n + j]) for i in range(n) for j in range(n)}


def segments():
    out, p = [], 0
    while p < len(MARKER):
        if MARKER[p] != '-':
            q = p
            while q < len(MARKER) and MARKER[q] != '-':
                q += 1
            out.append((p + 1, q - p))
            p = q
        else:
            p += 1
    return out


def enumerate_all(m_score):
    segs = segments()
    m, l2 = len(segs), len(TARGET)
    grow_ranges = []
    for k in range(m):
        grow_ranges += [range(NGROW[k][0], NGROW[k][1] + 1), range(CGROW[k][0], CGROW[k][1] + 1)]
    variants = [[]]
    for r in grow_ranges:
        variants = [v + [x] for v in variants for x in r]
    result = []
    for v in variants:
        sp = [segs[k][0] + v[2 * k] for k in range(m)]
        ln = [segs[k][1] - v[2 * k] + v[2 * k + 1] for k in range(m)]
        lower = [max(sp[k] + SHIFTS[k][0], LOOPS[k] + 1, 1) for k in range(m)]
        upper = [0] * m
        upper[m - 1] = min(l2 - ln[m - 1] - LOOPS[m] + 1, l2, sp[m - 1] + SHIFTS[m - 1][1])
        for k in range(m - 2, -1, -1):
            upper[k] = min(upper[k + 1] - ln[k], l2, sp[k] + SHIFTS[k][1])
        d = [max(LOOPS[0], 0)] + [ln[k - 1] + LOOPS[k] for k in range(1, m)]

        def rec(k, prev, acc):
            if k == m:
                yield list(acc)
                return
            lo = max(lower[k], (d[0] + 1) if k == 0 else prev + d[k])
            for s in range(lo, min(upper[k], l2 - ln[k] + 1) + 1):
                yield from rec(k + 1, s, acc + [s])

        places = []
        for st in rec(0, 0, []):
            score = sum(m_score[(TARGET[st[k] - 1 + i], TEMPLATE[sp[k] - 1 + i])]
                        for k in range(m) for i in range(ln[k]))
            places.append((st, score, sp, ln))
        result.append(places)
    return result


def run(trv, libs, work, name, settings):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write("READ_ALIGNMENT FILE_NAME = 'seg.ali', ALIGN_CODES = 'all'\n")
        f.write('MATCH_SEGMENTS ' + settings + '\n')
    r = subprocess.run([trv, name + '.top'], cwd=work, env=dict(os.environ, LIBS_LIB100=libs),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, open(os.path.join(work, name + '.log')).read().split('\n')


def main():
    trv, libs, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, 'seg.ali'), 'w') as f:
        for code, text in (('tmpl', TEMPLATE), ('target', TARGET), ('marks', MARKER)):
            f.write('>P1;%s\nsequence:%s::::::::\n%s*\n\n' % (code, code, text))
    lists = ("SEGMENT_LOOP_LENGTHS = 0 1 0, SEGMENT_SHIFTS = -3 3 -2 4, SEGMENT_START_GROWTH = -1 0 0 0, "
             "SEGMENT_END_GROWTH = 0 0 0 1")
    status, log = run(trv, libs, work, 'all',
                      lists + ", SEGMENT_REPORT_STEP = 1, SEGMENT_SCORE_CUTOFF = -999, FILE_NAME = 'dist.txt', "
                      "FILE_NAME_ROOT = 'seg'")
    check(status == 0, 'exit status %d' % status)
    want = enumerate_all(read_matrix())
    flat = [p for v in want for p in v]
    reported = [l for l in log if l.startswith('#,s,is,i: ')]
    written = [l for l in log if l.startswith('  Aln,Scr,SegE,ResE,WResE: ')]
    check(len(reported) == len(flat), 'placements %d, Python %d' % (len(reported), len(flat)))
    check(len(written) == len(flat), 'written %d, Python %d' % (len(written), len(flat)))
    own = 0
    for k, (line, wline, (st, score, sp, ln)) in enumerate(zip(reported, written, flat)):
        f = line[len('#,s,is,i: '):].split()
        check(int(float(f[0])) == k + 1, 'count %s at %d' % (f[0], k + 1))
        check([int(x) for x in f[3:]] == st, 'starts %s, Python %s' % (f[3:], st))
        w = wline.split(':', 1)[1].split()
        check(abs(float(w[1]) - score) <= 0.051, 'score %s, Python %.2f at %s' % (w[1], score, st))
        moved = [k2 for k2 in range(len(st)) if st[k2] != sp[k2]]
        e = (len(moved), sum(ln[k2] for k2 in moved), sum(ln[k2] * abs(st[k2] - sp[k2]) for k2 in moved))
        check(tuple(int(x) for x in w[2:5]) == e, 'SegE ResE WResE %s, Python %s' % (w[2:5], e))
        if st == sp:
            own += 1
            check(w[2:5] == ['0', '0', '0'], 'own positions give %s' % w[2:5])
        # The written alignment read back.
        aln = dict(read_pir(os.path.join(work, w[0])))
        check(sorted(aln) == ['target', 'tmpl'], 'entries of %s: %s' % (w[0], sorted(aln)))
        if sorted(aln) != ['target', 'tmpl']:
            continue
        a, b = aln['tmpl'], aln['target']
        check(a.replace('-', '') == TEMPLATE and b.replace('-', '') == TARGET, '%s loses residues' % w[0])
        ia = ib = 0
        pairs = set()
        for ca, cb in zip(a, b):
            if ca != '-':
                ia += 1
            if cb != '-':
                ib += 1
            if ca != '-' and cb != '-':
                pairs.add((ia, ib))
        for k2 in range(len(st)):
            for i in range(ln[k2]):
                check((sp[k2] + i, st[k2] + i) in pairs, '%s: segment %d residue %d not aligned' % (w[0], k2 + 1, i))
    check(own == len(want), 'own-position placements %d, variants %d' % (own, len(want)))
    dist = [l for l in open(os.path.join(work, 'dist.txt')).read().split('\n') if l.strip()]
    check(len(dist) == 1000, 'distribution lines %d' % len(dist))
    check(int(dist[-1].split()[2]) == len(want[-1]), 'running total %s, last variant %d' % (dist[-1], len(want[-1])))

    # Refused inputs: message, exit status 1, no file.
    for name, settings, msg in (
            ('step0', lists + ", SEGMENT_REPORT_STEP = 0", 'segaln__796E>'),
            ('block2', lists + ", ALIGN_BLOCK = 2", 'segaln__796E>'),
            ('shifts', "SEGMENT_LOOP_LENGTHS = 0 1 0, SEGMENT_SHIFTS = -3 3, SEGMENT_START_GROWTH = -1 0 0 0, "
                       "SEGMENT_END_GROWTH = 0 0 0 1", 'segaln__363E>'),
            ('growth', "SEGMENT_LOOP_LENGTHS = 0 1 0, SEGMENT_SHIFTS = -3 3 -2 4, SEGMENT_START_GROWTH = 0 0, "
                       "SEGMENT_END_GROWTH = 0 0 0 1", 'segaln__364E>')):
        sub = os.path.join(work, name)
        os.makedirs(sub)
        shutil.copy(os.path.join(work, 'seg.ali'), sub)
        status, log = run(trv, libs, sub, name, settings + ", FILE_NAME = 'dist.txt'")
        check(status == 1, '%s: exit status %d' % (name, status))
        check(any(l.startswith(msg) for l in log), '%s: no %s' % (name, msg))
        files = sorted(f for f in os.listdir(sub) if f not in ('seg.ali', name + '.top', name + '.log'))
        check(files == [], '%s: files written %s' % (name, files))

    if FAILURES:
        print('%d failures' % len(FAILURES))
        return 1
    print('all %d placements agree' % len(flat))
    return 0


if __name__ == '__main__':
    sys.exit(main())
