#!/usr/bin/python3
"""Structure alignment commands against independent computations.

ALIGN_STRUCTURES (code 75), multi-start on, started from ALIGN_SEQUENCES'
(code 73) alignment of the two chains, on serine-protease pairs of the
Debian t-coffee-examples package:
  - the aligned CA pairs reproduce at least 0.85 of TMalign's pairs closer than
    5 A, number at least 0.85 of TMalign's aligned pairs, and their RMS after
    a least-squares fit is at most TMalign's RMSD;
  - the reported counts, RMS and DRMS values equal a numpy Kabsch fit over the
    CA pairs of the written alignment (1e-3 A);
  - a structure aligned with an identical copy gives the identity alignment
    and its last alternation stops after cycle 3.

ALIGN_MANY_SEQUENCES (code 80) on the 16 protease chain sequences
(tests/data/sequences/proteases16.fasta), defaults: the sum-of-pairs agreement
with TMalign's pairs closer than 5 A (tests/data/sequences/
proteases16_tmalign.txt, tools/gen_protease_reference.py) is at least 0.93 of
clustalo's and of muscle's on the same file; ALIGN_BLOCK 0 acts as 1 and
ALIGN_BLOCK above the entry count realigns nothing; with two entries it gives
ALIGN_SEQUENCES' alignment (the pairs of code 75 above).

ALIGN_MANY_STRUCTURES (code 79) on the 16 structures from code 80's
alignment: the agreement is above code 80's; the fitted files (copy mode and
plain) read with gemmi hold the input's atoms in its order (copy mode: every
byte of an atom record outside columns 31-54 unchanged) at a rigid motion of
the input (Kabsch RMS below 1e-3 A, determinant +1); the vertical
alignment's distances equal a recomputation from the fitted files and the
written alignment (0.01 A); re-alignment off runs one cycle; the report words
give their numbers of vertical alignments; one entry gives 327 and no file;
suffixes ".pdb .pdb" give 571 and leave the atom file as it was.

CHECK_ALIGNMENT (code 95) on three templates and a target whose alignment
holds a 4-residue shift and a deletion across a loop: both tables equal a
numpy recomputation line for line; with one template only the target table
is written.  COLOR_MODEL_BY_ALIGNMENT (code 97): the temperature factors of
the written model equal marks computed from the written alignment.

Usage: structure_alignment_oracle.py <trevanix> <library list> <work dir>
Exit status 0 when all holds, 77 (skipped) without numpy, TMalign or the
examples package.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

from pir_entries import read_pir

EXAMPLES = '/usr/share/doc/t-coffee/examples'
PAIRS = [('1AE5A', '1GVZA'), ('1PPG', '1SGFX'), ('1MZDA', '4YM9A'), ('2RDLB', '4KGAB'),
         ('1EUFA', '1OP8F'), ('3G01B', '4Q2KD')]

try:
    import numpy as np
except ImportError:
    print('numpy not available: skipped')
    sys.exit(77)
try:
    import gemmi
except ImportError:
    gemmi = None
TMALIGN = shutil.which('TMalign')
if TMALIGN is None or not os.path.isdir(EXAMPLES):
    print('TMalign or t-coffee-examples not installed: skipped')
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
SEQUENCES = os.path.join(HERE, '..', 'data', 'sequences')
FAILURES = []


def check(cond, text):
    if not cond:
        FAILURES.append(text)
        print('FAIL:', text)


def unpack(code, work):
    path = os.path.join(work, code + '.pdb')
    if not os.path.exists(path):
        with gzip.open(os.path.join(EXAMPLES, code + '.pdb.gz'), 'rb') as f, open(path, 'wb') as g:
            g.write(f.read())
    return path


def ca_coordinates(path):
    """CA position (or None) of each residue of the ATOM records, in file order."""
    out, last = [], None
    with open(path) as f:
        for line in f:
            if line.startswith('ENDMDL'):
                break
            if not line.startswith('ATOM'):
                continue
            key = line[21:27]
            if key != last:
                out.append(None)
                last = key
            if line[12:16].strip() == 'CA' and out[-1] is None:
                out[-1] = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
    return out


def residue_columns(text):
    """Residue index (1-based) at every alignment position, 0 for a gap."""
    out, r = [], 0
    for c in text:
        if c in '-/':
            out.append(0)
        else:
            r += 1
            out.append(r)
    return out


def kabsch(p, q):
    """RMS after the least-squares fit of q onto p, and the fitted q."""
    pc, qc = p - p.mean(0), q - q.mean(0)
    h = qc.T @ pc
    u, _, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rot = vt.T @ np.diag([1, 1, d]) @ u.T
    qf = qc @ rot.T + p.mean(0)
    return float(np.sqrt(((qf - p) ** 2).sum(1).mean())), qf, rot


def run(trv, libs, work, script, name):
    with open(os.path.join(work, name + '.top'), 'w') as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=libs)
    p = subprocess.run([trv, name + '.top'], cwd=work, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    with open(os.path.join(work, name + '.log'), errors='replace') as f:
        return p.returncode, f.read()


def last_report(log):
    i = log.rfind('Least-squares dynamic programming alignment:')
    vals = {}
    for line in log[i:].split('\n')[1:16]:
        if ':' in line:
            k, v = line.split(':', 1)
            vals[k.strip()] = v.split()
    return vals


def tmalign_pairs(a, b):
    out = subprocess.run([TMALIGN, a, b], capture_output=True, text=True).stdout
    m = re.search(r'Aligned length=\s*(\d+), RMSD=\s*([\d.]+)', out)
    lines = out.rstrip('\n').split('\n')
    s1, mark, s2 = lines[-3], lines[-2], lines[-1]
    r1, r2, close, aligned = 0, 0, set(), 0
    for k in range(len(s1)):
        g1, g2 = s1[k] != '-', s2[k] != '-'
        r1 += g1
        r2 += g2
        if g1 and g2:
            aligned += 1
            if k < len(mark) and mark[k] == ':':
                close.add((r1, r2))
    return int(m.group(1)), float(m.group(2)), close, aligned


def align_pair(trv, libs, work, a, b, name, extra=''):
    script = (f"ALIGN_STRUCTURES ALIGN_CODES = '{a}' '{b}', ATOM_FILES_DIRECTORY = '.', "
              f"RESIDUE_CAPACITY = 800, MULTIPLE_STARTS = ON{extra}\n"
              f"WRITE_ALIGNMENT FILE_NAME = '{name}.ali'\n")
    status, log = run(trv, libs, work, script, name)
    return status, log, read_pir(os.path.join(work, name + '.ali'))


def align_pair_from_sequences(trv, libs, work, a, b, name):
    """Code 75 started from code 73's alignment of the two chains (defaults)."""
    write_structure_pir([(a, ''), (b, '')], os.path.join(work, name + '_in.ali'))
    script = (f"READ_ALIGNMENT FILE_NAME = '{name}_in.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n"
              "ALIGN_SEQUENCES\n"
              f"WRITE_ALIGNMENT FILE_NAME = '{name}_73.ali'\n"
              "ALIGN_STRUCTURES MULTIPLE_STARTS = ON\n"
              f"WRITE_ALIGNMENT FILE_NAME = '{name}.ali'\n")
    status, log = run(trv, libs, work, script, name)
    return status, log, read_pir(os.path.join(work, name + '.ali'))


