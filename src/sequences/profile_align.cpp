#include "sequences/profile_align.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "data/residue_types.h"
#include "shell/messages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRV_PROFILE_X86 1
#endif

namespace trv {

namespace {

constexpr int TRACE_START = -30000;
constexpr int GAP_COL = 21;

inline int16_t sat16(long long v) {
  return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

inline int db_type(int a) { return a >= 1 && a <= 20 ? a : GAP_COL; }

// With O below 0 (and the penalties far from the start value) opening a gap
// right after a gap in the same direction costs more than extending it: the
// rule against it then changes no value and no choice.
inline bool gap_rule_idle(int O, int E) { return O < 0 && O > -16000 && E > -16000; }

#ifdef TRV_PROFILE_X86

namespace sse {
struct V {
  using T = __m128i;
  static constexpr int N = 8;
  static T load(const T* p) { return _mm_load_si128(p); }
  static void store(T* p, T v) { _mm_store_si128(p, v); }
  static T splat(int16_t x) { return _mm_set1_epi16(x); }
  static T adds(T a, T b) { return _mm_adds_epi16(a, b); }
  static T max(T a, T b) { return _mm_max_epi16(a, b); }
  static T set_lane0(T v, int16_t x) { return _mm_insert_epi16(v, x, 0); }
  static T shift_in(T v, int16_t x) { return _mm_insert_epi16(_mm_slli_si128(v, 2), x, 0); }
  static bool any_gt(T a, T b) { return _mm_movemask_epi8(_mm_cmpgt_epi16(a, b)) != 0; }
  static bool any_eq(T a, T b) { return _mm_movemask_epi8(_mm_cmpeq_epi16(a, b)) != 0; }
  static int hmax(T v) {
    v = _mm_max_epi16(v, _mm_srli_si128(v, 8));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 4));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 2));
    return static_cast<int16_t>(_mm_extract_epi16(v, 0));
  }
};
#include "sequences/profile_kernel.inc"
}  // namespace sse

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx {
struct V {
  using T = __m256i;
  static constexpr int N = 16;
  static T load(const T* p) { return _mm256_load_si256(p); }
  static void store(T* p, T v) { _mm256_store_si256(p, v); }
  static T splat(int16_t x) { return _mm256_set1_epi16(x); }
  static T adds(T a, T b) { return _mm256_adds_epi16(a, b); }
  static T max(T a, T b) { return _mm256_max_epi16(a, b); }
  static T set_lane0(T v, int16_t x) { return _mm256_insert_epi16(v, x, 0); }
  static T shift_in(T v, int16_t x) {
    const T t = _mm256_permute2x128_si256(v, v, 0x08);  // low half zero, high half = v's low half
    // Lane 0 of the shifted vector is zero: x goes in by an OR.
    const T x0 = _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<uint16_t>(x)));
    return _mm256_or_si256(_mm256_alignr_epi8(v, t, 14), x0);
  }
  static bool any_gt(T a, T b) { return _mm256_movemask_epi8(_mm256_cmpgt_epi16(a, b)) != 0; }
  static bool any_eq(T a, T b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi16(a, b)) != 0; }
  static int hmax(T v) {
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    return static_cast<int16_t>(_mm_extract_epi16(m, 0));
  }
};
#include "sequences/profile_kernel.inc"
}  // namespace avx
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw")
namespace avx512 {
// Lane k of the shifted vector takes lane k - 1 (lane 0 is filled after).
alignas(64) constexpr int16_t kShiftUp[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                              15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
struct V {
  using T = __m512i;
  static constexpr int N = 32;
  static T load(const T* p) { return _mm512_load_si512(p); }
  static void store(T* p, T v) { _mm512_store_si512(p, v); }
  static T splat(int16_t x) { return _mm512_set1_epi16(x); }
  static T adds(T a, T b) { return _mm512_adds_epi16(a, b); }
  static T max(T a, T b) { return _mm512_max_epi16(a, b); }
  static T set_lane0(T v, int16_t x) { return _mm512_mask_set1_epi16(v, 1, x); }
  static T shift_in(T v, int16_t x) {
    const T up = _mm512_permutexvar_epi16(_mm512_load_si512(kShiftUp), v);
    return _mm512_mask_set1_epi16(up, 1, x);
  }
  static bool any_gt(T a, T b) { return _mm512_cmpgt_epi16_mask(a, b) != 0; }
  static bool any_eq(T a, T b) { return _mm512_cmpeq_epi16_mask(a, b) != 0; }
  static int hmax(T v) {
    // Through memory: the half-extraction intrinsics trip a false
    // uninitialised-value warning of the compiler's header (once a sequence).
    alignas(64) int16_t a[N];
    _mm512_store_si512(a, v);
    int m = a[0];
    for (int k = 1; k < N; ++k) m = std::max(m, static_cast<int>(a[k]));
    return m;
  }
};
#include "sequences/profile_kernel.inc"

// One database sequence per lane: the rows of 32 sequences go on side by
// side, every lane at its own residue, and a lane whose sequence ends takes
// the next one.  No gap crosses from lane to lane, so there is no second
// pass over the positions, and a row is one pass over them.
//
// The buffers, a vector per profile position:
struct LaneBuffers {
  const __m512i* cols;  // the column scores moff + W(t, a) of position t in slots a - 1
                        // (a = 1..21) and INT16_MIN in the rest (an idle lane's residue,
                        // which raises no cell)
  int npos;
  const __m512i* hinit;  // H(t, 0)
  const __m512i* ginit;  // the gap state of residue 1
  __m512i* hrow;         // scratch
  __m512i* grow;         // scratch
};
// Scores s[order[j]] for j = 0..n-1 (each L >= 1) into out, INT16_MAX for a
// sequence that reached the 16-bit limit.
struct Lanes {
  static constexpr int N = 32;
  static constexpr int16_t IDLE = 21;
  int cur[N], pos[N];
  alignas(64) int16_t type[N];
  alignas(64) int16_t best[N];
};

// One row of every lane; `Fresh` lanes start a sequence (their rows before
// are the start values).
template <bool Fresh>
inline __m512i lanes_row(const LaneBuffers& buf, __mmask32 fresh, __m512i vtype, __m512i diag, __m512i f, __m512i vmax,
                         __m512i vE, __m512i vG, __m512i vOE) {
  const __m512i* const cols = buf.cols;
  const int npos = buf.npos;
  const __m512i* const hinit = buf.hinit;
  const __m512i* const ginit = buf.ginit;
  __m512i* const hrow = buf.hrow;
  __m512i* const grow = buf.grow;
  const __m512i zero = _mm512_setzero_si512();
  for (int t = 0; t < npos; ++t) {
    __m512i hp = _mm512_load_si512(hrow + t);
    __m512i g = _mm512_load_si512(grow + t);
    if constexpr (Fresh) {
      hp = _mm512_mask_mov_epi16(hp, fresh, _mm512_load_si512(hinit + t));
      g = _mm512_mask_mov_epi16(g, fresh, _mm512_load_si512(ginit + t));
    }
    const __m512i sc = _mm512_permutexvar_epi16(vtype, _mm512_load_si512(cols + t));
    const __m512i x = _mm512_max_epi16(_mm512_max_epi16(_mm512_adds_epi16(diag, sc), g), zero);
    vmax = _mm512_max_epi16(vmax, x);
    const __m512i h = _mm512_max_epi16(x, f);
    _mm512_store_si512(hrow + t, h);
    _mm512_store_si512(grow + t, _mm512_max_epi16(_mm512_adds_epi16(g, vE), _mm512_adds_epi16(h, vOE)));
    // As in the striped kernel: the row maximum leaves the gap along the
    // positions out, and that gap's chain is two steps.
    f = _mm512_max_epi16(_mm512_adds_epi16(f, vG), _mm512_adds_epi16(x, vOE));
    diag = hp;
  }
  return vmax;
}

inline void lanes_score(const LaneBuffers& buf, int O, int E, int n, const int8_t* const* s, const int* L,
                        const int* order, int* out) {
  const __m512i vOE = _mm512_set1_epi16(sat16(O + E)), vE = _mm512_set1_epi16(sat16(E));
  const __m512i vG = _mm512_set1_epi16(sat16(std::max(E, O + E)));
  const __m512i zero = _mm512_setzero_si512();
  Lanes ln;
  for (int k = 0; k < Lanes::N; ++k) ln.cur[k] = -1;
  __m512i vmax = zero, hb = zero;  // hb: H(0, i) of each lane's residue i
  int next = 0;
  for (;;) {
    __mmask32 fresh = 0;
    int active = 0;
    for (int k = 0; k < Lanes::N; ++k) {
      if (ln.cur[k] < 0 && next < n) {
        ln.cur[k] = order[next++];
        ln.pos[k] = 0;
        fresh |= __mmask32{1} << k;
      }
      if (ln.cur[k] >= 0) {
        ++active;
        const int a = s[ln.cur[k]][ln.pos[k]];
        ln.type[k] = static_cast<int16_t>(a >= 1 && a <= 20 ? a - 1 : GAP_COL - 1);
      } else {
        ln.type[k] = Lanes::IDLE;
      }
    }
    if (active == 0) break;
    const __m512i vtype = _mm512_load_si512(ln.type);
    // The diagonal into position 1 is H(0, i - 1): 0 for residue 1, then
    // O + (i - 1) E; the gap along the positions into position 1 is
    // H(0, i) + O + E.
    vmax = _mm512_mask_mov_epi16(vmax, fresh, zero);
    const __m512i diag = _mm512_mask_mov_epi16(hb, fresh, zero);
    hb = _mm512_mask_mov_epi16(_mm512_adds_epi16(hb, vE), fresh, vOE);
    const __m512i f = _mm512_adds_epi16(hb, vOE);
    vmax = fresh ? lanes_row<true>(buf, fresh, vtype, diag, f, vmax, vE, vG, vOE)
                 : lanes_row<false>(buf, fresh, vtype, diag, f, vmax, vE, vG, vOE);
    bool stored = false;
    for (int k = 0; k < Lanes::N; ++k) {
      if (ln.cur[k] < 0 || ++ln.pos[k] < L[ln.cur[k]]) continue;
      if (!stored) {
        _mm512_store_si512(ln.best, vmax);
        stored = true;
      }
      out[ln.cur[k]] = ln.best[k];
      ln.cur[k] = -1;
    }
  }
}
}  // namespace avx512
#pragma GCC pop_options

#endif

// A zeroed buffer of n bytes aligned for the widest vector.
struct Aligned {
  void* p = nullptr;
  explicit Aligned(size_t n) {
    p = std::aligned_alloc(64, (n + 63) / 64 * 64 + 64);
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, (n + 63) / 64 * 64 + 64);
  }
  ~Aligned() { std::free(p); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
};

}  // namespace

