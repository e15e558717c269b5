#!/usr/bin/python3
"""The progressive multiple sequence alignment and the multiple structure
alignment at their defaults on whole families: no capacity stop, every entry
keeps its residues in order.

Families (Stockholm seed alignments of the Debian package emboss-test,
/usr/share/EMBOSS/test/data/hmmnew/): rrm.sto (90 RNA-recognition motifs,
63-84 residues), fn3.sto (the first 100 of 108 fibronectin type III domains,
72-103 residues) and pkinase.sto (67 protein kinase domains, 247-317
residues).  The sequences go in unaligned (FASTA, gaps removed, insert
letters upper-cased), in file order.

Structure families (PDB chains of the Debian package theseus-examples,
/usr/share/doc/theseus/examples/): the first 50 trypsin-like proteases of
trypsins/ (about 220-250 residues) and the first 40 lactate/malate
dehydrogenases of ldh/ (about 300-330 residues), in file-name order.  The
proteases' sequences (from their atom files) are aligned first and the
structures then from that alignment; the dehydrogenases are read by
ALIGN_MANY_STRUCTURES from their atom files (no alignment read first).

  seed_families.py sequences|structures TREVANIX LIBS_LIB WORK_DIR
  (77: the data files missing)
"""
import gzip
import os
import subprocess
import sys

SEEDS = '/usr/share/EMBOSS/test/data/hmmnew'
FAMILIES = [('rrm', 100), ('fn3', 100), ('pkinase', 100)]
STRUCTURES = '/usr/share/doc/theseus/examples'
STRUCTURE_FAMILIES = [('trypsins', 50, True), ('ldh', 40, False)]
THREE = {'ALA': 'A', 'CYS': 'C', 'ASP': 'D', 'GLU': 'E', 'PHE': 'F', 'GLY': 'G', 'HIS': 'H', 'ILE': 'I',
         'LYS': 'K', 'LEU': 'L', 'MET': 'M', 'ASN': 'N', 'PRO': 'P', 'GLN': 'Q', 'ARG': 'R', 'SER': 'S',
         'THR': 'T', 'VAL': 'V', 'TRP': 'W', 'TYR': 'Y'}


def read_stockholm(path, most):
    seqs = {}
    for line in open(path, errors='replace'):
        if line.startswith('#') or line.startswith('//') or not line.strip():
            continue
        w = line.split()
        if len(w) != 2:
            continue
        seqs.setdefault(w[0], []).append(w[1])
    out = []
    for name, parts in seqs.items():
        s = ''.join(parts).replace('.', '').replace('-', '').upper()
        out.append((name.replace('/', '_'), s))
    return out[:most]


def read_pir(path):
    """Entry code -> alignment text (gaps kept) of a PIR file."""
    out, code, text = {}, None, []
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.startswith('>P1;'):
            code = line[4:].strip()
            k += 2  # the description line
            text = []
            while k < len(lines) and not lines[k].startswith('>P1;'):
                text.append(lines[k].strip())
                k += 1
            out[code] = ''.join(text).rstrip('*')
            continue
        k += 1
    return out


def check(trv, libs, work, name, expected):
    """Runs NAME.top in WORK; the problems found (exit status, capacity
    messages, entries of NAME.ali against `expected`, (code, sequence) pairs)."""
    env = dict(os.environ, LIBS_LIB100=libs)
    r = subprocess.run([trv, name + '.top'], cwd=work, env=env, capture_output=True, text=True)
    log = open(os.path.join(work, name + '.log'), errors='replace').read()
    problems = []
    if r.returncode != 0:
        problems.append('exit status %d' % r.returncode)
    for text in ('exceeds capacity', 'Limit', '_E>'):
        if text in log:
            problems.append('log holds "%s"' % text)
    ali = os.path.join(work, name + '.ali')
    if not os.path.exists(ali):
        return problems + ['no alignment written']
    got = read_pir(ali)
    lengths = {len(t) for t in got.values()}
    if len(got) != len(expected) or len(lengths) != 1:
        problems.append('%d entries of lengths %s' % (len(got), sorted(lengths)))
    for code, s in expected:
        if got.get(code, '').replace('-', '') != s:
            problems.append('entry %s changed' % code)
            break
    return problems