def test_pairs(trv, libs, work):
    for a, b in PAIRS:
        pa, pb = unpack(a, work), unpack(b, work)
        status, log, ali = align_pair_from_sequences(trv, libs, work, a, b, 'pair_' + a)
        check(status == 0, f'{a}/{b}: exit status {status}')
        if status != 0 or len(ali) != 2:
            continue
        c1, c2 = residue_columns(ali[0][1]), residue_columns(ali[1][1])
        ca1, ca2 = ca_coordinates(pa), ca_coordinates(pb)
        ours = {(i, j) for i, j in zip(c1, c2) if i and j}
        atom_pairs = [(i, j) for i, j in sorted(ours) if ca1[i - 1] and ca2[j - 1]]
        p = np.array([ca1[i - 1] for i, _ in atom_pairs])
        q = np.array([ca2[j - 1] for _, j in atom_pairs])
        rms, qf, _ = kabsch(p, q)
        d = np.sqrt(((qf - p) ** 2).sum(1))
        rep = last_report(log)
        cut = float(rep['Maximal distance for equivalence'][0])
        within = d <= cut
        rms_cut = float(np.sqrt((d[within] ** 2).mean()))
        dp = np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(2))
        dq = np.sqrt(((q[:, None, :] - q[None, :, :]) ** 2).sum(2))
        iu = np.triu_indices(len(p), 1)
        diff = np.abs(dp[iu] - dq[iu])
        drms_all = float(np.sqrt((diff ** 2).mean()))
        drms_cut = float(np.sqrt((diff[diff <= cut] ** 2).mean()))
        check(int(rep['Numb of aligned residues'][0]) == len(ours), f'{a}/{b}: residue pairs')
        check([int(x) for x in rep['Numb of aligned atoms']] == [int(within.sum()), len(atom_pairs)],
              f'{a}/{b}: atom pairs {rep["Numb of aligned atoms"]} vs {int(within.sum())} {len(atom_pairs)}')
        check([int(x) for x in rep['Numb of aligned atom-atom distanc']] ==
              [int((diff <= cut).sum()), len(diff)], f'{a}/{b}: distance pairs')
        r = [float(x) for x in rep['RMS after superposition']]
        check(abs(r[0] - rms_cut) < 1e-3 and abs(r[1] - rms) < 1e-3, f'{a}/{b}: RMS {r} vs {rms_cut} {rms}')
        dr = [float(x) for x in rep['DRMS']]
        check(abs(dr[0] - drms_cut) < 1e-3 and abs(dr[1] - drms_all) < 1e-3,
              f'{a}/{b}: DRMS {dr} vs {drms_cut} {drms_all}')
        tm_len, tm_rmsd, ref, tm_aligned = tmalign_pairs(pa, pb)
        frac = len(ours & ref) / len(ref)
        print(f'{a}/{b}: {len(ours)} pairs (TMalign {tm_len}), RMS {rms:.3f} (TMalign {tm_rmsd}), '
              f'reference pairs reproduced {frac:.3f}')
        check(frac >= 0.85, f'{a}/{b}: reference pairs reproduced {frac:.3f}')
        check(len(ours) >= 0.85 * tm_len, f'{a}/{b}: {len(ours)} pairs against {tm_len}')
        check(rms <= tm_rmsd, f'{a}/{b}: RMS {rms:.3f} above {tm_rmsd}')


