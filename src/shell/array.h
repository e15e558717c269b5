// The project's one array template: 1-based by default, bounds-carrying,
// column-major, ranks 1 to 3, with lower bounds other than 1 where asked.
// Bounds are checked when TRV_CHECK_BOUNDS is defined (debug and sanitizer
// builds); release builds index straight into the storage.
//
// An array either has storage (with its bounds) or has none.  Its size changes
// only through `reallocate` (alloc.h), which keeps the overlap of old and new
// bounds on request and fills everything else with the element's empty value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace trv {

[[noreturn]] inline void array_bounds_fault(const char* what, long i, long lo, long hi) {
  std::fprintf(stderr, "array bounds fault: %s index %ld outside %ld..%ld\n", what, i, lo, hi);
  std::abort();
}

// The bytes the arrays' storage holds, and the most it may hold (0: no
// limit).  An allocation that would take the arrays past the limit fails as
// one the system refuses (std::bad_alloc), so that a capacity no machine can
// hold (a residue or entry capacity of 10^8, say) ends the run with a message
// instead of paging until the time limit.  The run sets the limit to three
// quarters of the machine's physical memory (`handle_allocation_failures`).
inline size_t array_bytes_held = 0;
inline size_t array_bytes_limit = 0;

// Empty value of an element kind: 0, 0.0, false, or a text of blanks of the
// array's element length.
template <class T>
struct EmptyValue {
  static T make(int /*text_len*/) { return T{}; }
};
template <>
struct EmptyValue<std::string> {
  static std::string make(int text_len) { return std::string(static_cast<size_t>(text_len > 0 ? text_len : 0), ' '); }
};

