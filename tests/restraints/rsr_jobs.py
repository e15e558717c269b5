"""Shared by the restraint oracles: running a program job and reading the
restraint file it writes."""
import os
import subprocess


def run_job(trv, libs, work, script):
    """Runs `script` as run.top in `work`.  The model of these jobs has no
    generated topology, so message 591 is expected (exit status 1); any other
    error in the log is raised."""
    with open(os.path.join(work, 'run.top'), 'w') as f:
        f.write(script)
    env = dict(os.environ, LIBS_LIB100=libs)
    subprocess.run([trv, 'run.top'], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(work, 'run.log')) as f:
        errors = [l for l in f if l[11:13] == 'E>' and '591E>' not in l]
    if errors:
        raise RuntimeError('errors in the log: ' + ''.join(errors))


def read_restraints(path):
    """(record numbers, atom indices, parameters) of each restraint line."""
    rs = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or w[0] != 'R':
                continue
            rec = [int(x) for x in w[1:8]]
            na, npar = rec[4], rec[5]
            atoms = [int(x) for x in w[8:8 + na]]
            params = [float(x) for x in w[8 + na:8 + na + npar]]
            rs.append((rec, atoms, params))
    return rs
