// Affine-gap dynamic programming (`align_lingp`) and its traceback (`pntdp`).
//
// The kernel sweeps the matrix by anti-diagonals (d = i + j): every cell of a
// diagonal depends only on the two diagonals before it, so the inner loop has
// no cell-to-cell chain and the compiler vectorises it (one clone per vector
// width, picked at run time).  The scores are copied once into the diagonal
// order; D, P and Q live in rolling diagonals; each cell keeps one move byte
// (the choice, and whether its vertical and horizontal gaps open there), from
// which the traceback recovers the gap lengths.
//
// Values are kept in "higher is better" form: v' = -sign(factor) * v, an exact
// negation, so each cell performs the same float operations as the
// cell-by-cell recurrence and gives the same values and the same moves.
// When the scores, offset and gap values are integers after one power-of-two
// scale and no path sum can reach 2^23, the sweep runs on 32-bit integers
// (every float sum of the recurrence is then exact, so the results are the
// same); otherwise on floats.  On that integer path a single alignment
// without a gap-opening bonus takes the column sweep instead (below): the
// scores are read in their stored order, with no copy, and checked as they
// are converted.
//
// Cells out of the band, and the start value of the gap states, are
// "unreachable": minus infinity on the float path, a large negative sentinel
// on the integer path.  They never win against a reachable value.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include <sys/mman.h>

#if defined(__x86_64__)
// (The compiler's AVX-512 header leaves the source of some conversions
// undefined on purpose, which it then warns about where they are inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "alignment/dp_align.h"
#include "alignment/dp_kernel.h"
#include "shell/messages.h"

// Hot loops are compiled for two vector widths; the loader picks one.
#define TRV_DP_CLONES __attribute__((target_clones("avx2", "default")))

