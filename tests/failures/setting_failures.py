#!/usr/bin/python3
"""Numbers out of any sensible range, and devices named as input files, given
to the profile search (TOP) and to the scan and alignment drivers.

Each case must end with exit status 1 and a numbered error message (on
standard error as well, for a driver), within a time limit, without a signal;
control rows with sensible settings end with exit status 0.  Run with the
sanitizer build (cmake -DTRV_SANITIZE=ON) it also shows that none of them
meets undefined behaviour: a sanitizer report fails the case.

  setting_failures.py --trv <trevanix> --ppscan <ppscan_driver> --talign <talign_driver>
                      --libs <library list> --source <tree> --work <scratch directory>
"""
import argparse
import os
import shutil
import subprocess
import sys

SEARCH = ("READ_ALIGNMENT FILE_NAME = 'seed.ali', ALIGN_CODES = 'all'\n"
          "ALIGNMENT_TO_PROFILE\n"
          "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db15.fasta', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'\n"
          "PROFILE_SEARCH N_PROF_ITERATIONS = 1%s\n")

SCAN = """QUERY_PROFILE = ppscan_aligned/query.prf
PROFILE_LIST = %(list)s
RR_FILE = $(LIB)blosum62.mat
MATRIX_OFFSET = %(offset)s
GAP_PENALTIES_1D = %(gaps)s
PSEUDO_COUNT_SCALE = 0.3
STATISTICS = OFF
"""

TALIGN = "ALIGNMENT_FILE = %s\nOUTPUT_ALIGNMENT = out.ali\n"

# (name, program, file name, text, expected exit status)
CASES = [
    ("search_control", "trv", "job.top", SEARCH % "", 0),
    ("search_gaps_int_min", "trv", "job.top", SEARCH % ", GAP_PENALTIES_1D = -2147483648 -2147483648", 1),
    ("search_gaps_int_max", "trv", "job.top", SEARCH % ", GAP_PENALTIES_1D = 2147483647 2147483647", 1),
    ("search_gaps_huge", "trv", "job.top", SEARCH % ", GAP_PENALTIES_1D = -1e30 -1e30", 1),
    ("search_offset_huge", "trv", "job.top", SEARCH % ", MATRIX_OFFSET = 1e30", 1),
    ("search_offset_minus_huge", "trv", "job.top", SEARCH % ", MATRIX_OFFSET = -1e30", 1),
    ("scan_control", "ppscan", "job.ppscan",
     SCAN % {"list": "ppscan_aligned/entries.list", "offset": "-250", "gaps": "-700 -70"}, 0),
    ("scan_offset_huge", "ppscan", "job.ppscan",
     SCAN % {"list": "ppscan_aligned/entries.list", "offset": "1e30", "gaps": "-700 -70"}, 1),
    ("scan_gaps_int_min", "ppscan", "job.ppscan",
     SCAN % {"list": "ppscan_aligned/entries.list", "offset": "-250", "gaps": "-2147483648 -2147483648"}, 1),
    ("scan_gaps_huge", "ppscan", "job.ppscan",
     SCAN % {"list": "ppscan_aligned/entries.list", "offset": "-250", "gaps": "-1e30 1e30"}, 1),
    ("scan_list_device", "ppscan", "job.ppscan",
     SCAN % {"list": "/dev/zero", "offset": "-250", "gaps": "-700 -70"}, 1),
    ("align_device", "talign", "job.talign", TALIGN % "/dev/zero", 1),
    ("align_missing", "talign", "job.talign", TALIGN % "absent.ali", 1),
]


def main():
    ap = argparse.ArgumentParser()
    for k in ("trv", "ppscan", "talign", "libs", "source", "work"):
        ap.add_argument("--" + k, required=True)
    args = ap.parse_args()
    programs = {k: os.path.abspath(getattr(args, k)) for k in ("trv", "ppscan", "talign")}
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(args.source, "tests", "scripts")
    failures = []
    for name, program, file_name, text, want in CASES:
        d = os.path.join(work, name)
        os.makedirs(d)
        for f in ("seed.ali", "db15.fasta"):
            shutil.copy(os.path.join(src, "profile_search_limits", f), d)
        shutil.copytree(os.path.join(src, "ppscan_aligned"), os.path.join(d, "ppscan_aligned"))
        with open(os.path.join(d, file_name), "w") as f:
            f.write(text)
        env = dict(os.environ, LIBS_LIB100=os.path.abspath(args.libs))
        try:
            p = subprocess.run([programs[program], file_name], cwd=d, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120)
        except subprocess.TimeoutExpired:
            failures.append("%s: no end within 120 s" % name)
            continue
        err = p.stderr.decode(errors="replace")
        log_name = file_name[:-4] + ".log" if file_name.endswith(".top") else file_name + ".log"
        log_path = os.path.join(d, log_name)
        log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
        errors = [ln for ln in log.splitlines() if ln[11:14] == "E> "]
        if p.returncode != want:
            failures.append("%s: exit status %d, expected %d %s %s" % (name, p.returncode, want, errors[:2],
                                                                       err[-300:]))
        elif want == 1 and not errors:
            failures.append("%s: no numbered error in the log" % name)
        elif want == 1 and program != "trv" and not any(e in err for e in errors):
            failures.append("%s: the error is not on standard error" % name)
        if "runtime error" in err or "Sanitizer" in err:
            failures.append("%s: sanitizer report\n%s" % (name, err[-1500:]))
    for f in failures:
        print("FAIL", f)
    print("%d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
