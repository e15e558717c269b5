#!/usr/bin/python3
"""The modelling road of lib/modelling.top on the example protease (1FI8 from
1NN6), with a short optimisation: the job ends cleanly, logs each stage,
writes every model it reports and nothing else under a model's name, is
reproducible for one seed and differs between seeds; and the model's geometry
and completeness, measured with gemmi (skipped, exit 77, without it).

    modelling_job_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR [--full]

--full runs the two example jobs as they stand (minutes) instead of the short
job, and with TMalign and TMscore installed compares the models with the
target's experimental structure from Debian's t-coffee-examples.
"""
import gzip
import math
import os
import re
import shutil
import subprocess
import sys

SKIP = 77

# Heavy atoms of each standard residue (without the terminal OXT).
HEAVY = {
    "ALA": 5, "ARG": 11, "ASN": 8, "ASP": 8, "CYS": 6, "GLN": 9, "GLU": 9, "GLY": 4, "HIS": 10, "ILE": 8,
    "LEU": 8, "LYS": 9, "MET": 8, "PHE": 11, "PRO": 7, "SER": 6, "THR": 7, "TRP": 14, "TYR": 12, "VAL": 7,
}
ONE = {"A": "ALA", "R": "ARG", "N": "ASN", "D": "ASP", "C": "CYS", "Q": "GLN", "E": "GLU", "G": "GLY",
       "H": "HIS", "I": "ILE", "L": "LEU", "K": "LYS", "M": "MET", "F": "PHE", "P": "PRO", "S": "SER",
       "T": "THR", "W": "TRP", "Y": "TYR", "V": "VAL"}

# Main-chain bond lengths and angles of Engh and Huber (1991).
IDEAL_BONDS = {("N", "CA"): 1.458, ("CA", "C"): 1.525, ("C", "O"): 1.231, ("C", "+N"): 1.329}
IDEAL_ANGLES = {("N", "CA", "C"): 111.2, ("CA", "C", "O"): 120.1, ("CA", "C", "+N"): 116.2,
                ("O", "C", "+N"): 122.7, ("C", "+N", "+CA"): 121.7}

# A short optimisation, but molecular dynamics of the residues at the
# alignment's gaps long enough to close the chain over the 4-residue deletion
# after TYR22 (30 steps left N22-N23 at 2.1-2.3 A, depending on the seed and
# on any change of the restraints; 100 steps 2.37-3.16 A).
SHORT_JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'data/protease_one_template.ali', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = '1nn6', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 2, ;
  CG_ITERATIONS = 30, MD_STEPS = 100
CALL ROUTINE_NAME = MAKE_MODELS
"""

# A job that goes on after a failed model: the first MAKE_MODELS starts from
# coordinates scattered so far that the objective function is not a number,
# the second is a sound job in another output directory.
FAILING_JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'data/protease_one_template.ali', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = '1nn6', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1, ;
  CG_ITERATIONS = 3, MD_STEPS = 0, START_DEVIATION = 1.0E30, OUTPUT_DIRECTORY = 'bad'
CALL ROUTINE_NAME = MAKE_MODELS
"""
# The script takes note of the failed job and goes on with a sound one.
NEXT_JOB = """NO_OPERATION ERROR_STATUS = 0
NO_OPERATION START_DEVIATION = 0.3, OUTPUT_DIRECTORY = 'good'
CALL ROUTINE_NAME = MAKE_MODELS
"""