namespace trv {

namespace dp_detail {
int last_lingp_path = 0;
bool force_float_path = false;
int stripe_rows = 0;

double offset_bound(int m, int n) {
  return static_cast<double>(std::numeric_limits<float>::max()) /
         (2.0 * (static_cast<double>(std::max(m, 0)) + static_cast<double>(std::max(n, 0)) + 2.0));
}

bool offset_within_bound(int m, int n, float offset, const char* routine, std::vector<int>& list1,
                         std::vector<int>& list2, int& length) {
  const double bound = offset_bound(m, n);
  if (std::fabs(static_cast<double>(offset)) <= bound) return true;
  wrtmsg(873, routine,
         Msg()
             .S(1, "MATRIX_OFFSET")
             .R(1, offset)
             .R(2, static_cast<float>(bound))
             .I(1, std::max(m, 0))
             .I(2, std::max(n, 0)));
  recover(1);
  list1.clear();
  list2.clear();
  length = 0;
  return false;
}

TRV_DP_CLONES int integer_scale(std::span<const float> values, float offset, double& max_abs) {
  // Every value times 256 must be an integer of less than 2^30 in magnitude;
  // the lowest set bit of all of them together gives the smallest scale.
  // One pass without branches (it vectorises).
  uint32_t bits = 0;
  int32_t bad = 0;
  int32_t mx = 0;
  const float* v = values.data();
  const size_t nv = values.size();
  for (size_t k = 0; k < nv; ++k) {
    const float t = (v[k] + offset) * 256.0f;
    const bool in = std::fabs(t) < 1073741824.0f;
    const int32_t ti = static_cast<int32_t>(in ? t : 0.0f);
    bad |= static_cast<int32_t>(!in) | static_cast<int32_t>(static_cast<float>(ti) != t);
    bits |= static_cast<uint32_t>(ti);
    const int32_t at = ti < 0 ? -ti : ti;
    mx = at > mx ? at : mx;
  }
  if (bad) return 0;
  const int tz = bits == 0 ? 8 : std::min(8, std::countr_zero(bits));
  const int scale = 1 << (8 - tz);
  max_abs = static_cast<double>(mx) / static_cast<double>(1 << tz);
  return scale;
}
}  // namespace dp_detail

double dp_band_half_width(int band_width, int m, int n) {
  const double m1 = static_cast<double>(m) + 1.0, n1 = static_cast<double>(n) + 1.0;
  return static_cast<double>(band_width) * static_cast<double>(0.70710677f) * (m1 / n1 + n1 / m1) /
         std::sqrt(m1 * m1 + n1 * n1);
}

void dp_band_limits(int i, int m, int n, double hw, int& jlo, int& jhi) {
  const double n1 = static_cast<double>(n) + 1.0;
  const double r = static_cast<double>(i) / (static_cast<double>(m) + 1.0);
  const double lo = std::trunc(n1 * (r - hw));
  const double hi = std::trunc(n1 * (r + hw));
  // Limits beyond the matrix act like the matrix edge.
  jlo = static_cast<int>(std::clamp(lo, -1.0, static_cast<double>(n) + 1.0));
  jhi = static_cast<int>(std::clamp(hi, -1.0, static_cast<double>(n) + 2.0));
}

namespace {

using namespace dp_detail;

// The matrix is swept in stripes of h rows; inside a stripe by
// anti-diagonals e = a + j (a = i - r0 the row inside the stripe, r0 the row
// before it).  Cells of diagonal e are a = lo(e)..hi(e), stored at
// stripe start + base[e] + a.  Full stripes share one base table, a shorter
// last stripe has its own.
struct StripeBase {
  int h = 0, n = 0;
  std::vector<int64_t> base;
  void build(int h_, int n_) {
    h = h_;
    n = n_;
    base.assign(static_cast<size_t>(h + n + 2), 0);
    int64_t pos = 0;
    for (int e = 2; e <= h + n; ++e) {
      base[static_cast<size_t>(e)] = pos - lo(e);
      pos += hi(e) - lo(e) + 1;
    }
  }
  int lo(int e) const { return e - n > 1 ? e - n : 1; }
  int hi(int e) const { return e - 1 < h ? e - 1 : h; }
};

struct StripedLayout {
  int m = 0, n = 0, h = 1;
  StripeBase full, last;
  void build(int m_, int n_) {
    m = m_;
    n = n_;
    // A stripe of scores of about 2 MB, at least 64 rows.
    h = stripe_rows > 0 ? stripe_rows : std::clamp(524288 / std::max(n, 1), 64, 1024);
    h = std::max(1, std::min(h, m));
    full.build(h, n);
    const int rest = m % h;
    if (rest != 0) last.build(rest, n);
  }
  int stripes() const { return (m + h - 1) / h; }
  const StripeBase& stripe_base(int s) const { return (s + 1) * h > m ? last : full; }
  size_t at(int i, int j) const {
    const int s = (i - 1) / h, r0 = s * h;
    const StripeBase& b = stripe_base(s);
    return static_cast<size_t>(r0) * static_cast<size_t>(n) +
           static_cast<size_t>(b.base[static_cast<size_t>(i - r0 + j)] + (i - r0));
  }
};

// Copies v' = scale * sgn * (src + offset) of rows r0+1..r0+hs into the
// stripe's diagonal order, in two steps: first the stripe's part of every
// column, converted, into a compact column-major block C (hs values a
// column: the score matrix is read in order, one contiguous run a column,
// which the memory system streams); then each diagonal gathered from C,
// whose diagonals of hs columns lie close together in the cache.  Reading
// the diagonals straight from the score matrix touched a new cache line of
// a distant column at almost every cell, which dominated on large matrices.
template <class T>
inline __attribute__((always_inline)) void copy_stripe(const float* __restrict src, int m, int n, int r0,
                                                       float offset, float sgn, float scale, const StripeBase& b,
                                                       T* __restrict C, T* __restrict W) {
  const int hs = b.h;
  const size_t hsz = static_cast<size_t>(hs);
  constexpr int ahead = 8;  // columns fetched ahead of their use
  for (int j = 0; j < n; ++j) {
    const float* __restrict in = src + static_cast<ptrdiff_t>(r0) + static_cast<ptrdiff_t>(m) * j;
    if (j + ahead < n)
      for (size_t a = 0; a < hsz; a += 16) __builtin_prefetch(in + static_cast<ptrdiff_t>(m) * ahead + a);
    T* __restrict c = C + hsz * static_cast<size_t>(j);
    for (size_t a = 0; a < hsz; ++a) {
      const float w = in[a] + offset;
      if constexpr (std::is_same_v<T, float>) c[a] = sgn * w;
      else c[a] = static_cast<T>(sgn * w * scale);
    }
  }
  const ptrdiff_t stride = static_cast<ptrdiff_t>(hs) - 1;
  for (int e = 2; e <= hs + n; ++e) {
    const int lo = b.lo(e), hi = b.hi(e);
    T* __restrict out = W + b.base[static_cast<size_t>(e)];
    // Cell (a, e - a) of the stripe is C[a - 1 + hs * (e - a - 1)].
    const T* __restrict in = C + (lo - 1) + static_cast<ptrdiff_t>(hs) * static_cast<ptrdiff_t>(e - lo - 1);
    for (int a = lo; a <= hi; ++a) out[a] = in[-stride * static_cast<ptrdiff_t>(a - lo)];
  }
}

// Scratch kept between calls (grown only), so that repeated alignments do
// not fault fresh pages in every time.  Large blocks ask for huge pages (far
// fewer faults); small ones are plain cache-line-aligned blocks, since a huge
// page is cleared whole on its first touch.
struct Scratch {
  void* p = nullptr;
  size_t n = 0;
  ~Scratch() { std::free(p); }
  void* get(size_t bytes) {
    if (bytes <= n) return p;
    // Twice the room at least: the blocks of a run come in ever larger sizes,
    // and each new block is fresh pages to touch.
    bytes = std::max(bytes, 2 * n);
    std::free(p);
    p = nullptr;
    n = 0;
    constexpr size_t huge = 2u << 20;
    const bool large = bytes >= 8 * huge;
    const size_t align = large ? huge : 64;
    const size_t sz = (bytes + align - 1) / align * align;
    p = std::aligned_alloc(align, sz);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (large) madvise(p, sz, MADV_HUGEPAGE);
#endif
    n = sz;
    return p;
  }
};
Scratch& move_scratch() {
  static Scratch s;
  return s;
}
Scratch& score_scratch() {
  static Scratch s;
  return s;
}
Scratch& column_scratch() {
  static Scratch s;
  return s;
}

// Float diagonals without a band are swept in whole vectors of 32 cells (the
// vector loop moves 32 move bytes at a time): a diagonal of the small
// matrices of a multiple alignment holds a few dozen cells, and the scalar
// remainder of each took most of the time.  The cells past a
// diagonal's end are computed from whatever lies there and never read: the
// rolling diagonals have that much room after their last cell (the edge
// cells the next diagonal reads are set after it), a diagonal's moves run on
// into those of the diagonals after it, which write theirs later, and the
// move matrix and the stripe's scores have that much room after their end.
// Integer lanes keep to the cells (their sums must not overflow), and so do
// banded sweeps (the band limits end with the rows).
constexpr int DIAG_PAD = 32;
template <class T, bool Banded>
constexpr int diag_pad() {
  return std::is_same_v<T, float> && !Banded ? DIAG_PAD : 0;
}
// Room of one rolling diagonal of a stripe of h rows.
inline size_t diag_room(int h) { return static_cast<size_t>(h) + 1 + DIAG_PAD; }

template <class T>
struct Sweep {
  int m, n;
  const StripedLayout* lay;
  const float* src;  // scores (S, or W with the suboptimal penalties)
  float src_offset, sgn, scale;
  T* W;              // one stripe of scores in diagonal order
  T* C;              // the same stripe by columns (copy_stripe's first step)
  uint8_t* mv;
  T G, E, NEG;
  const T* rowB;   // D(0, j), j = 0..n
  const T* colB;   // D(i, 0), i = 0..m
  const int* jlo;  // band limits by row (banded sweeps)
  const int* jhi;
  T* lastRow;      // D(m, j) out
  T* lastCol;      // D(i, n) out
  T* buf;          // 7 rolling diagonals of diag_room(h) values
  int32_t* mbuf;   // 2 rolling diagonals of choices
  T* top;          // D and P of the row above the stripe and of the next: 4 x (n + 1)
  int32_t* topM;   // their choices: 2 x (n + 1)
  // Local sweeps: best end cell.
  T best;
  int bi, bj;
};

// The rolling diagonals one diagonal's cells read and write: D of the two
// diagonals before, P, Q and the choices of the one before, and D, P, Q and
// the choices of the diagonal being computed.  No two of them overlap, which
// the restrict members say; passed by value, the compiler keeps that through
// the inlining and vectorises the cells without overlap checks.
template <class T>
struct DiagRows {
  const T* __restrict dm2;
  const T* __restrict dm1;
  const T* __restrict pm1;
  const T* __restrict qm1;
  const int32_t* __restrict mm1;
  T* __restrict dc;
  T* __restrict pc;
  T* __restrict qc;
  int32_t* __restrict mc;
};

// The cells lo..hi of diagonal d.
template <class T, bool Local, bool Banded>
inline __attribute__((always_inline)) void diag_cells(int lo, int hi, int d, T G, T E, T NEG, const T* __restrict w,
                                                      uint8_t* __restrict mvd, DiagRows<T> rows,
                                                      const int* __restrict jlo, const int* __restrict jhi) {
  const T* __restrict dm2 = rows.dm2;
  const T* __restrict dm1 = rows.dm1;
  const T* __restrict pm1 = rows.pm1;
  const T* __restrict qm1 = rows.qm1;
  const int32_t* __restrict mm1 = rows.mm1;
  T* __restrict dc = rows.dc;
  T* __restrict pc = rows.pc;
  T* __restrict qc = rows.qc;
  int32_t* __restrict mc = rows.mc;
  for (int i = lo; i <= hi; ++i) {
    // Every sum first, then the selections (no conditional arithmetic).
    const T upG = dm1[i - 1] + G, leftG = dm1[i] + G;
    const T extV = pm1[i - 1] + E, extH = qm1[i] + E;
    const T dg = dm2[i - 1] + w[i];
    const T openV = mm1[i - 1] == MOVE_VERT ? NEG : upG;
    const bool po = openV > extV;
    T p = po ? openV : extV;
    const T openH = mm1[i] == MOVE_HORZ ? NEG : leftG;
    const bool qo = openH > extH;
    T q = qo ? openH : extH;
    const bool takeq = q > p;
    T dv = takeq ? q : p;
    int32_t c = takeq ? MOVE_HORZ : MOVE_VERT;
    const bool taked = (dg > p) & (dg > q);
    dv = taked ? dg : dv;
    c = taked ? MOVE_DIAG : c;
    if constexpr (Local) {
      const bool reset = !(dv > T(0));
      dv = reset ? T(0) : dv;
      c = reset ? MOVE_START : c;
    }
    int32_t bits = c | (po ? MOVE_P_OPEN : 0) | (qo ? MOVE_Q_OPEN : 0);
    if constexpr (Banded) {
      const int j = d - i;
      const bool in = (j > jlo[i]) & (j < jhi[i]);
      dv = in ? dv : NEG;
      p = in ? p : NEG;
      q = in ? q : NEG;
      c = in ? c : 0;
      bits = in ? bits : 0;
    }
    dc[i] = dv;
    pc[i] = p;
    qc[i] = q;
    mc[i] = c;
    mvd[i] = static_cast<uint8_t>(bits);
  }
}

template <class T, bool Local, bool Banded>
inline __attribute__((always_inline)) void sweep_body(Sweep<T>& s) {
  const int m = s.m, n = s.n, h = s.lay->h;
  const size_t L = diag_room(h);
  constexpr int pad = diag_pad<T, Banded>();
  const T G = s.G, E = s.E, NEG = s.NEG;
  const size_t N1 = static_cast<size_t>(n) + 1;
  // The row above the stripe: D, P and the choice (as T) of each column.
  T* topD = s.top;
  T* topP = s.top + N1;
  int32_t* topM = s.topM;
  T* nextD = s.top + 2 * N1;
  T* nextP = s.top + 3 * N1;
  int32_t* nextM = s.topM + N1;
  for (size_t j = 0; j <= static_cast<size_t>(n); ++j) {
    topD[j] = s.rowB[j];
    topP[j] = NEG;
    topM[j] = 0;
  }
  for (int st = 0; st < s.lay->stripes(); ++st) {
    const int r0 = st * h;
    const StripeBase& b = s.lay->stripe_base(st);
    const int hs = b.h;
    copy_stripe<T>(s.src, m, n, r0, s.src_offset, s.sgn, s.scale, b, s.C, s.W);
    if constexpr (pad > 0) std::fill_n(s.W + static_cast<size_t>(hs) * static_cast<size_t>(n), pad, T(0));
    uint8_t* mvs = s.mv + static_cast<size_t>(r0) * static_cast<size_t>(n);
    const int* jlo = Banded ? s.jlo + r0 : nullptr;
    const int* jhi = Banded ? s.jhi + r0 : nullptr;
    T* Dm2 = s.buf;
    T* Dm1 = s.buf + L;
    T* Dc = s.buf + 2 * L;
    T* Pm1 = s.buf + 3 * L;
    T* Pc = s.buf + 4 * L;
    T* Qm1 = s.buf + 5 * L;
    T* Qc = s.buf + 6 * L;
    int32_t* Mm1 = s.mbuf;
    int32_t* Mc = s.mbuf + L;
    topD[0] = s.colB[static_cast<size_t>(r0)];
    for (int e = 2; e <= hs + n; ++e) {
      // Edges: the row above the stripe and column 0, on the two diagonals before.
      if (e - 1 <= n) {
        Dm1[0] = topD[e - 1];
        Pm1[0] = topP[e - 1];
        Mm1[0] = topM[e - 1];
      }
      if (e - 1 <= hs) {
        Dm1[e - 1] = s.colB[static_cast<size_t>(r0 + e - 1)];
        Qm1[e - 1] = NEG;
        Mm1[e - 1] = 0;
      }
      if (e - 2 <= n) Dm2[0] = topD[e - 2];
      if (e - 2 <= hs) Dm2[e - 2] = s.colB[static_cast<size_t>(r0 + e - 2)];
      const int lo = b.lo(e), hi = b.hi(e);
      const int64_t k = b.base[static_cast<size_t>(e)];
      const int last = pad > 0 ? lo + (hi - lo + pad) / pad * pad - 1 : hi;
      const DiagRows<T> rows{Dm2, Dm1, Pm1, Qm1, Mm1, Dc, Pc, Qc, Mc};
      diag_cells<T, Local, Banded>(lo, last, e, G, E, NEG, s.W + k, mvs + k, rows, jlo, jhi);
      if (lo == e - n) s.lastCol[r0 + e - n] = Dc[e - n];
      if constexpr (Local) {
        T mx = T(0);
        for (int a = lo; a <= hi; ++a) mx = Dc[a] > mx ? Dc[a] : mx;
        if (mx > T(0) && mx >= s.best) {
          int fa = hi;
          while (fa > lo && !(Dc[fa] == mx)) --fa;
          if (mx > s.best || r0 + fa >= s.bi) {
            s.best = mx;
            s.bi = r0 + fa;
            s.bj = e - fa;
          }
        }
      }
      // The last row of the stripe becomes the row above the next one.
      if (hi == hs && e - hs <= n && e - hs >= 1) {
        const size_t j = static_cast<size_t>(e - hs);
        nextD[j] = Dc[hs];
        nextP[j] = Pc[hs];
        nextM[j] = Mc[hs];
      }
      T* t = Dm2;
      Dm2 = Dm1;
      Dm1 = Dc;
      Dc = t;
      std::swap(Pm1, Pc);
      std::swap(Qm1, Qc);
      std::swap(Mm1, Mc);
    }
    std::swap(topD, nextD);
    std::swap(topP, nextP);
    std::swap(topM, nextM);
  }
  for (size_t j = 1; j <= static_cast<size_t>(n); ++j) s.lastRow[j] = topD[j];
}

TRV_DP_CLONES void sweep_i_global(Sweep<int32_t>& s) { sweep_body<int32_t, false, false>(s); }
TRV_DP_CLONES void sweep_i_band(Sweep<int32_t>& s) { sweep_body<int32_t, false, true>(s); }
TRV_DP_CLONES void sweep_i_local(Sweep<int32_t>& s) { sweep_body<int32_t, true, false>(s); }
TRV_DP_CLONES void sweep_f_global(Sweep<float>& s) { sweep_body<float, false, false>(s); }
TRV_DP_CLONES void sweep_f_band(Sweep<float>& s) { sweep_body<float, false, true>(s); }
TRV_DP_CLONES void sweep_f_local(Sweep<float>& s) { sweep_body<float, true, false>(s); }

void run_sweep(Sweep<int32_t>& s, bool local, bool banded) {
  if (local) sweep_i_local(s);
  else if (banded) sweep_i_band(s);
  else sweep_i_global(s);
}
void run_sweep(Sweep<float>& s, bool local, bool banded) {
  if (local) sweep_f_local(s);
  else if (banded) sweep_f_band(s);
  else sweep_f_global(s);
}

// ---- The column sweep (integer path) ----------------------------------------
//
// The score matrix is read as it is stored, one column (block-2 position j)
// at a time, one vector of rows after the other.  Within a column the
// horizontal gap Q and the diagonal need only the column before; the
// vertical gap
//   P(i) = max(D(i-1) + G, P(i-1) + E)
// is a running maximum down the column,
//   P(i) = G + max over k < i of (D'(k) + (i-1-k) E),
// taken a vector at a time by a prefix maximum and carried from vector to
// vector.  D' is the cell's value without its vertical gap (its diagonal and
// horizontal choices; 0 too in local mode).  The recurrence opens no gap from
// a cell whose own choice is that gap; when opening costs at least as much
// as extending (G <= E) such an opening can never beat the extension, nor tie
// with it where the comparison is strict, so D' gives the same values and the
// same move bits as the rule.  The sums are exact integers, so taking the
// maximum in another order gives the same values; the choices and opening
// bits come from the same comparisons as in the diagonal sweep.
//
// The scores are converted on the way in, and the conversion is checked: a
// value that is not an integer after the scale, or larger than the bound of
// the lanes, stops the sweep (false), and the caller takes another route.
// Cells out of the band (a run of rows in each column) hold the sentinel, and
// the running maximum starts again below them.
//
// A global sweep without a band keeps 16-bit differences between cells
// instead of the values (dp_column_kernel.inc): they stay small for any
// length.  Other sweeps keep values, in 32-bit lanes, or 16-bit (twice as
// many a vector) when no sum can leave them: no band, gaps that cost
// (E <= 0), and every score within a bound that keeps the best path (at
// most min(m, n) scores) and the worst (all gaps) inside 16 bits with room
// for the sentinel below (`lane16_limit`).
// The rows of the last vector past m score 0: they extend the matrix by a
// few rows, which the bounds allow for, and nothing reads them.

// Vectors of 32 bytes: one register of the wider clone, two of the portable
// one.
constexpr int VB = 32;
struct Vec {
  typedef float F __attribute__((vector_size(VB)));
  typedef float Fu __attribute__((vector_size(VB), aligned(4)));
  typedef int32_t I __attribute__((vector_size(VB)));
  typedef uint8_t Bytes __attribute__((vector_size(VB)));
};
// Lanes of T.
template <class T>
struct Col;
template <>
struct Col<int32_t> {
  typedef int32_t V __attribute__((vector_size(VB)));
  typedef int32_t Vu __attribute__((vector_size(VB), aligned(4)));
  typedef uint8_t B __attribute__((vector_size(VB / 4)));
};
template <>
struct Col<int16_t> {
  typedef int16_t V __attribute__((vector_size(VB)));
  typedef int16_t Vu __attribute__((vector_size(VB), aligned(2)));
  typedef uint8_t B __attribute__((vector_size(VB / 2)));
};

// The vector helpers and the bodies are inlined into the vector-width
// clones: no call passes a vector, and the note on that convention (given at
// the end of the file) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
inline __attribute__((always_inline)) V vmax(const V& a, const V& b) {
  return a > b ? a : b;
}
// Lanes moved up by K: lane t takes a's lane N - K + t for t < K, else x's
// lane t - K.
template <int K, int N, class V, size_t... I>
inline __attribute__((always_inline)) V shift_in_(const V& a, const V& x, std::index_sequence<I...>) {
  return __builtin_shufflevector(a, x, (I < K ? static_cast<int>(N - K + I) : static_cast<int>(N + I - K))...);
}
template <int K, int N, class V>
inline __attribute__((always_inline)) V shift_in(const V& a, const V& x) {
  return shift_in_<K, N>(a, x, std::make_index_sequence<N>{});
}
template <int N, class V, size_t... I>
inline __attribute__((always_inline)) V last_lane_(const V& x, std::index_sequence<I...>) {
  return __builtin_shufflevector(x, x, (static_cast<int>(I) * 0 + N - 1)...);
}
// The low byte of each of the N lanes of x (given as bytes).
template <int N, class B, class Bytes, size_t... I>
inline __attribute__((always_inline)) B low_bytes_(const Bytes& x, std::index_sequence<I...>) {
  return __builtin_shufflevector(x, x, static_cast<int>(I * (sizeof(Bytes) / N))...);
}
// The low halves of the 32-bit lanes of a and then b.
template <class V, class I32, size_t... I>
inline __attribute__((always_inline)) V low_halves_(const I32& a, const I32& b, std::index_sequence<I...>) {
  return __builtin_shufflevector(reinterpret_cast<V>(a), reinterpret_cast<V>(b), static_cast<int>(2 * I)...);
}

// N scores from `src`, as lanes: (S + offset) * mul, converted.  `bad`
// marks a value the sweep cannot take: one that is not an integer, or lies
// beyond `limit` (the sweep's limit; a NaN too).  Each value enters clamped
// to -limit..limit and converted, and is compared with what it was: a value
// beyond the limit then differs as a fraction does, so the one comparison
// checks both, and neither the conversion nor a sum of the column leaves the
// range of the lanes before the column is refused at its end.  Without
// `Clamp` (the scores are known to lie within the limit), the comparison
// alone checks that each is an integer.  With `Tail`, lanes from `valid` on
// read 0 (what lies there is not a score of the column).
template <class T, bool Tail, bool Clamp>
inline __attribute__((always_inline)) typename Col<T>::V scores_in(const float* src, int valid, float offset, float mul,
                                                                   float limit, typename Vec::I& bad) {
  using V = typename Col<T>::V;
  using F = typename Vec::F;
  using Fu = typename Vec::Fu;
  using I32 = typename Vec::I;
  constexpr int FN = VB / 4;  // floats a vector
  constexpr int parts = static_cast<int>(sizeof(int32_t) / sizeof(T));
  I32 w[parts];
  for (int k = 0; k < parts; ++k) {
    Fu in;
    std::memcpy(&in, src + k * FN, sizeof in);
    F x = F(in);
    if constexpr (Tail) {
      I32 idx;
      for (int t = 0; t < FN; ++t) idx[t] = k * FN + t;
      x = idx < valid ? x : F{} + 0.0f;
    }
    // Adding an offset of 0 changes no converted value (-0 and +0 both give 0).
    if (offset != 0.0f) x = x + offset;
    x = x * mul;
    F c = x;
    if constexpr (Clamp) {
      c = c > -limit ? c : F{} - limit;  // maxps: a NaN gives -limit
      c = c < limit ? c : F{} + limit;   // minps
    }
    w[k] = __builtin_convertvector(c, I32);
    bad |= __builtin_convertvector(w[k], F) != x;
  }
  if constexpr (parts == 1) {
    return w[0];
  } else {
    // Exact: within the limit (checked at the end of the column).
    return low_halves_<V>(w[0], w[1], std::make_index_sequence<2 * FN>{});
  }
}

// Whether the scores converted into a sweep's lanes suit them (`bad` of
// `scores_in` clear): every one an integer and within the limit.
inline __attribute__((always_inline)) bool scores_fit(const Vec::I& bad) {
  bool any = false;
  for (int t = 0; t < VB / 4; ++t) any |= bad[t] != 0;
  return !any;
}

// The choice of each cell from its comparisons (lanes of -1 or 0): VERT (1)
// or HORZ (2) unless DIAG (0); then with its gap-opening bits.
static_assert(MOVE_DIAG == 0 && MOVE_VERT == 1 && MOVE_HORZ == 2);
template <class V>
inline __attribute__((always_inline)) V choice_bits(const V& takeq, const V& taked) {
  return ~taked & ((V{} + MOVE_VERT) - takeq);
}
template <class V>
inline __attribute__((always_inline)) V move_bits(const V& choice, const V& po, const V& qo) {
  return choice | (po & (V{} + MOVE_P_OPEN)) | (qo & (V{} + MOVE_Q_OPEN));
}

struct ColumnSweep {
  const float* S;
  int m, n;
  const int* src;       // column j's scores are column src[j-1] of S (null: column j)
  size_t stored;        // values in S
  float offset, mul;  // a score enters as (S + offset) * mul, mul = sgn * scale
  int32_t lim;        // largest magnitude allowed after the scale
  int32_t G, E, NEG;
  const int32_t* rowB;  // D(0, j), j = 0..n
  const int32_t* colB;  // D(i, 0), i = 0..m
  const int* rlo;       // banded: rows rlo[j]..rhi[j] of column j are in band
  const int* rhi;
  uint8_t* mv;          // moves, column by column: cell (i, j) at (i-1) + m (j-1)
  void* buf;            // four columns of `stride` lanes, 64-byte aligned
  size_t stride;
  int32_t* lastRow;     // D(m, j) out
  int32_t* lastCol;     // D(i, n) out
  int32_t best;         // local: best end cell
  int bi, bj;
  // Every score as it enters lies within xlo..xhi (infinite: not known, a
  // NaN among them too).
  float xlo = -std::numeric_limits<float>::infinity(), xhi = std::numeric_limits<float>::infinity();
};

// Whether a sweep of limit `lim` must clamp the scores it converts: some may
// lie beyond the limit.
inline bool scores_need_clamp(const ColumnSweep& s, int32_t lim) {
  const float limit = static_cast<float>(lim);
  return !(s.xlo >= -limit && s.xhi <= limit);
}

template <class T, bool Local, bool Banded, bool Clamp>
inline __attribute__((always_inline)) bool column_body(ColumnSweep& s) {
  using V = typename Col<T>::V;
  using Vu = typename Col<T>::Vu;
  using B = typename Col<T>::B;
  using I32 = typename Vec::I;
  constexpr int N = VB / static_cast<int>(sizeof(T));
  const int m = s.m, n = s.n;
  const int chunks = (m + N - 1) / N;
  const int rows = chunks * N;
  // Column arrays hold rows 0..rows; row 1 starts a vector boundary.
  T* Dp = static_cast<T*>(s.buf) + (N - 1);
  T* Dc = Dp + s.stride;
  T* Qp = Dc + s.stride;
  T* Qc = Qp + s.stride;
  const T G = static_cast<T>(s.G), E = static_cast<T>(s.E), NEG = static_cast<T>(s.NEG);
  // Column 0; the rows past m continue its gap.  Q(i, 0) is unreachable
  // (NEG - E: its extension gives NEG).
  for (int i = 0; i <= rows; ++i) {
    Dp[i] = static_cast<T>(i <= m ? s.colB[i] : s.colB[m] + (i - m) * s.E);
    Qp[i] = static_cast<T>(s.NEG - s.E);
  }
  const V zero = V{} + T(0);
  const V NEGv = zero + NEG, Gv = zero + G, Ev = zero + E;
  V lane, tE, tm1E;
  for (int t = 0; t < N; ++t) {
    lane[t] = static_cast<T>(t);
    tE[t] = static_cast<T>(t * s.E);
    tm1E[t] = static_cast<T>((t - 1) * s.E);
  }
  const V NEv = zero + static_cast<T>(N * s.E), lastE = zero + static_cast<T>((N - 1) * s.E);
  const size_t cells = s.stored;
  const float offset = s.offset, mul = s.mul, limit = static_cast<float>(s.lim);
  const V STARTv = zero + T(MOVE_START);
  const V mv_ = zero + static_cast<T>(m);

  for (int j = 1; j <= n; ++j) {
    const size_t base = static_cast<size_t>(m) * static_cast<size_t>(s.src ? s.src[j - 1] : j - 1);
    const float* col = s.S + base;
    uint8_t* mvc = s.mv + static_cast<size_t>(m) * static_cast<size_t>(j - 1);
    const int lo = Banded ? s.rlo[j] : 1, hi = Banded ? s.rhi[j] : m;
    const V lov = zero + static_cast<T>(lo), hiv = zero + static_cast<T>(hi);
    Dc[0] = static_cast<T>(s.rowB[j]);
    // The running maximum: R(i) = P(i) - G.  R(1) = D(0, j) when row 1 is in band.
    V Cv = zero + static_cast<T>((Banded && lo > 1) ? s.NEG : s.rowB[j]);
    V Rprev = zero + static_cast<T>(s.NEG - s.G);  // R(0): P(0) is unreachable
    I32 bad = I32{} + 0;
    V cbest = zero;
    for (int c = 0; c < chunks; ++c) {
      const int i0 = 1 + c * N;
      V w;
      if (i0 + N - 1 <= m) {
        w = scores_in<T, false, Clamp>(col + (i0 - 1), N, offset, mul, limit, bad);
      } else if (base + static_cast<size_t>(i0 - 1 + N) <= cells) {
        // The vector runs into the next column.
        w = scores_in<T, true, Clamp>(col + (i0 - 1), m - i0 + 1, offset, mul, limit, bad);
      } else {
        float tail[N] = {};
        std::memcpy(tail, col + (i0 - 1), sizeof(float) * static_cast<size_t>(m - i0 + 1));
        w = scores_in<T, false, Clamp>(tail, N, offset, mul, limit, bad);
      }
      Vu up, left, qleft;
      std::memcpy(&up, Dp + i0 - 1, sizeof up);
      std::memcpy(&left, Dp + i0, sizeof left);
      std::memcpy(&qleft, Qp + i0, sizeof qleft);
      const V dg = V(up) + w;
      const V oh = V(left) + Gv;
      const V eh = V(qleft) + Ev;
      const V qo = oh > eh;
      V q = vmax(oh, eh);
      V dd = vmax(dg, q);
      if constexpr (Local) dd = vmax(dd, zero);
      const V iv = lane + static_cast<T>(i0);
      V inb = zero;
      if constexpr (Banded) {
        inb = (iv >= lov) & (iv <= hiv);
        dd = inb ? dd : NEGv;
      }
      // Prefix maximum of X(t) = D'(i0 + t) - t E over the lanes before t.
      const V X = dd - tE;
      V Ms = shift_in<1, N>(NEGv, X);
      Ms = vmax(Ms, shift_in<1, N>(NEGv, Ms));
      Ms = vmax(Ms, shift_in<2, N>(NEGv, Ms));
      Ms = vmax(Ms, shift_in<4, N>(NEGv, Ms));
      if constexpr (N > 8) Ms = vmax(Ms, shift_in<8, N>(NEGv, Ms));
      if constexpr (N > 16) Ms = vmax(Ms, shift_in<16, N>(NEGv, Ms));
      const V R = vmax(Cv + tE, Ms + tm1E);
      const V Z = last_lane_<N>(vmax(Ms, X), std::make_index_sequence<N>{}) + lastE;
      Cv = vmax(Cv + NEv, Z);
      const V Rsh = shift_in<1, N>(Rprev, R);
      Rprev = R;
      const V po = R > Rsh + Ev;  // P(i) opens here: D'(i-1) + G > P(i-1) + E
      const V p = R + Gv;

      const V takeq = q > p;
      const V taked = (dg > p) & (dg > q);
      V dv = vmax(vmax(p, q), dg);
      V ch = choice_bits(takeq, taked);
      if constexpr (Local) {
        const V reset = dv <= zero;
        dv = reset ? zero : dv;
        ch = reset ? STARTv : ch;
        cbest = vmax(cbest, iv <= mv_ ? dv : zero);
      }
      V bits = move_bits(ch, po, qo);
      if constexpr (Banded) {
        dv = inb ? dv : NEGv;
        q = inb ? q : NEGv;
        bits = inb ? bits : zero;
      }
      std::memcpy(Dc + i0, &dv, sizeof dv);
      std::memcpy(Qc + i0, &q, sizeof q);
      // (Each form is the one the compiler packs best for its lane width.)
      B b;
      if constexpr (N == 16) b = __builtin_convertvector(bits, B);
      else b = low_bytes_<N, B>(reinterpret_cast<typename Vec::Bytes>(bits), std::make_index_sequence<N>{});
      std::memcpy(mvc + (i0 - 1), &b, sizeof b);
    }
    if (!scores_fit(bad)) return false;
    s.lastRow[j] = Dc[m];
    if constexpr (Local) {
      int32_t mx = 0;
      for (int t = 0; t < N; ++t) mx = cbest[t] > mx ? cbest[t] : mx;
      // Ties: the greatest row, then the greatest column.
      if (mx > 0 && mx >= s.best) {
        int fi = m;
        while (fi > 1 && Dc[fi] != mx) --fi;
        if (mx > s.best || fi >= s.bi) {
          s.best = mx;
          s.bi = fi;
          s.bj = j;
        }
      }
    }
    std::swap(Dp, Dc);
    std::swap(Qp, Qc);
  }
  for (int i = 1; i <= m; ++i) s.lastCol[i] = Dp[i];
  return true;
}

// Each sweep with the clamp where a score may need it, else without.
template <class T, bool Local, bool Banded>
inline __attribute__((always_inline)) bool column_sweep(ColumnSweep& s) {
  return scores_need_clamp(s, s.lim) ? column_body<T, Local, Banded, true>(s) : column_body<T, Local, Banded, false>(s);
}

TRV_DP_CLONES bool column_global(ColumnSweep& s) { return column_sweep<int32_t, false, false>(s); }
TRV_DP_CLONES bool column_band(ColumnSweep& s) { return column_sweep<int32_t, false, true>(s); }
TRV_DP_CLONES bool column_local(ColumnSweep& s) { return column_sweep<int32_t, true, false>(s); }
TRV_DP_CLONES bool column_global16(ColumnSweep& s) { return column_sweep<int16_t, false, false>(s); }
TRV_DP_CLONES bool column_local16(ColumnSweep& s) { return column_sweep<int16_t, true, false>(s); }

#define TRV_DP_OP static inline __attribute__((always_inline))

// The global sweep on differences (dp_column_kernel.inc) in portable
// vectors of 16 lanes, compiled for each width of TRV_DP_CLONES.
namespace portable {
struct V {
  using T = Col<int16_t>::V;
  using M = T;  // lanes of -1 (true) or 0
  static constexpr int N = VB / 2;
  static constexpr bool masked_loads = false;
  struct Chk {
    Vec::I bad;
  };
  TRV_DP_OP Chk chk_init() { return {Vec::I{} + 0}; }
  TRV_DP_OP bool chk_ok(const Chk& c, int32_t /*lim*/) { return scores_fit(c.bad); }
  TRV_DP_OP T splat(int16_t x) { return T{} + x; }
  TRV_DP_OP T load(const int16_t* p) {
    Col<int16_t>::Vu v;
    std::memcpy(&v, p, sizeof v);
    return T(v);
  }
  TRV_DP_OP void store(int16_t* p, const T& v) { std::memcpy(p, &v, sizeof v); }
  TRV_DP_OP T add(const T& a, const T& b) { return a + b; }
  TRV_DP_OP T sub(const T& a, const T& b) { return a - b; }
  TRV_DP_OP T max(const T& a, const T& b) { return vmax(a, b); }
  TRV_DP_OP M gt(const T& a, const T& b) { return a > b; }
  TRV_DP_OP M both(const M& a, const M& b) { return a & b; }
  TRV_DP_OP M all() { return splat(-1); }
  // Lanes moved up by one, lane 0 from the last lane of `prev`.
  TRV_DP_OP M shift_mask(const M& prev, const M& x) { return shift_in<1, N>(prev, x); }
  // Lanes moved up by K; the K lanes below come from `fill` (one value in
  // every lane).
  template <int K>
  TRV_DP_OP T shift(const T& fill, const T& x) {
    return shift_in<K, N>(fill, x);
  }
  TRV_DP_OP T last(const T& x) { return last_lane_<N>(x, std::make_index_sequence<N>{}); }
  TRV_DP_OP int32_t lane0(const T& x) { return x[0]; }
  template <bool Tail, bool Clamp>
  TRV_DP_OP T scores(const float* p, int valid, float offset, float mul, float limit, Chk& c) {
    return scores_in<int16_t, Tail, Clamp>(p, valid, offset, mul, limit, c.bad);
  }
  TRV_DP_OP void moves(uint8_t* out, const M& takeq, const M& taked, const M& po, const M& qo) {
    const T bits = move_bits(choice_bits(takeq, taked), po, qo);
    const Col<int16_t>::B b = __builtin_convertvector(bits, Col<int16_t>::B);
    std::memcpy(out, &b, sizeof b);
  }
};
#include "alignment/dp_column_kernel.inc"
}  // namespace portable

TRV_DP_CLONES bool column_rel_portable(ColumnSweep& s) {
  return scores_need_clamp(s, s.lim) ? portable::column_rel<true>(s) : portable::column_rel<false>(s);
}

#if defined(__x86_64__)
#define TRV_DP_WIDE 1
// The same in 64-byte vectors of 32 lanes, for processors with the
// AVX-512 byte and word instructions (chosen at run time).
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")
namespace wide {
// Lane t takes lane t - 1 (lane 0 comes from elsewhere).
struct alignas(64) LaneIndex {
  int16_t v[32];
};
constexpr LaneIndex kUp1 = [] {
  LaneIndex a{};
  for (int t = 1; t < 32; ++t) a.v[t] = static_cast<int16_t>(t - 1);
  return a;
}();
struct V {
  using T = __m512i;
  using M = __mmask32;
  static constexpr int N = 32;
  static constexpr bool masked_loads = true;  // lanes left out are not read
  struct Chk {
    __mmask16 bad;
    T hi, lo;
  };
  TRV_DP_OP Chk chk_init() { return {0, _mm512_setzero_si512(), _mm512_setzero_si512()}; }
  TRV_DP_OP bool chk_ok(const Chk& c, int32_t lim) {
    const T l = _mm512_set1_epi16(static_cast<int16_t>(lim)), nl = _mm512_set1_epi16(static_cast<int16_t>(-lim));
    return c.bad == 0 && _mm512_cmpgt_epi16_mask(c.hi, l) == 0 && _mm512_cmpgt_epi16_mask(nl, c.lo) == 0;
  }
  TRV_DP_OP T splat(int16_t x) { return _mm512_set1_epi16(x); }
  TRV_DP_OP T load(const int16_t* p) { return _mm512_loadu_si512(p); }
  TRV_DP_OP void store(int16_t* p, T v) { _mm512_storeu_si512(p, v); }
  TRV_DP_OP T add(T a, T b) { return _mm512_add_epi16(a, b); }
  TRV_DP_OP T sub(T a, T b) { return _mm512_sub_epi16(a, b); }
  TRV_DP_OP T max(T a, T b) { return _mm512_max_epi16(a, b); }
  TRV_DP_OP M gt(T a, T b) { return _mm512_cmpgt_epi16_mask(a, b); }
  TRV_DP_OP M both(M a, M b) { return a & b; }
  TRV_DP_OP M all() { return ~0u; }
  TRV_DP_OP M shift_mask(M prev, M x) { return (x << 1) | (prev >> 31); }
  template <int K>
  TRV_DP_OP T shift(T fill, T x) {
    if constexpr (K == 1) return _mm512_mask_permutexvar_epi16(fill, 0xFFFFFFFEu, _mm512_load_si512(kUp1.v), x);
    else return _mm512_alignr_epi32(x, fill, 16 - K / 2);  // K/2 whole 32-bit lanes
  }
  TRV_DP_OP T last(T x) { return _mm512_permutexvar_epi16(_mm512_set1_epi16(31), x); }
  TRV_DP_OP int32_t lane0(T x) { return static_cast<int16_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(x))); }
  // (The conversions and the saturating pack are defined for any value: no
  // clamp.)
  template <bool Tail, bool /*Clamp*/>
  TRV_DP_OP T scores(const float* p, int valid, float offset, float mul, float /*limit*/, Chk& c) {
    __m512 x[2];
    const uint32_t k = valid >= 32 ? ~0u : (1u << valid) - 1u;
    for (int h = 0; h < 2; ++h) {
      if constexpr (Tail) x[h] = _mm512_maskz_loadu_ps(static_cast<__mmask16>(k >> (16 * h)), p + 16 * h);
      else x[h] = _mm512_loadu_ps(p + 16 * h);
      if (offset != 0.0f) x[h] = _mm512_add_ps(x[h], _mm512_set1_ps(offset));
      x[h] = _mm512_mul_ps(x[h], _mm512_set1_ps(mul));
    }
    const T i0 = _mm512_cvttps_epi32(x[0]), i1 = _mm512_cvttps_epi32(x[1]);
    c.bad |= static_cast<__mmask16>(_mm512_cmp_ps_mask(_mm512_cvtepi32_ps(i0), x[0], _CMP_NEQ_UQ) |
                                    _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(i1), x[1], _CMP_NEQ_UQ));
    // Saturated to 16 bits (then over the limit), in row order again: the
    // pack interleaves the 128-bit lanes of i0 and i1.
    const T w = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packs_epi32(i0, i1));
    c.hi = _mm512_max_epi16(c.hi, w);
    c.lo = _mm512_min_epi16(c.lo, w);
    return w;
  }
  TRV_DP_OP void moves(uint8_t* out, M takeq, M taked, M po, M qo) {
    __m256i ch = _mm256_mask_blend_epi8(takeq, _mm256_set1_epi8(MOVE_VERT), _mm256_set1_epi8(MOVE_HORZ));
    ch = _mm256_maskz_mov_epi8(~taked, ch);  // DIAG is 0
    ch = _mm256_or_si256(ch, _mm256_maskz_mov_epi8(po, _mm256_set1_epi8(MOVE_P_OPEN)));
    ch = _mm256_or_si256(ch, _mm256_maskz_mov_epi8(qo, _mm256_set1_epi8(MOVE_Q_OPEN)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ch);
  }
};
#include "alignment/dp_column_kernel.inc"
}  // namespace wide

