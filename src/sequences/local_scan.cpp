// The lane kernel of local_scan.h.
//
// One lane group sweeps all chains of a call: each lane holds one chain and
// the row state of the query against it (D, the horizontal gap value Q, the
// choice of the cell, and the identical and aligned pairs of the best paths
// into D and Q); the vertical gap value runs down the column in a register.
// Lanes are GCC vector extensions of 32 bytes (16 x 16-bit, 8 x 32-bit,
// 8 x float), built for AVX-512, AVX2 and the baseline, picked at run time.
// The score alone has leaner kernels of 64-byte lanes (8, 16 and 32 bits),
// and single pairs a striped kernel (both below).
#include "sequences/local_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "alignment/dp_align.h"


namespace trv {

namespace local_scan_detail {
// The lane width of the last call: 8, 16 or 32, or 33 for float lanes.
int last_lane_bits = 0;
// The number of chains done again in wider lanes by the last call.
int last_rescans = 0;
// When positive, this lowers the saturation limits, so that rescans can be forced with small
// scores.
int test_saturation_limit = 0;
// Counts pair_score calls that were answered by local_scan instead of by the striped kernel.
int pair_fallbacks = 0;
}  // namespace local_scan_detail

namespace {

// Types outside 1..21 are mapped to 21 by mapped_type.
constexpr int NT = 21;                 // residue types of the matrix
constexpr int LANE_BYTES = 32;
// 16-bit sweep lanes are used only when no single matrix or gap step exceeds this in magnitude.
constexpr int SMALL_VALUE = 2000;      // largest magnitude of a 16-bit lane step
constexpr int SMALL_BYTE = 24;         // largest magnitude of an 8-bit lane step (score alone)
// A 16-bit lane tops out at 32767. A best at or over 28000 may have clipped, so it is rescored in
// 32-bit lanes.
constexpr int SATURATION = 28000;      // a 16-bit lane whose best reaches this is done again
constexpr int QUERY16_MAX = 30000;     // longest query of 16-bit lanes (row numbers, counts)
constexpr int NO_TYPE = -30000;        // raw type of an idle lane (equals no residue type)

// Choices of a cell.
constexpr int CH_DIAG = 0, CH_VERT = 1, CH_HORZ = 2, CH_START = 3;

// Vector types per lane element: V holds the values, and M holds the masks and small counts. For
// float, M is 32-bit integers, because GCC compares float vectors into integer vectors of the same
// width.
template <class T>
struct Lanes;
template <>
struct Lanes<int16_t> {
  typedef int16_t V __attribute__((vector_size(LANE_BYTES)));
  typedef int16_t M __attribute__((vector_size(LANE_BYTES)));
  using C = int16_t;
};
template <>
struct Lanes<int32_t> {
  typedef int32_t V __attribute__((vector_size(LANE_BYTES)));
  typedef int32_t M __attribute__((vector_size(LANE_BYTES)));
  using C = int32_t;
};
template <>
struct Lanes<float> {
  typedef float V __attribute__((vector_size(LANE_BYTES)));
  typedef int32_t M __attribute__((vector_size(LANE_BYTES)));
  using C = int32_t;
};

template <class T>
struct Params {
  T tab[NT + 1][NT + 1]{};  // tab[a][b]: query type a against chain type b (1..21), in lane units
  T G{}, E{}, NEG{};        // gap opening (intro + ext), extension, minus infinity
  int sat_limit = 0;        // 16-bit lanes: best value that asks for a rescan (0: none)
};

// Both arrays are 1-based. raw is read only when identities are counted, and global_scan passes it
// as null.
struct Query {
  const int* t = nullptr;    // mapped types, t[1..n]
  const int* raw = nullptr;  // types as given, raw[1..n]
  int n = 0;
};

// For example, mapped_type(0) and mapped_type(25) both give 21.
inline int mapped_type(int t) { return (t >= 1 && t <= NT) ? t : NT; }

template <class T, LocalRule R, bool Ident, bool Aln>
inline __attribute__((always_inline)) void sweep_body(const Params<T>& P, const Query& q, const LocalChain* chains,
                                                      const int* todo, int ntodo, LocalHit* hits, float sgn,
                                                      float inv_scale, std::vector<int>& saturated) {
  using V = typename Lanes<T>::V;
  using M = typename Lanes<T>::M;
  using C = typename Lanes<T>::C;
  // K lanes: 16 for int16_t, and 8 for int32_t and float.
  constexpr int K = LANE_BYTES / static_cast<int>(sizeof(T));
  constexpr bool kLingp = R == LocalRule::lingp;
  const int n = q.n;

  struct Row {
    V D, Q;
    M ch, nd, nq, ad, aq;
  };
  // Rows on 64-byte boundaries (the vector loads and stores are aligned ones).
  const size_t row_bytes = (sizeof(Row) * (static_cast<size_t>(n) + 1) + 63) / 64 * 64;
  // Frees the rows on every exit, including a throw.
  struct Buffer {
    void* p;
    ~Buffer() { std::free(p); }
  } buffer{std::aligned_alloc(64, row_bytes)};
  if (!buffer.p) throw std::bad_alloc();
  Row* const rows = static_cast<Row*>(buffer.p);

  const V zero = V{} + T(0);
  const V NEGv = V{} + P.NEG;
  const V Gv = V{} + P.G;
  const V Ev = V{} + P.E;
  const M mzero = M{} + C(0);
  const M VERTv = M{} + C(CH_VERT), HORZv = M{} + C(CH_HORZ), DIAGv = M{} + C(CH_DIAG), STARTv = M{} + C(CH_START);
  // The horizontal-gap start is minus infinity for lingp, and -30000 for sw whatever T is.
  const V Qstart = kLingp ? NEGv : V{} + T(-30000);

  int chain_of[K];
  int pos[K];
  V best = zero;
  M bi = mzero, bestN = mzero, bestA = mzero;
  V prof[NT + 1];
  for (int a = 0; a <= NT; ++a) prof[a] = zero;

  // Row i holds the previous column's values at query position i. Row 0 is never updated by the
  // row loop.
  for (int i = 0; i <= n; ++i) {
    Row& r = rows[static_cast<size_t>(i)];
    r.D = zero;
    r.Q = Qstart;
    r.ch = STARTv;
    r.nd = r.nq = r.ad = r.aq = mzero;
  }

  int next = 0;
  auto load = [&](int k) -> bool {
    while (next < ntodo) {
      const int c = todo[next++];
      if (chains[c].length <= 0 || n <= 0) {
        hits[c] = LocalHit{};
        continue;
      }
      chain_of[k] = c;
      pos[k] = 0;
      return true;
    }
    chain_of[k] = -1;
    return false;
  };
  int active = 0;
  for (int k = 0; k < K; ++k)
    if (load(k)) ++active;

  while (active > 0) {
    // The column: each lane's residue, its profile over the query types.
    int bt[K];
    M raw2 = mzero;
    for (int k = 0; k < K; ++k) {
      if (chain_of[k] >= 0) {
        const int t = chains[chain_of[k]].types[pos[k]];
        bt[k] = mapped_type(t);
        raw2[k] = static_cast<C>(t);
      } else {
        // Idle lanes compute on type 21 and a type no residue has, and their results are never
        // read.
        bt[k] = NT;
        raw2[k] = static_cast<C>(NO_TYPE);
      }
    }
    // prof[a] gathers, lane by lane, the score of query type a against that lane's chain residue,
    // so each cell needs only one lookup.
    for (int a = 1; a <= NT; ++a) {
      V v;
      for (int k = 0; k < K; ++k) v[k] = P.tab[a][bt[k]];
      prof[a] = v;
    }

    // diag, up and Pv carry values from row i - 1 down the column. The top acts as score 0 with
    // the start choice.
    V diag = zero, up = zero, Pv = Qstart;
    M upC = STARTv, nUp = mzero, nP = mzero, aUp = mzero, aP = mzero, nDiag = mzero, aDiag = mzero;
    for (int i = 1; i <= n; ++i) {
      Row& rw = rows[static_cast<size_t>(i)];
      const V w = prof[q.t[i]];
      // Vertical gap (down the column).
      const V openV = (upC == VERTv) ? NEGv : up + Gv;
      const V extV = Pv + Ev;
      M po;
      if constexpr (kLingp) po = openV > extV;
      else po = openV >= extV;
      Pv = po ? openV : extV;
      if constexpr (Ident) nP = po ? nUp : nP;
      if constexpr (Aln) aP = po ? aUp : aP;
      // Horizontal gap (along the row).
      const V left = rw.D;
      // The same rule along the row: a cell reached by a horizontal gap cannot open another one.
      const V openH = (rw.ch == HORZv) ? NEGv : left + Gv;
      const V extH = rw.Q + Ev;
      M qo;
      if constexpr (kLingp) qo = openH > extH;
      else qo = openH >= extH;
      const V Qv = qo ? openH : extH;
      M nQ = mzero, aQ = mzero;
      if constexpr (Ident) nQ = qo ? rw.nd : rw.nq;
      if constexpr (Aln) aQ = qo ? rw.ad : rw.aq;
      // The cell.
      const V dg = diag + w;
      V dv;
      M c, nv = mzero, av = mzero;
      M eq = mzero;
      // eq is -1 in lanes where the query residue equals the chain residue, so nDiag - eq adds 1
      // for each identical pair.
      if constexpr (Ident) eq = (M{} + static_cast<C>(q.raw[i])) == raw2;
      if constexpr (kLingp) {
        // lingp: a tie between the gaps goes to the vertical gap, and the diagonal must be
        // strictly above both.
        const M takeq = Qv > Pv;
        dv = takeq ? Qv : Pv;
        c = takeq ? HORZv : VERTv;
        if constexpr (Ident) nv = takeq ? nQ : nP;
        if constexpr (Aln) av = takeq ? aQ : aP;
        const M taked = (dg > Pv) & (dg > Qv);
        dv = taked ? dg : dv;
        c = taked ? DIAGv : c;
        if constexpr (Ident) nv = taked ? nDiag - eq : nv;
        // A diagonal step adds one aligned pair to the count of the diagonal's path.
        if constexpr (Aln) av = taked ? aDiag + C(1) : av;
      } else {
        // sw: a tie between the gaps goes to the horizontal gap, and the diagonal wins any tie.
        const M takee = Pv > Qv;
        dv = takee ? Pv : Qv;
        c = takee ? VERTv : HORZv;
        if constexpr (Ident) nv = takee ? nP : nQ;
        if constexpr (Aln) av = takee ? aP : aQ;
        const M taked = (dg >= Pv) & (dg >= Qv);
        dv = taked ? dg : dv;
        c = taked ? DIAGv : c;
        if constexpr (Ident) nv = taked ? nDiag - eq : nv;
        if constexpr (Aln) av = taked ? aDiag + C(1) : av;
      }
      // A cell at or below zero starts a new local path, with its counts cleared.
      const M reset = dv <= zero;
      dv = reset ? zero : dv;
      c = reset ? STARTv : c;
      if constexpr (Ident) nv = reset ? mzero : nv;
      if constexpr (Aln) av = reset ? mzero : av;
      // The end cell.
      M upd;
      const M iv = M{} + static_cast<C>(i);
      // With lingp, an equal positive best moves the end to a row at or below the current end row.
      // For example, 50 at row 7 and then 50 at row 12 end at 12, and a later 50 at row 9 keeps
      // 12. The sw rule keeps the first best.
      if constexpr (kLingp) upd = (dv > best) | ((dv == best) & (dv > zero) & (iv >= bi));
      else upd = dv > best;
      best = upd ? dv : best;
      bi = upd ? iv : bi;
      if constexpr (Ident) bestN = upd ? nv : bestN;
      if constexpr (Aln) bestA = upd ? av : bestA;
      // Shift.
      diag = left;
      if constexpr (Ident) nDiag = rw.nd;
      if constexpr (Aln) aDiag = rw.ad;
      rw.D = dv;
      rw.Q = Qv;
      rw.ch = c;
      if constexpr (Ident) {
        rw.nd = nv;
        rw.nq = nQ;
      }
      if constexpr (Aln) {
        rw.ad = av;
        rw.aq = aQ;
      }
      up = dv;
      upC = c;
      if constexpr (Ident) nUp = nv;
      if constexpr (Aln) aUp = av;
    }

    // Lanes whose chain ends hand in their result and take the next chain.
    for (int k = 0; k < K; ++k) {
      const int c = chain_of[k];
      if (c < 0) continue;
      if (++pos[k] < chains[c].length) continue;
      LocalHit h;
      // bi stays 0 until a positive cell is seen, so found means that some cell scored above zero.
      h.found = bi[k] > 0;
      if (h.found) {
        // sgn restores the sign of the score, and inv_scale undoes the integer scale.
        if constexpr (std::is_same_v<T, float>) h.score = sgn * best[k];
        else h.score = sgn * (static_cast<float>(best[k]) * inv_scale);
        // Turns -0.0 into +0.0.
        if (h.score == 0.0f) h.score = 0.0f;
        if constexpr (Ident) h.identical = bestN[k];
        if constexpr (Aln) h.aligned = bestA[k];
      }
      hits[c] = h;
      // A 16-bit best at or over sat_limit may have clipped, so its chain is listed for a 32-bit
      // rerun.
      if (P.sat_limit > 0 && static_cast<int>(best[k]) >= P.sat_limit) saturated.push_back(c);
      // Clears lane k down the whole column, so that the next chain starts from the start state.
      for (int i = 0; i <= n; ++i) {
        Row& r = rows[static_cast<size_t>(i)];
        r.D[k] = T(0);
        r.Q[k] = Qstart[k];
        r.ch[k] = C(CH_START);
        r.nd[k] = r.nq[k] = r.ad[k] = r.aq[k] = C(0);
      }
      best[k] = T(0);
      bi[k] = bestN[k] = bestA[k] = C(0);
      if (!load(k)) --active;
    }
  }
}

// The score alone, for the `align_lingp` rule when its gap rule is idle (a gap
// never opens right after a gap in the same direction when opening costs at
// least as much as extending, so the cell is the plain maximum of the diagonal
// step, the two gaps and zero).  64-byte lanes of 8, 16 or 32 bits; the scores
// of a column come from the rows of the score table permuted by the lanes'
// residue types.  A lane whose best comes near the top of its width is listed
// in `over` (its score is then not final) and done again in wider lanes.
template <class T>
struct LeanParams {
  typedef T V __attribute__((vector_size(64)));
  static constexpr int K = 64 / static_cast<int>(sizeof(T));
  // Table rows are one vector for 8-bit lanes (64 entries) and 16-bit lanes (32 entries), and two
  // vectors for 32-bit lanes (2 × 16). Each row therefore covers types 0..21.
  static constexpr int ROW = K >= 32 ? K : 2 * K;  // table row: one or two vectors
  alignas(64) T tab[NT + 1][ROW]{};                // tab[a][b]: query type a against chain type b (1..21)
  T G{}, E{}, NEG{};
  int limit = 0;  // best that asks for wider lanes (0: none)
};

// The two rows of a lane kernel (scores D and the horizontal-gap row Qr,
// n + 1 vectors each), 64-byte aligned.
template <class V>
struct LaneRows {
  void* p;
  V* D;
  V* Qr;
  // One allocation holds both rows, with Qr directly after D.
  explicit LaneRows(int n) : p(std::aligned_alloc(64, sizeof(V) * 2 * (static_cast<size_t>(n) + 1))) {
    if (!p) throw std::bad_alloc();
    D = static_cast<V*>(p);
    Qr = D + (n + 1);
  }
  LaneRows(const LaneRows&) = delete;
  LaneRows& operator=(const LaneRows&) = delete;
  ~LaneRows() { std::free(p); }
};

// The query's profile for the chain residues in the lanes: prof[a] holds, in
// lane k, the score of query type a against the residue type idx[k].
template <class T>
inline __attribute__((always_inline)) void lane_profile(const LeanParams<T>& P, const typename LeanParams<T>::V& idx,
                                                        typename LeanParams<T>::V* prof) {
  using V = typename LeanParams<T>::V;
  constexpr int K = LeanParams<T>::K;
  for (int a = 1; a <= NT; ++a) {
    if constexpr (K >= 32) {
      V row;
      __builtin_memcpy(&row, P.tab[a], sizeof row);
      // __builtin_shuffle gives lane k the entry idx[k] of the row. With two operands the index
      // runs over both vectors, 0..2K-1.
      prof[a] = __builtin_shuffle(row, idx);
    } else {
      V lo, hi;
      __builtin_memcpy(&lo, P.tab[a], sizeof lo);
      __builtin_memcpy(&hi, P.tab[a] + K, sizeof hi);
      prof[a] = __builtin_shuffle(lo, hi, idx);
    }
  }
}

// Score-only form of the lingp recurrence, with no choice tracking because the gap rule is idle.
// Chains whose best nears the top of T are listed in over. Their hit is still written, and the
// wider pass overwrites it.
template <class T>
inline __attribute__((always_inline)) void lean_body(const LeanParams<T>& P, const Query& q,
                                                     const LocalChain* chains, const int* todo, int ntodo,
                                                     LocalHit* hits, float sgn, float inv_scale,
                                                     std::vector<int>& over) {
  using V = typename LeanParams<T>::V;
  constexpr int K = LeanParams<T>::K;
  const int n = q.n;
  const LaneRows<V> rows(n);
  V* const D = rows.D;
  V* const Qr = rows.Qr;
  const V zero = V{} + T(0), NEGv = V{} + P.NEG, Gv = V{} + P.G, Ev = V{} + P.E;
  for (int i = 0; i <= n; ++i) {
    D[i] = zero;
    // Qr starts at NEG, so the first column's horizontal gap can only open.
    Qr[i] = NEGv;
  }
  V prof[NT + 1];
  prof[0] = zero;
  int chain_of[K], pos[K];
  V best = zero;
  int next = 0;
  auto load = [&](int k) -> bool {
    while (next < ntodo) {
      const int c = todo[next++];
      if (chains[c].length <= 0 || n <= 0) {
        hits[c] = LocalHit{};
        continue;
      }
      chain_of[k] = c;
      pos[k] = 0;
      return true;
    }
    chain_of[k] = -1;
    return false;
  };
  int active = 0;
  for (int k = 0; k < K; ++k)
    if (load(k)) ++active;
  while (active > 0) {
    V idx;
    for (int k = 0; k < K; ++k)
      idx[k] = static_cast<T>(chain_of[k] >= 0 ? mapped_type(chains[chain_of[k]].types[pos[k]]) : NT);
    lane_profile(P, idx, prof);
    V diag = zero, up = zero, Pv = NEGv;
    for (int i = 1; i <= n; ++i) {
      const V left = D[i];
      const V w = prof[q.t[i]];
      const V ov = up + Gv, ev = Pv + Ev;
      Pv = ov > ev ? ov : ev;
      const V oh = left + Gv, eh = Qr[i] + Ev;
      const V Qv = oh > eh ? oh : eh;
      const V dg = diag + w;
      V dv = dg > Pv ? dg : Pv;
      dv = dv > Qv ? dv : Qv;
      // The floor at zero makes the score local.
      dv = dv > zero ? dv : zero;
      best = best > dv ? best : dv;
      diag = left;
      D[i] = dv;
      Qr[i] = Qv;
      up = dv;
    }
    for (int k = 0; k < K; ++k) {
      const int c = chain_of[k];
      if (c < 0) continue;
      if (++pos[k] < chains[c].length) continue;
      LocalHit h;
      h.found = best[k] > 0;
      if (h.found) {
        h.score = sgn * (static_cast<float>(best[k]) * inv_scale);
        if (h.score == 0.0f) h.score = 0.0f;
      }
      hits[c] = h;
      // The lane's best reached the limit, so the next wider width takes this chain.
      if (P.limit > 0 && static_cast<int>(best[k]) >= P.limit) over.push_back(c);
      for (int i = 0; i <= n; ++i) {
        D[i][k] = T(0);
        Qr[i][k] = P.NEG;
      }
      best[k] = T(0);
      if (!load(k)) --active;
    }
  }
}

// Three copies of each kernel: for AVX-512 with VBMI, for AVX2, and for the baseline. run_lean
// picks one through lean_level.
#define TRV_LEAN(T, NAME)                                                                                       \
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void NAME##_vbmi(                                    \
      const LeanParams<T>& P, const Query& q, const LocalChain* chains, const int* todo, int ntodo,            \
      LocalHit* hits, float sgn, float inv_scale, std::vector<int>& over) {                                    \
    lean_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, over);                                       \
  }                                                                                                            \
  __attribute__((target("avx2"))) void NAME##_avx2(const LeanParams<T>& P, const Query& q,                    \
                                                   const LocalChain* chains, const int* todo, int ntodo,       \
                                                   LocalHit* hits, float sgn, float inv_scale,                 \
                                                   std::vector<int>& over) {                                   \
    lean_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, over);                                       \
  }                                                                                                            \
  void NAME##_base(const LeanParams<T>& P, const Query& q, const LocalChain* chains, const int* todo,          \
                   int ntodo, LocalHit* hits, float sgn, float inv_scale, std::vector<int>& over) {            \
    lean_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, over);                                       \
  }
