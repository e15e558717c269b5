// Emptying the current alignment.
#pragma once

#include "data/alignment_groups.h"
#include "shell/variables.h"

namespace trv {

// Invalidates the cached structure data of every entry slot 1..maxseq (all six
// kinds), empties the code list when `clear_codes` is set, sets the number of
// entries to 0, zeroes `ialn` over 1..maxres by 1..maxseq and sets the deleted
// flag to 1.
void delete_alignment(StrVar& codes, int& nseq, Array2<int>& ialn, int& deleted, Array3<std::string>& memrange,
                      Array3<std::string>& memalnchn, Array2<std::string>& mematmfull, int maxres, int maxseq,
                      bool clear_codes);

}  // namespace trv
