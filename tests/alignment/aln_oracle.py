"""Independent readers for the alignment-file tests.

usage:
  aln_oracle.py bio pir|fasta FILE       Biopython: one line "code<TAB>letters" per record
  aln_oracle.py seqret pir|fasta FILE    EMBOSS seqret to FASTA, then the same lines
  aln_oracle.py clustalo FILE            clustalo --dealign of a FASTA file: "code<TAB>residues" (gaps dropped)
  aln_oracle.py polymer FILE [CHAIN [I J]]  gemmi, model 1: "chain<TAB>letters<TAB>first id<TAB>last id" per
                                         chain (the ids of polymer residues I and J when given, 0-based)
"""
import subprocess
import sys


def fasta_lines(text):
    code, seq, out = None, [], []
    for line in text.splitlines():
        if line.startswith(">"):
            if code is not None:
                out.append((code, "".join(seq)))
            code, seq = line[1:].split()[0] if line[1:].split() else "", []
        elif code is not None:
            seq.append(line.strip())
    if code is not None:
        out.append((code, "".join(seq)))
    return out


def main():
    what = sys.argv[1]
    if what == "bio":
        from Bio import SeqIO
        for r in SeqIO.parse(sys.argv[3], sys.argv[2]):
            print(f"{r.id}\t{str(r.seq).rstrip('*')}")
    elif what == "seqret":
        out = subprocess.run(["seqret", "-auto", "-sformat1", sys.argv[2], "-sequence", sys.argv[3],
                              "-osformat2", "fasta", "-stdout"], capture_output=True, text=True, check=True).stdout
        for code, seq in fasta_lines(out):
            print(f"{code}\t{seq}")
    elif what == "clustalo":
        out = subprocess.run(["clustalo", "--dealign", "--threads=1", "-i", sys.argv[2], "--outfmt", "fasta",
                              "--force"], capture_output=True, text=True, check=True).stdout
        for code, seq in fasta_lines(out):
            print(f"{code}\t{seq.replace('-', '')}")
    elif what == "polymer":
        import gemmi
        path = sys.argv[2]
        # Old files carry an identifier in columns 73-80 where readers expect the element.
        text = "".join(l[:72].rstrip() + "\n" if l.startswith(("ATOM", "HETATM")) else l for l in open(path))
        st = gemmi.read_pdb_string(text)
        st.setup_entities()
        for ch in st[0]:
            if len(sys.argv) > 3 and ch.name != sys.argv[3]:
                continue
            poly = ch.get_polymer()
            if len(poly) == 0:
                continue
            seq = gemmi.one_letter_code([r.name for r in poly])
            # With residue positions i and j (0-based): their ids instead of the ends.
            i, j = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 5 else (0, len(poly) - 1)
            print(f"{ch.name}\t{seq}\t{str(poly[i].seqid).strip()}\t{str(poly[j].seqid).strip()}")


main()