def test_identical(trv, libs, work):
    src = unpack('1AE5A', work)
    shutil.copy(src, os.path.join(work, 'copyA.pdb'))
    status, log, ali = align_pair(trv, libs, work, '1AE5A', 'copyA', 'identical', extra='')
    check(status == 0 and len(ali) == 2, 'identical: run')
    if len(ali) == 2:
        check(ali[0][1] == ali[1][1] and '-' not in ali[0][1], 'identical: identity alignment')
    tail = log[log.rfind('align3d_324'):]
    cycles = re.findall(r'inialig_318_> Cycle\s+(\d+):', tail)
    check(cycles == ['1', '2', '3'], f'identical: last alternation cycles {cycles}')


def read_fasta(path):
    entries, code = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('>'):
                entries.append([line[1:].split()[0], ''])
            elif entries:
                entries[-1][1] += line
    return [(c, t.rstrip('*')) for c, t in entries]


def reference_pairs():
    """{(code_i, code_j): set of residue pairs closer than 5 A in TMalign's alignment}."""
    ref = {}
    with open(os.path.join(SEQUENCES, 'proteases16_tmalign.txt')) as f:
        lines = f.read().split('\n')
    for k in range(0, len(lines) - 3, 4):
        a, b = lines[k].split()[1:3]
        s1, mark, s2 = lines[k + 1], lines[k + 2], lines[k + 3]
        r1 = r2 = 0
        pairs = set()
        for q in range(len(s1)):
            g1, g2 = s1[q] != '-', s2[q] != '-'
            r1 += g1
            r2 += g2
            if g1 and g2 and q < len(mark) and mark[q] == ':':
                pairs.add((r1, r2))
        ref[(a, b)] = pairs
    return ref


def sum_of_pairs(entries, ref):
    """Fraction of the reference pairs that the alignment reproduces."""
    cols = {c: residue_columns(t.upper().replace('.', '-')) for c, t in entries}
    found = total = 0
    for (a, b), pairs in ref.items():
        mine = {(i, j) for i, j in zip(cols[a], cols[b]) if i and j}
        found += len(pairs & mine)
        total += len(pairs)
    return found / total