def sequences(trv, libs, work):
    if not all(os.path.exists(os.path.join(SEEDS, f + '.sto')) for f, _ in FAMILIES):
        print('seed alignments missing')
        return 77
    failures = 0
    for family, most in FAMILIES:
        seqs = read_stockholm(os.path.join(SEEDS, family + '.sto'), most)
        with open(os.path.join(work, family + '.fasta'), 'w') as f:
            for name, s in seqs:
                f.write('>%s\n%s\n' % (name, s))
        with open(os.path.join(work, family + '.top'), 'w') as f:
            f.write("READ_ALIGNMENT FILE_NAME = '%s.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                    "ALIGN_MANY_SEQUENCES\n"
                    "WRITE_ALIGNMENT FILE_NAME = '%s.ali', ALIGNMENT_FORMAT = 'PIR'\n" % (family, family))
        problems = check(trv, libs, work, family, seqs)
        print('%-8s %3d sequences, longest %3d: %s' % (family, len(seqs), max(len(s) for _, s in seqs),
                                                       '; '.join(problems) if problems else 'aligned'))
        failures += bool(problems)
    return 1 if failures else 0


def structures(trv, libs, work):
    if not all(os.path.isdir(os.path.join(STRUCTURES, f)) for f, _, _ in STRUCTURE_FAMILIES):
        print('structure examples missing')
        return 77
    failures = 0
    for family, most, first_sequences in STRUCTURE_FAMILIES:
        names = sorted(f for f in os.listdir(os.path.join(STRUCTURES, family)) if f.endswith('.pdb.gz'))[:most]
        expected = []
        for f in names:
            code = f[:-len('.pdb.gz')]
            text = gzip.open(os.path.join(STRUCTURES, family, f), 'rt').read()
            with open(os.path.join(work, code + '.pdb'), 'w') as out:
                out.write(text)
            seq, last = [], None
            for line in text.splitlines():
                if line.startswith('ENDMDL'):
                    break
                if line.startswith('ATOM') and line[16] in ' A1' and line[22:27] + line[21] != last:
                    last = line[22:27] + line[21]
                    seq.append(THREE.get(line[17:20], 'X'))
            expected.append((code, ''.join(seq)))
        codes = ' '.join("'%s'" % c for c, _ in expected)
        with open(os.path.join(work, family + '.top'), 'w') as f:
            if first_sequences:
                # The structure entries' sequences aligned first, then the
                # structures from that alignment.
                with open(os.path.join(work, family + '.pir'), 'w') as p:
                    for code, s in expected:
                        p.write('>P1;%s\nstructureX:%s:FIRST:@:END:@::::\n%s*\n' % (code, code, s))
                f.write("READ_ALIGNMENT FILE_NAME = '%s.pir', ALIGN_CODES = 'all'\n"
                        "ALIGN_MANY_SEQUENCES\n"
                        "ALIGN_MANY_STRUCTURES\n" % family)
            else:
                f.write("ALIGN_MANY_STRUCTURES ALIGN_CODES = %s\n" % codes)
            f.write("WRITE_ALIGNMENT FILE_NAME = '%s.ali'\n" % family)
        problems = check(trv, libs, work, family, expected)
        print('%-8s %3d structures, longest %3d: %s' % (family, len(expected), max(len(s) for _, s in expected),
                                                        '; '.join(problems) if problems else 'aligned'))
        failures += bool(problems)
    return 1 if failures else 0


def main():
    mode, trv, libs, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    return sequences(trv, libs, work) if mode == 'sequences' else structures(trv, libs, work)


if __name__ == '__main__':
    sys.exit(main())
