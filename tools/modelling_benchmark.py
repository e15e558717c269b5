#!/usr/bin/python3
"""Side-by-side benchmark of the modelling road (lib/modelling.top) and a peer
modelling program (ProMod3, Debian packages promod3 and python3-promod3) on a
development set of target-template pairs from several protein families.

Data (Debian packages; every file is read as shipped, each chain's standard
amino-acid residues of its ATOM records only, hydrogens and alternative
conformations dropped):
  theseus-examples  /usr/share/doc/theseus/examples/ldh/      lactate/malate dehydrogenases
                    /usr/share/doc/theseus/examples/cytochromes/  cytochromes c
  emboss-test       /usr/share/EMBOSS/test/data/structure/2hhb.ent  haemoglobin alpha/beta
                    /usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent  adenylyl cyclase C1/C2
  freesasa          /usr/share/freesasa/test-data/1a0q.pdb      Fab light/heavy chain
  t-coffee-examples /usr/share/doc/t-coffee/examples/           TNF-receptor cysteine-rich
                    domains, trypsin-like serine proteases
The pairs are split in two parts.  TUNING: the pairs the road's data and
settings may be fitted or tuned on.  CHECK: pairs of proteins that appear in
no tuning pair and in no fitted library (haemoglobin, the Fab and adenylyl
cyclase are left out of the structure sample of tools/pdb_sample.py; the
theseus-examples files are not in that sample); a figure is met only where it
holds on this part.  The held-out proteins of tools/pdb_sample.py are refused.

For each pair, the target's sequence is aligned to the template's by EMBOSS
needle (BLOSUM62, gap opening 10, extension 0.5), plainly: no gap is put at
the template's chain breaks.  The same alignment and the same template file go
to both programs: to the road as a PIR job (one model, its default settings),
to the peer through its Python API (BuildRawModel, BuildFromRawModel, one
model).  Each model is compared with the target's experimental structure
(its residues numbered 1..n as the models are):
  TM, GDT   TM-score and GDT-TS of TMscore (tm-align package), residues paired
            by number;
  lDDT      all-atom lDDT computed here (inclusion radius 15 A, thresholds
            0.5, 1, 2 and 4 A, atom pairs of different residues present in the
            experimental structure, an atom missing from the model counts as
            not preserved; the symmetric atoms of Asp, Glu, Phe, Tyr, Arg and
            Leu/Val named either way, whichever scores better); lDDT-loop: the
            CA-only lDDT of the target residues aligned to a gap or next to
            one;
  inv       inverted centres (CA of non-glycine residues, CB of Ile and Thr) by
            tools/handedness.py;
  cis       cis non-proline peptides (|omega| < 30 degrees, C-N bonded);
  rama      Ramachandran outliers in percent of residues with phi and psi:
            residues in cells of the phi/psi plane (10 degree cells, counts
            smoothed over the 3x3 neighbourhood) that together hold the least
            0.2 % of the residues of the structure sample of
            tools/pdb_sample.py (less the check-part proteins), separately for
            glycine, proline and the other residues;
  ang       bond angles (heavy atoms, within a residue and across the peptide)
            more than 10 degrees from ideal; ideal is the median of that angle
            (residue type and atom names) over the same structure sample;
  clash     heavy-atom pairs of residues two or more apart (or neighbours,
            side chain involved) that are not both N or O and overlap by
            0.4 A or more (Bondi radii: C 1.70, N 1.55, O 1.52, S 1.80);
            disulfide SG-SG pairs excluded;
  cpu, MB   CPU time (user + system) and peak resident memory of the whole
            job (one process), from /usr/bin/time.

    modelling_benchmark.py WORK [--trv build/trevanix --libs build/libs.lib]
        [--peer] [--only NAME[,NAME]] [--part tuning|check] [--jobs N] [--check]
        [--settings 'NAME = VALUE, ...']

Runs the road's job for every pair (when --trv is given; --settings adds
job settings, e.g. 'MD_STEPS = 0') and the peer's
(--peer; its results are kept in WORK and reused while the pair's inputs are
the same); prints one row per pair and program and the medians of each part.
With --check the exit status is 1 unless, on the CHECK part, the road's
medians of TM-score and lDDT are at least the peer's, its medians of
Ramachandran and angle outliers at most the peer's, its median CPU time at
most 0.2 times and its median peak memory at most 0.1 times the peer's, and
no model of the road has an inverted centre.  Exit 77 (skipped) when gemmi,
numpy, needle, TMscore, a data package or (with --peer or --check) the peer is
missing.
"""
import concurrent.futures
import hashlib
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys

