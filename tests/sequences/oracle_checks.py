"""The bookkeeping of the sequence oracle scripts: failed checks are printed
and counted, the run ends with status 1 when any failed, 77 when skipped."""
import sys

FAILED = []


def check(cond, what):
    if not cond:
        FAILED.append(what)
        print('FAILED: ' + what)


def skip(why):
    print('skipped: %s' % why)
    sys.exit(77)


def finish():
    if FAILED:
        print('%d checks failed' % len(FAILED))
        sys.exit(1)
    print('all checks passed')
