#!/usr/bin/python3
"""The profile-profile scan (ppscan_driver) on real profiles, checked from
outside as in scan_oracle.py:

 - the query: the profile of the nine proteases of t-coffee-examples'
   proteases2_small.fasta as clustalo aligns them (ALIGNMENT_TO_PROFILE);
 - the list: that profile and the profiles of the first nine plast-example
   query.fa proteins of 143 to 1,067 residues after one iteration of
   PROFILE_SEARCH over the cleaned tursiops database, the protease entry
   fifth in the list;
 - scores equal numpy of the cell scores and the reference recurrence, z and
   E those of the printed fit, the protease entry ranks first; without
   statistics every entry is aligned with z 0; every output profile holds
   the rows of both profiles and reads back.

  scan_tursiops_oracle.py PPSCAN_DRIVER TREVANIX LIBS_LIB SOURCE_DIR WORK_DIR   (77: a tool or the data missing)
"""
import io
import os
import shutil
import subprocess
import sys

from oracle_checks import check, finish, skip

PROTEASES = '/usr/share/doc/t-coffee/examples/proteases2_small.fasta'
try:
    from Bio import SeqIO
    import scan_oracle
except ImportError as e:
    skip(e)
import tursiops_data
if not tursiops_data.present() or not os.path.exists(PROTEASES) or not shutil.which('clustalo'):
    skip('plast-example, t-coffee-examples or clustalo missing')


def pir(entries):
    return ''.join('>P1;%s\nsequence:%s:::::::0.00:0.00\n%s*\n' % (c, c, s) for c, s in entries)


def make_profiles(trv, work):
    """protease.prf and query_1.prf .. query_9.prf in WORK."""
    tursiops_data.fresh_work_with_database(work)
    queries = tursiops_data.nine_queries()
    out = subprocess.run(['clustalo', '--threads=1', '-i', PROTEASES, '--outfmt', 'fasta'],
                         capture_output=True, text=True, check=True).stdout
    aligned = [(r.id.split('|')[-1], str(r.seq)) for r in SeqIO.parse(io.StringIO(out), 'fasta')]
    open(os.path.join(work, 'protease.ali'), 'w').write(pir(aligned))
    open(os.path.join(work, 'queries.ali'), 'w').write(pir(queries))
    top = ("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'raw.fa', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'\n"
           "READ_ALIGNMENT FILE_NAME = 'protease.ali', ALIGN_CODES = 'all'\nALIGNMENT_TO_PROFILE\n"
           "WRITE_PROFILE FILE_NAME = 'protease.prf'\n")
    for k, (code, _) in enumerate(queries, 1):
        top += ("READ_ALIGNMENT FILE_NAME = 'queries.ali', ALIGN_CODES = '%s'\nALIGNMENT_TO_PROFILE\n"
                "PROFILE_SEARCH N_PROF_ITERATIONS = 1\nWRITE_PROFILE FILE_NAME = 'query_%d.prf'\n" % (code, k))
    open(os.path.join(work, 'profiles.top'), 'w').write(top)
    r = subprocess.run([trv, 'profiles.top'], cwd=work)
    os.remove(os.path.join(work, 'raw.fa'))
    check(r.returncode == 0, 'profiles: exit status %d (see %s/profiles.log)' % (r.returncode, work))
    return r.returncode == 0 and len(queries) == 9


def main():
    driver, trv, libs, src, work = [os.path.abspath(a) for a in sys.argv[1:6]]
    os.environ['LIBS_LIB100'] = libs
    if not make_profiles(trv, work):
        return
    # One-iteration profiles hold their query and the hits found.
    rows = [len(scan_oracle.read_profile_rows(os.path.join(work, 'query_%d.prf' % k))) for k in range(1, 10)]
    check(all(r >= 1 for r in rows) and max(rows) > 1, 'query profile rows %s' % rows)
    names = ['query_%d.prf' % k for k in range(1, 5)] + ['protease.prf'] + ['query_%d.prf' % k for k in range(5, 10)]
    open(os.path.join(work, 'entries.list'), 'w').write(''.join(n + '\n' for n in names))
    scan_oracle.verify_scan(driver, trv, src, work, 'protease.prf', 'entries.list', 'protease.prf')


if __name__ == '__main__':
    main()
    finish()