SKIP = 77
TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)

THESEUS = '/usr/share/doc/theseus/examples'
EMBOSS = '/usr/share/EMBOSS/test/data/structure'
TCOFFEE = '/usr/share/doc/t-coffee/examples'
FREESASA = '/usr/share/freesasa/test-data'

# (part, family, target file, target chain, template file, template chain)
PAIRS = [
    ('tuning', 'ldh', THESEUS + '/ldh/1ez4_A.pdb.gz', 'A', THESEUS + '/ldh/1llc_A.pdb.gz', 'A'),
    ('tuning', 'ldh', THESEUS + '/ldh/1emd_A.pdb.gz', 'A', THESEUS + '/ldh/1mld_A.pdb.gz', 'A'),
    ('tuning', 'ldh', THESEUS + '/ldh/1guz_A.pdb.gz', 'A', THESEUS + '/ldh/1ur5_A.pdb.gz', 'A'),
    ('tuning', 'ldh', THESEUS + '/ldh/1ceq_A.pdb.gz', 'A', THESEUS + '/ldh/1pze_A.pdb.gz', 'A'),
    ('tuning', 'ldh', THESEUS + '/ldh/1a5z_A.pdb.gz', 'A', THESEUS + '/ldh/3d0o_A.pdb.gz', 'A'),
    ('tuning', 'cytc', THESEUS + '/cytochromes/d1cih__.pdb.gz', '', THESEUS + '/cytochromes/d2pcbb_.pdb.gz', 'B'),
    ('tuning', 'cytc', THESEUS + '/cytochromes/d2pcbb_.pdb.gz', 'B', THESEUS + '/cytochromes/d1cih__.pdb.gz', ''),
    ('tuning', 'tnfr', TCOFFEE + '/2HEY2.pdb.gz', 'R', TCOFFEE + '/3IJ22.pdb.gz', 'X'),
    ('tuning', 'tnfr', TCOFFEE + '/1D4V2.pdb.gz', 'A', TCOFFEE + '/1EXT2.pdb.gz', 'A'),
    ('tuning', 'tnfr', TCOFFEE + '/3ALQ1.pdb.gz', 'R', TCOFFEE + '/1JMA1.pdb.gz', 'B'),
    ('tuning', 'tnfr', TCOFFEE + '/1EXT3.pdb.gz', 'A', TCOFFEE + '/3IJ23.pdb.gz', 'X'),
    ('tuning', 'protease', TCOFFEE + '/1FI8.pdb.gz', 'A', TCOFFEE + '/1NN6.pdb.gz', 'A'),
    ('tuning', 'protease', TCOFFEE + '/4Q2KD.pdb.gz', 'D', TCOFFEE + '/1AE5A.pdb.gz', 'A'),
    ('check', 'globin', EMBOSS + '/2hhb.ent', 'A', EMBOSS + '/2hhb.ent', 'B'),
    ('check', 'globin', EMBOSS + '/2hhb.ent', 'B', EMBOSS + '/2hhb.ent', 'A'),
    ('check', 'ig', FREESASA + '/1a0q.pdb', 'L', FREESASA + '/1a0q.pdb', 'H'),
    ('check', 'ig', FREESASA + '/1a0q.pdb', 'H', FREESASA + '/1a0q.pdb', 'L'),
    ('check', 'cyclase', EMBOSS + '/pdb/1cs4.ent', 'A', EMBOSS + '/pdb/1cs4.ent', 'B'),
    ('check', 'cyclase', EMBOSS + '/pdb/1cs4.ent', 'B', EMBOSS + '/pdb/1cs4.ent', 'A'),
    ('check', 'ldh', THESEUS + '/ldh/1i0z_A.pdb.gz', 'A', THESEUS + '/ldh/1ldm_A.pdb.gz', 'A'),
    ('check', 'ldh', THESEUS + '/ldh/1b8p_A.pdb.gz', 'A', THESEUS + '/ldh/1bmd_A.pdb.gz', 'A'),
    ('check', 'ldh', THESEUS + '/ldh/1iz9_A.pdb.gz', 'A', THESEUS + '/ldh/5mdh_A.pdb.gz', 'A'),
    ('check', 'ldh', THESEUS + '/ldh/1uxi_A.pdb.gz', 'A', THESEUS + '/ldh/2ewd_A.pdb.gz', 'A'),
    ('check', 'cytc', THESEUS + '/cytochromes/d1yeb__.pdb.gz', '', THESEUS + '/cytochromes/d1m60a_.pdb.gz', 'A'),
    ('check', 'cytc', THESEUS + '/cytochromes/d1lfma_.pdb.gz', 'A', THESEUS + '/cytochromes/d1yeb__.pdb.gz', ''),
]

