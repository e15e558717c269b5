#!/usr/bin/python3
"""Writes the binary twin of a text feature table with Python's struct module.

Usage: kdt_binary_twin.py TEXT_TABLE BINARY_OUT

The text form is parsed here on its own (feature list, ranges, header values,
cells, markers) and written as framed little-endian records: dummy flag,
dimension count, one record per dimension (running number, feature, bins,
50-character name), one per dimension (running number, start, end, step), the
header values, the cell count, the cells (not for a dummy table) and the
density flag.
"""
import struct
import sys


def record(out, payload):
    out.write(struct.pack("<i", len(payload)))
    out.write(payload)
    out.write(struct.pack("<i", len(payload)))


def main():
    lines = open(sys.argv[1]).read().split("\n")
    dummy, dims, ranges, header, cells, density = True, [], [], None, [], False
    i = 0
    while i < len(lines):
        rec = lines[i]
        if "OUTPUT OF PROGRAM:" in rec:
            dummy = "FAKE" in rec
        if rec.rstrip() == "  #  FEATURE NBINS NAME":
            i += 1
            while lines[i][:6].strip():
                r = lines[i].ljust(80)
                dims.append((int(r[6:12]), int(r[12:18]), r[29:79]))
                i += 1
        elif rec.rstrip() == "  # ISTART   IEND  ISTEP  NBINS":
            for _ in dims:
                i += 1
                w = lines[i].split()
                ranges.append((int(w[1]), int(w[2]), int(w[3])))
        elif "Number of alignments" in rec:
            nal = int(rec[44:54])
            h2 = int(lines[i + 1][45:55])
            h3 = int(lines[i + 2][45:55])
            tot = float(lines[i + 3][45:55])
            chk = float(lines[i + 4][45:55])
            header = (nal, h2, h3, tot, chk)
            i += 4
        elif "KDT TABLE START:" in rec:
            n = int(rec[16:25])
            if not dummy:
                cells = [float(lines[i + 1 + k]) for k in range(n)]
                i += n
            nelems = n
        elif "KDT TABLE END:" in rec:
            density = "PDF" in rec
        i += 1
    with open(sys.argv[2], "wb") as out:
        record(out, struct.pack("<i", 1 if dummy else 0))
        record(out, struct.pack("<i", len(dims)))
        for k, (f, nb, name) in enumerate(dims, 1):
            record(out, struct.pack("<iii", k, f, nb) + name.ljust(50)[:50].encode())
        for k, (s, e, st) in enumerate(ranges, 1):
            record(out, struct.pack("<iiii", k, s, e, st))
        record(out, struct.pack("<iiiff", *header))
        record(out, struct.pack("<i", nelems))
        if not dummy:
            record(out, struct.pack("<%df" % len(cells), *cells))
        record(out, struct.pack("<i", 1 if density else 0))


if __name__ == "__main__":
    main()