bool column_rel_wide(ColumnSweep& s) { return wide::column_rel<false>(s); }
#pragma GCC pop_options
#endif

// Largest score magnitude the 16-bit lanes take for these lengths and gaps
// (0: none).  Path sums then lie within -(5|G| + (m+n+48)|E| + lim) and
// (min(m,n)+1) lim + 32|E|, and the sentinel -32768 with the little added
// to it stays below all of them.
int32_t lane16_limit(int m, int n, int32_t G, int32_t E) {
  if (E > 0 || G > E || m > 30000) return 0;  // (row numbers are lanes too)
  const int64_t g = -static_cast<int64_t>(G), e = -static_cast<int64_t>(E);
  const int64_t a = (30000 - 32 * e) / (std::min(m, n) + 1);
  const int64_t b = 30000 - 5 * g - (static_cast<int64_t>(m) + n + 48) * e;
  const int64_t lim = std::min(a, b);
  return lim > 0 ? static_cast<int32_t>(lim) : 0;
}

// Largest score magnitude the sweep on differences takes (0: none), for
// any length.  With scores within L, g = -G >= e = -E >= 0, neighbouring
// cells of a row or a column differ by -g to L + g, so every value the
// kernel holds (relative to a cell at most 33 rows and a column away, with
// up to 32 E added) lies within 34 (L + g) + 32 e + g; at most 15000 keeps
// the sentinel -16384 and what is added to it below them all.
int32_t rel16_limit(int32_t G, int32_t E) {
  if (E > 0 || G > E) return 0;
  const int64_t g = -static_cast<int64_t>(G), e = -static_cast<int64_t>(E);
  const int64_t lim = (15000 - 35 * g - 32 * e) / 34;
  return lim > 0 ? static_cast<int32_t>(lim) : 0;
}