# The starting model of the three-template example: the templates are
# superposed before their coordinates are averaged.
START_JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = 'data/protease_three_templates.ali', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = '1nn6' '3g01b' '1eufa', TEMPLATE_DIRECTORY = 'data'
CALL ROUTINE_NAME = STARTING_MODEL
WRITE_MODEL FILE_NAME = 'start.pdb', MODEL_FORMAT = 'PDB'
"""

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def run_job(trv, libs, work, script_name, text=None, data=None):
    os.makedirs(work, exist_ok=True)
    if data:
        dst = os.path.join(work, "data")
        if not os.path.isdir(dst):
            shutil.copytree(data, dst)
    if text is not None:
        with open(os.path.join(work, script_name), "w") as f:
            f.write(text)
    env = dict(os.environ, LIBS_LIB100=libs)
    r = subprocess.run([trv, script_name], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=3600)
    log = os.path.join(work, os.path.splitext(script_name)[0] + ".log")
    with open(log, errors="replace") as f:
        return r.returncode, f.read()


def masked(log):
    # Time stamps, CPU times and the host line change from run to run.
    out = []
    for line in log.splitlines():
        if re.search(r"time|Kind, OS|compilation|Job starting|Opening unit", line, re.I):
            continue
        out.append(line)
    return "\n".join(out)


def stamp_masked(path):
    # A model's EXPDTA record carries the date and time it was written.
    data = open(path, "rb").read()
    return re.sub(rb"\d{4}/\d\d/\d\d  \d\d:\d\d:\d\d\.\d{3}", b"<time>", data)


def target_sequence(ali, code):
    text = open(ali).read()
    m = re.search(r">P1;" + re.escape(code) + r"\n[^\n]*\n([^*]*)\*", text)
    return re.sub(r"[\s\-]", "", m.group(1))


def check_log_and_files(rc, log, work, models, label):
    check(rc == 0, f"{label}: the job ends with exit status 0")
    check(not re.search(r"^\S+E> ", log, re.M), f"{label}: no error message in the log")
    check("getf_______W>" not in log, f"{label}: every residue topology resolves (no getf warning)")
    for stage in (r"Read the alignment from file", r"segment topology constructed", r"Disulfide bridges patched",
                  r"Coordinates from\s+\d+ templates", r"Stereochemical restraints", r"New restraints of group\s+9",
                  r"New restraints of group\s+10", r"Current energy", r"Summary of the restraint violations"):
        check(re.search(stage, log) is not None, f"{label}: the log shows the stage '{stage}'")
    listing = open(os.path.join(work, "1fi8.models")).read()
    for n in range(1, models + 1):
        name = f"1fi8.B9999{n:04d}.pdb"
        check(os.path.isfile(os.path.join(work, name)), f"{label}: model {n} written as {name}")
        check(re.search(rf"^model {n} seed \S+ file (\S+/)?{re.escape(name)} objective_function \S+", listing, re.M)
              is not None, f"{label}: 1fi8.models lists model {n}")
    check(f"models written: {models} of {models}" in listing, f"{label}: 1fi8.models counts {models} models")
    # Every model starts from every atom, whatever the last model's
    # refinement left selected: its randomisation and its schedule move them all.
    shifted = re.findall(r"^randomi_498_> Randomising\s+(\d+) of\s+(\d+) atoms", log, re.M)
    vtf = re.findall(r"OPTIMIZE SCHEDULE_STEP = VTF_STEPS.*?Number of all, selected real atoms\s*:\s*(\d+)\s+(\d+)",
                     log, re.S)
    check(len(shifted) == models and len(vtf) == models and all(a == b for a, b in shifted + vtf),
          f"{label}: each model randomised and optimised over every atom ({shifted}, {vtf})")
    # The last pass scores the contacts with the statistical pair term in
    # place of the soft spheres (the two exclude each other: no warning).
    switches = re.findall(r"^DYNAMIC_PAIRS,_SPHERE,_COULOMB,_LENNARD,_TREVANIX\s*:\s*(.*?)\s*$", log, re.M)
    check(switches.count("T       F       F       F       T") == models and
          not re.search(r"^\S+_45[5-8]W> ", log, re.M) and
          re.search(r"^rdparf__232_> Parameter library read.*\s378\s*$", log, re.M) is not None,
          f"{label}: one pass a model with the statistical pair term alone ({switches.count('T       F       F       F       T')})")
    # Handedness: the count of the listing, the log's warnings and
    # tools/handedness.py on the written file agree, at 0.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
    import handedness
    counts = re.findall(r"^model \d+ seed .* inverted_centres (\d+)\s*$", listing, re.M)
    inverted = [handedness.inverted(os.path.join(work, f"1fi8.B9999{n:04d}.pdb")) for n in range(1, models + 1)
                if os.path.isfile(os.path.join(work, f"1fi8.B9999{n:04d}.pdb"))]
    check(counts == ["0"] * models and not any(inverted) and not re.search(r"^\S+_800W> ", log, re.M),
          f"{label}: no inverted centre (listing {counts}, files {[len(i) for i in inverted]})")
    left = [f for f in os.listdir(work) if f.startswith("1fi8.B") and not f.endswith(".pdb")]
    check(not left, f"{label}: no temporary model file left behind ({left})")
    check(os.path.isfile(os.path.join(work, "1fi8.rsr")), f"{label}: restraints written to 1fi8.rsr")
    # One template distance restraint per atom pair and group: a pair taken
    # in both orders would count twice against the stereochemistry.
    seen, twice = set(), []
    for line in open(os.path.join(work, "1fi8.rsr")):
        f = line.split()
        if len(f) > 9 and f[0] == "R" and f[3] == "1" and f[4] in ("9", "10", "23"):
            key = (f[4], min(int(f[8]), int(f[9])), max(int(f[8]), int(f[9])))
            if key in seen:
                twice.append(key)
            seen.add(key)
    check(seen and not twice, f"{label}: each template distance restrained once ({len(twice)} twice: {twice[:3]})")


def check_failed_model(trv, libs, work, data):
    for d in ("bad", "good", "stop", "after", "alone/bad"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    # The optimiser reports the undefined objective function as an error; the
    # job lists the model as failed and ends with the error status set.
    rc, log = run_job(trv, libs, os.path.join(work, "alone"), "failing.top", FAILING_JOB, data)
    check(re.search(r"^optimi\w*664\w*E> Objective function is not a finite number", log, re.M) is not None,
          "the optimiser reports the undefined objective function as an error (664)")
    check(rc == 1, f"a run with a failed model does not end with success (exit status {rc})")
    rc, log = run_job(trv, libs, work, "failing.top", FAILING_JOB + NEXT_JOB, data)
    check(rc == 0, f"a script that resets the error status goes on with its next job (exit status {rc})")
    bad = open(os.path.join(work, "bad", "1fi8.models")).read()
    check(re.search(r"^model 1 seed \S+ FAILED", bad, re.M) is not None and "models written: 0 of 1" in bad,
          "the failed model is listed as FAILED and not counted as written")
    left = [f for f in os.listdir(os.path.join(work, "bad")) if f.startswith("1fi8.B")]
    check(not left, f"no file of the failed model, final or temporary ({left})")
    check(re.search(r"CALL ROUTINE_NAME = MODEL_FAILURE", log) is not None, "the log shows the failed model")
    good = open(os.path.join(work, "good", "1fi8.models")).read()
    check(os.path.isfile(os.path.join(work, "good", "1fi8.B99990001.pdb")) and "models written: 1 of 1" in good,
          "the job goes on: the next model is written and listed")
    # Without KEEP_GOING the error ends the run at the failed model.
    stopping = (FAILING_JOB + NEXT_JOB).replace("MODEL_COUNT = 1", "MODEL_COUNT = 1, KEEP_GOING = 0")
    rc, log = run_job(trv, libs, work, "stopping.top", stopping.replace("'bad'", "'stop'").replace("'good'", "'after'"),
                      data)
    check(rc == 1 and re.search(r"E> Objective function is not a finite number", log) is not None
          and not os.path.exists(os.path.join(work, "after", "1fi8.models"))
          and not [f for f in os.listdir(os.path.join(work, "stop")) if f.startswith("1fi8.B")],
          f"with KEEP_GOING 0 the undefined objective function ends the run (exit status {rc}), no model written")


def check_named_template_file(trv, libs, work, data):
    """A template entry whose code names no file and whose PIR header names
    its atom file: the road reads the file the header names, and the model
    is the one the same job makes with the file found by its code."""
    ali = open(os.path.join(data, "protease_one_template.ali")).read()
    renamed = ali.replace(">P1;1nn6\n", ">P1;tmpl\n")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "named.ali"), "w") as f:
        f.write(renamed)
    job = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = '{ali}', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = '{code}', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1, ;
  CG_ITERATIONS = 3, MD_STEPS = 0, OUTPUT_DIRECTORY = '{out}'
CALL ROUTINE_NAME = MAKE_MODELS
"""
    models = {}
    for out, ali_file, code in (("by_code", "data/protease_one_template.ali", "1nn6"), ("by_header", "named.ali", "tmpl")):
        os.makedirs(os.path.join(work, out), exist_ok=True)
        rc, log = run_job(trv, libs, work, out + ".top", job.format(ali=ali_file, code=code, out=out), data)
        path = os.path.join(work, out, "1fi8.B99990001.pdb")
        check(rc == 0 and not re.search(r"^\S+E> ", log, re.M) and os.path.isfile(path),
              f"template {code} ({out}): the job ends cleanly and writes its model (exit status {rc})")
        models[out] = [line for line in open(path).read().splitlines() if line.startswith("ATOM")] \
            if os.path.isfile(path) else None
    check(models["by_code"] is not None and models["by_code"] == models["by_header"],
          "a template found through its PIR header's file field gives the model of the same template found by code")