def test_malign(trv, libs, work):
    fasta = os.path.join(work, 'proteases16.fasta')
    shutil.copy(os.path.join(SEQUENCES, 'proteases16.fasta'), fasta)
    ref = reference_pairs()
    script = ("READ_ALIGNMENT FILE_NAME = 'proteases16.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
              "ALIGN_MANY_SEQUENCES\n"
              "WRITE_ALIGNMENT FILE_NAME = 'malign.fasta', ALIGNMENT_FORMAT = 'FASTA'\n")
    status, log = run(trv, libs, work, script, 'malign')
    check(status == 0, f'malign: exit status {status}')
    ours = sum_of_pairs(read_fasta(os.path.join(work, 'malign.fasta')), ref)
    others = {}
    if shutil.which('clustalo'):
        out = os.path.join(work, 'clustalo.fasta')
        subprocess.run(['clustalo', '-i', fasta, '-o', out, '--threads=1', '--force'], check=True,
                       capture_output=True)
        others['clustalo'] = sum_of_pairs(read_fasta(out), ref)
    if shutil.which('muscle'):
        out = os.path.join(work, 'muscle.fasta')
        subprocess.run(['muscle', '-align', fasta, '-output', out, '-threads', '1'], check=True,
                       capture_output=True)
        others['muscle'] = sum_of_pairs(read_fasta(out), ref)
    print(f'malign: sum-of-pairs agreement {ours:.3f}', ' '.join(f'{k} {v:.3f}' for k, v in others.items()))
    for k, v in others.items():
        check(ours >= 0.93 * v, f'malign: agreement {ours:.3f} below 0.93 x {k} {v:.3f}')

    # ALIGN_BLOCK 0 is a block of one entry; above the entry count nothing is realigned.
    for block, shown in ((0, 1), (99, 16)):
        name = f'malign_block{block}'
        script = ("READ_ALIGNMENT FILE_NAME = 'proteases16.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                  f"ALIGN_MANY_SEQUENCES ALIGN_BLOCK = {block}\n"
                  f"WRITE_ALIGNMENT FILE_NAME = '{name}.fasta', ALIGNMENT_FORMAT = 'FASTA'\n")
        status, log = run(trv, libs, work, script, name)
        m = re.search(r'ALIGN_BLOCK\s+:\s+(\d+)', log)
        check(status == 0 and m is not None and int(m.group(1)) == shown, f'{name}: report {m and m.group(1)}')
        got = read_fasta(os.path.join(work, name + '.fasta'))
        if block == 0:
            check(got == read_fasta(os.path.join(work, 'malign.fasta')), f'{name}: differs from ALIGN_BLOCK 1')
        else:
            plain = read_fasta(fasta)
            check([(c, t.rstrip('-')) for c, t in got] == plain, f'{name}: entries were realigned')

    # Two entries: the pairwise alignment of ALIGN_SEQUENCES (written by
    # test_pairs before), defaults in both.
    for a, b in PAIRS:
        name = 'malign_two_' + a
        write_structure_pir([(a, ''), (b, '')], os.path.join(work, name + '_in.ali'))
        script = (f"READ_ALIGNMENT FILE_NAME = '{name}_in.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n"
                  "ALIGN_MANY_SEQUENCES\n"
                  f"WRITE_ALIGNMENT FILE_NAME = '{name}.ali'\n")
        status, log = run(trv, libs, work, script, name)
        pair = os.path.join(work, 'pair_' + a + '_73.ali')
        check(status == 0 and os.path.exists(pair), f'{name}: exit status {status}')
        if status == 0 and os.path.exists(pair):
            check(read_pir(os.path.join(work, name + '.ali')) == read_pir(pair),
                  f'{name}: differs from the alignment of ALIGN_SEQUENCES')

    # A failed step (a band with no path) leaves the alignment as it was.
    script = ("NO_OPERATION STOP_ON_ERROR = 99\n"
              "READ_ALIGNMENT FILE_NAME = 'malign.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
              "ALIGN_MANY_SEQUENCES ALIGN_BLOCK = 8, OFF_DIAGONAL = 0\n"
              "WRITE_ALIGNMENT FILE_NAME = 'malign_failed.fasta', ALIGNMENT_FORMAT = 'FASTA'\n")
    status, log = run(trv, libs, work, script, 'malign_failed')
    check('align_l_250' in log and 'Multiple dynamic programming' not in log, 'malign_failed: no error')
    check(read_fasta(os.path.join(work, 'malign_failed.fasta')) == read_fasta(os.path.join(work, 'malign.fasta')),
          'malign_failed: alignment changed')