bool wide_vectors_here() {
#ifdef TRV_DP_WIDE
  static const bool ok = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }();
  return ok;
#else
  return false;
#endif
}

// The range of the scores of S as a column sweep takes them in, (S + offset)
// * mul, into `xlo` and `xhi`; left as they are (not known) when one is NaN.
// A sweep whose limit holds the range goes without its clamp.
void entering_range(std::span<const float> S, float offset, float mul, float& xlo, float& xhi) {
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  bool nan = false;
  for (const float v : S) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    nan |= std::isnan(v);
  }
  if (nan || S.empty()) return;
  // The operations of the sweeps: each is monotonic, so the ends map to the
  // ends.
  auto enter = [&](float x) {
    if (offset != 0.0f) x = x + offset;
    return x * mul;
  };
  const float a = enter(lo), b = enter(hi);
  xlo = std::min(a, b);
  xhi = std::max(a, b);
}

// A global sweep without a band runs on differences in 16-bit lanes (64-byte
// vectors where the processor has them); other sweeps in 16-bit lanes of
// whole values when the lengths and gaps allow it and every score fits, else
// in 32-bit lanes.  False when a score does not suit the integer path at
// this scale.
bool run_columns(ColumnSweep& s, bool local, bool banded) {
  // The range of the scores, read once for the first sweep that would clamp
  // them (the 64-byte one never does) where they are distinct columns, few
  // to read; a whole matrix is not read twice, and its sweeps clamp.
  bool range_read = false;
  const auto read_range = [&] {
    if (range_read || !s.src) return;
    range_read = true;
    entering_range(std::span<const float>(s.S, s.stored), s.offset, s.mul, s.xlo, s.xhi);
  };
  const int32_t limr = local || banded || column_kernel == 2 ? 0 : std::min(rel16_limit(s.G, s.E), s.lim);
  if (limr > 0) {
    ColumnSweep sr = s;
    sr.lim = limr;
    sr.NEG = -16384;
    bool ok = false;
#ifdef TRV_DP_WIDE
    if (column_kernel == 0 && wide_vectors_here()) {
      last_column_kernel = 2;
      ok = column_rel_wide(sr);
    } else
#endif
    {
      last_column_kernel = 1;
      read_range();
      sr.xlo = s.xlo;
      sr.xhi = s.xhi;
      ok = column_rel_portable(sr);
    }
    if (ok) return true;
  }
  last_column_kernel = 3;
  read_range();
  const int32_t lim16 = banded ? 0 : std::min(lane16_limit(s.m, s.n, s.G, s.E), s.lim);
  if (lim16 > 0) {
    ColumnSweep s16 = s;
    s16.lim = lim16;
    s16.NEG = -32768;
    const bool ok = local ? column_local16(s16) : column_global16(s16);
    if (ok) {
      s = s16;
      return true;
    }
  }
  if (local) return column_local(s);
  if (banded) return column_band(s);
  return column_global(s);
}

}  // namespace

