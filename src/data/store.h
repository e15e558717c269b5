// Building blocks of the shared data groups.
#pragma once

#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

// A text array whose elements are `len` characters long.
template <int R = 1>
inline Array<std::string, R> text_array(int len) {
  Array<std::string, R> a;
  a.text_len = len;
  return a;
}

// An array that the store lists and sizes with its group but that no routine
// ever reads or writes (`gapdst`, `var`, `pdf` of the current alignment).  It
// keeps its bounds, so the memory report shows it like any other array, but it
// has no storage: a 5,000-position alignment would otherwise hold 100 MB of
// `gapdst` that nothing uses.  The element type is a 4-byte real.
template <int R>
struct PhantomArray {
  int lo[R]{};
  int hi[R]{};
  bool allocated = false;
  PhantomArray() { for (int d = 0; d < R; ++d) { lo[d] = 1; hi[d] = 0; } }
  int lbound(int d = 1) const { return lo[d - 1]; }
  int ubound(int d = 1) const { return hi[d - 1]; }
  int extent(int d = 1) const { return allocated ? hi[d - 1] - lo[d - 1] + 1 : 0; }
};

// Gives a phantom array new bounds, with the bounds check of `reallocate`
// (message 215, code 3, and nothing changed when an extent is empty).
void realloc_phantom2(PhantomArray<2>& a, int lo1, int hi1, int lo2, int hi2, std::string_view routine,
                      std::string_view name);

}  // namespace trv
