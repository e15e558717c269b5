"""The plast-example data of the sequence oracles: the tursiops database
unpacked into a fresh work directory, the statements that read it and write
it cleaned as db.fa, and the nine query proteins (the first nine of query.fa
of 143 to 1,067 residues)."""
import gzip
import os
import shutil
import subprocess

TURSIOPS = '/usr/share/doc/plast-example/db/tursiops.fa.gz'
QUERIES = '/usr/share/doc/plast-example/db/query.fa.gz'
READ_AND_CLEAN = ("READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'raw.fa', SEQ_DATABASE_FORMAT = 'FASTA', "
                  "CHAINS_LIST = 'all'\n"
                  "WRITE_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fa', SEQ_DATABASE_FORMAT = 'FASTA'\n")


def present():
    return os.path.exists(TURSIOPS) and os.path.exists(QUERIES)


def fresh_work_with_database(work):
    """Empties WORK and unpacks the database there as raw.fa."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run('gzip -dc %s > %s/raw.fa' % (TURSIOPS, work), shell=True, check=True)


def nine_queries():
    """(code, letters) of the nine query proteins, as in the file."""
    from Bio import SeqIO
    queries = []
    with gzip.open(QUERIES, 'rt') as f:
        for r in SeqIO.parse(f, 'fasta'):
            if 143 <= len(r.seq) <= 1067 and len(queries) < 9:
                queries.append((r.id, str(r.seq)))
    return queries
