// Pseudo atoms: the shared list lives with the restraint-file data
// (data/restraint_file_groups.h); this header keeps the name its users know.
#pragma once

#include "data/restraint_file_groups.h"
