// The structure description report: per alignment entry its cysteines and
// charges, and for structure entries the disulfide bridges, the peptide bonds
// far from planarity and the chain breaks, all written to the log.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

struct DescribeSettings {
  bool header_reset = false;         // no alignment is current: entries from their atom files
  std::span<const std::string> codes;
  std::string_view dirs;
  bool water = false, hetero = false, hydrogen = false;
};

// Loads the structure entries of the current alignment (atoms and dihedral
// angles) and writes the report of every entry to unit 6.
void describe(AlignmentSlot& slot, const DescribeSettings& s);

}  // namespace trv
