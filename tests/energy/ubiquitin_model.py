"""The model of 1UBQ that the program builds from its own structure, with its
stereochemical restraints: the inputs and the script shared by the energy
tests.

write_model_inputs(work, native) puts 1ubq.pdb and the alignment ubq.ali
(structure 1ubq, sequence ubq) in `work`; model_script(restraints, model)
is the TOP text that generates the topology of the heavy-atom library from
the sequence, transfers the coordinates, builds the rest, selects every atom,
derives the stereochemical restraints and writes them and the model.
"""
import os
import shutil

THREE = {'ALA': 'A', 'ARG': 'R', 'ASN': 'N', 'ASP': 'D', 'CYS': 'C', 'GLN': 'Q', 'GLU': 'E', 'GLY': 'G',
         'HIS': 'H', 'ILE': 'I', 'LEU': 'L', 'LYS': 'K', 'MET': 'M', 'PHE': 'F', 'PRO': 'P', 'SER': 'S',
         'THR': 'T', 'TRP': 'W', 'TYR': 'Y', 'VAL': 'V'}


def write_model_inputs(work, native):
    shutil.copy(native, os.path.join(work, '1ubq.pdb'))
    seq, seen = [], set()
    for line in open(native):
        if line.startswith('ATOM') and line[22:27] not in seen:
            seen.add(line[22:27])
            seq.append(THREE[line[17:20]])
    s = ''.join(seq)
    with open(os.path.join(work, 'ubq.ali'), 'w') as f:
        f.write(f">P1;1ubq\nstructureX:1ubq:FIRST:@:END::::::\n{s}*\n\n>P1;ubq\nsequence:ubq:::::::::\n{s}*\n")


def model_script(restraints, model):
    return f"""READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'
READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'
READ_ALIGNMENT FILE_NAME = 'ubq.ali', ALIGN_CODES = '1ubq' 'ubq', ATOM_FILES_DIRECTORY = '.'
GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 'ubq'
TRANSFER_COORDINATES CLUSTER_CUT = -1.0
BUILD_COORDINATES BUILD_METHOD = 'INTERNAL_COORDINATES', BUILD_ALL_ATOMS = OFF
SELECT_ATOMS SELECTION_SET = 1, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' 'END:', ;
  SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = 'ALL', RES_TYPES = 'ALL'
MAKE_RESTRAINTS RESTRAINT_TYPE = 'STEREO', ADD_RESTRAINTS = OFF
WRITE_RESTRAINTS FILE_NAME = '{restraints}'
WRITE_MODEL FILE_NAME = '{model}'
"""