def check_starting_model(trv, libs, work, data, target_pdb):
    """Three templates, each in the frame of its own PDB entry: the starting
    model (their averaged coordinates) lies within 2 A CA RMS of the target's
    experimental structure after superposition; averaged unsuperposed, the
    templates give no protein at all (CA RMS about 10 A)."""
    import gemmi
    import numpy as np
    rc, log = run_job(trv, libs, work, "start.top", START_JOB, data)
    check(rc == 0 and not re.search(r"^\S+E> ", log, re.M), "the starting model of three templates is made")

    def cas(path):
        st = gemmi.read_structure(path)
        return {r.seqid.num: np.array(r.find_atom("CA", "*").pos.tolist()) for r in st[0][0]
                if r.find_atom("CA", "*") is not None}
    model, target = cas(os.path.join(work, "start.pdb")), cas(target_pdb)
    common = sorted(set(model) & set(target))
    p = np.array([model[k] for k in common])
    q = np.array([target[k] for k in common])
    p, q = p - p.mean(axis=0), q - q.mean(axis=0)
    u, s, vt = np.linalg.svd(p.T @ q)
    d = np.sign(np.linalg.det(u @ vt))
    rot = u @ np.diag([1.0, 1.0, d]) @ vt
    rms = float(np.sqrt(((p @ rot - q) ** 2).sum(axis=1).mean()))
    print(f"        starting model of three templates: CA RMS {rms:.2f} A to the target over {len(common)} residues")
    check(len(common) == len(target) and rms <= 2.0,
          f"the starting model of three templates lies within 2 A CA RMS of the target ({rms:.2f})")