TRV_LEAN(int8_t, lean8)
TRV_LEAN(int16_t, lean16)
TRV_LEAN(int32_t, lean32)
#undef TRV_LEAN

// Global scores of the `align_lingp` rule (no band, the gap rule idle as in
// the lean kernels): the same lanes with the start row and column of the
// global recurrence (no end gap is free beyond the overhang) and no floor at
// zero.  The end cell is the best of D(m, n), D(i, n) for the last
// `overhang` rows and D(m, j) for the last `overhang` columns; `tail` keeps
// each lane's best D(m, j) over those columns.  edge[x] is the start value
// of row or column x.
template <class T>
inline __attribute__((always_inline)) void global_body(const LeanParams<T>& P, const Query& q,
                                                       const LocalChain* chains, const int* todo, int ntodo,
                                                       LocalHit* hits, float sgn, float inv_scale, int oh,
                                                       const T* edge) {
  using V = typename LeanParams<T>::V;
  constexpr int K = LeanParams<T>::K;
  const int n = q.n;
  const LaneRows<V> rows(n);
  V* const D = rows.D;
  V* const Qr = rows.Qr;
  const V NEGv = V{} + P.NEG, Gv = V{} + P.G, Ev = V{} + P.E;
  for (int i = 0; i <= n; ++i) {
    // Row i starts at edge[i], the global start value of query row i.
    D[i] = V{} + edge[i];
    Qr[i] = NEGv;
  }
  V prof[NT + 1];
  int chain_of[K], pos[K];
  // posv is each lane's 1-based column number, and tail keeps the best last-row value from column
  // from onward.
  V tail = NEGv, from = V{} + T(0), posv = V{} + T(0);
  int next = 0;
  auto load = [&](int k) -> bool {
    // There is no empty-chain test here: global_scan returns false for any chain shorter than 1
    // before a kernel runs.
    while (next < ntodo) {
      const int c = todo[next++];
      chain_of[k] = c;
      pos[k] = 0;
      posv[k] = T(1);
      // For example, length 100 and oh 5 give from = 95, so columns 95..100 feed the tail.
      from[k] = static_cast<T>(std::max(chains[c].length - oh, 1));
      return true;
    }
    chain_of[k] = -1;
    posv[k] = T(0);
    from[k] = T(1);
    return false;
  };
  int active = 0;
  for (int k = 0; k < K; ++k)
    if (load(k)) ++active;
  // The rows of the last column whose value may end the alignment, from max(n - oh, 1) to n.
  const int lo_row = std::max(n - oh, 1);
  while (active > 0) {
    V idx, diag, up;
    for (int k = 0; k < K; ++k) {
      const bool on = chain_of[k] >= 0;
      idx[k] = static_cast<T>(on ? mapped_type(chains[chain_of[k]].types[pos[k]]) : NT);
      // The top of column pos + 1 comes from edge: the diagonal is edge[pos], and the cell above
      // row 1 is edge[pos + 1].
      diag[k] = on ? edge[pos[k]] : T(0);
      up[k] = on ? edge[pos[k] + 1] : T(0);
    }
    lane_profile(P, idx, prof);
    V Pv = NEGv;
    for (int i = 1; i <= n; ++i) {
      const V left = D[i];
      const V w = prof[q.t[i]];
      const V ov = up + Gv, ev = Pv + Ev;
      Pv = ov > ev ? ov : ev;
      const V oh2 = left + Gv, eh = Qr[i] + Ev;
      const V Qv = oh2 > eh ? oh2 : eh;
      const V dg = diag + w;
      V dv = dg > Pv ? dg : Pv;
      dv = dv > Qv ? dv : Qv;
      diag = left;
      D[i] = dv;
      Qr[i] = Qv;
      up = dv;
    }
    const V last = D[n];
    // The two masks are joined with &, so a column counts only from from onward and only when it
    // raises the tail.
    tail = (posv >= from) & (last > tail) ? last : tail;
    posv += T(1);
    for (int k = 0; k < K; ++k) {
      const int c = chain_of[k];
      if (c < 0) continue;
      if (++pos[k] < chains[c].length) continue;
      // The end value is the best of the tail and of rows lo_row..n of the last column; the corner
      // cell is among those rows.
      T best = tail[k];
      for (int i = lo_row; i <= n; ++i) best = std::max(best, D[i][k]);
      LocalHit h;
      // A global alignment always exists, so every chain is reported as found.
      h.found = true;
      h.score = sgn * (static_cast<float>(best) * inv_scale);
      if (h.score == 0.0f) h.score = 0.0f;
      hits[c] = h;
      for (int i = 0; i <= n; ++i) {
        D[i][k] = edge[i];
        Qr[i][k] = P.NEG;
      }
      tail[k] = P.NEG;
      if (!load(k)) --active;
    }
  }
}