namespace dp_detail {
int column_kernel = 0;
int last_column_kernel = 0;
bool wide_vectors() { return wide_vectors_here(); }
}  // namespace dp_detail

namespace {

// Traceback on the move bytes; the lists are those `pntdp` builds from the
// pointer form of the same moves.
// `at(i, j)` gives the place of cell (i, j) in `mv`.
template <class At>
void trace_moves(int m, int n, const At& at, const uint8_t* mv, int ei, int ej, int capacity,
                 std::vector<int>& list1, std::vector<int>& list2, int& length) {
  length = 0;
  ListFill f{list1, list2, length, capacity, "pntdp"};
  for (int i = m; i > ei; --i)
    if (!f.push(i, 0)) return;
  for (int j = n; j > ej; --j)
    if (!f.push(0, j)) return;
  int i = ei, j = ej;
  while (i > 0 && j > 0) {
    const int c = mv[at(i, j)] & MOVE_CHOICE;
    if (c == MOVE_START) break;
    if (c == MOVE_DIAG) {
      if (!f.push(i, j)) return;
      --i;
      --j;
    } else if (c == MOVE_HORZ) {
      int k = j;
      while (k > 1 && !(mv[at(i, k)] & MOVE_Q_OPEN)) --k;
      for (int t = j; t >= k; --t)
        if (!f.push(0, t)) return;
      j = k - 1;
    } else {
      int k = i;
      while (k > 1 && !(mv[at(k, j)] & MOVE_P_OPEN)) --k;
      for (int t = i; t >= k; --t)
        if (!f.push(t, 0)) return;
      i = k - 1;
    }
  }
  for (; i > 0; --i)
    if (!f.push(i, 0)) return;
  for (; j > 0; --j)
    if (!f.push(0, j)) return;
  f.reverse();
}

// One call of the affine-gap routine on value type T (int32_t or float).
template <class T>
struct LingpRun {
  std::span<const float> S;
  int m, n;
  float intro, ext, offset, sgn, factor, subopt;
  float scale;  // integer path: values times scale
  bool local, banded;
  int overhang;
  std::span<const int> jlo, jhi;  // band limits by row (banded sweeps)
  bool columns = false;  // integer path: the column sweep (no gap-opening bonus, one pass)
  int32_t lim = 0;       // column sweep: largest scaled score magnitude
  std::span<const int> src;  // column sweep: the column of S that scores each column (empty: its own)

