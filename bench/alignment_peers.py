#!/usr/bin/python3
"""The alignment commands beside their peers, in one run, on the wider
development set (families none of the settings were chosen on).

  - Multiple sequence alignment: ALIGN_MANY_SEQUENCES (code 80) and the
    multi-purpose aligner's driver in sequence mode, both at their defaults,
    beside clustalo and muscle, against the reference alignments of
    tests/multialign/reference_families.py's "wider" set (theseus-examples,
    t-coffee-examples and emboss-test; the families and the kind of each
    reference are listed there).  Agreement = share of the reference's
    residue pairs that an alignment puts in one column.
  - Structure alignment: ALIGN_STRUCTURES (code 75) and ALIGN_MANY_STRUCTURES
    (code 79) at their defaults beside TMalign, on the cytochromes c and the
    lactate/malate dehydrogenases of theseus-examples
    (tests/aligncmds/structure_families.py --wider).

Each part prints one line per family, pair or group and its medians; this
script then sets the figures beside the targets:

  code 80   median agreement at least clustalo's; no result longer than twice
            its longest sequence plus the gaps of the reference
  driver    median agreement at least 0.9 of clustalo's
  code 75   at least 0.9 of TMalign's close pairs on every pair with TM > 0.5
  code 79   mean pair TM-score within 0.05 of TMalign's pairwise mean

  alignment_peers.py TREVANIX LIBS_LIB TALIGN_DRIVER WORK_DIR [--check] [--sequences-only|--structures-only]

With --check the exit status is 1 when a floor that the present code holds
is broken (the floors are those of the two scripts' --check plus the rows
marked "floor" below); figures short of a target are reported, not failed.
Exit status 77 when the peers or the data packages are missing.
"""
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(os.path.dirname(HERE), 'tests')


def run(cmd):
    print('$ ' + ' '.join(os.path.basename(c) if os.path.isabs(c) else c for c in cmd), flush=True)
    p = subprocess.run(cmd, capture_output=True, text=True)
    sys.stdout.write(p.stdout)
    sys.stdout.flush()
    return p.returncode, p.stdout


def sequence_part(trv, libs, driver, work):
    rc, out = run(['/usr/bin/python3', os.path.join(TESTS, 'multialign', 'reference_families.py'), trv, libs,
                   driver, os.path.join(work, 'sequences'), '--set', 'wider'])
    if rc == 77:
        return None
    fam = []
    for l in out.split('\n'):
        m = re.match(r'wider\s+(\S+)\s+n\s+(\d+) longest\s+(\d+) reference\s+(\d+) \| agreement (.*?) \| columns (.*?) \|',
                     l)
        if m:
            agr = dict(zip(m.group(5).split()[0::2], m.group(5).split()[1::2]))
            cols = dict(zip(m.group(6).split()[0::2], map(int, m.group(6).split()[1::2])))
            fam.append({'name': m.group(1), 'longest': int(m.group(3)), 'reference': int(m.group(4)),
                        'agreement': {k: float(v) for k, v in agr.items() if v != '-'}, 'columns': cols})
    return fam


def structure_part(trv, libs, work):
    rc, out = run(['/usr/bin/python3', os.path.join(TESTS, 'aligncmds', 'structure_families.py'), trv, libs,
                   os.path.join(work, 'structures'), '--wider'])
    if rc == 77:
        return None
    pairs = [float(m.group(1)) for m in re.finditer(r'TM [\d.]+ close\s+\d+ code75 ([\d.]+)', out)]
    groups = [(float(m.group(1)), None if m.group(2) == 'failed' else float(m.group(2)))
              for m in re.finditer(r'TMalign pairwise mean TM ([\d.]+), code79 (failed|[\d.]+)', out)]
    return pairs, groups


def main():
    args = sys.argv[1:]
    check = '--check' in args
    pos = [a for a in args if not a.startswith('--')]
    trv, libs, driver, work = (os.path.abspath(p) for p in pos[:4])
    os.makedirs(work, exist_ok=True)
    rows, ok, ran = [], True, False
    if '--structures-only' not in args:
        fam = sequence_part(trv, libs, driver, work)
        if fam:
            ran = True
            med = {k: statistics.median(f['agreement'].get(k, 0.0) for f in fam)
                   for k in ('clustalo', 'muscle', 'code80', 'talign')}
            long_ = [f['name'] for f in fam for k in ('code80', 'talign')
                     if f['columns'].get(k, 0) > 2 * f['longest'] + (f['reference'] - f['longest'])]
            rows.append(('code 80 median agreement', '%.3f' % med['code80'],
                         'clustalo %.3f, muscle %.3f' % (med['clustalo'], med['muscle']),
                         med['code80'] >= med['clustalo'], med['code80'] >= 0.85 * med['clustalo']))
            rows.append(('code 80 / driver columns', 'longest-rule breaks: %s' % (', '.join(long_) or 'none'),
                         'at most 2 x longest + reference gaps', not long_, not long_))
            rows.append(('driver median agreement', '%.3f' % med['talign'], '0.9 x clustalo = %.3f'
                         % (0.9 * med['clustalo']), med['talign'] >= 0.9 * med['clustalo'],
                         med['talign'] >= 0.8 * med['clustalo']))
    if '--sequences-only' not in args:
        got = structure_part(trv, libs, work)
        if got:
            ran = True
            pairs, groups = got
            if pairs:
                low = sum(1 for p in pairs if p < 0.9)
                rows.append(('code 75 close pairs, TM > 0.5', '%d of %d pairs below 0.9, lowest %.3f'
                             % (low, len(pairs), min(pairs)), 'every pair at least 0.9', low == 0,
                             statistics.median(pairs) >= 0.95))
            for k, (ref, ours) in enumerate(groups):
                rows.append(('code 79 group %d mean pair TM' % (k + 1), 'failed' if ours is None else '%.3f' % ours,
                             'TMalign %.3f - 0.05' % ref, ours is not None and ours >= ref - 0.05,
                             ours is not None and ours >= ref - 0.25))
    if not ran:
        print('peers or data packages missing: skipped')
        return 77
    print('\n%-34s %-40s %-34s %s' % ('figure', 'ours', 'target', 'met'))
    for name, ours, target, met, floor in rows:
        print('%-34s %-40s %-34s %s%s' % (name, ours, target, 'yes' if met else 'no',
                                           '' if floor else '  (below the floor)'))
        ok &= floor
    return 0 if ok or not check else 1


if __name__ == '__main__':
    sys.exit(main())