#define TRV_GLOBAL(T, NAME)                                                                                     \
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void NAME##_vbmi(                                    \
      const LeanParams<T>& P, const Query& q, const LocalChain* chains, const int* todo, int ntodo,            \
      LocalHit* hits, float sgn, float inv_scale, int oh, const T* edge) {                                     \
    global_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, oh, edge);                                 \
  }                                                                                                            \
  __attribute__((target("avx2"))) void NAME##_avx2(const LeanParams<T>& P, const Query& q,                    \
                                                   const LocalChain* chains, const int* todo, int ntodo,       \
                                                   LocalHit* hits, float sgn, float inv_scale, int oh,         \
                                                   const T* edge) {                                            \
    global_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, oh, edge);                                 \
  }                                                                                                            \
  void NAME##_base(const LeanParams<T>& P, const Query& q, const LocalChain* chains, const int* todo,          \
                   int ntodo, LocalHit* hits, float sgn, float inv_scale, int oh, const T* edge) {             \
    global_body<T>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, oh, edge);                                 \
  }
TRV_GLOBAL(int16_t, global16)
TRV_GLOBAL(int32_t, global32)
#undef TRV_GLOBAL

int test_limit_or(int real) {
  const int t = local_scan_detail::test_saturation_limit;
  return t > 0 ? std::min(real, t) : real;
}