def write_structure_pir(entries, path):
    with open(path, 'w') as f:
        for code, text in entries:
            f.write(f'>P1;{code}\nstructureX:{code}:FIRST:@:LAST:@::::\n')
            for k in range(0, len(text), 75):
                f.write(text[k:k + 75] + '\n')
            f.write('*\n\n')


def atom_records(path):
    with open(path) as f:
        return [line.rstrip('\n').rstrip() for line in f if line.startswith(('ATOM  ', 'HETATM'))]


def gemmi_atoms(path):
    st = gemmi.read_structure(path, format=gemmi.CoorFormat.Pdb)
    out = []
    for ch in st[0]:
        for res in ch:
            for a in res:
                out.append(((res.name, str(res.seqid.num) + res.seqid.icode.strip(), a.name),
                            [a.pos.x, a.pos.y, a.pos.z]))
    return out


def check_rigid(name, original, fitted):
    a, b = gemmi_atoms(original), gemmi_atoms(fitted)
    check([k for k, _ in a] == [k for k, _ in b], f'{name}: atoms differ from the input')
    if len(a) != len(b) or not a:
        return
    p, q = np.array([v for _, v in b]), np.array([v for _, v in a])
    rms, _, rot = kabsch(p, q)
    check(rms < 1e-3 and abs(np.linalg.det(rot) - 1.0) < 1e-6, f'{name}: not a rigid motion (RMS {rms})')


def vertical_rows(log):
    """(position, mean, sd) of the last vertical alignment of the log."""
    i = log.rfind('# Sequence alignment of the structurally conserved regions')
    rows = []
    for line in log[i:].split('\n')[6:]:
        if line.startswith('# ==='):
            continue
        m = re.match(r'^\s*(\d+) +([\d.]+) +([\d.]+) ', line)
        if not m:
            if line.strip() and not line.startswith('#'):
                break
            continue
        rows.append((int(m.group(1)), float(m.group(2)), float(m.group(3))))
    return rows


