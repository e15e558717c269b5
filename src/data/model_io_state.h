// State of the model files that lives from one command to the next: the count
// of residue topology libraries read, the per-type table of the topology
// model file, and the remark line that the model writers put into models.
#pragma once

#include <array>
#include <string>

#include "data/residue_types.h"

namespace trv {

constexpr int REMARK_LINE_LEN = 80;

// Residue topology libraries read since the library was last cleared; while
// it is 0 the atom-type assignment uses its built-in rules.
inline int rtf_read_count = 0;
// One integer per residue type (index 0 unused), filled from MODELS_LIB by the
// topology-reading command.
inline std::array<int, MRESTYP + 1> topology_model_flags{};
// The remark line with the objective-function value.
inline std::string model_remark_line = std::string(REMARK_LINE_LEN, ' ');

}  // namespace trv