int align_lingp_prof5(const int16_t* W, const int* s, int npos, int L, int O, int E, int moff) {
  if (npos < 1 || L < 1) return 0;
  std::vector<int> H(static_cast<size_t>(L) + 1), V(static_cast<size_t>(L) + 1);
  H[0] = 0;
  for (int i = 1; i <= L; ++i) {
    H[static_cast<size_t>(i)] = O + i * E;
    V[static_cast<size_t>(i)] = O + H[static_cast<size_t>(i)];
  }
  int best = 0;
  int c[22];
  for (int t = 1; t <= npos; ++t) {
    int d = H[0];
    H[0] = O + t * E;
    int h = O + H[0];
    int left = H[0];
    for (int a = 1; a <= 21; ++a) c[a] = moff + W[static_cast<size_t>(t - 1) * 21 + static_cast<size_t>(a - 1)];
    for (int i = 1; i <= L; ++i) {
      h = std::max(h, left + O) + E;
      const int u = H[static_cast<size_t>(i)];
      int& v = V[static_cast<size_t>(i)];
      v = std::max(v, u + O) + E;
      const int x = std::max({v, h, d + c[db_type(s[i - 1])], 0});
      H[static_cast<size_t>(i)] = x;
      if (x > best) best = x;
      d = u;
      left = x;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// ProfileScanner

struct ProfileScanner::Impl {
  int npos = 0, O = 0, E = 0, moff = 0;
  std::vector<int16_t> W;        // the weight matrix, for the exact rescan
  std::vector<int> buffer;       // residues as 32-bit types, for the rescan
  std::vector<int8_t> reversed;  // residues in reverse order, for the start of a hit
  int lanes = 0;                 // 32 (AVX-512BW), 16 (AVX2), 8 (SSE2), 0 (scalar)
  int seglen = 0;
  // The column scores in striped order, of the positions as they are and in
  // reverse order (the latter for the start of a hit alignment).
  std::unique_ptr<Aligned> prof, rprof, hinit, einit, hs, hl, ea;
  std::unique_ptr<Aligned> hzero, ezero;  // the start of the hit alignment: H 0, gap O + E
  // One sequence per lane (AVX-512BW): the column scores of each position,
  // the start values and the two rows of scratch, a vector per position.
  std::unique_ptr<Aligned> lcols, lhinit, lginit, lhrow, lgrow;
  std::vector<int> order;  // the sequences of a batch, longest first

  void build(int nlanes) {
    lanes = nlanes;
    if (lanes == 0 || npos < 1) {
      lanes = 0;
      return;
    }
    // Every column score must fit 16 bits with room, or the scalar kernel serves.
    for (int t = 0; t < npos; ++t)
      for (int a = 0; a < 21; ++a) {
        const int c = moff + W[static_cast<size_t>(t) * 21 + static_cast<size_t>(a)];
        if (c < -16000 || c > 16000) {
          lanes = 0;
          return;
        }
      }
    if (O + E < -16000 || E < -16000) {
      lanes = 0;
      return;
    }
    seglen = (npos + lanes - 1) / lanes;
    const size_t vbytes = static_cast<size_t>(lanes) * 2;
    const size_t seg = static_cast<size_t>(seglen) * vbytes;
    prof = std::make_unique<Aligned>(21 * seg);
    rprof = std::make_unique<Aligned>(21 * seg);
    hinit = std::make_unique<Aligned>(seg);
    einit = std::make_unique<Aligned>(seg);
    hzero = std::make_unique<Aligned>(seg);
    ezero = std::make_unique<Aligned>(seg);
    hs = std::make_unique<Aligned>(seg);
    hl = std::make_unique<Aligned>(seg);
    ea = std::make_unique<Aligned>(seg);
    auto* p = static_cast<int16_t*>(prof->p);
    auto* rp = static_cast<int16_t*>(rprof->p);
    auto* hi = static_cast<int16_t*>(hinit->p);
    auto* ei = static_cast<int16_t*>(einit->p);
    auto* ez = static_cast<int16_t*>(ezero->p);
    auto column = [&](int t, int a) {
      return t < npos ? static_cast<int16_t>(moff + W[static_cast<size_t>(t) * 21 + static_cast<size_t>(a)])
                      : static_cast<int16_t>(INT16_MIN);
    };
    // At 0-based position t: H(t, 0) = O + t E and the gap state of column 1,
    // 2 O + (t + 1) E (1-based t).
    auto h_start = [&](int t) { return sat16(O + static_cast<long long>(t + 1) * E); };
    auto g_start = [&](int t) { return sat16(2LL * O + static_cast<long long>(t + 2) * E); };
    for (int j = 0; j < seglen; ++j)
      for (int k = 0; k < lanes; ++k) {
        const int t = k * seglen + j;  // 0-based position
        const size_t at = static_cast<size_t>(j) * static_cast<size_t>(lanes) + static_cast<size_t>(k);
        for (int a = 0; a < 21; ++a) {
          const size_t to = static_cast<size_t>(a) * static_cast<size_t>(seglen) * static_cast<size_t>(lanes) + at;
          p[to] = column(t, a);
          rp[to] = column(t < npos ? npos - 1 - t : t, a);
        }
        hi[at] = h_start(t);
        ei[at] = g_start(t);
        ez[at] = sat16(static_cast<long long>(O) + E);
      }
    if (lanes == 32) {
      const size_t bytes = static_cast<size_t>(npos) * 64;
      lcols = std::make_unique<Aligned>(bytes);
      lhinit = std::make_unique<Aligned>(bytes);
      lginit = std::make_unique<Aligned>(bytes);
      lhrow = std::make_unique<Aligned>(bytes);
      lgrow = std::make_unique<Aligned>(bytes);
      auto* lc = static_cast<int16_t*>(lcols->p);
      auto* lh = static_cast<int16_t*>(lhinit->p);
      auto* lg = static_cast<int16_t*>(lginit->p);
      for (int t = 0; t < npos; ++t)
        for (int k = 0; k < 32; ++k) {
          const size_t at = static_cast<size_t>(t) * 32 + static_cast<size_t>(k);
          lc[at] = k < 21 ? column(t, k) : static_cast<int16_t>(INT16_MIN);
          lh[at] = h_start(t);
          lg[at] = g_start(t);
        }
    }
  }

  // The exact score in 32 bits (for a sequence past the 16-bit limit, or
  // without a vector kernel).
  int exact(const int8_t* s, int L) {
    buffer.resize(static_cast<size_t>(L));
    for (int i = 0; i < L; ++i) buffer[static_cast<size_t>(i)] = s[i];
    return align_lingp_prof5(W.data(), buffer.data(), npos, L, O, E, moff);
  }

  // The striped kernel of this machine over the column scores `cols`:
  // the search's score (ZeroBorder false) or the hit alignment's (true, with
  // its first and last rows of the best score).  INT16_MAX without a kernel.
  template <bool ZeroBorder>
  int striped(const Aligned& cols, const int8_t* s, int L, int* first = nullptr, int* last = nullptr) {
    const Aligned& h0 = ZeroBorder ? *hzero : *hinit;
    const Aligned& e0 = ZeroBorder ? *ezero : *einit;
#ifdef TRV_PROFILE_X86
    // The buffers as vectors of the kernel's instruction set.
    auto run = [&]<class Buffers>(Buffers, auto kernel) {
      using T = typename Buffers::T;
      const Buffers buf{static_cast<const T*>(cols.p), seglen,
                        static_cast<const T*>(h0.p),   static_cast<const T*>(e0.p),
                        static_cast<T*>(hs->p),        static_cast<T*>(hl->p),
                        static_cast<T*>(ea->p)};
      return kernel(buf, s, L, O, E, first, last);
    };
    if (lanes == 32) return run(avx512::StripedBuffers{}, avx512::striped_score<ZeroBorder>);
    if (lanes == 16) return run(avx::StripedBuffers{}, avx::striped_score<ZeroBorder>);
    if (lanes == 8) return run(sse::StripedBuffers{}, sse::striped_score<ZeroBorder>);
#else
    (void)cols, (void)s, (void)L, (void)first, (void)last, (void)h0, (void)e0;
#endif
    return INT16_MAX;
  }
};

ProfileScanner::ProfileScanner(const int16_t* W, int npos, int O, int E, int moff) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.npos = std::max(npos, 0);
  m.O = O;
  m.E = E;
  m.moff = moff;
  m.W.assign(W, W + static_cast<size_t>(m.npos) * 21);
  int lanes = 0;
#ifdef TRV_PROFILE_X86
  __builtin_cpu_init();
  lanes = __builtin_cpu_supports("avx512bw") ? 32 : __builtin_cpu_supports("avx2") ? 16 : 8;
#endif
  m.build(lanes);
}

ProfileScanner::~ProfileScanner() = default;

bool ProfileScanner::select_kernel(const char* name) {
  const std::string_view n(name);
  int lanes = -1;
  if (n == "scalar") lanes = 0;
#ifdef TRV_PROFILE_X86
  if (n == "sse2") lanes = 8;
  if (n == "avx2" && __builtin_cpu_supports("avx2")) lanes = 16;
  if (n == "avx512" && __builtin_cpu_supports("avx512bw")) lanes = 32;
#endif
  if (lanes < 0) return false;
  impl_->build(lanes);
  return impl_->lanes == lanes || lanes == 0;
}

const char* ProfileScanner::kernel() const {
  return impl_->lanes == 32 ? "avx512" : impl_->lanes == 16 ? "avx2" : impl_->lanes == 8 ? "sse2" : "scalar";
}

int ProfileScanner::score(const int8_t* s, int L) {
  Impl& m = *impl_;
  if (m.npos < 1 || L < 1) return 0;
  const int best = m.lanes != 0 ? m.striped<false>(*m.prof, s, L) : INT16_MAX;
  if (best < INT16_MAX) return best;
  if (m.lanes != 0) ++rescans_;
  return m.exact(s, L);
}

void ProfileScanner::score_many(int n, const int8_t* const* s, const int* L, int* out) {
  Impl& m = *impl_;
#ifdef TRV_PROFILE_X86
  if (m.lanes == 32 && n > 1) {
    // Longest first: the lanes then run out of work together, on the short ones.
    m.order.clear();
    for (int j = 0; j < n; ++j) {
      out[j] = 0;
      if (L[j] >= 1) m.order.push_back(j);
    }
    std::stable_sort(m.order.begin(), m.order.end(), [L](int a, int b) { return L[a] > L[b]; });
    const avx512::LaneBuffers b{static_cast<const __m512i*>(m.lcols->p),  m.npos,
                                static_cast<const __m512i*>(m.lhinit->p), static_cast<const __m512i*>(m.lginit->p),
                                static_cast<__m512i*>(m.lhrow->p),        static_cast<__m512i*>(m.lgrow->p)};
    avx512::lanes_score(b, m.O, m.E, static_cast<int>(m.order.size()), s, L, m.order.data(), out);
    for (int j : m.order) {
      if (out[j] < INT16_MAX) continue;
      ++rescans_;
      out[j] = m.exact(s[j], L[j]);
    }
    return;
  }
#endif
  for (int j = 0; j < n; ++j) out[j] = score(s[j], L[j]);
}

int ProfileScanner::hit_rows(const int8_t* s, int L, int& first, int& last) {
  Impl& m = *impl_;
  first = 1;
  last = L;
  // Where the rule on gaps after gaps can decide, the kernel (which knows no
  // such rule) may find another best score: all rows stay.
  if (m.npos < 1 || L < 1 || m.lanes == 0 || !gap_rule_idle(m.O, m.E)) return -1;
  int row = 0;
  const int best = m.striped<true>(*m.prof, s, L, &row);
  if (best < 1 || best >= INT16_MAX) return -1;
  last = row;
  // The start: the same alignment over the positions and the rows up to
  // `last` in reverse order.  A cell there that reaches the best score is
  // where an alignment of that score can start; the last row (in reverse
  // order) holding one bounds the start from below.
  m.reversed.resize(static_cast<size_t>(last));
  for (int i = 0; i < last; ++i) m.reversed[static_cast<size_t>(i)] = s[last - 1 - i];
  int rfirst = 0, rlast = 0;
  const int rbest = m.striped<true>(*m.rprof, m.reversed.data(), last, &rfirst, &rlast);
  if (rbest == best && rlast >= 1) first = last - rlast + 1;
  return best;
}

// ---------------------------------------------------------------------------
// Hit alignment

namespace {

// The local alignment with traceback of both the hit alignment and the
// profile-profile alignment: `inner` positions (k) in the inner loop, `outer`
// positions (i) in the outer one; row(i) points at the scores of the diagonal
// steps into the cells (1..inner, i) without the offset (element k - 1).
//
// A gap may not open right after a gap in the same direction.  With O below
// 0 (and penalties far from the start value) opening there costs more than
// extending, so the rule changes no value and no choice and is not tested
// (Checked false); otherwise it is.  Each row runs in two passes: the terms
// that come from the row before (the diagonal and the gap along the outer
// positions, independent from cell to cell), then the gap along the inner
// positions, the one chain from cell to cell.
template <bool Checked, class RowScores>
int local_trace_alignment(int inner, int outer, int O, int E, int moff, HitPairs& pairs, bool traceback,
                          RowScores row) {
  pairs.alen = 0;
  const int npos = inner, L = outer;
  const size_t np1 = static_cast<size_t>(std::max(npos, 0)) + 1;
  const size_t nl1 = static_cast<size_t>(std::max(L, 0)) + 1;
  // Two rows of scores (the previous and the current outer position), the
  // gap state along the outer positions with its start, the best of the
  // first pass with its trace code, and the whole trace matrix T[k + np1 i].
  std::vector<int> prev(np1, 0), cur(np1, 0), Y(np1, TRACE_START), ystart(np1, 0), m0(np1, 0), c0(np1, 0);
  // The trace matrix is kept between calls (hits come one after another);
  // only its border row and column need their start value, every other cell
  // is written before it is read.
  static std::unique_ptr<int16_t[]> trace_store;
  static size_t trace_room = 0;
  const size_t cells = np1 * nl1;
  if (cells > trace_room) {
    trace_store.reset();
    trace_store.reset(new int16_t[cells]);
    trace_room = cells;
  }
  int16_t* const T = trace_store.get();
  std::fill(T, T + np1, static_cast<int16_t>(TRACE_START));
  const int OE = O + E;
  int best = 0, bk = 0, bi = 0;
  for (int i = 1; i <= L; ++i) {
    const int16_t* __restrict w = row(i);
    const int* __restrict hp = prev.data();
    int* __restrict yv = Y.data();
    int* __restrict ysv = ystart.data();
    int* __restrict mv = m0.data();
    int* __restrict cv = c0.data();
    // Pass 1: the gap along the outer positions and the diagonal.  The
    // choices are selections: they follow the data.
    const int16_t* __restrict Tp = &T[np1 * static_cast<size_t>(i - 1)];
    for (int k = 1; k <= npos; ++k) {
      const size_t kk = static_cast<size_t>(k);
      int yo = hp[kk] + OE;
      if constexpr (Checked) yo = (Tp[kk] < 0 && Tp[kk] != TRACE_START) ? TRACE_START : yo;
      const int ye = yv[kk] + E;
      const bool yext = yo < ye;
      const int y = yext ? ye : yo;
      const int ys = yext ? ysv[kk] : i - 1;
      yv[kk] = y;
      ysv[kk] = ys;
      const int D = hp[kk - 1] + moff + static_cast<int>(w[kk - 1]);
      const bool take_d = D >= y;
      mv[kk] = take_d ? D : y;
      cv[kk] = take_d ? 0 : std::max(ys - i, -32767);
    }
    // Pass 2: the gap along the inner positions, the floor at 0, the trace.
    int* __restrict hc = cur.data();
    int16_t* __restrict Ti = &T[np1 * static_cast<size_t>(i)];
    Ti[0] = static_cast<int16_t>(TRACE_START);
    int X = TRACE_START, xstart = 0;
    hc[0] = 0;
    for (int k = 1; k <= npos; ++k) {
      const size_t kk = static_cast<size_t>(k);
      int xo = hc[kk - 1] + OE;
      if constexpr (Checked) xo = Ti[kk - 1] < 1 ? xo : TRACE_START;
      const int xe = X + E;
      const bool xext = xo < xe;
      X = xext ? xe : xo;
      xstart = xext ? xstart : k - 1;
      // Masks rather than conditions: the choices follow the data and
      // would be guessed wrong about half of the time.
      const int m = mv[kk];
      const int take_x = -static_cast<int>(X > m);
      const int code1 = (std::min(k - xstart, 32767) & take_x) | (cv[kk] & ~take_x);
      const int v = std::max(std::max(X, m), 0);
      const int none = -static_cast<int>(v == 0);
      hc[kk] = v;
      Ti[kk] = static_cast<int16_t>((TRACE_START & none) | (code1 & ~none));
      if (v > best) {
        best = v;
        bk = k;
        bi = i;
      }
    }
    std::swap(prev, cur);
  }
  if (best < 1 || bk == 0) wrtmsg(251, "align_lingp_prof4", Msg().R(1, moff));
  else if (traceback) pntdp_prof(npos, L, T, bk, bi, pairs);
  // A very long hit does not keep its matrix held after it.
  if (trace_room > (size_t{1} << 24)) {
    trace_store.reset();
    trace_room = 0;
  }
  return best;
}

template <class RowScores>
int trace_alignment(int inner, int outer, int O, int E, int moff, HitPairs& pairs, bool traceback, RowScores row) {
  if (gap_rule_idle(O, E))
    return local_trace_alignment<false>(inner, outer, O, E, moff, pairs, traceback, row);
  return local_trace_alignment<true>(inner, outer, O, E, moff, pairs, traceback, row);
}

}  // namespace

int align_lingp_prof4(const int16_t* W, const int* s, int npos, int L, int O, int E, int moff, HitPairs& pairs,
                      bool traceback) {
  // The weight matrix by residue type: the scores of a row lie side by side.
  const size_t np = static_cast<size_t>(std::max(npos, 0));
  std::vector<int16_t> by_type(21 * np);
  for (size_t k = 0; k < np; ++k)
    for (size_t a = 0; a < 21; ++a) by_type[a * np + k] = W[k * 21 + a];
  return trace_alignment(npos, L, O, E, moff, pairs, traceback, [&](int i) {
    return by_type.data() + static_cast<size_t>(db_type(s[i]) - 1) * np;
  });
}

int align_hit_rows(const int16_t* W, const int* s, int npos, int first, int last, int O, int E, int moff,
                   HitPairs& pairs) {
  const int best = align_lingp_prof4(W, s + (first - 1), npos, last - first + 1, O, E, moff, pairs, true);
  for (int l = 1; l <= pairs.alen; ++l)
    if (pairs.B[static_cast<size_t>(l)] > 0) pairs.B[static_cast<size_t>(l)] += first - 1;
  return best;
}

int align_lingp_ppscan(const int16_t* S, int Pq, int Pe, int O, int E, int moff, HitPairs& pairs, bool traceback) {
  const size_t ld = static_cast<size_t>(std::max(Pq, 0));
  return trace_alignment(Pq, Pe, O, E, moff, pairs, traceback,
                               [&](int k) { return S + ld * static_cast<size_t>(k - 1); });
}

void pntdp_prof(int npos, int /*L*/, const int16_t* T, int k, int i, HitPairs& pairs) {
  const size_t np1 = static_cast<size_t>(npos) + 1;
  int n = 0;
  bool full = false;
  auto append = [&](int a, int b) {
    if (full) return;
    ++n;
    if (n >= pairs.capacity) {
      wrtmsg(252, "pntdp", Msg().I(1, pairs.capacity));
      recover(1);
      full = true;
      --n;
      return;
    }
    pairs.A[static_cast<size_t>(n)] = a;
    pairs.B[static_cast<size_t>(n)] = b;
  };
  while (k > 0 && i > 0 && !full) {
    const int c = T[static_cast<size_t>(k) + np1 * static_cast<size_t>(i)];
    if (c == TRACE_START) break;
    if (c == 0) {
      append(k, i);
      --k;
      --i;
    } else if (c < 0) {
      for (int j = 0; j < -c && !full; ++j) append(0, i - j);
      i += c;
    } else {
      for (int j = 0; j < c && !full; ++j) append(k - j, 0);
      k -= c;
    }
  }
  std::reverse(pairs.A.begin() + 1, pairs.A.begin() + 1 + n);
  std::reverse(pairs.B.begin() + 1, pairs.B.begin() + 1 + n);
  pairs.alen = n;
}

int count_insertions(const HitPairs& pairs) {
  int n = 0;
  for (int l = 1; l <= pairs.alen; ++l) n += pairs.A[static_cast<size_t>(l)] == 0 ? 1 : 0;
  return n;
}

void add_hit_to_profile(Array2<int>& profile, int r, int npos, const int* s, const HitPairs& pairs) {
  const int G = residue_type_library.gap_type;
  int* row = profile.column(r);
  std::fill(row, row + npos, G);
  if (pairs.alen < 1) return;
  int pos = pairs.A[1];
  for (int l = 1; l <= pairs.alen && pos <= npos; ++l) {
    const int a = pairs.A[static_cast<size_t>(l)], b = pairs.B[static_cast<size_t>(l)];
    if (a <= 0) continue;
    row[pos - 1] = b > 0 ? s[b] : G;
    ++pos;
  }
}

void insert_hit_into_profile(Array2<int>& profile, int& P, int r, const int* s, HitPairs& pairs) {
  const int G = residue_type_library.gap_type;
  if (pairs.alen < 1) {
    std::fill(profile.column(r), profile.column(r) + P, G);
    return;
  }
  const int* row1 = profile.column(1);
  // The column of profile position A(1).
  int c0 = 0;
  for (int c = 1, count = 0; c <= P; ++c) {
    if (row1[c - 1] != -1) ++count;
    if (count == pairs.A[1]) {
      c0 = c;
      break;
    }
  }
  if (c0 == 0) c0 = P + 1;
  const int cap1 = profile.ubound(1);
  for (int l = 1, c = c0;; ++l, ++c) {
    const int u = c <= P ? profile.column(1)[c - 1] : 0;
    const int a = pairs.A[static_cast<size_t>(l)];
    if (u == -1 && a != 0) {
      // A column opened earlier meets an aligned position: a filler pair.
      pairs.A.insert(pairs.A.begin() + l, 0);
      pairs.B.insert(pairs.B.begin() + l, 0);
      ++pairs.alen;
    } else if (u != -1 && a == 0 && P < cap1) {
      // An inserted residue before the position at column c: open a column.
      for (int j = 1; j < r; ++j) {
        int* col = profile.column(j);
        std::memmove(col + c, col + c - 1, static_cast<size_t>(P - c + 1) * sizeof(int));
        col[c - 1] = -1;
      }
      ++P;
    }
    if (l >= pairs.alen) break;
  }
  int* row = profile.column(r);
  std::fill(row, row + P, G);
  for (int l = 1, c = c0; l <= pairs.alen && c <= P; ++l, ++c) {
    const int b = pairs.B[static_cast<size_t>(l)];
    row[c - 1] = b > 0 ? s[b] : G;
  }
}

void hit_identity(const Array2<int>& profile, int r, int P, const HitPairs& pairs, int& identities,
                  int& equivalences, float& percent) {
  identities = equivalences = 0;
  const int* g = profile.column(r);
  const int* q = profile.column(1);
  for (int c = 0; c < P; ++c) {
    if (g[c] < 1 || g[c] > 20) continue;
    if (q[c] >= 1 && q[c] <= 20) ++equivalences;
    if (q[c] == g[c]) ++identities;
  }
  percent = 0.0f;
  if (pairs.alen >= 1) {
    const int span = pairs.B[static_cast<size_t>(pairs.alen)] - pairs.B[1] + 1;
    if (span >= 1) percent = static_cast<float>(identities) * 100.0f * (1.0f / static_cast<float>(span));
  }
}

void clear_insert_marks(Array2<int>& profile, int rows, int P, int gap_type) {
  for (int j = 1; j <= rows; ++j) {
    int* col = profile.column(j);
    for (int c = 0; c < P; ++c)
      if (col[c] == -1) col[c] = gap_type;
  }
}


}  // namespace trv
