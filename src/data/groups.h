// All shared data groups and their capacities.
#pragma once

#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "data/sequence_groups.h"