def energy_rms(log, group):
    # The last energy report: RMS_1 of a restraint group.
    rows = re.findall(rf"^\s*{group} [A-Za-z][^:]*:\s+\d+\s+\d+\s+\d+\s+(\S+)", log, re.M)
    return float(rows[-1]) if rows else None


def template_cis_peptides(ali, target, template, template_pdb):
    """Indices (0-based) of the target residues whose peptide bond to the
    residue before is aligned to a cis peptide of the template."""
    import gemmi
    text = open(ali).read()

    def seq(code):
        return re.sub(r"\s", "", re.search(r">P1;" + re.escape(code) + r"\n[^\n]*\n([^*]*)\*", text).group(1))
    st = gemmi.read_structure(template_pdb)
    st.remove_hydrogens()
    tres = [r for r in st[0][0] if r.het_flag == "A"]
    aligned, i, j = {}, -1, -1
    for a, b in zip(seq(template), seq(target)):
        i += a != "-"
        j += b != "-"
        if a != "-" and b != "-":
            aligned[j] = i
    cis = set()
    for j, i in aligned.items():
        if aligned.get(j - 1) != i - 1 or i < 1:
            continue
        pts = [tres[i - 1].find_atom("CA", "*"), tres[i - 1].find_atom("C", "*"), tres[i].find_atom("N", "*"),
               tres[i].find_atom("CA", "*")]
        if None in pts:
            continue
        if abs(math.degrees(gemmi.calculate_dihedral(*[a.pos for a in pts]))) < 90.0:
            cis.add(j)
    return cis


