// Trimming the overhangs of chosen alignment entries.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

struct TrimOptions {
  int overhang = 0;                 // positions kept beyond each end of the covered span
  std::string_view atom_dirs;
  bool water = false, hetero = false, hydrogen = false;
};

// Removes the residues of the edited entries ("all", "last" or codes) that lie
// outside the span covered by at least `min_base` base entries ("all", "rest"
// or codes), widened by the overhang.  A negative `min_base` becomes the number
// of base entries.  Edited structure entries get their residue ranges from
// their atom files (378 when a file cannot be read), their residues are
// renumbered from 1 and their segments clipped; columns left empty go.
void trim_alignment_overhangs(int atom_unit, AlignmentSlot& s, std::span<const std::string> edited,
                              std::span<const std::string> base, int& min_base, const TrimOptions& opt);

}  // namespace trv