// Which of the lean kernels' instruction sets this processor runs: 2 the
// 64-byte permutes, 1 AVX2, 0 the baseline.
int lean_level() {
  // A function-local static, so the processor is queried only on the first call.
  static const int level = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")
                               ? 2
                               : __builtin_cpu_supports("avx2") ? 1 : 0;
  return level;
}

template <class T>
void run_lean(const LeanParams<T>& P, const Query& q, std::span<const LocalChain> chains, const std::vector<int>& todo,
              std::span<LocalHit> hits, float sgn, float inv_scale, std::vector<int>& over) {
  const int nt = static_cast<int>(todo.size());
  const int level = lean_level();
#define TRV_LEAN_CALL(NAME)                                                                                   \
  (level == 2   ? NAME##_vbmi(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, over)      \
   : level == 1 ? NAME##_avx2(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, over)      \
                : NAME##_base(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, over))
  // The width is chosen at compile time from T, and the instruction set at run time.
  if constexpr (std::is_same_v<T, int8_t>) TRV_LEAN_CALL(lean8);
  else if constexpr (std::is_same_v<T, int16_t>) TRV_LEAN_CALL(lean16);
  else TRV_LEAN_CALL(lean32);
#undef TRV_LEAN_CALL
}

// One entry point per lane kind and rule, each built for three instruction
// sets and picked at run time.
#define TRV_SWEEP_ARGS                                                                                          \
  const Params<T>&P, const Query &q, const LocalChain *chains, const int *todo, int ntodo, LocalHit *hits,      \
      float sgn, float inv_scale, std::vector<int> &saturated
#define TRV_SWEEP(NAME, TT, R, ID, AL)                                                                          \
  template <class T>                                                                                           \
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void NAME##_wide(TRV_SWEEP_ARGS) {                    \
    sweep_body<T, R, ID, AL>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);                       \
  }                                                                                                            \
  template <class T>                                                                                           \
  __attribute__((target("avx2"))) void NAME##_avx2(TRV_SWEEP_ARGS) {                                           \
    sweep_body<T, R, ID, AL>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);                       \
  }                                                                                                            \
  template <class T>                                                                                           \
  void NAME##_base(TRV_SWEEP_ARGS) {                                                                           \
    sweep_body<T, R, ID, AL>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);                       \
  }                                                                                                            \
  void NAME(const Params<TT>& P, const Query& q, const LocalChain* chains, const int* todo, int ntodo,         \
            LocalHit* hits, float sgn, float inv_scale, std::vector<int>& saturated) {                         \
    const int level = lean_level();                                                                            \
    if (level == 2) NAME##_wide<TT>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);               \
    else if (level == 1) NAME##_avx2<TT>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);          \
    else NAME##_base<TT>(P, q, chains, todo, ntodo, hits, sgn, inv_scale, saturated);                          \
  }