def geometry(model_path, sequence, label, omega_restrained, template_cis=frozenset()):
    import gemmi
    import numpy as np
    st = gemmi.read_structure(model_path)
    st.remove_hydrogens()
    chains = [ch for ch in st[0]]
    residues = [r for ch in chains for r in ch]
    check(len(chains) == 1, f"{label}: one chain (the alignment has no chain break)")
    names = [r.name for r in residues]
    check(names == [ONE[c] for c in sequence], f"{label}: the model's residues are the target's sequence")
    missing = []
    for i, r in enumerate(residues):
        need = HEAVY.get(r.name, 0) + (1 if i == len(residues) - 1 else 0)
        have = len({a.name for a in r if not math.isnan(a.pos.x)})
        if have < need:
            missing.append(f"{r.name}{r.seqid.num}:{have}/{need}")
    check(not missing, f"{label}: every residue has all its heavy atoms {missing[:5]}")

    def atom(r, name):
        a = r.find_atom(name, "*")
        return np.array(a.pos.tolist()) if a else None

    # Chain breaks: every peptide C-N bond closed.
    open_links = [i for i in range(len(residues) - 1)
                  if atom(residues[i], "C") is None or atom(residues[i + 1], "N") is None
                  or np.linalg.norm(atom(residues[i], "C") - atom(residues[i + 1], "N")) > 2.0]
    check(not open_links, f"{label}: no chain break ({len(open_links)} open peptide bonds)")

    def get(i, name):
        if name.startswith("+"):
            return atom(residues[i + 1], name[1:]) if i + 1 < len(residues) else None
        return atom(residues[i], name)

    dev_b, dev_a = [], []
    for i in range(len(residues)):
        for (p, q), ideal in IDEAL_BONDS.items():
            a, b = get(i, p), get(i, q)
            if a is not None and b is not None:
                dev_b.append(np.linalg.norm(a - b) - ideal)
        for (p, q, s), ideal in IDEAL_ANGLES.items():
            a, b, c = get(i, p), get(i, q), get(i, s)
            if a is not None and b is not None and c is not None:
                u, v = a - b, c - b
                ang = math.degrees(math.acos(max(-1.0, min(1.0, u.dot(v) / np.linalg.norm(u) / np.linalg.norm(v)))))
                dev_a.append(ang - ideal)
    rms_b = math.sqrt(sum(d * d for d in dev_b) / len(dev_b))
    rms_a = math.sqrt(sum(d * d for d in dev_a) / len(dev_a))
    print(f"        main-chain bond RMS {rms_b:.4f} A, angle RMS {rms_a:.2f} deg (gemmi)")
    check(rms_b <= 0.03, f"{label}: main-chain bond lengths within 0.03 A RMS of ideal ({rms_b:.4f})")
    check(rms_a <= 3.0, f"{label}: main-chain bond angles within 3 degrees RMS of ideal ({rms_a:.2f})")

    # Omega of every non-proline residue.
    bad, copied = [], []
    for i in range(1, len(residues)):
        if residues[i].name == "PRO":
            continue
        pts = [get(i - 1, "CA"), get(i - 1, "C"), get(i, "N"), get(i, "CA")]
        if any(p is None for p in pts):
            continue
        w = math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*p) for p in pts]))
        if abs(abs(w) - 180.0) > 30.0:
            # A cis peptide of the template is kept where the alignment
            # puts it (its restraint has a cis component).
            (copied if i in template_cis else bad).append(f"{residues[i].name}{residues[i].seqid.num}:{w:.0f}")
    if copied:
        print(f"        non-trans where the template's peptide is cis: {copied}")
    if omega_restrained:
        check(not bad, f"{label}: every non-proline omega within 30 degrees of 180 {bad[:5]}")
    else:
        # The force field's peptide torsion has its minima at 0 and 180
        # degrees: trans is kept only by the template omega restraints.
        print(f"SKIPPED {label}: omega check: the job derived no omega restraints (non-trans: {bad[:5]})")

    # Non-bonded heavy-atom pairs (more than two bonds apart) no closer than 2.2 A.
    atoms = [(ri, a) for ri, r in enumerate(residues) for a in r]
    xyz = np.array([a.pos.tolist() for _, a in atoms])
    n = len(atoms)
    bonded = [set() for _ in range(n)]
    # Bonds by distance (S-S up to 2.3 A), then pairs within two bonds.
    close = []
    for k in range(n):
        d = np.linalg.norm(xyz[k + 1:] - xyz[k], axis=1)
        for j in np.nonzero(d < 2.3)[0]:
            j = int(j) + k + 1
            dist = float(d[j - k - 1])
            both_s = atoms[k][1].name == "SG" and atoms[j][1].name == "SG"
            if dist < 1.95 or (both_s and dist < 2.3):
                bonded[k].add(j)
                bonded[j].add(k)
            if dist < 2.2:
                close.append((k, j, dist))
    clashes = []
    for k, j, dist in close:
        if j in bonded[k] or bonded[k] & bonded[j]:
            continue
        clashes.append(f"{atoms[k][1].name}{residues[atoms[k][0]].seqid.num}-"
                       f"{atoms[j][1].name}{residues[atoms[j][0]].seqid.num}:{dist:.2f}")
    check(not clashes, f"{label}: no non-bonded heavy-atom pair closer than 2.2 A {clashes[:5]}")

    # Disulfides: the three bridges of the template bonded in the model.
    sg = [(ri, atom(r, "SG")) for ri, r in enumerate(residues) if r.name == "CYS" and atom(r, "SG") is not None]
    ss = sum(1 for x in range(len(sg)) for y in range(x + 1, len(sg))
             if np.linalg.norm(sg[x][1] - sg[y][1]) < 2.3)
    check(ss >= 3, f"{label}: the template's three disulfides are bonded ({ss} S-S bonds)")


