// Array reallocation: the one way the shared arrays change their size.
//
// `reallocate` gives an array new bounds.  With a non-zero keep flag every
// element whose indices lie inside both the old and the new bounds keeps its
// value at the same indices; every other element gets the empty value of its
// kind (0, 0.0, false, blanks of the element length, the empty record).  The
// old storage is released before the new storage is allocated, so at most the
// old array plus the overlap copy, or the copy plus the new array, are held.
// Plain elements whose overlap is the whole of the smaller array (growing or
// shrinking at the top, the usual case) go straight from the old storage into
// the new in contiguous blocks: the same peak, without the element-by-element
// round trip through a temporary.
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
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/array.h"

namespace trv {

// Reports message 215 and, for the allocation failures, ends the run.
void report_realloc_failure(int code, std::string_view routine, std::string_view array_name);

// The direct copy of `reallocate` for plain elements: when the overlap
// olo..ohi is the whole of the smaller of the old and the new array, the new
// storage (total elements, bounds nlo..nhi, empty) is allocated, the overlap
// copied into it in runs as long as the two layouts share, and the old storage
// released: 1.  0, with nothing changed, when the overlap is smaller (the
// two-step copy holds less then); 2 when the new storage cannot be allocated,
// with the old storage released (the array has none, as after a failure of
// the two-step copy).
template <class T, int R>
int realloc_direct(Array<T, R>& a, const int (&olo)[R], const int (&ohi)[R], const int (&nlo)[R],
                    const int (&nhi)[R], size_t total) {
  size_t ext_old[R], ext_new[R], ov[R];
  size_t ov_total = 1;
  for (int d = 0; d < R; ++d) {
    ext_old[d] = static_cast<size_t>(a.hi[d] - a.lo[d] + 1);
    ext_new[d] = static_cast<size_t>(nhi[d] - nlo[d] + 1);
    ov[d] = static_cast<size_t>(ohi[d] - olo[d] + 1);
    ov_total *= ov[d];
  }
  if (ov_total != std::min(a.data.size(), total)) return 0;
  T* q = nullptr;
  const T empty = a.empty_value();
  const bool zero = Array<T, R>::Store::all_zero_bytes(empty);
  try {
    q = Array<T, R>::Store::allocate(total, zero);
  } catch (const std::bad_alloc&) {
    a.data.release();
    a.allocated = false;
    return 2;
  }
  if (!zero)
    for (size_t i = 0; i < total; ++i) q[i] = empty;
  // Storage offset of index (i, j, k) in bounds lo, extents ext.
  auto offset = [](const int* lo, const size_t* ext, const int* idx) {
    size_t off = 0, stride = 1;
    for (int d = 0; d < R; ++d) {
      off += stride * static_cast<size_t>(idx[d] - lo[d]);
      stride *= ext[d];
    }
    return off;
  };
  // A run spans the overlap's first dimension, and the next ones while the
  // dimensions before are whole in both layouts.
  size_t run = ov[0];
  int merged = 1;
  while (merged < R && ov[merged - 1] == ext_old[merged - 1] && ov[merged - 1] == ext_new[merged - 1]) {
    run *= ov[merged];
    ++merged;
  }
  size_t nj = 1, nk = 1;
  if constexpr (R >= 2) nj = merged < 2 ? ov[1] : 1;
  if constexpr (R >= 3) nk = merged < 3 ? ov[2] : 1;
  const T* from = a.data.data();
  for (size_t k = 0; k < nk; ++k)
    for (size_t j = 0; j < nj; ++j) {
      int idx[R];
      idx[0] = olo[0];
      if constexpr (R >= 2) idx[1] = olo[1] + static_cast<int>(j);
      if constexpr (R >= 3) idx[2] = olo[2] + static_cast<int>(k);
      std::memcpy(q + offset(nlo, ext_new, idx), from + offset(a.lo, ext_old, idx), run * sizeof(T));
    }
  a.data.adopt(q, total);
  for (int d = 0; d < R; ++d) { a.lo[d] = nlo[d]; a.hi[d] = nhi[d]; }
  return 1;
}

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
  // New bounds: the element count, unless it cannot be allocated (an extent
  // beyond the int range or a count beyond the address space).
  size_t total = 1;
  bool fits = true;
  const size_t max_elems = static_cast<size_t>(PTRDIFF_MAX) / sizeof(T);
  for (int d = 0; d < R; ++d) {
    const int64_t ext = static_cast<int64_t>(nhi[d]) - static_cast<int64_t>(nlo[d]) + 1;
    if (ext > INT_MAX || static_cast<size_t>(ext) > max_elems / total) { fits = false; break; }
    total *= static_cast<size_t>(ext);
  }
  if constexpr (Array<T, R>::Store::plain) {
    const int direct = overlap && fits ? realloc_direct(a, olo, ohi, nlo, nhi, total) : 0;
    if (direct == 1) return;
    if (direct == 2) {
      report_realloc_failure(2, routine, array_name);
      return;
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
  // New storage, every element empty.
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