def test_malign3d(trv, libs, work):
    codes = [c for c, _ in read_fasta(os.path.join(SEQUENCES, 'proteases16.fasta'))]
    for c in codes:
        unpack(c, work)
    seq_aln = read_fasta(os.path.join(work, 'malign.fasta'))
    write_structure_pir(seq_aln, os.path.join(work, 'm80s.ali'))
    ref = reference_pairs()
    base = "READ_ALIGNMENT FILE_NAME = 'm80s.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n"

    # Plain fitted files and the alignment.
    script = base + ("ALIGN_MANY_STRUCTURES WRITE_FIT = ON\n"
                     "WRITE_ALIGNMENT FILE_NAME = 'm79.ali'\n")
    status, log = run(trv, libs, work, script, 'malign3d')
    check(status == 0, f'malign3d: exit status {status}')
    ali = read_pir(os.path.join(work, 'm79.ali'))
    a79, a80 = sum_of_pairs(ali, ref), sum_of_pairs(seq_aln, ref)
    print(f'malign3d: sum-of-pairs agreement {a79:.3f} (code 80: {a80:.3f})')
    check(a79 > a80, f'malign3d: agreement {a79:.3f} not above {a80:.3f}')
    for c in codes:
        check_rigid('malign3d ' + c, os.path.join(work, c + '.pdb'), os.path.join(work, c + '.fit'))
    # The vertical alignment against the fitted files and the alignment.
    cols = [residue_columns(t) for _, t in ali]
    cas = [ca_coordinates(os.path.join(work, c + '.fit')) for c in codes]
    frame = [k for k in range(len(cols[0])) if all(col[k] for col in cols)]
    rows = vertical_rows(log)
    check(len(rows) == len(frame), f'malign3d: {len(rows)} vertical rows for {len(frame)} framework positions')
    worst = 0.0
    for (w, mean, sd), k in zip(rows, frame):
        pts = np.array([cas[e][cols[e][k] - 1] for e in range(len(codes))])
        d = np.sqrt(((pts - pts.mean(0)) ** 2).sum(1))
        worst = max(worst, abs(d.mean() - mean), abs(d.std() - sd))
    check(worst <= 0.01, f'malign3d: vertical alignment distances off by {worst:.4f}')

    # Copy mode: the atom records change in columns 31-54 only.
    script = base + "ALIGN_MANY_STRUCTURES WRITE_FIT = ON, WRITE_WHOLE_PDB = ON, FIT_FILE_SUFFIXES = '.pdb' '.cpy'\n"
    status, log = run(trv, libs, work, script, 'malign3d_copy')
    check(status == 0, f'malign3d_copy: exit status {status}')
    for c in codes:
        src, out = os.path.join(work, c + '.pdb'), os.path.join(work, c + '.cpy')
        a, b = atom_records(src), atom_records(out)
        same = len(a) == len(b) and all(x[:30] == y[:30] and x[54:] == y[54:] for x, y in zip(a, b))
        check(same, f'malign3d_copy {c}: atom records changed outside the coordinates')
        check_rigid('malign3d_copy ' + c, src, out)

    # Re-alignment off: one cycle; the report words on four entries.
    four = base.replace("'all'", "'1MZDA' '1SGFX' '4YM9A' '5FCRD'")
    status, log = run(trv, libs, work, four + "ALIGN_MANY_STRUCTURES FIT = OFF\n", 'malign3d_fit')
    check(log.count('malign3_330_>') == 1, 'malign3d_fit: not one cycle')
    for words, per_cycle, at_end in (("''", 0, 1), ("'LONG'", 1, 0), ("'VERY_LONG'", 2, 0)):
        status, log = run(trv, libs, work, four + f"ALIGN_MANY_STRUCTURES OUTPUT = {words}\n", 'malign3d_words')
        cycles = log.count('malign3_330_>')
        shown = log.count('# Sequence alignment of the structurally conserved regions')
        check(cycles >= 3 and shown == per_cycle * cycles + at_end,
              f'malign3d OUTPUT = {words}: {shown} vertical alignments in {cycles} cycles')

    # One entry: 327 and no file; equal suffixes: 571 and the atom file untouched.
    for f in ('1MZDA.one',):
        if os.path.exists(os.path.join(work, f)):
            os.remove(os.path.join(work, f))
    one = base.replace("'all'", "'1MZDA'")
    status, log = run(trv, libs, work, one + "ALIGN_MANY_STRUCTURES WRITE_FIT = ON, FIT_FILE_SUFFIXES = '.pdb' '.one'\n",
                      'malign3d_one')
    check(status == 1 and 'malign3_327' in log and not os.path.exists(os.path.join(work, '1MZDA.one')),
          'malign3d_one: no 327 stop, or a file written')
    with open(os.path.join(work, '1MZDA.pdb'), 'rb') as f:
        before = f.read()
    for copy in ('OFF', 'ON'):
        status, log = run(trv, libs, work, four.replace('ALIGN_CODES', 'STOP_ON_ERROR = 99, ALIGN_CODES') +
                          f"ALIGN_MANY_STRUCTURES WRITE_FIT = ON, WRITE_WHOLE_PDB = {copy}, "
                          "FIT_FILE_SUFFIXES = '.pdb' '.pdb'\n", 'malign3d_same')
        with open(os.path.join(work, '1MZDA.pdb'), 'rb') as f:
            after = f.read()
        check(len(re.findall(r'_571[A-Z]?>', log)) == 4 and after == before, f'malign3d_same (copy {copy}): atom file not protected')


def residue_ids(path):
    """Columns 23-27 (number and insertion code) of each residue, in file order."""
    out, last = [], None
    with open(path) as f:
        for line in f:
            if line.startswith('ATOM'):
                key = line[21:27]
                if key != last:
                    out.append(line[22:27])
                    last = key
    return out


def table_rows(log, title):
    i = log.find(title)
    if i < 0:
        return None
    lines = log[i:].split('\n')
    j = next(k for k, l in enumerate(lines) if l.startswith('-----'))
    rows = []
    for l in lines[j + 1:]:
        if l == 'END OF TABLE':
            return rows
        rows.append(l)
    return rows