  T to_t(float v) const {
    if constexpr (std::is_same_v<T, float>) return v;
    else return static_cast<T>(v * scale);
  }
  float to_f(T v) const {
    if constexpr (std::is_same_v<T, float>) return v;
    else return static_cast<float>(v) / scale;
  }

  // False only when the column sweep found a score it cannot take (nothing
  // has been reported or changed then).
  bool run(float& score, std::vector<int>& list1, std::vector<int>& list2, int& length, int capacity, int nsub,
           bool traceback, std::string_view out_dir) {
    const size_t cells = static_cast<size_t>(m) * static_cast<size_t>(n);
    const bool by_columns = columns && m > 0 && n > 0;
    StripedLayout lay;
    uint8_t* mv = nullptr;
    T* Wst = nullptr;
    T* Cst = nullptr;
    if (by_columns) {
      // One vector of spare bytes: the last vector of a column may write
      // past its end (into the next column, which is written later).
      mv = static_cast<uint8_t*>(move_scratch().get(cells + 32));
    } else {
      lay.build(m, n);
      mv = static_cast<uint8_t*>(move_scratch().get(cells + DIAG_PAD));
      const size_t stripe_cells = static_cast<size_t>(lay.h) * static_cast<size_t>(n) + 1 + DIAG_PAD;
      Wst = static_cast<T*>(score_scratch().get(sizeof(T) * stripe_cells));
      Cst = static_cast<T*>(column_scratch().get(sizeof(T) * stripe_cells));
    }
    // With more than one alignment the scores carry the penalties of the
    // passes before: W = S + offset, kept whole.
    std::vector<float> Wfull;
    if (nsub > 1) {
      Wfull.resize(cells);
      for (size_t c = 0; c < cells; ++c) Wfull[c] = S[c] + offset;
    }

    const T NEG = std::is_same_v<T, float> ? static_cast<T>(-std::numeric_limits<float>::infinity())
                                           : static_cast<T>(-(1 << 30));
    // Scaled gap values in the "higher is better" form.
    const float gsum = intro + ext;
    const T G = to_t(sgn * gsum), E = to_t(sgn * ext);
    std::vector<T> rowB(static_cast<size_t>(n) + 1), colB(static_cast<size_t>(m) + 1);
    for (int j = 0; j <= n; ++j)
      rowB[static_cast<size_t>(j)] = (local || j <= overhang) ? T(0) : to_t(sgn * (intro + ext * static_cast<float>(j - overhang)));
    for (int i = 0; i <= m; ++i)
      colB[static_cast<size_t>(i)] = (local || i <= overhang) ? T(0) : to_t(sgn * (intro + ext * static_cast<float>(i - overhang)));
    std::vector<T> lastRow(static_cast<size_t>(n) + 1, NEG), lastCol(static_cast<size_t>(m) + 1, NEG);
    std::vector<T> buf, top;
    std::vector<int32_t> mbuf, topM;
    if (!by_columns) {
      buf.assign(7 * diag_room(lay.h), NEG);
      mbuf.assign(2 * diag_room(lay.h), 0);
      top.assign(4 * (static_cast<size_t>(n) + 1), NEG);
      topM.assign(2 * (static_cast<size_t>(n) + 1), 0);
    }
    const size_t mm = static_cast<size_t>(m);
    auto at_columns = [mm](int i, int j) { return static_cast<size_t>(i - 1) + mm * static_cast<size_t>(j - 1); };
    auto at_stripes = [&lay](int i, int j) { return lay.at(i, j); };

    SuboptReport rep;
    rep.routine = "align_lingp";
    rep.file_name = "suboptimal_alignments.out";
    rep.out_dir = out_dir;

    for (int pass = 1; pass <= nsub; ++pass) {
      Sweep<T> s{m, n, &lay, nsub > 1 ? Wfull.data() : S.data(), nsub > 1 ? 0.0f : offset, sgn, scale, Wst, Cst, mv,
                 G, E, NEG, rowB.data(), colB.data(), banded ? jlo.data() : nullptr, banded ? jhi.data() : nullptr,
                 lastRow.data(), lastCol.data(), buf.data(), mbuf.data(), top.data(), topM.data(), T(0), 0, 0};
      if (by_columns) {
        if constexpr (std::is_same_v<T, int32_t>) {
          // Band limits by column.
          std::vector<int> rlo, rhi;
          if (banded) column_band_rows(rlo, rhi);
          // Room for rows 0..m rounded up to whole vectors of the narrowest
          // lanes, whole vectors a column.
          const size_t stride = (mm + 3 * 32) / 32 * 32;
          void* cb = score_scratch().get(sizeof(int32_t) * 4 * stride);
          ColumnSweep cs{S.data(), m, n, src.empty() ? nullptr : src.data(), S.size(), offset, sgn * scale, lim, G, E, NEG, rowB.data(), colB.data(),
                         banded ? rlo.data() : nullptr, banded ? rhi.data() : nullptr, mv, cb, stride,
                         lastRow.data(), lastCol.data(), 0, 0, 0};
          if (!run_columns(cs, local, banded)) return false;
          s.best = cs.best;
          s.bi = cs.bi;
          s.bj = cs.bj;
        }
      } else if (m > 0 && n > 0) {
        run_sweep(s, local, banded);
      } else {
        // An empty block: the edges are the matrix.
        lastRow.assign(static_cast<size_t>(n) + 1, NEG);
        lastCol.assign(static_cast<size_t>(m) + 1, NEG);
        if (m == 0) std::copy(rowB.begin(), rowB.end(), lastRow.begin());
        if (n == 0) std::copy(colB.begin(), colB.end(), lastCol.begin());
      }
      lastRow[0] = colB[static_cast<size_t>(m)];
      lastCol[0] = rowB[static_cast<size_t>(n)];

      int ei = m, ej = n;
      T best{};
      bool found = true;
      if (!local) {
        best = n > 0 ? lastRow[static_cast<size_t>(n)] : lastCol[static_cast<size_t>(m)];
        for (int i = m - 1; i >= std::max(m - overhang, 1); --i)
          if (lastCol[static_cast<size_t>(i)] > best) {
            best = lastCol[static_cast<size_t>(i)];
            ei = i;
          }
        for (int j = n - 1; j >= std::max(n - overhang, 1); --j)
          if (lastRow[static_cast<size_t>(j)] > best) {
            best = lastRow[static_cast<size_t>(j)];
            ei = m;
            ej = j;
          }
        if (!(best > NEG / 2)) {
          no_path_to_end(rep, list1, list2, length);
          return true;
        }
      } else {
        if (s.bi > 0) {
          ei = s.bi;
          ej = s.bj;
          best = s.best;
        } else {
          found = false;
          ei = 0;
          ej = 0;
          best = T(0);
        }
        if (!found) wrtmsg(251, "align_lingp", Msg().R(1, offset));
      }
      score = sgn * to_f(best);
      if (score == 0.0f) score = 0.0f;  // no negative zero

      if (traceback || pass < nsub) {
        if (by_columns) trace_moves(m, n, at_columns, mv, ei, ej, capacity, list1, list2, length);
        else trace_moves(m, n, at_stripes, mv, ei, ej, capacity, list1, list2, length);
      }
      if (nsub > 1) {
        // Penalties accumulated on the pairs of this alignment.
        std::vector<float> x;
        for (int p = 0; p < length; ++p) {
          const int a = list1[static_cast<size_t>(p)], b = list2[static_cast<size_t>(p)];
          if (a > 0 && b > 0) {
            const size_t c = static_cast<size_t>(a - 1) + static_cast<size_t>(m) * static_cast<size_t>(b - 1);
            x.push_back(Wfull[c] - (S[c] + offset));
          }
        }
        subopt_pass(rep, pass, list1, list2, length, score, x, subopt);
        for (int p = 0; p < length; ++p) {
          const int a = list1[static_cast<size_t>(p)], b = list2[static_cast<size_t>(p)];
          if (a > 0 && b > 0)
            Wfull[static_cast<size_t>(a - 1) + static_cast<size_t>(m) * static_cast<size_t>(b - 1)] += subopt;
        }
      }
    }
    subopt_close(rep);
    return true;
  }