# The entries of the check part: left out of the sample the outlier regions
# and ideal angles are measured on.
CHECK_ENTRIES = ('2HHB', '1A0Q', '1CS4')

PEER = r'''
import sys
from ost import io, seq
from promod3 import modelling
target, template, pdb, out = sys.argv[1:5]
ent = io.LoadPDB(pdb)
aln = seq.CreateAlignment(seq.CreateSequence('target', target), seq.CreateSequence('template', template))
aln.AttachView(1, ent.Select('peptide=true').CreateFullView())
model = modelling.BuildFromRawModel(modelling.BuildRawModel(aln))
io.SavePDB(model, out)
'''

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'job.ali', TARGET_CODE = 'target', TEMPLATE_CODES = 'template', ;
  TEMPLATE_DIRECTORY = '.'{settings}
CALL ROUTINE_NAME = MAKE_MODELS
"""


def pair_name(p):
    def code(path, chain):
        base = os.path.basename(path).split('.')[0].split('_')[0].lstrip('d').upper()
        return base[:4] + (chain or 'A')
    return '%s_%s' % (code(p[2], p[3]), code(p[4], p[5]))


# ------------------------------------------------------------------ structures
def read_text(path):
    import pdb_sample
    return pdb_sample.atom_records_text(path)


def chain_structure(path, chain, renumber):
    """A structure of one chain: its standard amino-acid residues of ATOM
    records, first model, no hydrogens, first alternative conformations;
    numbered 1..n when renumber.  Returns (structure, one-letter sequence)."""
    import gemmi
    st = gemmi.read_pdb_string(read_text(path))
    st.remove_hydrogens()
    st.remove_alternative_conformations()
    while len(st) > 1:
        del st[1]
    import pdb_sample
    out = gemmi.Structure()
    model = gemmi.Model('1')
    ch = gemmi.Chain(chain.strip() or 'A')
    k = 0
    for c in st[0]:
        if c.name != chain:
            continue
        for r in c:
            if r.het_flag != 'A' or r.name not in pdb_sample.STANDARD:
                continue
            if r.find_atom('CA', '*') is None:
                continue
            k += 1
            nr = gemmi.Residue()
            nr.name = r.name
            nr.seqid = gemmi.SeqId(k, ' ') if renumber else r.seqid
            nr.het_flag = 'A'
            for a in r:
                nr.add_atom(a)
            ch.add_residue(nr)
    model.add_chain(ch)
    out.add_model(model)
    out.setup_entities()
    seq = gemmi.one_letter_code([r.name for r in ch]).upper()
    return out, seq


def needle(a, b):
    import make_example_alignment as mea
    return mea.needle(a, b)


# ------------------------------------------------------------------ jobs
def prepare(pair, work):
    import pdb_sample
    part, family, tpath, tchain, spath, schain = pair
    for path in (tpath, spath):
        if pdb_sample.held_out(path):
            raise SystemExit(f'{path} is held out')
    name = pair_name(pair)
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    target, tseq = chain_structure(tpath, tchain, True)
    template, sseq = chain_structure(spath, schain, False)
    target.write_pdb(os.path.join(d, 'experimental.pdb'))
    template.write_pdb(os.path.join(d, 'template.pdb'))
    a, b = needle(tseq, sseq)
    assert a.replace('-', '') == tseq and b.replace('-', '') == sseq
    ch = template[0][0]
    schain = ch.name
    num = lambda s: ('%d%s' % (s.num, s.icode)).strip()
    wrap = lambda s: '\n'.join(s[i:i + 75] for i in range(0, len(s), 75)) + '*'
    ali = ('>P1;template\nstructureX:template:%s:%s:%s:%s::::\n%s\n\n>P1;target\nsequence:target:::::::\n%s\n'
           % (num(ch[0].seqid), schain, num(ch[len(ch) - 1].seqid), schain, wrap(b), wrap(a)))
    with open(os.path.join(d, 'job.ali'), 'w') as f:
        f.write(ali)
    ident = sum(1 for x, y in zip(a, b) if x == y and x != '-') / min(len(tseq), len(sseq))
    # Target residues aligned to a gap or next to one (the loops of the model).
    loop = set()
    i = 0
    cols = list(zip(a, b))
    for k, (x, y) in enumerate(cols):
        if x == '-':
            continue
        near = y == '-' or (k > 0 and '-' in cols[k - 1]) or (k + 1 < len(cols) and '-' in cols[k + 1])
        if near:
            loop.add(i + 1)
        i += 1
    info = {'name': name, 'part': part, 'family': family, 'identity': ident, 'length': len(tseq),
            'target': a, 'template': b, 'loop': sorted(loop)}
    with open(os.path.join(d, 'pair.json'), 'w') as f:
        json.dump(info, f)
    return d, info


def timed(cmd, cwd, env=None):
    r = subprocess.run(['/usr/bin/time', '-f', 'TIME %U %S %M'] + cmd, cwd=cwd, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.findall(r'TIME (\S+) (\S+) (\d+)', r.stderr)
    cpu, mb = (float(m[-1][0]) + float(m[-1][1]), int(m[-1][2]) / 1024.0) if m else (None, None)
    return r.returncode, cpu, mb, r.stderr


def run_ours(d, trv, libs, settings=''):
    for f in os.listdir(d):
        if f.startswith('target.'):
            os.remove(os.path.join(d, f))
    with open(os.path.join(d, 'job.top'), 'w') as f:
        f.write(JOB.format(settings=(', ' + settings) if settings else ''))
    rc, cpu, mb, _ = timed([trv, 'job.top'], d, dict(os.environ, LIBS_LIB100=libs))
    listing = os.path.join(d, 'target.models')
    m = re.search(r'^model 1 seed \S+ file (\S+)', open(listing).read(), re.M) if os.path.exists(listing) else None
    return (os.path.join(d, m.group(1)) if rc == 0 and m else None), cpu, mb, rc


def run_peer(d, info):
    key = hashlib.sha256((PEER + info['target'] + info['template'] +
                          open(os.path.join(d, 'template.pdb')).read()).encode()).hexdigest()
    cache = os.path.join(d, 'peer.json')
    if os.path.exists(cache):
        c = json.load(open(cache))
        if c.get('key') == key and os.path.exists(os.path.join(d, 'peer.pdb')):
            return os.path.join(d, 'peer.pdb'), c['cpu'], c['mb'], 0
    with open(os.path.join(d, 'peer.py'), 'w') as f:
        f.write(PEER)
    rc, cpu, mb, err = timed(['/usr/bin/python3', 'peer.py', info['target'], info['template'], 'template.pdb',
                              'peer.pdb'], d)
    if rc != 0:
        with open(os.path.join(d, 'peer.err'), 'w') as f:
            f.write(err)
        return None, cpu, mb, rc
    json.dump({'key': key, 'cpu': cpu, 'mb': mb}, open(cache, 'w'))
    return os.path.join(d, 'peer.pdb'), cpu, mb, 0


# ------------------------------------------------------------------ measures
def tmscore(model, ref):
    out = subprocess.run(['TMscore', model, ref], stdout=subprocess.PIPE, text=True).stdout
    tm = re.search(r'^TM-score\s*=\s*([\d.]+)', out, re.M)
    gdt = re.search(r'^GDT-TS-score\s*=\s*([\d.]+)', out, re.M)
    return (float(tm.group(1)) if tm else None), (float(gdt.group(1)) if gdt else None)


def residues_of(path, numbers=False):
    """[(name, {atom: xyz})] of the first chain, in file order (with
    `numbers`: {residue number: (name, {atom: xyz})})."""
    import gemmi
    import numpy as np
    st = gemmi.read_structure(path)
    st.remove_hydrogens()
    out = []
    for r in st[0][0]:
        if r.het_flag != 'A':
            continue
        atoms = {}
        for a in r:
            if a.name not in atoms:
                atoms[a.name] = np.array([a.pos.x, a.pos.y, a.pos.z])
        out.append((r.seqid.num, (r.name, atoms)))
    return dict(out) if numbers else [x for _, x in out]


SYMMETRIC = {'ASP': [('OD1', 'OD2')], 'GLU': [('OE1', 'OE2')], 'PHE': [('CD1', 'CD2'), ('CE1', 'CE2')],
             'TYR': [('CD1', 'CD2'), ('CE1', 'CE2')], 'ARG': [('NH1', 'NH2')], 'LEU': [('CD1', 'CD2')],
             'VAL': [('CG1', 'CG2')]}
THRESHOLDS = (0.5, 1.0, 2.0, 4.0)


def lddt(model, ref, residues=None, ca_only=False):
    """lDDT of model against ref (lists of residues_of, paired by index);
    over the residues of `residues` (1-based) when given."""
    import numpy as np
    names, rx, rres = [], [], []
    for i, (_, atoms) in enumerate(ref):
        for an, x in atoms.items():
            if ca_only and an != 'CA':
                continue
            names.append((i, an))
            rx.append(x)
            rres.append(i)
    rx = np.array(rx)
    rres = np.array(rres)

    def model_coords(swap):
        mx = np.full((len(names), 3), np.nan)
        for k, (i, an) in enumerate(names):
            if i >= len(model) or model[i] is None:
                continue
            atoms = model[i][1]
            nm = swap.get((i, an), an)
            if nm in atoms:
                mx[k] = atoms[nm]
        return mx

    d_ref = np.linalg.norm(rx[:, None, :] - rx[None, :, :], axis=2)
    pair = (d_ref < 15.0) & (rres[:, None] != rres[None, :])

    def per_atom(mx, rows):
        # Scores of the atoms `rows` against every atom.
        d_mod = np.linalg.norm(mx[rows][:, None, :] - mx[None, :, :], axis=2)
        diff = np.abs(d_mod - d_ref[rows])
        diff = np.where(np.isnan(diff), 1e9, diff)
        score = sum((diff < t) & pair[rows] for t in THRESHOLDS) / len(THRESHOLDS)
        return score.sum(axis=1)

    everything = np.arange(len(names))
    swap = {}
    mx = model_coords(swap)
    s = per_atom(mx, everything)
    n = pair.sum(axis=1)
    if not ca_only:
        # Symmetric atoms: each residue named the way that scores better
        # (its own atoms' scores against all others).
        for i, (rn, _) in enumerate(ref):
            if rn not in SYMMETRIC or i >= len(model) or model[i] is None:
                continue
            trial = dict(swap)
            for x, y in SYMMETRIC[rn]:
                trial[(i, x)], trial[(i, y)] = y, x
            ks = np.array([k for k, (j, _) in enumerate(names) if j == i])
            mt = model_coords(trial)
            st = per_atom(mt, ks)
            if st.sum() > s[ks].sum():
                swap, mx = trial, mt
        s = per_atom(mx, everything)
    keep = np.ones(len(names), bool) if residues is None else np.array([r + 1 in residues for r in rres])
    return float(s[keep].sum() / max(n[keep].sum(), 1))


def dihedral(p0, p1, p2, p3):
    import pdb_sample
    return pdb_sample.dihedral(p0, p1, p2, p3)


def angle(a, b, c):
    import numpy as np
    u, v = a - b, c - b
    return math.degrees(math.acos(max(-1.0, min(1.0, float(np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v)))))))


def backbone(res):
    """phi, psi per residue (None where the neighbour is not bonded), omega
    to the next residue."""
    import numpy as np
    n = len(res)
    bonded = [i + 1 < n and 'C' in res[i][1] and 'N' in res[i + 1][1] and
              np.linalg.norm(res[i][1]['C'] - res[i + 1][1]['N']) < 2.0 for i in range(n)]
    out = []
    for i, (name, a) in enumerate(res):
        phi = psi = omega = None
        if i > 0 and bonded[i - 1] and all(k in a for k in ('N', 'CA', 'C')):
            phi = dihedral(res[i - 1][1]['C'], a['N'], a['CA'], a['C'])
        if bonded[i] and all(k in a for k in ('N', 'CA', 'C')):
            b = res[i + 1][1]
            psi = dihedral(a['N'], a['CA'], a['C'], b['N'])
            if 'CA' in b:
                omega = dihedral(a['CA'], a['C'], b['N'], b['CA'])
        out.append((phi, psi, omega))
    return out, bonded


def rama_class(res, i):
    name = res[i][0]
    return 'GLY' if name == 'GLY' else 'PRO' if name == 'PRO' else 'GEN'


def angle_keys(res, i, bonded):
    """(key, a, b, c) of the bond angles of residue i (the peptide to the next
    included)."""
    name, a = res[i]
    out = []
    import pdb_sample  # noqa: F401
    for (x, y, z) in TOPOLOGY_ANGLES.get(name, ()):
        if x in a and y in a and z in a:
            out.append(((name, x, y, z), a[x], a[y], a[z]))
    if bonded[i]:
        b = res[i + 1][1]
        for (x, y, z), src in ((('CA', 'C', '+N'), (a, a, b)), (('O', 'C', '+N'), (a, a, b)),
                               (('C', '+N', '+CA'), (a, b, b))):
            names = (x, y.lstrip('+'), z.lstrip('+'))
            if names[0] in src[0] and names[1] in src[1] and names[2] in src[2]:
                out.append((('PEP', x, y, z), src[0][names[0]], src[1][names[1]], src[2][names[2]]))
    return out


# Bonds of the heavy atoms of each residue (IUPAC names); the angles are every
# pair of bonds sharing an atom.
_BONDS = {
    'ALL': [('N', 'CA'), ('CA', 'C'), ('C', 'O'), ('CA', 'CB')],
    'ARG': [('CB', 'CG'), ('CG', 'CD'), ('CD', 'NE'), ('NE', 'CZ'), ('CZ', 'NH1'), ('CZ', 'NH2')],
    'ASN': [('CB', 'CG'), ('CG', 'OD1'), ('CG', 'ND2')],
    'ASP': [('CB', 'CG'), ('CG', 'OD1'), ('CG', 'OD2')],
    'CYS': [('CB', 'SG')],
    'GLN': [('CB', 'CG'), ('CG', 'CD'), ('CD', 'OE1'), ('CD', 'NE2')],
    'GLU': [('CB', 'CG'), ('CG', 'CD'), ('CD', 'OE1'), ('CD', 'OE2')],
    'HIS': [('CB', 'CG'), ('CG', 'ND1'), ('CG', 'CD2'), ('ND1', 'CE1'), ('CD2', 'NE2'), ('CE1', 'NE2')],
    'ILE': [('CB', 'CG1'), ('CB', 'CG2'), ('CG1', 'CD1')],
    'LEU': [('CB', 'CG'), ('CG', 'CD1'), ('CG', 'CD2')],
    'LYS': [('CB', 'CG'), ('CG', 'CD'), ('CD', 'CE'), ('CE', 'NZ')],
    'MET': [('CB', 'CG'), ('CG', 'SD'), ('SD', 'CE')],
    'PHE': [('CB', 'CG'), ('CG', 'CD1'), ('CG', 'CD2'), ('CD1', 'CE1'), ('CD2', 'CE2'), ('CE1', 'CZ'), ('CE2', 'CZ')],
    'PRO': [('CB', 'CG'), ('CG', 'CD'), ('CD', 'N')],
    'SER': [('CB', 'OG')],
    'THR': [('CB', 'OG1'), ('CB', 'CG2')],
    'TRP': [('CB', 'CG'), ('CG', 'CD1'), ('CG', 'CD2'), ('CD1', 'NE1'), ('NE1', 'CE2'), ('CD2', 'CE2'),
            ('CD2', 'CE3'), ('CE2', 'CZ2'), ('CE3', 'CZ3'), ('CZ2', 'CH2'), ('CZ3', 'CH2')],
    'TYR': [('CB', 'CG'), ('CG', 'CD1'), ('CG', 'CD2'), ('CD1', 'CE1'), ('CD2', 'CE2'), ('CE1', 'CZ'), ('CE2', 'CZ'),
            ('CZ', 'OH')],
    'VAL': [('CB', 'CG1'), ('CB', 'CG2')],
    'ALA': [], 'GLY': [],
}


def _angles(name):
    bonds = [b for b in _BONDS['ALL'] if not (name == 'GLY' and 'CB' in b)] + _BONDS[name]
    out = []
    for i, (a, b) in enumerate(bonds):
        for (c, d) in bonds[i + 1:]:
            shared = {a, b} & {c, d}
            if len(shared) == 1:
                m = shared.pop()
                x = a if b == m else b
                z = c if d == m else d
                out.append((x, m, z))
    return out


TOPOLOGY_ANGLES = {name: _angles(name) for name in _BONDS if name != 'ALL'}


def reference_tables():
    """Ramachandran allowed cells and ideal angles from the structure sample."""
    import numpy as np
    import pdb_sample
    counts = {c: np.zeros((36, 36)) for c in ('GEN', 'GLY', 'PRO')}
    values = {}
    for path in pdb_sample.source_files(CHECK_ENTRIES):
        try:
            import gemmi
            st = gemmi.read_pdb_string(read_text(path))
        except (RuntimeError, ValueError):
            continue
        st.remove_hydrogens()
        st.remove_alternative_conformations()
        for ch in st[0]:
            res = []
            for r in ch:
                if r.het_flag != 'A' or r.name not in pdb_sample.STANDARD:
                    continue
                atoms = {}
                for a in r:
                    atoms.setdefault(a.name, np.array([a.pos.x, a.pos.y, a.pos.z]))
                res.append((r.name, atoms))
            bb, bonded = backbone(res)
            for i, (phi, psi, _) in enumerate(bb):
                if phi is not None and psi is not None:
                    counts[rama_class(res, i)][int((phi + 180) // 10) % 36, int((psi + 180) // 10) % 36] += 1
                for key, a, b, c in angle_keys(res, i, bonded):
                    values.setdefault(key, []).append(angle(a, b, c))
    allowed = {}
    for c, h in counts.items():
        sm = sum(np.roll(np.roll(h, dx, 0), dy, 1) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        order = np.argsort(sm, axis=None)
        cum = np.cumsum(h.ravel()[order])
        outlier = np.zeros(h.size, bool)
        outlier[order[cum <= 0.002 * h.sum()]] = True
        allowed[c] = ~outlier.reshape(h.shape)
    ideal = {k: float(np.median(v)) for k, v in values.items() if len(v) >= 20}
    return allowed, ideal


BONDI = {'C': 1.70, 'N': 1.55, 'O': 1.52, 'S': 1.80}


def geometry(res, allowed, ideal):
    """(cis non-proline peptides, Ramachandran outliers %, angle outliers, clashes)."""
    import numpy as np
    bb, bonded = backbone(res)
    cis = sum(1 for i, (_, _, om) in enumerate(bb)
              if om is not None and abs(om) < 30.0 and res[i + 1][0] != 'PRO')
    n_rama = out_rama = 0
    for i, (phi, psi, _) in enumerate(bb):
        if phi is None or psi is None:
            continue
        n_rama += 1
        if not allowed[rama_class(res, i)][int((phi + 180) // 10) % 36, int((psi + 180) // 10) % 36]:
            out_rama += 1
    ang = 0
    for i in range(len(res)):
        for key, a, b, c in angle_keys(res, i, bonded):
            if key in ideal and abs(angle(a, b, c) - ideal[key]) > 10.0:
                ang += 1
    xs, info = [], []
    for i, (name, atoms) in enumerate(res):
        for an, x in atoms.items():
            xs.append(x)
            info.append((i, an, an[0]))
    xs = np.array(xs)
    clashes = 0
    main = ('N', 'CA', 'C', 'O')
    for k in range(len(xs)):
        d = np.linalg.norm(xs[k + 1:] - xs[k], axis=1)
        for m in np.nonzero(d < 3.2)[0]:
            j = k + 1 + m
            (ri, ai, ei), (rj, aj, ej) = info[k], info[j]
            if ri == rj or (ei in 'NO' and ej in 'NO'):
                continue
            if abs(ri - rj) == 1 and (ai in main + ('CB',) and aj in main + ('CB',) or
                                      'CD' in (ai, aj) and 'PRO' in (res[ri][0], res[rj][0])):
                continue
            if ai == 'SG' and aj == 'SG':
                continue
            if BONDI.get(ei, 1.7) + BONDI.get(ej, 1.7) - d[m] >= 0.4:
                clashes += 1
    return cis, 100.0 * out_rama / max(n_rama, 1), ang, clashes


def inverted(path):
    try:
        import handedness
    except ImportError:
        return None
    return len(handedness.inverted(path))


def measure(model, d, info, tables):
    ref = os.path.join(d, 'experimental.pdb')
    if model is None or not os.path.exists(model):
        return None
    tm, gdt = tmscore(model, ref)
    # Residues paired by number; a residue the model lacks (the peer leaves
    # unaligned termini out) scores nothing.
    bynum, rres = residues_of(model, True), residues_of(ref)
    mres = [bynum.get(i + 1) for i in range(len(rres))]
    if any(m is not None and m[0] != r[0] for m, r in zip(mres, rres)) or len(bynum) > len(rres):
        return None
    cis, rama, ang, clash = geometry([m for m in mres if m is not None], *tables)
    return {'tm': tm, 'gdt': gdt, 'lddt': lddt(mres, rres), 'lddt_loop': lddt(mres, rres, set(info['loop']), True)
            if info['loop'] else float('nan'), 'inv': inverted(model), 'cis': cis, 'rama': rama, 'ang': ang,
            'clash': clash}


# ------------------------------------------------------------------ report
COLS = [('tm', 'TM', '%.3f'), ('gdt', 'GDT', '%.3f'), ('lddt', 'lDDT', '%.3f'), ('lddt_loop', 'loop', '%.3f'),
        ('inv', 'inv', '%d'), ('cis', 'cis', '%d'), ('rama', 'rama%', '%.1f'), ('ang', 'ang', '%d'),
        ('clash', 'clash', '%d'), ('cpu', 'cpu s', '%.1f'), ('mb', 'MB', '%.0f')]


def fmt(v, f):
    return '-' if v is None or (isinstance(v, float) and math.isnan(v)) else f % v


def median(rows, key):
    v = [r[key] for r in rows if r and r.get(key) is not None and not (isinstance(r[key], float)
                                                                          and math.isnan(r[key]))]
    return statistics.median(v) if v else None


def main():
    argv = sys.argv[1:]

    def opt(name, default=None):
        if name in argv:
            k = argv.index(name)
            v = argv[k + 1]
            del argv[k:k + 2]
            return v
        return default
    trv, libs = opt('--trv'), opt('--libs')
    only, part, jobs = opt('--only'), opt('--part'), int(opt('--jobs', '2'))
    settings = opt('--settings', '')
    peer = '--peer' in argv
    check = '--check' in argv
    argv = [a for a in argv if not a.startswith('--')]
    if len(argv) != 1:
        print(__doc__)
        return 2
    work = os.path.abspath(argv[0])
    try:
        import gemmi  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        print('gemmi or numpy missing: skipped')
        return SKIP
    for tool in ('needle', 'TMscore'):
        if not shutil.which(tool):
            print(f'{tool} missing: skipped')
            return SKIP
    if (peer or check) and subprocess.run(['/usr/bin/python3', '-c', 'import promod3'],
                                          capture_output=True).returncode != 0:
        print('ProMod3 (python3-promod3) missing: skipped')
        return SKIP
    pairs = [p for p in PAIRS if (not only or pair_name(p) in only.split(',')) and (not part or p[0] == part)]
    for p in pairs:
        if not (os.path.exists(p[2]) and os.path.exists(p[4])):
            print(f'{p[2]} or {p[4]} missing (packages theseus-examples, emboss-test, freesasa, '
                  't-coffee-examples): skipped')
            return SKIP
    os.makedirs(work, exist_ok=True)
    prepared = [prepare(p, work) for p in pairs]
    tables = reference_tables()

    def one(item):
        d, info = item
        res = {'info': info}
        if trv:
            model, cpu, mb, rc = run_ours(d, os.path.abspath(trv), os.path.abspath(libs), settings)
            m = measure(model, d, info, tables)
            res['ours'] = dict(m, cpu=cpu, mb=mb) if m else None
        if peer or check:
            model, cpu, mb, rc = run_peer(d, info)
            m = measure(model, d, info, tables)
            res['peer'] = dict(m, cpu=cpu, mb=mb) if m else None
        return res

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as ex:
        results = list(ex.map(one, prepared))
    with open(os.path.join(work, 'results.json'), 'w') as f:
        json.dump(results, f, indent=1)
    head = '%-12s %-8s %-6s %4s %4s %-5s ' % ('pair', 'family', 'part', 'id%', 'len', 'prog')
    print(head + ' '.join('%6s' % c[1] for c in COLS))
    for r in results:
        i = r['info']
        for prog in ('ours', 'peer'):
            if prog not in r:
                continue
            m = r[prog]
            print('%-12s %-8s %-6s %4.0f %4d %-5s ' % (i['name'], i['family'], i['part'], 100 * i['identity'],
                                                        i['length'], prog) +
                  (' '.join('%6s' % fmt(m.get(k), f) for k, _, f in COLS) if m else 'FAILED'))
    failures = []
    for prt in ('tuning', 'check'):
        rows = [r for r in results if r['info']['part'] == prt]
        if not rows:
            continue
        for prog in ('ours', 'peer'):
            ms = [r.get(prog) for r in rows if prog in r]
            if not ms:
                continue
            print('%-12s %-8s %-6s %4s %4s %-5s ' % ('median', '', prt, '', '', prog) +
                  ' '.join('%6s' % fmt(median(ms, k), f) for k, _, f in COLS))
        if prt == 'check' and check:
            ours = [r.get('ours') for r in rows]
            theirs = [r.get('peer') for r in rows]
            if None in ours or None in theirs:
                failures.append('a job failed')
            else:
                med = lambda ms, k: median(ms, k)
                for k, better in (('tm', 1), ('lddt', 1), ('rama', -1), ('ang', -1)):
                    if better * (med(ours, k) - med(theirs, k)) < 0:
                        failures.append(f'median {k}: {med(ours, k):.3f} against {med(theirs, k):.3f}')
                if med(ours, 'cpu') > 0.2 * med(theirs, 'cpu'):
                    failures.append('median CPU time above 0.2 times the peer')
                if med(ours, 'mb') > 0.1 * med(theirs, 'mb'):
                    failures.append('median peak memory above 0.1 times the peer')
        if check:
            for r in rows:
                if r.get('ours') and r['ours']['inv']:
                    failures.append(f"{r['info']['name']}: {r['ours']['inv']} inverted centres")
    for f in failures:
        print('FAILED  ' + f)
    return 1 if check and failures else 0


if __name__ == '__main__':
    sys.exit(main())