def test_check(trv, libs, work):
    temps = ['1AE5A', '1GVZA', '1EUFA']
    for c in temps:
        unpack(c, work)
    base = "READ_ALIGNMENT FILE_NAME = '%s', ALIGN_CODES = %s, ATOM_FILES_DIRECTORY = '.'\n"
    script = ("ALIGN_MANY_STRUCTURES ALIGN_CODES = '1AE5A' '1GVZA' '1EUFA', ATOM_FILES_DIRECTORY = '.', "
              "RESIDUE_CAPACITY = 800\nWRITE_ALIGNMENT FILE_NAME = 'three.ali'\n")
    status, log = run(trv, libs, work, script, 'check_prepare')
    ali = read_pir(os.path.join(work, 'three.ali'))
    rows = [t for _, t in ali]
    # Template 3 shifted by four positions from position 120 on; the target is
    # template 1's sequence less six residues of a loop.
    rows = [t + '----' for t in rows[:2]] + [rows[2][:120] + '----' + rows[2][120:]]
    loop = next(k for k in range(60, 200) if all(c != '-' for c in rows[0][k:k + 6]))
    target = rows[0][:loop] + '------' + rows[0][loop + 6:]
    keep = [k for k in range(len(target)) if any(t[k] != '-' for t in rows + [target])]
    rows = [''.join(t[k] for k in keep) for t in rows]
    target = ''.join(target[k] for k in keep)
    with open(os.path.join(work, 'check.ali'), 'w') as f:
        for c, t in zip(temps, rows):
            f.write(f'>P1;{c}\nstructureX:{c}:FIRST:@:LAST:@::::\n{t}*\n\n')
        f.write(f'>P1;target\nsequence:target:::::::0.00:0.00\n{target}*\n')
    codes = temps + ['target']
    script = (base % ('check.ali', ' '.join(f"'{c}'" for c in codes)) + 'CHECK_ALIGNMENT\n')
    status, log = run(trv, libs, work, script, 'check')
    check(status == 0, f'check: exit status {status}')
    cols = [residue_columns(t) for t in rows + [target]]
    cas = [ca_coordinates(os.path.join(work, c + '.pdb')) for c in temps]
    ids = [residue_ids(os.path.join(work, c + '.pdb')) for c in temps]
    allrows = rows + [target]
    expect = []
    for t1 in range(3):
        for t2 in range(t1 + 1, 3):
            ks = [k for k in range(len(rows[0])) if cols[t1][k] and cols[t2][k]
                  and cas[t1][cols[t1][k] - 1] and cas[t2][cols[t2][k] - 1]]
            p = np.array([cas[t1][cols[t1][k] - 1] for k in ks])
            q = np.array([cas[t2][cols[t2][k] - 1] for k in ks])
            _, qf, _ = kabsch(p, q)
            d = np.sqrt(((qf - p) ** 2).sum(1))
            for k, dk in zip(ks, d):
                if dk > 6.0:
                    expect.append('%7d %5d %5d %5s %5s %5s %5s %8.3f' % (
                        k + 1, t1 + 1, t2 + 1, ids[t1][cols[t1][k] - 1], ids[t2][cols[t2][k] - 1],
                        allrows[t1][k], allrows[t2][k], dk))
    got = table_rows(log, 'Checking pairwise structural superpositions.')
    check(got is not None and len(got) == len(expect) and len(expect) > 0, f'check: pairwise table rows '
          f'{None if got is None else len(got)} vs {len(expect)}')
    if got is not None and len(got) == len(expect):
        # The last decimal may differ between two single-precision fits.
        bad = [(a, b) for a, b in zip(got, expect) if a[:-8] != b[:-8] or abs(float(a[-8:]) - float(b[-8:])) > 2e-3]
        check(not bad, f'check: pairwise rows differ: {bad[:3]}')
    tcol = cols[3]
    pos = [k for k in range(len(tcol)) if tcol[k]]
    texp = []
    for i in range(len(pos) - 1):
        a, a2 = pos[i], pos[i + 1]
        for t in range(3):
            r1, r2 = cols[t][a], cols[t][a2]
            if not (r1 and r2 and cas[t][r1 - 1] and cas[t][r2 - 1]):
                continue
            dd = float(np.linalg.norm(np.array(cas[t][r1 - 1]) - np.array(cas[t][r2 - 1])))
            if dd > 8.0:
                texp.append('%7d %5d %5s %5s %5s %5s %8.3f' % (a + 1, t + 1, ids[t][r1 - 1], ids[t][r2 - 1],
                                                              target[a], target[a2], dd))
    got = table_rows(log, 'Checking the sequence-structure alignment.')
    check(got == texp and len(texp) > 0, f'check: target table {got} vs {texp}')

    # One template: the target table only.
    script = base % ('check.ali', "'1AE5A' 'target'") + 'CHECK_ALIGNMENT\n'
    status, log = run(trv, libs, work, script, 'check_one')
    check(status == 0 and 'Checking pairwise' not in log and table_rows(log, 'Checking the sequence-structure') is
          not None, 'check_one: tables')

    # Colouring: the model is template 1, aligned with template 3 (shifted).
    script = ("READ_MODEL FILE_NAME = '1AE5A.pdb'\n" + base % ('check.ali', "'1AE5A' '1EUFA'") +
              "COLOR_MODEL_BY_ALIGNMENT\nWRITE_MODEL FILE_NAME = 'colour.pdb'\n"
              "WRITE_ALIGNMENT FILE_NAME = 'colour.ali'\n")
    status, log = run(trv, libs, work, script, 'colour')
    check(status == 0, f'colour: exit status {status}')
    pair = read_pir(os.path.join(work, 'colour.ali'))
    c1, c2 = residue_columns(pair[0][1]), residue_columns(pair[1][1])
    marks = []
    for k, r in enumerate(c1):
        if not r:
            continue
        if not c2[k]:
            marks.append(2.0)
        elif (k + 1 < len(c1) and not c1[k + 1]) or (k > 0 and not c1[k - 1]):
            marks.append(1.0)
        else:
            marks.append(0.0)
    st = gemmi.read_structure(os.path.join(work, 'colour.pdb'), format=gemmi.CoorFormat.Pdb)
    got = [[a.b_iso for a in res] for ch in st[0] for res in ch]
    check(len(got) == len(marks) and all(all(b == m for b in bs) for bs, m in zip(got, marks)) and
          set(marks) == {0.0, 1.0, 2.0}, 'colour: temperature factors differ from the marks')


