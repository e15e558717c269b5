// Reading an alignment file into a slot and making the slot consistent.
#pragma once

#include <string_view>

#include "alignment/alignment_slot.h"
#include "alignment/pir.h"

namespace trv {

// Reads the file in the form the format words name ("PIR", "FASTA": the text
// reader; "PAP", "INSIGHT": the block reader; anything else: nothing), then
// for the new entries: copies of entries requested twice, message 373 and an
// empty entry for a requested code the file lacks, the entry count = the
// number of codes, segments from the chain-break letters, breaks turned into
// gaps, optional removal of blank columns and of gaps, residue indices and the
// letter check (374, 375).  `opt` carries the reader's switches (its `fasta`
// is set from the format words).  With `opt.counting` only the counts are set.
void read_alignment(int unit, int atom_unit, std::string_view file_name, AlignmentSlot& s, int maxres, int maxseq,
                    bool remove_blank, bool ungap, std::string_view format, PirReadOptions opt, int& eof);

}  // namespace trv
