// Writing the current alignment in PIR, FASTA, QUANTA, PAP or INSIGHT form.
#pragma once

#include <string_view>

#include "alignment/alignment_slot.h"
#include "alignment/pap.h"

namespace trv {

// Writes entries 1..nseq of the slot in every form the format words select:
// "PIR" or "FASTA", "QUANTA", "PAP" or "INSIGHT".  The chain breaks of each
// entry (its segment boundaries) go back into a copy of the alignment as
// chain-break letters, in the gap after a segment's last residue or in a new
// position; the slot itself is not changed.  The first writer writes
// `file_name`; a later one writes the name plus ".qnt" (QUANTA) or ".pap"
// (PAP, INSIGHT).  `log_unit` equal to `unit` sends the QUANTA and PAP forms
// to the log.  `accuracy` and `profile` are the per-position values of the
// current alignment (empty / null for none).
void write_alignment(int unit, int log_unit, std::string_view file_name, std::string_view format,
                     const AlignmentSlot& s, const PapAnnotations& ann, bool open_close);

// `preferred` when not blank; else "@" when `fallback` is not blank; else blank.
std::string text_or_default(std::string_view fallback, std::string_view preferred);

// The QUANTA form: per position and group of four entries, each entry's
// residue name, chain and number.  `ialn`, `caln` and `naln` describe the same
// positions.
int wrqnt(int unit, int log_unit, std::string_view file_name, const Array2<int>& ialn, int nseq, int naln,
          const AlignmentSlot& s);

}  // namespace trv
