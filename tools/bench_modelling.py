#!/usr/bin/python3
"""Times one model per job size with lib/modelling.top: targets of about 100,
200 and 400 residues with one template, and 200 residues with one and three
templates, all made from the example protease data (examples/data/): the
100-residue job is the first 100 alignment positions, the 400-residue job two
copies of the target modelled on two copies of the template (chains A and B,
B moved 60 A away).  Prints wall time, CPU time and peak memory per model, and
the CPU time of each stage (topology, transfer and build, restraints,
optimisation) from the job's CPU-time marks.  Needs python3-gemmi for the
two-chain template.

    tools/bench_modelling.py [build/trevanix] [build/libs.lib] [work directory]
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "examples", "data")

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
NO_OPERATION ALIGNMENT_FILE = '{ali}', TARGET_CODE = '1fi8', ;
  TEMPLATE_CODES = {templates}, TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1
CALL ROUTINE_NAME = MAKE_MODELS
"""


def read_pir(path):
    entries, cur = [], None
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">P1;"):
            cur = [line[4:].strip(), None, ""]
            entries.append(cur)
        elif cur is not None and cur[1] is None:
            cur[1] = line
        elif cur is not None:
            cur[2] += line.strip()
    for e in entries:
        e[2] = e[2].rstrip("*")
    return entries


def write_pir(path, entries):
    with open(path, "w") as f:
        for code, head, seq in entries:
            f.write(f">P1;{code}\n{head}\n")
            body = seq + "*"
            for k in range(0, len(body), 75):
                f.write(body[k:k + 75] + "\n")
            f.write("\n")


def make_cases(work):
    data = os.path.join(work, "data")
    shutil.copytree(DATA, data)
    one = read_pir(os.path.join(DATA, "protease_one_template.ali"))
    # 100 residues: the first 100 positions; the template's range ends early.
    cut = []
    for code, head, seq in one:
        part = seq[:100]
        f = head.split(":")
        if f[0].startswith("structure"):
            f[4] = "+" + str(sum(1 for c in part if c != "-"))
        cut.append((code, ":".join(f), part))
    write_pir(os.path.join(work, "p100.ali"), cut)
    # 400 residues: two chains of the target on two chains of the template.
    import gemmi
    st = gemmi.read_structure(os.path.join(DATA, "1nn6.pdb"))
    st.remove_ligands_and_waters()
    model = st[0]
    b = model[0].clone() if hasattr(model[0], "clone") else gemmi.Chain(model[0])
    b.name = "B"
    for r in b:
        for a in r:
            a.pos = gemmi.Position(a.pos.x + 60.0, a.pos.y, a.pos.z)
    model.add_chain(b)
    st.setup_entities()
    st.write_pdb(os.path.join(data, "dimer.pdb"))
    two = []
    for code, head, seq in one:
        f = head.split(":")
        if f[0].startswith("structure"):
            code = "dimer"
            f[1], f[2], f[3], f[4], f[5] = "dimer", "FIRST", "A", "LAST", "B"
        two.append((code, ":".join(f), seq + "/" + seq))
    write_pir(os.path.join(work, "p400.ali"), two)
    return [
        ("100 residues, 1 template", "p100.ali", "'1nn6'"),
        ("200 residues, 1 template", "data/protease_one_template.ali", "'1nn6'"),
        ("400 residues, 1 template", "p400.ali", "'dimer'"),
        ("200 residues, 3 templates", "data/protease_three_templates.ali", "'1nn6' '3g01b' '1eufa'"),
    ]


def run(trv, libs, work, name, ali, templates):
    job = re.sub(r"\W+", "_", name).strip("_") + ".top"
    with open(os.path.join(work, job), "w") as f:
        f.write(JOB.format(ali=ali, templates=templates))
    env = dict(os.environ, LIBS_LIB100=libs)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    # One child per job: the peak resident size is that job's.
    r = subprocess.run(["/usr/bin/time", "-f", "%M", trv, job], cwd=work, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    peak_kb = int(r.stderr.strip().splitlines()[-1]) if r.stderr.strip() else 0
    log = open(os.path.join(work, job[:-4] + ".log")).read()
    marks = [float(m) for m in re.findall(r"Total, incremental CPU time \[sec\]:\s+\S+\s+(\S+)", log)]
    residues = re.findall(r"segments residues atoms bonds.*\n\s+\d+\s+(\d+)\s+(\d+)", log)
    return r.returncode, wall, cpu, peak_kb / 1024.0, marks, residues[-1] if residues else ("?", "?")


def main():
    trv = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "trevanix"))
    libs = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "libs.lib"))
    work = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "build", "bench_modelling"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cases = make_cases(work)
    print(f"{'job':28s} {'res':>4s} {'atoms':>6s} {'wall s':>7s} {'CPU s':>7s} {'peak MB':>8s}"
          f" {'topology':>9s} {'transfer':>9s} {'restr.':>7s} {'optim.':>7s}  status")
    for name, ali, templates in cases:
        rc, wall, cpu, peak, marks, (nres, natm) = run(trv, libs, work, name, ali, templates)
        stages = (marks + [float("nan")] * 4)[:4]
        print(f"{name:28s} {nres:>4s} {natm:>6s} {wall:7.2f} {cpu:7.2f} {peak:8.1f}"
              f" {stages[0]:9.2f} {stages[1]:9.2f} {stages[2]:7.2f} {stages[3]:7.2f}  {rc}")


if __name__ == "__main__":
    main()