// Eight variants. lingp comes with or without identities in 16-bit, 32-bit and float lanes. sw
// counts identities and aligned pairs in 16-bit and 32-bit lanes.
TRV_SWEEP(sweep_l16_id, int16_t, LocalRule::lingp, true, false)
TRV_SWEEP(sweep_l32_id, int32_t, LocalRule::lingp, true, false)
TRV_SWEEP(sweep_lf_id, float, LocalRule::lingp, true, false)
TRV_SWEEP(sweep_l16, int16_t, LocalRule::lingp, false, false)
TRV_SWEEP(sweep_l32, int32_t, LocalRule::lingp, false, false)
TRV_SWEEP(sweep_lf, float, LocalRule::lingp, false, false)
TRV_SWEEP(sweep_s16, int16_t, LocalRule::sw, true, true)
TRV_SWEEP(sweep_s32, int32_t, LocalRule::sw, true, true)
#undef TRV_SWEEP
#undef TRV_SWEEP_ARGS

template <class T>
void run_sweep(const Params<T>& P, const Query& q, std::span<const LocalChain> chains, const std::vector<int>& todo,
               std::span<LocalHit> hits, const LocalScanSettings& s, float sgn, float inv_scale,
               std::vector<int>& saturated) {
  const int nt = static_cast<int>(todo.size());
  const bool lingp = s.rule == LocalRule::lingp;
  if constexpr (std::is_same_v<T, int16_t>) {
    // sw always counts identities and aligned pairs. lingp counts identities only when asked, and
    // never aligned pairs.
    if (!lingp) sweep_s16(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
    else if (s.identity) sweep_l16_id(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
    else sweep_l16(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    if (!lingp) sweep_s32(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
    else if (s.identity) sweep_l32_id(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
    else sweep_l32(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
  } else {
    if (s.identity) sweep_lf_id(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
    else sweep_lf(P, q, chains.data(), todo.data(), nt, hits.data(), sgn, inv_scale, saturated);
  }
}

float mat(const LocalScanSettings& s, int a, int b) {
  // The matrix is stored with a running fastest: entry (a, b) is at (a - 1) + 21 (b - 1).
  return s.matrix[static_cast<size_t>(a - 1) + static_cast<size_t>(NT) * static_cast<size_t>(b - 1)];
}

// Lane values of the `align_lingp` rule: v' = sgn * (score + offset) * scale.
template <class T>
Params<T> lingp_params(const LocalScanSettings& s, float sgn, float scale, int sat_limit) {
  // Each entry is sgn × (score + offset) × scale. For example, score 5, offset 1, sgn -1 and scale
  // 10 give -60.
  Params<T> P;
  for (int a = 1; a <= NT; ++a)
    for (int b = 1; b <= NT; ++b) {
      const float w = mat(s, a, b) + s.offset;
      if constexpr (std::is_same_v<T, float>) P.tab[a][b] = sgn * w;
      else P.tab[a][b] = static_cast<T>(sgn * w * scale);
    }
  // G is the cost of a new gap: intro plus one extension.
  const float gsum = s.gap_intro + s.gap_ext;
  if constexpr (std::is_same_v<T, float>) {
    P.G = sgn * gsum;
    P.E = sgn * s.gap_ext;
    P.NEG = -std::numeric_limits<float>::infinity();
  } else {
    P.G = static_cast<T>(sgn * gsum * scale);
    P.E = static_cast<T>(sgn * s.gap_ext * scale);
    P.NEG = std::is_same_v<T, int16_t> ? T(-30000) : static_cast<T>(-(1 << 30));
  }
  P.sat_limit = sat_limit;
  return P;
}

// Lean-lane values of the `align_lingp` rule (integer lanes only).
template <class T>
LeanParams<T> lean_params(const LocalScanSettings& s, float sgn, float scale, int limit) {
  LeanParams<T> P;
  for (int a = 1; a <= NT; ++a) {
    // Index 0 and indices above 21 map to type 21, so each padded table entry holds a real score.
    for (int b = 0; b < LeanParams<T>::ROW; ++b) {
      const int bt = mapped_type(b);
      P.tab[a][b] = static_cast<T>(sgn * (mat(s, a, bt) + s.offset) * scale);
    }
  }
  P.G = static_cast<T>(sgn * (s.gap_intro + s.gap_ext) * scale);
  P.E = static_cast<T>(sgn * s.gap_ext * scale);
  P.NEG = std::is_same_v<T, int8_t> ? T(-100) : std::is_same_v<T, int16_t> ? T(-30000) : static_cast<T>(-(1 << 30));
  P.limit = limit;
  return P;
}

// Lane values of the `align_lingp_sw` rule: whole numbers as given.
template <class T>
Params<T> sw_params(const LocalScanSettings& s, int sat_limit) {
  Params<T> P;
  // sw values are truncated to int and used without a scale.
  const int o = static_cast<int>(s.offset);
  for (int a = 1; a <= NT; ++a)
    for (int b = 1; b <= NT; ++b) P.tab[a][b] = static_cast<T>(static_cast<int>(mat(s, a, b)) + o);
  P.G = static_cast<T>(static_cast<int>(s.gap_intro) + static_cast<int>(s.gap_ext));
  P.E = static_cast<T>(static_cast<int>(s.gap_ext));
  P.NEG = T(-30000);
  P.sat_limit = sat_limit;
  return P;
}

// The striped pair kernel: query position q = s + k * seg sits in lane k of
// segment s; a column of the chain is one pass over the segments, then the
// gap down the query is carried across the lanes until it can change nothing.
typedef int16_t V16 __attribute__((vector_size(64)));
// 32 lanes of 16 bits fill a 64-byte vector.
constexpr int K16 = 32;
constexpr int16_t NEG16 = -30000;

inline __attribute__((always_inline)) void lanes_up(V16& v, const V16& fill) {
  // Lane k takes lane k - 1; lane 0 takes fill's lane 0.
  const V16 idx = {32, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  // Index 32 selects lane 0 of fill, and indices 0..30 shift v up by one lane.
  v = __builtin_shuffle(v, fill, idx);
}

// True if any lane of a exceeds the same lane of b; the mask is compared with zero byte by byte.
inline __attribute__((always_inline)) bool any_above(const V16& a, const V16& b) {
  const V16 m = a > b;
  const V16 z{};
  return __builtin_memcmp(&m, &z, sizeof m) != 0;
}

// Striped local score of one pair in 16-bit lanes. After each chain column, a correction pass
// carries the vertical gap F across segment and lane boundaries while any lane could still gain
// from it. work must hold 25 × seg vectors: 22 × seg for the profile, then seg each for H1, H2 and
// Ev. The result is the best cell, floored at 0.
inline __attribute__((always_inline)) int striped_body(const PairScoring& p, const int* qt, int m, const int* ct,
                                                       int n, V16* work) {
  // For example, m = 70 gives seg = 3. The lanes then reach positions up to 2 + 31 × 3 = 95, and
  // positions 70..95 are padding.
  const int seg = (m + K16 - 1) / K16;
  V16* prof = work;               // 22 x seg
  V16* H1 = prof + 22 * seg;
  V16* H2 = H1 + seg;
  V16* Ev = H2 + seg;
  for (int a = 0; a <= NT; ++a)
    for (int s = 0; s < seg; ++s) {
      V16 v;
      for (int k = 0; k < K16; ++k) {
        const int q = s + k * seg;
        // Padding positions score -2000, so they do not raise a path.
        v[k] = q < m ? p.tab[mapped_type(qt[q])][a] : static_cast<int16_t>(-2000);
      }
      prof[a * seg + s] = v;
    }
  const V16 zero = V16{} + int16_t(0), NEGv = V16{} + NEG16, Gv = V16{} + p.G, Ex = V16{} + p.E;
  for (int s = 0; s < seg; ++s) {
    H1[s] = zero;
    H2[s] = zero;
    Ev[s] = NEGv;
  }
  V16 best = zero;
  V16* Hload = H1;
  V16* Hstore = H2;
  for (int j = 0; j < n; ++j) {
    const V16* col = prof + mapped_type(ct[j]) * seg;
    V16 vF = NEGv;
    // The previous column's last segment, shifted up one lane, gives each lane its diagonal. Lane
    // 0 takes 0, the zero top row.
    V16 vH = Hload[seg - 1];
    lanes_up(vH, zero);
    for (int s = 0; s < seg; ++s) {
      vH = vH + col[s];
      const V16 e = Ev[s];
      vH = vH > e ? vH : e;
      vH = vH > vF ? vH : vF;
      vH = vH > zero ? vH : zero;
      best = best > vH ? best : vH;
      Hstore[s] = vH;
      const V16 open = vH + Gv;
      const V16 ee = e + Ex;
      Ev[s] = ee > open ? ee : open;
      const V16 ff = vF + Ex;
      vF = ff > open ? ff : open;
      // The previous column's H for this segment becomes the diagonal for the next segment.
      vH = Hload[s];
    }
    // The gap down the query across the lanes.
    lanes_up(vF, NEGv);
    int s = 0;
    // The pass ends when no lane of F can beat H plus an opening, or after (K16 + 1) × seg steps
    // at most.
    for (int guard = 0; guard <= (K16 + 1) * seg; ++guard) {
      V16 h = Hstore[s];
      if (!any_above(vF, h + Gv)) break;
      h = h > vF ? h : vF;
      Hstore[s] = h;
      const V16 open = h + Gv;
      const V16 e = Ev[s];
      Ev[s] = e > open ? e : open;
      const V16 ff = vF + Ex;
      // F is held at or above NEG, so repeated extensions over many passes stay within 16 bits.
      vF = ff > NEGv ? ff : NEGv;
      if (++s == seg) {
        s = 0;
        lanes_up(vF, NEGv);
      }
    }
    // This column's H becomes the next column's H to load.
    std::swap(Hload, Hstore);
  }
  int b = 0;
  // The best over the lanes, starting from 0.
  for (int k = 0; k < K16; ++k) b = std::max(b, static_cast<int>(best[k]));
  return b;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int striped_vbmi(const PairScoring& p, const int* qt, int m,
                                                                          const int* ct, int n, V16* work) {
  return striped_body(p, qt, m, ct, n, work);
}
__attribute__((target("avx2"))) int striped_avx2(const PairScoring& p, const int* qt, int m, const int* ct, int n,
                                                 V16* work) {
  return striped_body(p, qt, m, ct, n, work);
}
int striped_base(const PairScoring& p, const int* qt, int m, const int* ct, int n, V16* work) {
  return striped_body(p, qt, m, ct, n, work);
}

// The integer scale of the `align_lingp` rule for these settings (0: none)
// and the largest lane step at that scale.
int lingp_scale(const LocalScanSettings& s, int longest_path, double& vmax) {
  std::vector<float> values;
  values.reserve(NT * NT);
  for (int b = 1; b <= NT; ++b)
    for (int a = 1; a <= NT; ++a) values.push_back(mat(s, a, b));
  double mx_s = 0.0;
  const int scale = dp_detail::integer_scale(values, s.offset, mx_s);
  if (scale <= 0) return 0;
  const float scalars[] = {s.gap_intro, s.gap_ext, s.gap_intro + s.gap_ext, 0.0f};
  double mx_g = 0.0;
  const int sg = dp_detail::integer_scale(scalars, 0.0f, mx_g);
  // An sg of 0 means the gap values have no integer scale, and the caller then uses no integer
  // lanes.
  if (sg == 0) return 0;
  const int sc = std::max(scale, sg);
  vmax = std::max(mx_s * sc / scale, mx_g * sc / sg);
  return static_cast<double>(longest_path) * vmax < 8388608.0 ? sc : 0;
}

}  // namespace

// Global lingp scores in lean lanes. It returns false before writing any hit when the rule, an
// empty query or chain, the scale, or the gap condition excludes these lanes.
bool global_scan(std::span<const int> query, std::span<const LocalChain> chains, const LocalScanSettings& settings,
                 int overhang, std::span<LocalHit> hits) {
  using namespace local_scan_detail;
  last_rescans = 0;
  const int n = static_cast<int>(query.size());
  if (settings.rule != LocalRule::lingp || n < 1) return false;
  int maxlen = 0;
  for (const LocalChain& c : chains) {
    if (c.length < 1) return false;
    maxlen = std::max(maxlen, c.length);
  }
  // sgn is +1 when factor is negative and -1 otherwise. The lanes maximise sgn times the score.
  const float sgn = settings.factor < 0.0f ? 1.0f : -1.0f;
  double vmax = 0.0;
  const int scale = lingp_scale(settings, n + maxlen + 2, vmax);
  if (scale <= 0) return false;
  const float fs = static_cast<float>(scale);
  // Returns false when opening a gap scores above extending one in lane units, because the lean
  // recurrence needs the gap rule to be idle.
  if (!(sgn * (settings.gap_intro + settings.gap_ext) * fs <= sgn * settings.gap_ext * fs)) return false;
  std::vector<int> qt(static_cast<size_t>(n) + 1, NT);
  for (int i = 1; i <= n; ++i) qt[static_cast<size_t>(i)] = mapped_type(query[static_cast<size_t>(i - 1)]);
  const Query q{qt.data(), nullptr, n};
  const int oh = std::max(overhang, 0);
  // The start values of rows and columns 0..longest.
  const int top = std::max(n, maxlen) + 1;
  std::vector<int32_t> edge(static_cast<size_t>(top) + 1);
  const long intro = std::lround(sgn * settings.gap_intro * fs), ext = std::lround(sgn * settings.gap_ext * fs);
  // edge[x] is 0 up to the overhang, then one intro plus one extension for each position beyond
  // it. For example, oh 2, intro -10, ext -1, scale 1 and sgn 1 give edge[5] = -10 - 3 = -13.
  for (int x = 0; x <= top; ++x)
    edge[static_cast<size_t>(x)] = x <= oh ? 0 : static_cast<int32_t>(intro + ext * (x - oh));
  // Chains whose every path sum fits 16-bit lanes go there, the others into
  // 32-bit lanes; longest first in each.
  const int limit16 = test_saturation_limit > 0 ? test_saturation_limit : SATURATION;
  std::vector<int> narrow, wide;
  for (size_t c = 0; c < chains.size(); ++c) {
    const double reach = static_cast<double>(n + chains[c].length + 2) * vmax;
    (vmax <= SMALL_VALUE && reach <= limit16 ? narrow : wide).push_back(static_cast<int>(c));
  }
  auto longest_first = [&](std::vector<int>& v) {
    std::stable_sort(v.begin(), v.end(), [&](int a, int b) {
      return chains[static_cast<size_t>(a)].length > chains[static_cast<size_t>(b)].length;
    });
  };
  longest_first(narrow);
  longest_first(wide);
  const float inv = 1.0f / fs;
  const int level = lean_level();
  // When any chain used 16-bit lanes, 16 is reported and the 32-bit chains count as rescans.
  last_lane_bits = narrow.empty() ? 32 : 16;
  last_rescans = narrow.empty() ? 0 : static_cast<int>(wide.size());
  if (!narrow.empty()) {
    const LeanParams<int16_t> P = lean_params<int16_t>(settings, sgn, fs, 0);
    std::vector<int16_t> e16(edge.begin(), edge.end());
    const int nt = static_cast<int>(narrow.size());
    if (level == 2) global16_vbmi(P, q, chains.data(), narrow.data(), nt, hits.data(), sgn, inv, oh, e16.data());
    else if (level == 1) global16_avx2(P, q, chains.data(), narrow.data(), nt, hits.data(), sgn, inv, oh, e16.data());
    else global16_base(P, q, chains.data(), narrow.data(), nt, hits.data(), sgn, inv, oh, e16.data());
  }
  if (!wide.empty()) {
    const LeanParams<int32_t> P = lean_params<int32_t>(settings, sgn, fs, 0);
    const int nt = static_cast<int>(wide.size());
    if (level == 2) global32_vbmi(P, q, chains.data(), wide.data(), nt, hits.data(), sgn, inv, oh, edge.data());
    else if (level == 1) global32_avx2(P, q, chains.data(), wide.data(), nt, hits.data(), sgn, inv, oh, edge.data());
    else global32_base(P, q, chains.data(), wide.data(), nt, hits.data(), sgn, inv, oh, edge.data());
  }
  return true;
}

// Local score of the query against each chain, written to hits at the chain's own index. sw uses
// its values as whole numbers. lingp is scaled to integers when it can be; it takes the lean
// score-only kernels when no counts are asked and the gap rule is idle, and otherwise the sweep in
// 16-bit, 32-bit or float lanes. 16-bit chains that may have clipped are rerun in wider lanes,
// overwriting their first hits.
void local_scan(std::span<const int> query, std::span<const LocalChain> chains, const LocalScanSettings& settings,
                std::span<LocalHit> hits) {
  using namespace local_scan_detail;
  last_rescans = 0;
  const int n = static_cast<int>(query.size());
  std::vector<int> qt(static_cast<size_t>(n) + 1, NT), qraw(static_cast<size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    qraw[static_cast<size_t>(i)] = query[static_cast<size_t>(i - 1)];
    qt[static_cast<size_t>(i)] = mapped_type(query[static_cast<size_t>(i - 1)]);
  }
  const Query q{qt.data(), qraw.data(), n};
  std::vector<int> todo(chains.size());
  int maxlen = 0;
  for (size_t c = 0; c < chains.size(); ++c) {
    todo[c] = static_cast<int>(c);
    maxlen = std::max(maxlen, chains[c].length);
  }
  // Longest chains first: the lanes then run out of work together.
  std::stable_sort(todo.begin(), todo.end(),
                   [&](int a, int b) { return chains[static_cast<size_t>(a)].length > chains[static_cast<size_t>(b)].length; });
  const int sat = test_saturation_limit > 0 ? test_saturation_limit : SATURATION;
  std::vector<int> saturated;

  if (settings.rule == LocalRule::sw) {
    // vmax is the largest magnitude of a single sw step: a gap opening, an extension, or a matrix
    // entry plus the offset.
    int vmax = std::max(std::abs(static_cast<int>(settings.gap_intro) + static_cast<int>(settings.gap_ext)),
                        std::abs(static_cast<int>(settings.gap_ext)));
    for (int a = 1; a <= NT; ++a)
      for (int b = 1; b <= NT; ++b)
        vmax = std::max(vmax, std::abs(static_cast<int>(mat(settings, a, b)) + static_cast<int>(settings.offset)));
    // QUERY16_MAX keeps row numbers and counts within 16 bits.
    if (vmax <= SMALL_VALUE && n <= QUERY16_MAX) {
      last_lane_bits = 16;
      run_sweep(sw_params<int16_t>(settings, sat), q, chains, todo, hits, settings, 1.0f, 1.0f, saturated);
      if (!saturated.empty()) {
        last_rescans = static_cast<int>(saturated.size());
        std::vector<int> again;
        // The 32-bit rerun covers only the listed chains and has no limit of its own.
        run_sweep(sw_params<int32_t>(settings, 0), q, chains, saturated, hits, settings, 1.0f, 1.0f, again);
      }
    } else {
      last_lane_bits = 32;
      run_sweep(sw_params<int32_t>(settings, 0), q, chains, todo, hits, settings, 1.0f, 1.0f, saturated);
    }
    return;
  }

  // The integer rule of `align_lingp`.
  const float sgn = settings.factor < 0.0f ? 1.0f : -1.0f;
  std::vector<float> values;
  values.reserve(NT * NT);
  for (int b = 1; b <= NT; ++b)
    for (int a = 1; a <= NT; ++a) values.push_back(mat(settings, a, b));
  double mx_s = 0.0;
  int scale = dp_detail::integer_scale(values, settings.offset, mx_s);
  double vmax = 0.0;
  if (scale > 0) {
    const float scalars[] = {settings.gap_intro, settings.gap_ext, settings.gap_intro + settings.gap_ext, 0.0f};
    double mx_g = 0.0;
    const int sg = dp_detail::integer_scale(scalars, 0.0f, mx_g);
    if (sg == 0) {
      scale = 0;
    } else {
      const int sc = std::max(scale, sg);
      vmax = std::max(mx_s * sc / scale, mx_g * sc / sg);
      scale = (static_cast<double>(n + maxlen + 2) * vmax < 8388608.0) ? sc : 0;
    }
  }
  // The lean kernels need an integer scale, no counts, and a gap opening no better than an
  // extension.
  if (scale > 0 && !settings.identity && !settings.aligned &&
      sgn * (settings.gap_intro + settings.gap_ext) * static_cast<float>(scale) <=
          sgn * settings.gap_ext * static_cast<float>(scale)) {
    // The score alone: the narrowest lanes the values allow, the lanes that
    // come near their top done again in wider ones.
    const float inv = 1.0f / static_cast<float>(scale);
    const float fs = static_cast<float>(scale);
    auto limit = [&](int real) { return test_saturation_limit > 0 ? std::min(real, test_saturation_limit) : real; };
    // Each width takes the chains the narrower one could not finish.
    std::vector<int> list = todo;
    bool first = true;
    auto width = [&](auto lane_type, int bits, int real_limit) {
      using T = decltype(lane_type);
      // After the first width, an empty list means that every chain is final.
      if (!first && list.empty()) return;
      if (first) last_lane_bits = bits;
      else last_rescans += static_cast<int>(list.size());
      first = false;
      std::vector<int> over;
      run_lean(lean_params<T>(settings, sgn, fs, real_limit > 0 ? limit(real_limit) : 0), q, chains, list, hits,
               sgn, inv, over);
      list.swap(over);
    };
    // 8-bit lanes run only for steps up to 24, with a rerun limit of 127 - vmax so that the next
    // step cannot pass 127. For example, vmax 20 gives a limit of 107.
    if (vmax <= SMALL_BYTE) width(int8_t{}, 8, 127 - static_cast<int>(vmax));
    // This width runs when vmax is at most 2000. It is either the first width or the rerun of the
    // 8-bit list.
    if (vmax <= SMALL_VALUE) width(int16_t{}, 16, SATURATION);
    // 32-bit lanes take whatever remains with no limit, so every chain ends final.
    width(int32_t{}, 32, 0);
    return;
  }
  if (scale > 0) {
    const float inv = 1.0f / static_cast<float>(scale);
    if (vmax <= SMALL_VALUE && n <= QUERY16_MAX) {
      last_lane_bits = 16;
      run_sweep(lingp_params<int16_t>(settings, sgn, static_cast<float>(scale), sat), q, chains, todo, hits, settings,
                sgn, inv, saturated);
      if (!saturated.empty()) {
        last_rescans = static_cast<int>(saturated.size());
        std::vector<int> again;
        run_sweep(lingp_params<int32_t>(settings, sgn, static_cast<float>(scale), 0), q, chains, saturated, hits,
                  settings, sgn, inv, again);
      }
    } else {
      last_lane_bits = 32;
      run_sweep(lingp_params<int32_t>(settings, sgn, static_cast<float>(scale), 0), q, chains, todo, hits, settings,
                sgn, inv, saturated);
    }
  } else {
    // 33 marks the float lanes, used when no integer scale exists.
    last_lane_bits = 33;
    run_sweep(lingp_params<float>(settings, sgn, 1.0f, 0), q, chains, todo, hits, settings, sgn, 1.0f, saturated);
  }
}

}  // namespace trv

namespace trv {

// Prepares p for repeated pair_score calls. p gets a copy of the settings with its own matrix and
// the counts off. When lingp admits 16-bit lanes with the gap rule idle for pairs up to
// longest_pair, p also gets the striped table and penalties; otherwise p.striped stays false.
void prepare_pair_scoring(const LocalScanSettings& settings, int longest_pair, PairScoring& p) {
  p = PairScoring{};
  p.settings = settings;
  p.matrix.assign(settings.matrix.begin(), settings.matrix.end());
  // The copy's matrix now refers to p's own vector instead of the caller's storage.
  p.settings.matrix = p.matrix;
  p.settings.identity = false;
  p.settings.aligned = false;
  if (settings.rule != LocalRule::lingp) return;
  p.sgn = settings.factor < 0.0f ? 1.0f : -1.0f;
  std::vector<float> values;
  values.reserve(NT * NT);
  for (int b = 1; b <= NT; ++b)
    for (int a = 1; a <= NT; ++a) values.push_back(mat(settings, a, b));
  double mx_s = 0.0;
  const int scale = dp_detail::integer_scale(values, settings.offset, mx_s);
  if (scale <= 0) return;
  const float scalars[] = {settings.gap_intro, settings.gap_ext, settings.gap_intro + settings.gap_ext, 0.0f};
  double mx_g = 0.0;
  const int sg = dp_detail::integer_scale(scalars, 0.0f, mx_g);
  if (sg == 0) return;
  const int sc = std::max(scale, sg);
  const double vmax = std::max(mx_s * sc / scale, mx_g * sc / sg);
  // Steps must fit the 16-bit bound, and a path of longest_pair + 2 steps must stay below 2^23.
  if (vmax > SMALL_VALUE || static_cast<double>(longest_pair + 2) * vmax >= 8388608.0) return;
  const float fs = static_cast<float>(sc);
  if (!(p.sgn * (settings.gap_intro + settings.gap_ext) * fs <= p.sgn * settings.gap_ext * fs)) return;
  const LeanParams<int16_t> lp = lean_params<int16_t>(settings, p.sgn, fs, 0);
  for (int a = 0; a <= NT; ++a)
    for (int b = 0; b <= NT; ++b) p.tab[a][b] = lp.tab[mapped_type(a)][mapped_type(b)];
  p.G = lp.G;
  p.E = lp.E;
  p.inv_scale = 1.0f / fs;
  p.limit = test_limit_or(SATURATION);
  p.striped = true;
}

// Returns the striped score when its 16-bit best stays below p.limit. Otherwise, or when striped
// is off, it counts a fallback and scores the pair through local_scan as a one-chain list.
LocalHit pair_score(const PairScoring& p, std::span<const int> query, std::span<const int> chain) {
  const int m = static_cast<int>(query.size()), n = static_cast<int>(chain.size());
  if (m <= 0 || n <= 0) return LocalHit{};
  if (p.striped) {
    const int seg = (m + K16 - 1) / K16;
    struct Buffer {
      void* p;
      ~Buffer() { std::free(p); }
    } buffer{std::aligned_alloc(64, sizeof(V16) * 25 * static_cast<size_t>(seg))};
    if (!buffer.p) throw std::bad_alloc();
    V16* const work = static_cast<V16*>(buffer.p);
    const int level = lean_level();
    const int best = level == 2   ? striped_vbmi(p, query.data(), m, chain.data(), n, work)
                     : level == 1 ? striped_avx2(p, query.data(), m, chain.data(), n, work)
                                  : striped_base(p, query.data(), m, chain.data(), n, work);
    if (best < p.limit) {
      LocalHit h;
      h.found = best > 0;
      if (h.found) {
        h.score = p.sgn * (static_cast<float>(best) * p.inv_scale);
        if (h.score == 0.0f) h.score = 0.0f;
      }
      return h;
    }
  }
  ++local_scan_detail::pair_fallbacks;
  std::vector<int8_t> c8(chain.size());
  for (size_t j = 0; j < chain.size(); ++j)
    c8[j] = static_cast<int8_t>(std::clamp(chain[j], -128, 127));
  const LocalChain one{c8.data(), n};
  LocalHit h;
  local_scan(query, std::span<const LocalChain>(&one, 1), p.settings, std::span<LocalHit>(&h, 1));
  return h;
}

}  // namespace trv
