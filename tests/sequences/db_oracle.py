#!/usr/bin/python3
"""Independent figures of a FASTA database for the sequence tests (Biopython).

    db_oracle.py counts FILE MIN MAX CLEAN ...  -> "N residues longest" for
                                                each (MIN, MAX, CLEAN)
    db_oracle.py binary FILE                 -> one line "code letters" per
                                                sequence of a binary database

Cleaning: B -> N, Z -> Q, every letter outside the 20 standard ones dropped.
"""
import struct
import sys

STD = set("ACDEFGHIKLMNPQRSTVWY")
LETTERS = "ACDEFGHIKLMNPQRSTVWY-/BZwX"  # residue types 1..26 of the library


def clean(s):
    s = s.replace("B", "N").replace("Z", "Q")
    return "".join(c for c in s if c in STD)


def counts(path, cases):
    from Bio import SeqIO
    res = [[0, 0, 0] for _ in cases]
    for rec in SeqIO.parse(path, "fasta"):
        raw = str(rec.seq)
        cleaned = clean(raw)
        for r, (lo, hi, do_clean) in zip(res, cases):
            s = cleaned if do_clean else raw
            if lo <= len(s) <= hi:
                r[0] += 1
                r[1] += len(s)
                r[2] = max(r[2], len(s))
    for r in res:
        print(*r)


def binary(path):
    data = open(path, "rb").read()
    p = 0

    def record():
        nonlocal p
        (k,) = struct.unpack_from("<i", data, p)
        body = data[p + 4:p + 4 + k]
        (k2,) = struct.unpack_from("<i", data, p + 4 + k)
        assert k == k2
        p += 8 + k
        return body

    n, total = struct.unpack("<ii", record())
    starts = struct.unpack("<%di" % n, record())
    lengths = struct.unpack("<%di" % n, record())
    record()
    record()
    codes = [record().decode().rstrip() for _ in range(n)]
    for i in range(n):
        body = record()
        assert len(body) == lengths[i]
        print(codes[i], "".join(LETTERS[b - 1] if 1 <= b <= len(LETTERS) else "X" for b in body))


if __name__ == "__main__":
    if sys.argv[1] == "counts":
        a = sys.argv[3:]
        counts(sys.argv[2], [(int(a[k]), int(a[k + 1]), a[k + 2] == "1") for k in range(0, len(a), 3)])
    else:
        binary(sys.argv[2])