template <class T, int R = 1>
struct Array {
  static_assert(R >= 1 && R <= 3, "ranks 1 to 3");
  // Column-major storage (a plain buffer, so that bool elements are real bools).
  struct Store {
    // Plain element kinds live in malloc'ed storage: an all-zero fill comes
    // from calloc, whose fresh pages the system gives already zeroed, so a
    // large array costs nothing until it is used.
    static constexpr bool plain = std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>;
    struct Free {
      size_t bytes = 0;  // counted in `array_bytes_held` while held
      void operator()(T* q) const {
        if constexpr (plain) std::free(q);
        else delete[] q;
        array_bytes_held -= bytes;
      }
    };
    std::unique_ptr<T[], Free> p;
    size_t n = 0;
    T& operator[](size_t i) { return p[i]; }
    const T& operator[](size_t i) const { return p[i]; }
    size_t size() const { return n; }
    T* data() { return p.get(); }
    const T* data() const { return p.get(); }
    T* begin() { return p.get(); }
    T* end() { return p.get() + n; }
    const T* begin() const { return p.get(); }
    const T* end() const { return p.get() + n; }
    void release() { p.reset(); n = 0; }
    // Storage for count elements (at least one), zeroed when asked and plain;
    // counted in `array_bytes_held`, with `extra` bytes the elements hold
    // elsewhere (the blocks of long texts), until `adopt` hands it to a store.
    static T* allocate(size_t count, bool zeroed, size_t extra = 0) {
      const size_t c = count > 0 ? count : 1;
      if (c > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
      const size_t bytes = c * sizeof(T);
      if (extra > SIZE_MAX - bytes) throw std::bad_alloc();
      if (array_bytes_limit > 0 &&
          bytes + extra > array_bytes_limit - std::min(array_bytes_held, array_bytes_limit))
        throw std::bad_alloc();
      T* q = nullptr;
      if constexpr (plain) {
        void* v = zeroed ? std::calloc(c, sizeof(T)) : std::malloc(bytes);
        if (!v) throw std::bad_alloc();
        q = static_cast<T*>(v);
      } else {
        q = new T[c];
      }
      array_bytes_held += bytes + extra;
      return q;
    }
    // Takes storage from `allocate` for count elements and `extra` bytes (the
    // old storage released).
    void adopt(T* q, size_t count, size_t extra = 0) {
      p = std::unique_ptr<T[], Free>(q, Free{(count > 0 ? count : 1) * sizeof(T) + extra});
      n = count;
    }
    // The bytes count copies of v hold outside their elements: a text longer
    // than the string's own buffer has a block of its own.
    static size_t outside_bytes(size_t count, const T& v) {
      if constexpr (std::is_same_v<T, std::string>) {
        const size_t own = std::string().capacity();
        if (v.size() <= own) return 0;
        return count > SIZE_MAX / (v.size() + 1) ? SIZE_MAX : count * (v.size() + 1);
      } else {
        return 0;
      }
    }
    static bool all_zero_bytes(const T& v) {
      if constexpr (plain) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof(T); ++i)
          if (b[i] != 0) return false;
        return true;
      } else {
        return false;
      }
    }
    // Allocates n elements, each set to v.  May throw std::bad_alloc.
    void assign(size_t count, const T& v) {
      p.reset();
      n = 0;
      const bool zero = all_zero_bytes(v);
      const size_t extra = outside_bytes(count, v);
      adopt(allocate(count, zero, extra), count, extra);
      if (!zero)
        for (size_t i = 0; i < count; ++i) p[i] = v;
    }
    Store() = default;
    Store(const Store& o) {
      if (!o.p) return;
      const size_t own = (o.n > 0 ? o.n : 1) * sizeof(T), held = o.p.get_deleter().bytes;
      const size_t extra = held > own ? held - own : 0;
      adopt(allocate(o.n, false, extra), o.n, extra);
      for (size_t i = 0; i < n; ++i) p[i] = o.p[i];
    }
    Store& operator=(const Store& o) { if (this != &o) { Store t(o); std::swap(p, t.p); std::swap(n, t.n); } return *this; }
    Store(Store&&) noexcept = default;
    Store& operator=(Store&&) noexcept = default;
  };
  Store data;
  int lo[R]{};              // lower bounds
  int hi[R]{};              // upper bounds (hi = lo - 1 for an empty extent)
  bool allocated = false;   // false: no storage, bounds carry no meaning
  int text_len = 0;         // element length of text arrays (std::string)

  Array() { for (int d = 0; d < R; ++d) { lo[d] = 1; hi[d] = 0; } }

  int lbound(int d = 1) const { return lo[d - 1]; }
  int ubound(int d = 1) const { return hi[d - 1]; }
  int extent(int d = 1) const { return allocated ? hi[d - 1] - lo[d - 1] + 1 : 0; }
  size_t size() const { return data.size(); }
  bool has_storage() const { return allocated; }

  T empty_value() const { return EmptyValue<T>::make(text_len); }

  size_t offset(int i) const {
    static_assert(R == 1, "rank-1 index");
#ifdef TRV_CHECK_BOUNDS
    if (!allocated) array_bounds_fault("unallocated", i, 1, 0);
    if (i < lo[0] || i > hi[0]) array_bounds_fault("dim 1", i, lo[0], hi[0]);
#endif
    return static_cast<size_t>(i - lo[0]);
  }
  size_t offset(int i, int j) const {
    static_assert(R == 2, "rank-2 index");
#ifdef TRV_CHECK_BOUNDS
    if (!allocated) array_bounds_fault("unallocated", i, 1, 0);
    if (i < lo[0] || i > hi[0]) array_bounds_fault("dim 1", i, lo[0], hi[0]);
    if (j < lo[1] || j > hi[1]) array_bounds_fault("dim 2", j, lo[1], hi[1]);
#endif
    return static_cast<size_t>(i - lo[0]) +
           static_cast<size_t>(hi[0] - lo[0] + 1) * static_cast<size_t>(j - lo[1]);
  }
  size_t offset(int i, int j, int k) const {
    static_assert(R == 3, "rank-3 index");
#ifdef TRV_CHECK_BOUNDS
    if (!allocated) array_bounds_fault("unallocated", i, 1, 0);
    if (i < lo[0] || i > hi[0]) array_bounds_fault("dim 1", i, lo[0], hi[0]);
    if (j < lo[1] || j > hi[1]) array_bounds_fault("dim 2", j, lo[1], hi[1]);
    if (k < lo[2] || k > hi[2]) array_bounds_fault("dim 3", k, lo[2], hi[2]);
#endif
    const size_t n1 = static_cast<size_t>(hi[0] - lo[0] + 1);
    const size_t n2 = static_cast<size_t>(hi[1] - lo[1] + 1);
    return static_cast<size_t>(i - lo[0]) + n1 * (static_cast<size_t>(j - lo[1]) + n2 * static_cast<size_t>(k - lo[2]));
  }

  T& operator()(int i) { return data[offset(i)]; }
  const T& operator()(int i) const { return data[offset(i)]; }
  T& operator()(int i, int j) { return data[offset(i, j)]; }
  const T& operator()(int i, int j) const { return data[offset(i, j)]; }
  T& operator()(int i, int j, int k) { return data[offset(i, j, k)]; }
  const T& operator()(int i, int j, int k) const { return data[offset(i, j, k)]; }

  // Pointer to element (lbound, j) of a rank-2 array: a contiguous column.
  T* column(int j) { return data.data() + offset(lo[0], j); }
  const T* column(int j) const { return data.data() + offset(lo[0], j); }
  T* begin_ptr() { return data.data(); }
  const T* begin_ptr() const { return data.data(); }

  // Bytes held (for the memory report).
  size_t bytes() const { return data.size() * sizeof(T) + (std::is_same_v<T, std::string> ? data.size() * static_cast<size_t>(text_len) : 0); }
};

template <class T> using Array1 = Array<T, 1>;
template <class T> using Array2 = Array<T, 2>;
template <class T> using Array3 = Array<T, 3>;

// The elements of an array as a 0-based span (empty when it has no storage).
template <class T>
std::span<T> span_of(Array<T>& a) {
  return a.allocated ? std::span<T>(a.begin_ptr(), a.size()) : std::span<T>();
}
template <class T>
std::span<const T> cspan(const Array<T>& a) {
  return a.allocated ? std::span<const T>(a.begin_ptr(), a.size()) : std::span<const T>();
}

}  // namespace trv
