#!/usr/bin/python3
"""WRITE_CHAIN_FILES (code 107) on 3V2U (four chains, t-coffee examples)
checked with gemmi: one file CODE + chain + '.chn' per chain, whose
sequence is gemmi's polymer sequence of that chain and whose header gives
the chain's first and last residue numbers.

    chain_files_oracle.py TREVANIX LIBS_LIST WORK_DIR

Exits 77 (skipped) when gemmi or the example structure is missing."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'topology'))
sys.path.insert(0, os.path.join(HERE, '..', 'aligncmds'))
import example_job  # noqa: E402
from pir_entries import read_pir  # noqa: E402

gemmi = example_job.module_or_skip('gemmi')


def main():
    trv, libs, work = sys.argv[1:4]
    if not example_job.prepare(work, ('3V2U',)):
        return 77
    log = example_job.run_script(trv, libs, work, 'chains',
                                 "READ_MODEL FILE_NAME = '3V2U.pdb', MODEL_RANGE = 'FIRST:@' 'END:'\n"
                                 "WRITE_CHAIN_FILES FILE_NAME = '3V2U.pdb'\n")
    if log is None:
        return 1
    st = gemmi.read_structure(os.path.join(work, '3V2U.pdb'))
    st.setup_entities()
    errors = 0
    chains = [ch for ch in st[0] if len(ch.get_polymer()) > 0]
    written = sorted(f for f in os.listdir(work) if f.endswith('.chn'))
    if written != sorted('3V2U%s.chn' % ch.name for ch in chains):
        print('files', written, 'chains', [ch.name for ch in chains])
        errors += 1
    for ch in chains:
        path = os.path.join(work, '3V2U%s.chn' % ch.name)
        if not os.path.exists(path):
            continue
        pol = ch.get_polymer()
        want = ''.join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper() for r in pol)
        entries = read_pir(path)
        header = [l for l in open(path).read().split('\n') if l.startswith('structure')]
        if len(entries) != 1 or entries[0] != ('3V2U' + ch.name, want):
            print('chain', ch.name, 'sequence differs:', entries[:1], want[:60])
            errors += 1
        fields = [f.strip() for f in header[0].split(':')] if header else []
        first, last = str(pol[0].seqid.num), str(pol[len(pol) - 1].seqid.num)
        if fields[2:6] != [first, ch.name, last, ch.name]:
            print('chain', ch.name, 'header', fields[:6], 'expected', first, last)
            errors += 1
        print('chain', ch.name, len(want), 'residues')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
