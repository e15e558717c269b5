// One alignment slot as the alignment routines see it: the arrays of the slot
// (the current alignment or the second one), its counts, its comment store and
// the two TOP string lists that hold its entries' codes and atom files.
//
// A slot view holds references only; it is built right before a call and never
// kept (the TOP variable store may move its records when it grows).
#pragma once

#include <array>
#include <string>

#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "shell/variables.h"

namespace trv {

// Segments of one entry: the segment arrays grow to what an entry needs, up
// to this many.
constexpr int ENTRY_MAXSEG = cap::CAPACITY_LIMIT;
constexpr int MCOMMENT = MAX_ALIGNMENT_COMMENTS;  // comment lines kept with an alignment file
constexpr int ENTRY_CODE_LEN = 40;          // codes as read from alignment files

struct AlignmentSlot {
  int& naln;                       // positions
  int& nseq;                       // entries
  Array2<int>& ialn;               // (MAXRES, MAXSEQ)
  Array2<char>& caln;              // (MAXRES, MAXSEQ)
  Array2<int>& invaln;
  Array2<int>& irestypn;
  Array2<char>& ccaln;
  Array<int>& nresn;
  Array<int>& nsegmn;
  Array2<int>& iress1n;            // (MAXSEGN, MAXSEQ)
  Array2<int>& iress2n;
  Array2<std::string>& segidn;
  Array2<std::string>& range;      // (2, MAXSEQ)
  Array2<std::string>& alnchn;     // (2, MAXSEQ)
  Array<std::string>& prottyp;
  Array<std::string>& name;
  Array<std::string>& source;
  Array<float>& resol;
  Array<float>& rfactr;
  Array<bool>& codein;
  std::array<std::string, MCOMMENT + 1>& comments;  // 1..ncomments, 80 characters each
  int& ncomments;
  StrVar& codes;
  StrVar& atom_files;
};

// Views of the two slots over the given code and atom-file lists.
AlignmentSlot slot_view(AlignmentData& a, int& nseq, StrVar& codes, StrVar& atom_files);
AlignmentSlot slot2_view(Alignment2Data& a, int& nseq, StrVar& codes, StrVar& atom_files);

// Capacities of a slot as its arrays are allocated (0 when they are not).
inline int slot_maxres(const AlignmentSlot& s) { return s.ialn.allocated ? s.ialn.ubound(1) : 0; }
inline int slot_maxseq(const AlignmentSlot& s) { return s.ialn.allocated ? s.ialn.ubound(2) : 0; }

// Value i of a string list, or a blank when the list has fewer values.
const std::string& list_value(const StrVar& v, int i);

}  // namespace trv