def lowest_objective_model(job_dir):
    """The model file of the job's listing with the lowest objective function."""
    listing = open(os.path.join(job_dir, "1fi8.models")).read()
    rows = re.findall(r"^model \d+ seed \S+ file (\S+) objective_function (\S+)", listing, re.M)
    name = min(rows, key=lambda r: float(r[1]))[0]
    return os.path.join(job_dir, os.path.basename(name))


def tm_scores(model, target_pdb, template_pdb, ali, work):
    """TM-scores normalised by the target: the model with its residues paired
    to the target's by number (TMscore), the template on the residue pairs the
    modelling alignment gives it (TMalign -I), so that both are judged on one
    correspondence."""
    out = subprocess.run(["TMscore", model, target_pdb], stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r"^TM-score\s*=\s*([\d.]+)", out, re.M)
    text = open(ali).read()
    rows = [re.sub(r"\s", "", re.search(r">P1;" + c + r"\n[^\n]*\n([^*]*)\*", text).group(1)) for c in ("1nn6", "1fi8")]
    fasta = os.path.join(work, "1nn6_1fi8.fasta")
    open(fasta, "w").write(">1nn6\n%s\n>1fi8\n%s\n" % tuple(rows))
    out = subprocess.run(["TMalign", template_pdb, target_pdb, "-I", fasta], stdout=subprocess.PIPE, text=True).stdout
    t = re.search(r"TM-score=\s*([\d.]+) \(if normalized by length of Chain_2", out)
    return (float(m.group(1)) if m else None), (float(t.group(1)) if t else None)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    full = "--full" in sys.argv
    trv, libs, source, work = args
    data = os.path.join(source, "examples", "data")
    ali = os.path.join(data, "protease_one_template.ali")
    sequence = target_sequence(ali, "1fi8")
    shutil.rmtree(work, ignore_errors=True)

    if full:
        examples = os.path.join(work, "examples")
        shutil.copytree(os.path.join(source, "examples"), examples)
        rc, log = run_job(trv, libs, examples, "model_one_template.top")
        check_log_and_files(rc, log, examples, 2, "one template")
        rc3, log3 = run_job(trv, libs, examples, "model_three_templates.top")
        check_log_and_files(rc3, log3, os.path.join(examples, "three_templates"), 2, "three templates")
        models = [os.path.join(examples, "1fi8.B99990001.pdb"),
                  os.path.join(examples, "three_templates", "1fi8.B99990001.pdb")]
    else:
        rc, log = run_job(trv, libs, os.path.join(work, "a"), "short.top", SHORT_JOB, data)
        check_log_and_files(rc, log, os.path.join(work, "a"), 2, "short job")
        rc2, log2 = run_job(trv, libs, os.path.join(work, "b"), "short.top", SHORT_JOB, data)
        same = all(stamp_masked(os.path.join(work, "a", f)) == stamp_masked(os.path.join(work, "b", f))
                   for f in ("1fi8.B99990001.pdb", "1fi8.B99990002.pdb", "1fi8.models", "1fi8.rsr"))
        check(rc2 == 0 and same, "the same job twice writes byte-identical models (time stamps masked)")
        check(masked(log) == masked(log2), "the same job twice writes the same log (times masked)")
        m1 = open(os.path.join(work, "a", "1fi8.B99990001.pdb")).read()
        m2 = open(os.path.join(work, "a", "1fi8.B99990002.pdb")).read()
        check(m1 != m2, "two seeds give two different models")
        models = [os.path.join(work, "a", "1fi8.B99990001.pdb")]
        check_failed_model(trv, libs, os.path.join(work, "f"), data)
        check_named_template_file(trv, libs, os.path.join(work, "n"), data)

    # The program's own report against the parameter library.
    rms_bond, rms_angle = energy_rms(log, 1), energy_rms(log, 2)
    print(f"        energy report: bond RMS {rms_bond}, angle RMS {rms_angle}")
    check(rms_bond is not None and rms_bond <= 0.03, "bond lengths within 0.03 A RMS of the parameter library")
    check(rms_angle is not None and rms_angle <= 3.0, "bond angles within 3 degrees RMS of the parameter library")

    try:
        import gemmi  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        print("gemmi or numpy missing: geometry checks skipped")
        return finish(SKIP)
    omega_restrained = re.search(r"New restraints of group\s+13", log) is not None
    template_cis = template_cis_peptides(ali, "1fi8", "1nn6", os.path.join(data, "1nn6.pdb"))
    for m in models:
        # The three-template model follows more than one template: every
        # non-proline peptide must be trans there.
        exempt = template_cis if "three_templates" not in m else frozenset()
        geometry(m, sequence, f"model {os.path.relpath(m, work)}", omega_restrained, exempt)

    gz = "/usr/share/doc/t-coffee/examples/1FI8.pdb.gz"
    target = os.path.join(work, "1fi8_target.pdb")
    if os.path.isfile(gz):
        with gzip.open(gz) as f, open(target, "wb") as g:
            g.write(f.read())
    if not full:
        if os.path.isfile(target):
            check_starting_model(trv, libs, os.path.join(work, "s"), data, target)
        else:
            print(f"SKIPPED the starting model of three templates: {gz} missing")
    if full and shutil.which("TMalign") and shutil.which("TMscore"):
        if os.path.isfile(target):
            # Of each job's models the one with the lowest objective function,
            # as a user picks it (and as tools/modelling_accuracy.py counts).
            chosen = [lowest_objective_model(os.path.dirname(m)) for m in models]
            one, tmpl = tm_scores(chosen[0], target, os.path.join(data, "1nn6.pdb"), ali, work)
            three, _ = tm_scores(chosen[1], target, os.path.join(data, "1nn6.pdb"), ali, work)
            print(f"        TM-score to 1FI8: template 1NN6 {tmpl}, one-template model {one} "
                  f"({os.path.basename(chosen[0])}), three-template model {three} ({os.path.basename(chosen[1])})")
            check(one is not None and tmpl is not None and one >= tmpl,
                  "the one-template model is at least as close to the target as its template")
            check(three is not None and one is not None and three >= one,
                  "the three-template model is at least as good as the one-template model")
    return finish(0)


def finish(code):
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return code


if __name__ == "__main__":
    sys.exit(main())
