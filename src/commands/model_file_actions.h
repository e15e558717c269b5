// The model file actions: codes 34 (read the model), 41 (read the second
// model), 37 (write the model) and 38 (write the second model).  The actions
// themselves are declared in commands/actions.h.
#pragma once

#include "libfiles/model_reader.h"
#include "libfiles/pdb_writer.h"

namespace trv {

// The residue ranges of the last reads of the model and the second model
// (kept until the next read; a range value that is not found leaves them).
inline ResidueRange model_read_range;
inline ResidueRange second_model_read_range;

}  // namespace trv
