#!/usr/bin/python3
"""The modelling road on a template row that lists the waters and the zinc
of its file (examples/data/1ubq.pdb, the last water made a zinc ion) with
WATER_IO or HETATM_IO left off: the job fails (no starting model, exit
status 1), and the log names each switch that left records of the file
out, with the residues it leaves out (message 880), and no other.

    left_out_records_test.py TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kept_waters_test import template  # noqa: E402
from road_support import Checks, in_parallel, run_job  # noqa: E402

JOB = """INCLUDE INCLUDE_FILE = '$(LIB)modelling.top'
{switches}
NO_OPERATION ALIGNMENT_FILE = 'ubw.ali', TARGET_CODE = 'ubw', ;
  TEMPLATE_CODES = '1ubqw', TEMPLATE_DIRECTORY = 'data', MODEL_COUNT = 1, ;
  CG_ITERATIONS = 5, MD_STEPS = 0
CALL ROUTINE_NAME = MAKE_MODELS
"""

# The switches set on, and the switches the log must name with the residues
# they leave out (57 waters, one zinc).
CASES = [
    ("none", "", {"WATER_IO": 57, "HETATM_IO": 1}),
    ("hetero_only", "NO_OPERATION HETATM_IO = ON", {"WATER_IO": 57}),
    ("water_only", "NO_OPERATION WATER_IO = ON", {"HETATM_IO": 1}),
]

LEFT_OUT = re.compile(r"^rdabrk__880W> .* that (\w+) = OFF leaves out \(residues: +(\d+)\); set \1 = ON", re.M)

check = Checks()


def main():
    trv, libs, src, work = (os.path.abspath(a) for a in sys.argv[1:5])
    shutil.rmtree(work, ignore_errors=True)

    def run(case):
        name, switches, _ = case
        d = os.path.join(work, name)
        os.makedirs(os.path.join(d, 'data'))
        seq, nwat, _ = template(src, os.path.join(d, 'data'))
        row = seq + '/' + 'w' * nwat + 'z'
        open(os.path.join(d, 'ubw.ali'), 'w').write(
            '>P1;1ubqw\nstructureX:1ubqw:FIRST:@:END::ubiquitin::-1.00:-1.00\n%s*\n\n'
            '>P1;ubw\nsequence:ubw:::::ubiquitin::-1.00:-1.00\n%s*\n' % (row, row))
        open(os.path.join(d, 'job.top'), 'w').write(JOB.format(switches=switches))
        status = run_job(trv, libs, d).returncode
        return status, open(os.path.join(d, 'job.log'), errors='replace').read()

    for (name, _, named), (status, log) in zip(CASES, in_parallel(run, CASES)):
        check(status == 1, '%s: the job ends with exit status 1 (%d)' % (name, status))
        check('no starting model' in log, '%s: the model fails for want of a starting model' % name)
        found = {m.group(1): int(m.group(2)) for m in LEFT_OUT.finditer(log)}
        check(found == named, '%s: 880 names %s (%s)' % (name, named, found))
    return check.status()


if __name__ == '__main__':
    sys.exit(main())