def test_colour_cases(trv, libs, work):
    """The marks of the built seven-residue model (tests/scripts/color_model)."""
    src = os.path.join(HERE, '..', 'scripts', 'color_model')
    for f in ('model.pdb', 'colour.ali', 'short.ali'):
        shutil.copy(os.path.join(src, f), os.path.join(work, f))
    with open(os.path.join(work, 'self.ali'), 'w') as f:
        f.write('>P1;model\nsequence:model:::::::0.00:0.00\nGGGGGGG*\n\n'
                '>P1;copy\nsequence:copy:::::::0.00:0.00\nGGGGGGG*\n')
    cases = [('colour.ali', [1.0, 0.0, 2.0, 1.0, 2.0, 0.0, 1.0]),   # gaps next to and across from residues
             ('short.ali', [0.0] * 6 + [2.0]),                       # a residue beyond entry 1
             ('self.ali', [0.0] * 7)]                                # the model with itself
    for ali, marks in cases:
        script = ("NO_OPERATION STOP_ON_ERROR = 99\nREAD_MODEL FILE_NAME = 'model.pdb'\n"
                  f"READ_ALIGNMENT FILE_NAME = '{ali}', ALIGN_CODES = 'all'\n"
                  "COLOR_MODEL_BY_ALIGNMENT\nWRITE_MODEL FILE_NAME = 'marked.pdb'\n")
        run(trv, libs, work, script, 'colour_case')
        st = gemmi.read_structure(os.path.join(work, 'marked.pdb'), format=gemmi.CoorFormat.Pdb)
        got = [a.b_iso for ch in st[0] for res in ch for a in res]
        check(got == marks, f'colour {ali}: marks {got}, expected {marks}')


def main():
    trv, libs, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    test_pairs(trv, libs, work)
    test_identical(trv, libs, work)
    test_malign(trv, libs, work)
    if gemmi is not None:
        test_malign3d(trv, libs, work)
        test_check(trv, libs, work)
        test_colour_cases(trv, libs, work)
    else:
        print('gemmi not available: multiple structure alignment skipped')
    if FAILURES:
        print(len(FAILURES), 'failure(s)')
        sys.exit(1)
    print('all checks passed')


if __name__ == '__main__':
    main()
