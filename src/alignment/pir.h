// PIR and FASTA alignment files.
//
// PIR: comment lines "C;"/"R;" between entries; an entry is ">P1;code", a
// header line of ten ":"-separated fields (entry type, atom file, first residue
// id and chain, last residue id and chain, name, source, resolution,
// R-factor) and sequence lines ending with "*".  FASTA: ">code" and sequence
// lines up to the next ">" line, a blank line or a "C;" line.  Lines are read
// whole; a blank inside a PIR sequence line is a position (a letter of no
// residue type), while the blanks and tabs inside a FASTA line are skipped.
// A structure entry whose sequence is only "*" takes its residues
// from its atom file; a structure entry whose range is left open ("." or
// blank) has its range completed from the atom file.
#pragma once

#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

// Where and how `rdpir` reads.
struct PirReadOptions {
  std::string_view entry_filter = "@";   // entry types taken (words), "@" for all
  std::string_view atom_dirs;            // atom-file directories
  bool water = false, hetero = false, hydrogen = false;
  bool reopen = true;    // close the unit if open and read the file from its start
  bool close = true;     // close the unit when reading ends
  bool append = false;   // keep the entries already in the slot
  bool fasta = false;
  bool counting = false; // only count: entries, positions, comments (and the code list in "all" mode);
                         // the reader messages are left to the read that follows
};

// Reads entries of a PIR or FASTA file into the slot.  The slot's code list
// selects them: a value holding "all" reads every entry, a first value
// "@oNe@" the next entry only, otherwise each entry whose code is a word of a
// list value goes to that value's place.  Entries cut by the end of the file
// or by MAXRES are dropped; on return s.nseq is the number of entries present
// and, in "all" and "@oNe@" mode, the code list has that many values.
// `eof` is set to 1 when the end of the file was met.  Errors are messages
// and the error status.
void rdpir(int unit, int atom_unit, std::string_view file_name, int maxseq, int maxres, AlignmentSlot& s,
           const PirReadOptions& opt, int& eof);

// Writes entries 1..nseq of the slot (text positions 1..naln of `caln`) in
// PIR or FASTA form, 75 letters a line.  With `open_close` the file is
// opened (UNKNOWN) and closed here; otherwise records go to the open unit.
// Returns 0, or 1 when the file could not be opened or written.
int wrpir(int unit, std::string_view file_name, const Array2<char>& caln, int nseq, int naln,
          const AlignmentSlot& s, bool fasta, bool open_close);

// The header fields of one written entry (texts as stored; the writer trims
// them, except the residue ids and chain ids, which keep their widths).
struct PirEntryHeader {
  std::string_view type, atom_file, id1, chain1, id2, chain2, name, source;
  float resol = -1.0f, rfactr = -1.0f;
};
// Writes one entry (PIR: an empty line, ">P1;code", the header and the text
// with "*"; FASTA: ">code" and the text) on an open unit.  Returns 0 or 1.
int write_pir_entry(int unit, std::string_view code, const PirEntryHeader& h, std::string_view text, bool fasta);

// Forgets the reading position kept for a unit (after the caller closed it).
void rdpir_forget(int unit);

}  // namespace trv
