// Array reallocation: the one way the shared arrays change their size.
//
// `reallocate` gives an array new bounds.  With a non-zero keep flag every
// element whose indices lie inside both the old and the new bounds keeps its
// value at the same indices; every other element gets the empty value of its
// kind (0, 0.0, false, blanks of the element length, the empty record).  The
// old storage is released before the new storage is allocated, so at most the
// old array plus the overlap copy, or the copy plus the new array, are held.
//
// Failures are message 215 (routine, code as I1, array name as S1):
//   1 releasing the old storage, 2 allocating the new storage,
//   3 an upper bound below its lower bound, 4 allocating the temporary copy,
//   5 releasing it.
// Codes 2 and 4 end the run (exit status 1): nothing goes on with an array
// that has no storage.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/array.h"

namespace trv {

// Reports message 215 and, for the allocation failures, ends the run.
void report_realloc_failure(int code, std::string_view routine, std::string_view array_name);

template <class T, int R>
void reallocate(Array<T, R>& a, const int (&nlo)[R], const int (&nhi)[R], int keep,
                std::string_view routine, std::string_view array_name) {
  for (int d = 0; d < R; ++d) {
    if (nhi[d] < nlo[d]) {
      report_realloc_failure(3, routine, array_name);
      return;
    }
  }
  const bool had = a.allocated;
  // Same bounds, contents kept: nothing to do.
  if (had && keep != 0) {
    bool same = true;
    for (int d = 0; d < R; ++d) same = same && a.lo[d] == nlo[d] && a.hi[d] == nhi[d];
    if (same) return;
  }
  int olo[R]{}, ohi[R]{};  // overlap
  bool overlap = had && keep != 0;
  if (overlap) {
    for (int d = 0; d < R; ++d) {
      olo[d] = std::max(a.lo[d], nlo[d]);
      ohi[d] = std::min(a.hi[d], nhi[d]);
      if (ohi[d] < olo[d]) overlap = false;
    }
  }
  // Copy the overlap out, column by column.
  std::vector<T> tmp;
  size_t n1 = 0, n2 = 1, n3 = 1;
  // Storage offset of the overlap's first element in column (j, k) of the
  // array's current bounds (the old ones, then the new).
  auto overlap_column = [&](size_t j, size_t k) -> size_t {
    if constexpr (R == 1) return a.offset(olo[0]);
    else if constexpr (R == 2) return a.offset(olo[0], olo[1] + static_cast<int>(j));
    else return a.offset(olo[0], olo[1] + static_cast<int>(j), olo[2] + static_cast<int>(k));
  };
  if (overlap) {
    n1 = static_cast<size_t>(ohi[0] - olo[0] + 1);
    if constexpr (R >= 2) n2 = static_cast<size_t>(ohi[1] - olo[1] + 1);
    if constexpr (R >= 3) n3 = static_cast<size_t>(ohi[2] - olo[2] + 1);
    try {
      tmp.reserve(n1 * n2 * n3);
    } catch (const std::bad_alloc&) {
      report_realloc_failure(4, routine, array_name);
      return;
    }
    for (size_t k = 0; k < n3; ++k)
      for (size_t j = 0; j < n2; ++j) {
        const size_t off = overlap_column(j, k);
        for (size_t i = 0; i < n1; ++i) tmp.push_back(std::move(a.data[off + i]));
      }
  }
  // Release the old storage.
  a.data.release();
  a.allocated = false;
  // New bounds and storage, every element empty.  An extent beyond the int
  // range or an element count beyond the address space cannot be allocated.
  size_t total = 1;
  bool fits = true;
  const size_t max_elems = static_cast<size_t>(PTRDIFF_MAX) / sizeof(T);
  for (int d = 0; d < R; ++d) {
    const int64_t ext = static_cast<int64_t>(nhi[d]) - static_cast<int64_t>(nlo[d]) + 1;
    if (ext > INT_MAX || static_cast<size_t>(ext) > max_elems / total) { fits = false; break; }
    total *= static_cast<size_t>(ext);
  }
  try {
    if (!fits) throw std::bad_alloc();
    a.data.assign(total, a.empty_value());
  } catch (const std::bad_alloc&) {
    a.data.release();
    report_realloc_failure(2, routine, array_name);
    return;
  }
  for (int d = 0; d < R; ++d) { a.lo[d] = nlo[d]; a.hi[d] = nhi[d]; }
  a.allocated = true;
  // Copy the overlap back to the same indices.
  if (overlap) {
    size_t t = 0;
    for (size_t k = 0; k < n3; ++k)
      for (size_t j = 0; j < n2; ++j) {
        const size_t off = overlap_column(j, k);
        for (size_t i = 0; i < n1; ++i) a.data[off + i] = std::move(tmp[t++]);
      }
  }
}

template <class T>
void realloc1(Array<T, 1>& a, int lo1, int hi1, int keep, std::string_view routine, std::string_view name) {
  const int lo[1] = {lo1}, hi[1] = {hi1};
  reallocate(a, lo, hi, keep, routine, name);
}
template <class T>
void realloc2(Array<T, 2>& a, int lo1, int hi1, int lo2, int hi2, int keep, std::string_view routine,
              std::string_view name) {
  const int lo[2] = {lo1, lo2}, hi[2] = {hi1, hi2};
  reallocate(a, lo, hi, keep, routine, name);
}
template <class T>
void realloc3(Array<T, 3>& a, int lo1, int hi1, int lo2, int hi2, int lo3, int hi3, int keep,
              std::string_view routine, std::string_view name) {
  const int lo[3] = {lo1, lo2, lo3}, hi[3] = {hi1, hi2, hi3};
  reallocate(a, lo, hi, keep, routine, name);
}

// Gives a text array its element length (before its first allocation).
template <int R>
void set_text_length(Array<std::string, R>& a, int len) { a.text_len = len; }

}  // namespace trv
