// State of the model files that lives from one command to the next: the
// remark line that the model writers put into models.
#pragma once

#include <array>
#include <string>

#include "data/residue_types.h"

namespace trv {

constexpr int REMARK_LINE_LEN = 80;

// The remark line with the objective-function value.
inline std::string model_remark_line = std::string(REMARK_LINE_LEN, ' ');

}  // namespace trv
