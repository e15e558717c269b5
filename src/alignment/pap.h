// PAP and INSIGHT alignment files: blocks of columns, one line per entry
// (code field, then the block's letters), optional annotation lines (" _...")
// and comment lines ("#", ";").  INSIGHT puts a colon after the code.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

constexpr int PAP_CODE_LEN = 40;   // longest code read or written

// True for a line that is neither an annotation (" _") nor a comment ("#", ";").
bool is_pap_data_line(std::string_view line);
// Code field width of a PAP file (the column before the first letter of the
// first entry line); 0 after message 381 or 380 (given only with `report`: a
// sizing pass leaves the messages to the read that follows it).
int lencod2(int unit, std::string_view file_name, bool report = true);
// Code field width of an INSIGHT file (one past the first colon of the first
// line); 0 after message 383 or 382 (given only with `report`).
int lencod(int unit, std::string_view file_name, bool report = true);
// Reads a PAP or INSIGHT file into the slot (codes as in `rdpir`: "all", or
// each code to the place of the list value naming it).  No headers are read.
void rdpap(int unit, std::string_view file_name, int maxseq, int maxres, AlignmentSlot& s, bool insight, bool append,
           bool counting);

// What `wrpap` writes besides the entries.
struct PapAnnotations {
  std::string_view words;               // INDICES ACCURACY CONSERVATION HELIX BETA ACCESSIBILITY STRAIGHTNESS GAPS, or ALL
  bool conservation_pairs = false;      // conservation of entry i against entry n + i
  int conservation_group = 1;
  std::span<const float> accuracy;      // per position (alnacc), may be empty
  const Array2<float>* profile = nullptr;  // (MAXRES, 4) structural profile values, may be null
};

// Writes positions 1..naln of `caln` for entries 1..nseq.  With `unit` equal
// to `log_unit` the lines go to the log; otherwise the file is opened
// (UNKNOWN) and closed here.  Codes longer than 40 characters are cut (223).
// An alignment without positions gets its entry lines (the code field and a
// blank), which the reader takes as entries without positions.  A file whose
// entries the reader would take for others is refused (228, nothing written):
// a PAP code that is blank or holds a blank, or a code (cut to 40 characters)
// that repeats an earlier entry's.
// Returns 0, or 1 when the file could not be opened or written.
int wrpap(int unit, int log_unit, std::string_view file_name, const StrVar& codes, int nseq, const Array2<char>& caln,
          int naln, const PapAnnotations& ann, bool insight);

}  // namespace trv
