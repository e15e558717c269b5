// Consistency checks of data handed in by callers; problems are numbered
// messages under the caller's routine name.
#pragma once

#include <string_view>

namespace trv {

// An index outside 1..n gives message 451 (I1 the index) and becomes n; when
// n is below 1, message 452 follows (the index is then n, 0 or below).
void clamp_index_in_range(int& index, int n, std::string_view routine);

}  // namespace trv