  // Rows rlo[j]..rhi[j] of column j are in band: the band limits of the rows
  // never decrease (checked by the caller), so the rows in band are one run
  // (rlo > rhi when there are none).
  void column_band_rows(std::vector<int>& rlo, std::vector<int>& rhi) const {
    rlo.assign(static_cast<size_t>(n) + 1, 1);
    rhi.assign(static_cast<size_t>(n) + 1, 0);
    int a = 1, b = 0;
    for (int j = 1; j <= n; ++j) {
      while (a <= m && jhi[static_cast<size_t>(a)] <= j) ++a;
      while (b < m && jlo[static_cast<size_t>(b + 1)] < j) ++b;
      rlo[static_cast<size_t>(j)] = a;
      rhi[static_cast<size_t>(j)] = b;
    }
  }
};

}  // namespace

namespace {

// `align_lingp` on the scores of S, or, with `src`, on the scores of the
// columns of S that `src` names for each column (a matrix of distinct
// columns): the column sweep reads them so; any other route first spreads
// them into the whole matrix.
// `banded` tells whether the band left any cell out.
void lingp_run(std::span<const float> S, std::span<const int> src, int m, int n, const DpSettings& d, int& overhang,
               float& score, std::vector<int>& list1, std::vector<int>& list2, int& length, bool& banded,
               bool again = false) {
  const float gap_intro = d.gap_intro, gap_ext = d.gap_ext;
  const int capacity = d.capacity, band_width = d.band_width, n_subopt = d.n_subopt;
  const float factor = d.factor, matrix_offset = d.matrix_offset, subopt_offset = d.subopt_offset;
  const bool local = d.local, traceback = d.traceback;
  const std::string_view out_dir = d.out_dir;
  if (!src.empty() && static_cast<size_t>(n) > src.size()) src = {};
  // The whole matrix from the distinct columns.
  auto spread = [&] {
    std::vector<float> W(static_cast<size_t>(m) * static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
      std::copy_n(S.begin() + static_cast<ptrdiff_t>(m) * src[static_cast<size_t>(j)], m,
                  W.begin() + static_cast<ptrdiff_t>(m) * j);
    return W;
  };
  if (!again && (n_subopt < 1 || n_subopt > 99999)) wrtmsg(218, "align_lingp", Msg().I(1, n_subopt));
  if (n_subopt < 1) return;
  if (overhang < 0) overhang = 0;
  if (!again && local && overhang > 0) wrtmsg(250, "align_lingp", Msg().S(1, "overhang ignored in local alignment"));
  size_t need = static_cast<size_t>(m) * static_cast<size_t>(n);
  if (!src.empty()) {
    need = 0;
    for (int j = 0; j < n; ++j)
      need = std::max(need, static_cast<size_t>(m) * (static_cast<size_t>(std::max(src[static_cast<size_t>(j)], 0)) + 1));
    for (int j = 0; j < n; ++j)
      if (src[static_cast<size_t>(j)] < 0) need = S.size() + 1;
  }
  if (m < 0 || n < 0 || S.size() < need || factor == 0.0f) {
    wrtmsg(250, "align_lingp", Msg().S(1, factor == 0.0f ? "score sense 0" : "score matrix smaller than m x n"));
    recover(1);
    length = 0;
    return;
  }
  const float sgn = factor < 0.0f ? 1.0f : -1.0f;
  const int oh = local ? 0 : overhang;

  // Band limits by row (global mode only).  A half-width of a whole matrix
  // or more leaves every cell in band.
  std::vector<int> jlo, jhi;
  bool monotone = true;
  banded = false;
  if (!local && m > 0 && n > 0) {
    const double hw = dp_band_half_width(band_width, m, n);
    if (!(hw > 1.0)) {
      jlo.resize(static_cast<size_t>(m) + 1);
      jhi.resize(static_cast<size_t>(m) + 1);
      for (int i = 1; i <= m; ++i) {
        int& lo = jlo[static_cast<size_t>(i)];
        int& hi = jhi[static_cast<size_t>(i)];
        dp_band_limits(i, m, n, hw, lo, hi);
        if (lo >= 1 || hi <= n) banded = true;
        if (i > 1 && (lo < jlo[static_cast<size_t>(i - 1)] || hi < jhi[static_cast<size_t>(i - 1)])) monotone = false;
      }
    }
  }

  // The integer path: one power-of-two scale for everything, and every path
  // sum below 2^23.
  const int nsub = std::min(n_subopt, 99999);
  const float gsum = gap_intro + gap_ext;
  const float scalars[] = {gap_intro, gap_ext, gsum, nsub > 1 ? subopt_offset : 0.0f};
  double mx_g = 0.0;
  const int sg = dp_detail::integer_scale(scalars, 0.0f, mx_g);
  const double cells_on_path = static_cast<double>(m) + static_cast<double>(n) + 2.0;
  // The column sweep takes one pass without a gap-opening bonus (opening
  // costs at least as much as extending).
  const bool columns = nsub == 1 && !dp_detail::force_float_path && dp_detail::stripe_rows == 0 && m > 0 && n > 0 &&
                       monotone && sgn * gsum <= sgn * gap_ext;
  const int32_t lim = static_cast<int32_t>(std::min(8388607.0 / cells_on_path, 8388607.0));
  LingpRun<int32_t> ri{S, m, n, gap_intro, gap_ext, matrix_offset, sgn, factor, subopt_offset, 1.0f, local, banded,
                       oh, jlo, jhi, columns, lim, src};
  if (columns && sg > 0 && cells_on_path * mx_g < 8388608.0) {
    // The gap values' own scale, the scores checked on the way in: the scale
    // of everything when every score is an integer at it.
    ri.scale = static_cast<float>(sg);
    dp_detail::last_lingp_path = 1;
    if (ri.run(score, list1, list2, length, capacity, n_subopt, traceback, out_dir)) return;
  }
  if (!src.empty()) {
    // (Nothing has been reported yet; the overhang is already clamped.)
    const std::vector<float> W = spread();
    lingp_run(W, {}, m, n, d, overhang, score, list1, list2, length, banded, true);
    return;
  }

  double mx_s = 0.0;
  int scale = dp_detail::integer_scale(S.first(static_cast<size_t>(m) * static_cast<size_t>(n)), matrix_offset, mx_s);
  if (scale > 0) {
    if (sg == 0) {
      scale = 0;
    } else {
      const int sc = std::max(scale, sg);
      const double smax = mx_s * sc / scale + static_cast<double>(nsub - 1) * std::fabs(subopt_offset) * sc;
      const double vmax = std::max(smax, mx_g * sc / sg);
      scale = (cells_on_path * vmax < 8388608.0) ? sc : 0;
    }
  }

  if (dp_detail::force_float_path) scale = 0;
  if (scale > 0) {
    dp_detail::last_lingp_path = 1;
    ri.scale = static_cast<float>(scale);
    if (ri.run(score, list1, list2, length, capacity, n_subopt, traceback, out_dir)) return;
    // Not reached: every score passed the checks of this scale.
    ri.columns = false;
    ri.run(score, list1, list2, length, capacity, n_subopt, traceback, out_dir);
  } else {
    dp_detail::last_lingp_path = 2;
    LingpRun<float> r{S, m, n, gap_intro, gap_ext, matrix_offset, sgn, factor, subopt_offset, 1.0f, local, banded, oh,
                      jlo, jhi, false, 0, {}};
    r.run(score, list1, list2, length, capacity, n_subopt, traceback, out_dir);
  }
}

// `lingp_run`, and a band that cost the alignment its best score reported:
// a banded alignment is compared with the best score without the band (one
// more sweep, without traceback), and a better score there is a warning.
// The banded alignment stands.  (Suboptimal series are not checked: their
// later passes score penalised matrices.)
void lingp_checked(std::span<const float> S, std::span<const int> src, int m, int n, const DpSettings& d,
                   int& overhang, float& score, std::vector<int>& list1, std::vector<int>& list2, int& length) {
  if (!dp_detail::offset_within_bound(m, n, d.matrix_offset, "align_lingp", list1, list2, length)) return;
  const int status = current_error_status();
  bool banded = false;
  lingp_run(S, src, m, n, d, overhang, score, list1, list2, length, banded);
  if (!banded || d.local || d.n_subopt != 1 || current_error_status() > status || current_error_status() >= 1) return;
  float whole = 0.0f;
  std::vector<int> l1, l2;
  int len = 0, oh = overhang;
  bool b = false;
  // (What the tests read of the routes taken stays that of the banded run.)
  const int path = dp_detail::last_lingp_path, kernel = dp_detail::last_column_kernel;
  DpSettings unbanded = d;
  unbanded.band_width = 1 << 30;
  unbanded.n_subopt = 1;
  unbanded.traceback = false;
  lingp_run(S, src, m, n, unbanded, oh, whole, l1, l2, len, b, true);
  dp_detail::last_lingp_path = path;
  dp_detail::last_column_kernel = kernel;
  if (d.factor * whole < d.factor * score)
    wrtmsg(910, "align_lingp", Msg().I(1, d.band_width).R(1, score).R(2, whole));
}

}  // namespace

void align_lingp(std::span<const float> S, int m, int n, const DpSettings& d, int& overhang, float& score,
                 std::vector<int>& list1, std::vector<int>& list2, int& length) {
  lingp_checked(S, {}, m, n, d, overhang, score, list1, list2, length);
}

void align_lingp_columns(std::span<const float> S, std::span<const int> src, int m, int n, const DpSettings& d,
                         int& overhang, float& score, std::vector<int>& list1, std::vector<int>& list2, int& length) {
  lingp_checked(S, src, m, n, d, overhang, score, list1, list2, length);
}

void pntdp(int m, int n, std::vector<int>& list1, std::vector<int>& list2, int& length, std::span<const int> ptr,
           int end_i, int end_j, int capacity) {
  length = 0;
  dp_detail::ListFill f{list1, list2, length, capacity, "pntdp"};
  for (int i = m; i > end_i; --i)
    if (!f.push(i, 0)) return;
  for (int j = n; j > end_j; --j)
    if (!f.push(0, j)) return;
  int i = end_i, j = end_j;
  while (i > 0 && j > 0) {
    const int p = ptr[static_cast<size_t>(i - 1) + static_cast<size_t>(m) * static_cast<size_t>(j - 1)];
    if (p == LOCAL_START) break;
    if (p == 0) {
      if (!f.push(i, j)) return;
      --i;
      --j;
    } else if (p < 0) {
      for (int t = 0; t < -p && j > 0; ++t, --j)
        if (!f.push(0, j)) return;
    } else {
      for (int t = 0; t < p && i > 0; ++t, --i)
        if (!f.push(i, 0)) return;
    }
  }
  for (; i > 0; --i)
    if (!f.push(i, 0)) return;
  for (; j > 0; --j)
    if (!f.push(0, j)) return;
  f.reverse();
}

}  // namespace trv
