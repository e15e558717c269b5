// Clustering of database sequences (`seqfilter`) and its alignment routines.
#include "sequences/seqfilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "libfiles/score_matrix.h"
#include "sequences/local_scan.h"
#include "sequences/sequence_matrix.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int NT = 21;
constexpr int TRACE_STOP = -30000;

inline int score_type(int t) { return (t >= 1 && t <= NT) ? t : NT; }

// Residue counts of a sequence by type (types out of 1..31 counted
// together), for the composition bound.
struct Composition {
  uint16_t c[32];
};

Composition composition_of(std::span<const int8_t> t) {
  Composition k{};
  for (int8_t x : t) {
    const int c = (x >= 1 && x <= 31) ? x : 0;
    if (k.c[c] < UINT16_MAX) ++k.c[c];
  }
  return k;
}

// The identical pairs of any alignment of two sequences are at most the
// residues of each type they have in common.  (Types folded together, and
// counts held at their limit, only raise the bound.)
inline int common_residues(const Composition& a, const Composition& b) {
  int sum = 0;
  for (int k = 0; k < 32; ++k) sum += std::min(a.c[k], b.c[k]);
  return sum;
}

// The identical pairs of an alignment of s with t are a common subsequence,
// so at most their longest common subsequence (bit-parallel: one bit per
// position of s, a zero bit for each position of s in the subsequence so
// far; Hyyro's form V = (V + U) | (V - U), U = V & M, where V - U = V & ~M).
// One column of the bit-parallel common-subsequence sweep over the words
// [w0, w1) of the row vector V, with M the match bits of the column's residue;
// returns the carry out of the last word (a new match beyond them).
inline uint64_t lcs_words(uint64_t* V, const uint64_t* M, size_t w0, size_t w1) {
  uint64_t carry = 0;
  for (size_t w = w0; w < w1; ++w) {
    const uint64_t v = V[w];
    const uint64_t u = v & M[w];
    const uint64_t s1 = v + u;
    const uint64_t sum = s1 + carry;
    carry = static_cast<uint64_t>(s1 < v) | static_cast<uint64_t>(sum < s1);
    V[w] = sum | (v ^ u);
  }
  return carry;
}

struct IdentityBounds {
  std::vector<uint64_t> match;  // 256 x words
  int words = 0;
  int n = 0;

  // The same positions as bits of bytes, for the sweeps whose band fits one
  // register: type c (folded to 0..31: merged types only add matches, which
  // keeps every count below an upper bound) at row i (1-based) is bit
  // (i - 1 + PAD) of its run of `stride` bytes; the rows outside s are zero.
  static constexpr int PAD = 128;
  std::vector<uint8_t> bytes;
  size_t stride = 0;

  void set(std::span<const int8_t> s) {
    n = static_cast<int>(s.size());
    words = (n + 63) / 64;
    match.assign(static_cast<size_t>(256) * static_cast<size_t>(std::max(words, 1)), 0);
    for (int i = 0; i < n; ++i) {
      const int c = static_cast<uint8_t>(s[static_cast<size_t>(i)]);
      match[static_cast<size_t>(c) * static_cast<size_t>(words) + static_cast<size_t>(i / 64)] |= uint64_t{1} << (i % 64);
    }
    stride = static_cast<size_t>(n + 2 * PAD) / 8 + 16;
    bytes.assign(32 * stride, 0);
    for (int i = 0; i < n; ++i) {
      const size_t c = static_cast<uint8_t>(s[static_cast<size_t>(i)]) & 31u, b = static_cast<size_t>(i + PAD);
      bytes[c * stride + b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
  }
  // One residue c of t into V.
  void step(uint64_t* V, int c) const {
    lcs_words(V, &match[static_cast<size_t>(c) * static_cast<size_t>(words)], 0, static_cast<size_t>(words));
  }
  int zeros(const uint64_t* V) const {
    int ones = 0;
    for (int w = 0; w < words; ++w) {
      uint64_t v = V[w];
      if (w == words - 1 && n % 64 != 0) v |= ~((uint64_t{1} << (n % 64)) - 1);
      ones += std::popcount(v);
    }
    return words * 64 - ones;
  }
  // Whether a common subsequence of s and t whose pairs (i, j) (1-based,
  // i in s, j in t) all lie within j + lo <= i <= j + hi can reach `need`.
  // The sweep over t works only on the words of s that hold rows of the
  // band: the words below it are final (no match can change them, and they
  // pass no carry up), the words above it have not been reached and are
  // still all ones (a carry passes through them unchanged).  Matches outside
  // the band but inside its words are allowed, so the value is at least the
  // band's own longest common subsequence, and at most the unrestricted one.
  // The subsequence grows by one exactly when a carry leaves the top word of
  // the band.  The sweep stops as soon as the answer is known: each further
  // residue of t adds at most one.
  bool band_reach(std::span<const int8_t> t, int lo, int hi, int need, std::vector<uint64_t>& work) const {
    if (need <= 0) return true;
    if (hi - lo < 57 && lo > -PAD && hi < PAD) return band_count_narrow<uint64_t, 8>(t, lo, hi, need) >= need;
    if (hi - lo < 121 && lo > -PAD && hi < PAD) return band_count_narrow<U128, 16>(t, lo, hi, need) >= need;
    return band_count(t, lo, hi, need, work) >= need;
  }
  // The band's own longest common subsequence, the band (hi - lo + 1 rows,
  // at most 8 x B - 7) held in one register of B bytes that moves down one
  // row a column: bit k is row j + lo + k of column j.  The rows above the
  // band are all ones (never reached), those below final; the bits above the
  // band in the register are ones, so that the carry out of the band leaves
  // the register, and the matches are masked to the band.  With need > 0 it
  // stops as soon as the answer is known.
  template <class R, int B>
  int band_count_narrow(std::span<const int8_t> t, int lo, int hi, int need) const {
    const int m = static_cast<int>(t.size());
    if (n == 0 || m == 0) return 0;
    const int j0 = std::max(1, 1 - hi), j1 = std::min(m, n - lo);
    if (need > 0 && j1 - j0 + 1 < need) return 0;
    const int width = hi - lo + 1;
    const R band = width >= 8 * B ? ~R{0} : (R{1} << width) - 1;
    R v = ~R{0};
    int z = 0;
    const uint8_t* base = bytes.data();
    for (int j = j0; j <= j1; ++j) {
      const size_t bit = static_cast<size_t>(j + lo - 1 + PAD);
      R mk;
      std::memcpy(&mk, base + (static_cast<uint8_t>(t[static_cast<size_t>(j - 1)]) & 31u) * stride + bit / 8, B);
      mk = (mk >> (bit % 8)) & band;
      const R u = v & mk;
      const R sum = v + u;
      z += static_cast<int>(sum < v);
      v = sum | (v ^ u);
      v = (v >> 1) | (R{1} << (8 * B - 1));
      if (need > 0 && (z >= need || z + (j1 - j) < need)) return z;
    }
    return z;
  }
  // The bound itself; with need > 0 the count stops as soon as it reaches
  // need or can no longer reach it.
  int band_count(std::span<const int8_t> t, int lo, int hi, int need, std::vector<uint64_t>& work) const {
    const int m = static_cast<int>(t.size());
    if (n == 0 || m == 0) return 0;
    const size_t W = static_cast<size_t>(words);
    work.assign(W, ~uint64_t{0});
    uint64_t* V = work.data();
    int z = 0;
    // Columns whose band misses s altogether add nothing.
    const int j0 = std::max(1, 1 - hi), j1 = std::min(m, n - lo);
    if (need > 0 && j1 - j0 + 1 < need) return 0;
    for (int j = j0; j <= j1; ++j) {
      const int r0 = std::max(1, j + lo), r1 = std::min(n, j + hi);
      const size_t w0 = static_cast<size_t>(r0 - 1) / 64, w1 = static_cast<size_t>(r1 - 1) / 64;
      const uint64_t* M = &match[static_cast<size_t>(static_cast<uint8_t>(t[static_cast<size_t>(j - 1)])) * W];
      z += static_cast<int>(lcs_words(V, M, w0, w1 + 1));
      if (need > 0 && (z >= need || z + (j1 - j) < need)) return z;
    }
    return z;
  }
  // The longest common subsequence of s and t.
  int lcs(std::span<const int8_t> t, std::vector<uint64_t>& V) const {
    if (n == 0 || t.empty()) return 0;
    V.assign(static_cast<size_t>(words), ~uint64_t{0});
    for (int8_t x : t) step(V.data(), static_cast<uint8_t>(x));
    return zeros(V.data());
  }
};

// The identity of the join test for `identical` pairs.
inline float identity_percent(int identical, int m0) {
  return static_cast<float>(identical) * 100.0f * (1.0f / static_cast<float>(m0));
}

// The fewest identical pairs whose identity (`identity_percent`, which grows
// with them) reaches the cut-off over m0 residues; m0 + 1 when none does.
int identical_needed(int m0, int cutoff) {
  const float c = static_cast<float>(cutoff);
  int k = std::max(0, static_cast<int>(std::floor(static_cast<double>(cutoff) * m0 / 100.0)) - 2);
  while (k <= m0 && identity_percent(k, m0) < c) ++k;
  return k;
}

}  // namespace

int longest_common_subsequence(std::span<const int8_t> a, std::span<const int8_t> b) {
  IdentityBounds ib;
  ib.set(a);
  std::vector<uint64_t> V;
  return ib.lcs(b, V);
}

int band_common_subsequence_bound(std::span<const int8_t> a, std::span<const int8_t> b, int lo, int hi) {
  IdentityBounds ib;
  ib.set(a);
  std::vector<uint64_t> V;
  return ib.band_count(b, lo, hi, 0, V);
}

int band_common_subsequence(std::span<const int8_t> a, std::span<const int8_t> b, int lo, int hi) {
  IdentityBounds ib;
  ib.set(a);
  if (hi - lo < 57 && lo > -IdentityBounds::PAD && hi < IdentityBounds::PAD)
    return ib.band_count_narrow<uint64_t, 8>(b, lo, hi, 0);
  if (hi - lo < 121 && lo > -IdentityBounds::PAD && hi < IdentityBounds::PAD)
    return ib.band_count_narrow<U128, 16>(b, lo, hi, 0);
  return -1;
}

void pair_identity(std::span<const int> list1, std::span<const int> list2, int length, std::span<const int> types1,
                   int len1, std::span<const int> types2, int len2, int& identical, int& aligned, float& percent) {
  identical = 0;
  aligned = 0;
  for (int k = 0; k < length; ++k) {
    const int a = list1[static_cast<size_t>(k)], b = list2[static_cast<size_t>(k)];
    if (a > 0 && b > 0) {
      ++aligned;
      if (types1[static_cast<size_t>(a - 1)] == types2[static_cast<size_t>(b - 1)]) ++identical;
    }
  }
  const int d = std::min(len1, len2);
  percent = d > 0 ? identity_percent(identical, d) : 0.0f;
}

void first_last_nonzero(std::span<const int> list, int k, int& first, int& last) {
  first = 0;
  last = 0;
  for (int i = 1; i <= k; ++i)
    if (list[static_cast<size_t>(i - 1)] != 0) {
      first = i;
      break;
    }
  for (int i = k; i >= 1; --i)
    if (list[static_cast<size_t>(i - 1)] != 0) {
      last = i;
      break;
    }
}

void first_last_aligned_pair(std::span<const int> list1, std::span<const int> list2, int length, int& first1,
                             int& last1, int& first2, int& last2) {
  first1 = last1 = first2 = last2 = 0;
  for (int k = 0; k < length; ++k)
    if (list1[static_cast<size_t>(k)] != 0 && list2[static_cast<size_t>(k)] != 0) {
      first1 = list1[static_cast<size_t>(k)];
      first2 = list2[static_cast<size_t>(k)];
      break;
    }
  for (int k = length - 1; k >= 0; --k)
    if (list1[static_cast<size_t>(k)] != 0 && list2[static_cast<size_t>(k)] != 0) {
      last1 = list1[static_cast<size_t>(k)];
      last2 = list2[static_cast<size_t>(k)];
      break;
    }
}

int align_lingp_sw(const RoundedScoring& scores, std::span<const int> types1, std::span<const int> types2, int n, int m,
                   std::vector<int>& list1, std::vector<int>& list2, int& length, int capacity, bool traceback) {
  const std::span<const int> M = scores.M;
  const int dim = scores.dim, o = scores.o, u = scores.u, v = scores.v;
  length = 0;
  const size_t N1 = static_cast<size_t>(n) + 1;
  // Two columns of S; the trace values of every cell only with the traceback.
  std::vector<int> Sprev(N1, 0), Scur(N1, 0);
  std::vector<int> Tprev(N1, TRACE_STOP), Tcur(N1, TRACE_STOP);
  std::vector<int> T;
  if (traceback) T.assign(N1 * (static_cast<size_t>(m) + 1), TRACE_STOP);
  std::vector<int> H(N1, -30000), hs(N1, 0);
  auto mat = [&](int a, int b) {
    const int ta = std::min(score_type(a), dim), tb = std::min(score_type(b), dim);
    return M[static_cast<size_t>(ta - 1) + static_cast<size_t>(dim) * static_cast<size_t>(tb - 1)];
  };
  int best = 0, bi = 0, bj = 0;
  for (int j = 1; j <= m; ++j) {
    int E = -30000, cs = 0;
    Scur[0] = 0;
    Tcur[0] = TRACE_STOP;
    for (int i = 1; i <= n; ++i) {
      // Gap in the second sequence (down the column).
      const int openE = Tcur[static_cast<size_t>(i - 1)] > 0 ? -30000 : Scur[static_cast<size_t>(i - 1)] + u + v;
      const int extE = E + v;
      int lenE;
      if (openE >= extE) {
        E = openE;
        cs = i - 1;
        lenE = 1;
      } else {
        E = extE;
        lenE = i - cs;
      }
      // Gap in the first sequence (along the row).
      const int tl = Tprev[static_cast<size_t>(i)];
      const int openH = (tl < 0 && tl != TRACE_STOP) ? -30000 : Sprev[static_cast<size_t>(i)] + u + v;
      const int extH = H[static_cast<size_t>(i)] + v;
      int lenH;
      if (openH >= extH) {
        H[static_cast<size_t>(i)] = openH;
        hs[static_cast<size_t>(i)] = j - 1;
        lenH = 1;
      } else {
        H[static_cast<size_t>(i)] = extH;
        lenH = j - hs[static_cast<size_t>(i)];
      }
      const int D = Sprev[static_cast<size_t>(i - 1)] + o + mat(types1[static_cast<size_t>(i - 1)], types2[static_cast<size_t>(j - 1)]);
      const int Hi = H[static_cast<size_t>(i)];
      int sc, tr;
      if (D >= std::max(E, Hi)) {
        sc = D;
        tr = 0;
      } else if (E > Hi) {
        sc = E;
        tr = lenE;
      } else {
        sc = Hi;
        tr = -lenH;
      }
      if (sc <= 0) {
        sc = 0;
        tr = TRACE_STOP;
      }
      Scur[static_cast<size_t>(i)] = sc;
      Tcur[static_cast<size_t>(i)] = tr;
      if (traceback) T[static_cast<size_t>(i) + N1 * static_cast<size_t>(j)] = tr;
      if (sc > best) {
        best = sc;
        bi = i;
        bj = j;
      }
    }
    std::swap(Sprev, Scur);
    std::swap(Tprev, Tcur);
  }
  if (best < 1 || bi == 0) wrtmsg(251, "align_lingp_sw", Msg().R(1, static_cast<float>(o)));
  if (traceback && bi > 0) pntdp_sw(n, m, list1, list2, length, T, bi, bj, capacity);
  return best;
}

void pntdp_sw(int n, int /*m*/, std::vector<int>& list1, std::vector<int>& list2, int& length,
              std::span<const int> T, int bi, int bj, int capacity) {
  length = 0;
  list1.clear();
  list2.clear();
  const size_t N1 = static_cast<size_t>(n) + 1;
  auto push = [&](int a, int b) -> bool {
    ++length;
    if (length >= capacity) {
      --length;
      wrtmsg(252, "pntdp_sw", Msg().I(1, capacity));
      recover(1);
      return false;
    }
    list1.push_back(a);
    list2.push_back(b);
    return true;
  };
  int i = bi, j = bj;
  while (i > 0 && j > 0) {
    const int t = T[static_cast<size_t>(i) + N1 * static_cast<size_t>(j)];
    if (t == TRACE_STOP) break;
    if (t == 0) {
      if (!push(i, j)) return;
      --i;
      --j;
    } else if (t < 0) {
      for (int k = 0; k < -t; ++k, --j)
        if (!push(0, j)) return;
    } else {
      for (int k = 0; k < t; ++k, --i)
        if (!push(i, 0)) return;
    }
  }
  std::reverse(list1.begin(), list1.end());
  std::reverse(list2.begin(), list2.end());
}

std::vector<std::vector<int>> seqfilter_groups(const SequenceDb& db, int n, std::span<const int> M, int u, int v,
                                               int o, const SeqfilterSettings& s, int log_unit) {
  std::vector<std::vector<int>> groups;
  std::vector<int> assigned(static_cast<size_t>(n) + 1, 0);
  auto seq = [&](int k) {
    const int len = db.nseqdb(k);
    return std::span<const int8_t>(len > 0 ? &db.seqdb(db.iseqdb(k)) : nullptr, static_cast<size_t>(std::max(len, 0)));
  };
  std::vector<float> Mf(M.begin(), M.end());
  LocalScanSettings ls;
  ls.rule = LocalRule::sw;
  ls.matrix = Mf;
  ls.offset = static_cast<float>(o);
  ls.gap_intro = static_cast<float>(u);
  ls.gap_ext = static_cast<float>(v);
  ls.identity = true;
  ls.aligned = true;

  IdentityBounds ib;
  std::vector<uint64_t> lcs_work;
  std::vector<Composition> comp(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) comp[static_cast<size_t>(k)] = composition_of(seq(k));
  std::vector<int> query;
  std::vector<LocalChain> chains;
  std::vector<int> cand;
  std::vector<std::pair<int, int>> pre;  // sequence, identical pairs needed
  std::vector<LocalHit> hits;
  std::vector<int> needed;  // by shorter length, -1 until first asked
  auto need_for = [&](int m0) {
    if (static_cast<size_t>(m0) >= needed.size()) needed.resize(static_cast<size_t>(m0) + 1, -1);
    int& k = needed[static_cast<size_t>(m0)];
    if (k < 0) k = identical_needed(m0, s.identity_cutoff);
    return k;
  };
  int clustered = 0;
  // The ratios are single-precision quotients and the bounds P x 0.01 in
  // single precision (just below P percent), so a ratio of exactly P percent
  // fails both tests.
  const float p1 = static_cast<float>(s.length_bound) * 0.01f;
  const float p2 = static_cast<float>(s.coverage_bound) * 0.01f;
  auto length_pass = [&](int la, int lb) {
    const int d = std::abs(la - lb);
    const int m0 = std::max(std::min(la, lb), 1);
    return d < s.length_bound || static_cast<float>(d) / static_cast<float>(m0) < p1;
  };
  // The most residues of the shorter sequence that a joining alignment can
  // leave unaligned (-1: none passes the coverage test), by shorter length.
  std::vector<int> unaligned_max;
  auto emax_for = [&](int m0) {
    if (static_cast<size_t>(m0) >= unaligned_max.size()) unaligned_max.resize(static_cast<size_t>(m0) + 1, -2);
    int& e = unaligned_max[static_cast<size_t>(m0)];
    if (e == -2) {
      e = std::min(s.coverage_bound, m0);
      while (e >= 0 && static_cast<float>(e) / static_cast<float>(m0) > p2) --e;
      e = std::max(e, -1);
    }
    return e;
  };

  // The sequences by length, and for each place the next place whose
  // sequence is still unassigned (links shortened as they are followed), so
  // that a group's first sequence meets only the unassigned sequences whose
  // lengths pass the prefilter: those of one run of places.
  std::vector<int> by_len;
  for (int k = 1; k <= n; ++k)
    if (db.nseqdb(k) > 0) by_len.push_back(k);
  std::stable_sort(by_len.begin(), by_len.end(), [&](int a, int b) { return db.nseqdb(a) < db.nseqdb(b); });
  const int places = static_cast<int>(by_len.size());
  std::vector<int> len_at(static_cast<size_t>(places)), place_of(static_cast<size_t>(n) + 1, -1);
  for (int p = 0; p < places; ++p) {
    len_at[static_cast<size_t>(p)] = db.nseqdb(by_len[static_cast<size_t>(p)]);
    place_of[static_cast<size_t>(by_len[static_cast<size_t>(p)])] = p;
  }
  std::vector<int> next_alive(static_cast<size_t>(places) + 1);
  for (int p = 0; p <= places; ++p) next_alive[static_cast<size_t>(p)] = p;
  auto alive_from = [&](int p) {
    while (next_alive[static_cast<size_t>(p)] != p) {
      const int q = next_alive[static_cast<size_t>(p)];
      next_alive[static_cast<size_t>(p)] = next_alive[static_cast<size_t>(q)];
      p = q;
    }
    return p;
  };
  auto take = [&](int k) {
    const int p = place_of[static_cast<size_t>(k)];
    if (p >= 0) next_alive[static_cast<size_t>(p)] = p + 1;
  };

  for (int sq = 1; sq <= n; ++sq) {
    if (assigned[static_cast<size_t>(sq)] != 0) continue;
    const int g = static_cast<int>(groups.size());
    if (g % 100 == 0)
      free_write(log_unit, {It(std::string_view("PROGRESS:")), It(std::string_view(" GROUPS = ")), It(g),
                            It(std::string_view(" NUM_CLUSTERED_SEQS = ")), It(clustered)});
    groups.emplace_back();
    std::vector<int>& members = groups.back();
    // The first sequence is always the group's first member.
    members.push_back(sq);
    assigned[static_cast<size_t>(sq)] = sq;
    take(sq);
    ++clustered;
    const std::span<const int8_t> a = seq(sq);
    const int lena = static_cast<int>(a.size());
    if (lena == 0) continue;  // an empty sequence is a group of its own
    // Every unassigned sequence comes after sq: the run of places whose
    // lengths pass the prefilter (it fails more the further a length lies
    // from lena on either side).
    const auto lbeg = len_at.begin(), lend = len_at.end();
    const auto mid = std::lower_bound(lbeg, lend, lena);
    const int plo = static_cast<int>(std::partition_point(lbeg, mid, [&](int lb) { return !length_pass(lena, lb); }) - lbeg);
    const int phi = static_cast<int>(std::partition_point(mid, lend, [&](int lb) { return length_pass(lena, lb); }) - lbeg);
    pre.clear();
    for (int p = alive_from(plo); p < phi; p = alive_from(p + 1)) {
      const int t = by_len[static_cast<size_t>(p)];
      const int m0 = std::min(lena, len_at[static_cast<size_t>(p)]);
      if (emax_for(m0) < 0) continue;
      // Bounds of the identical pairs: fewer than `need` cannot pass.
      const int need = need_for(m0);
      if (common_residues(comp[static_cast<size_t>(sq)], comp[static_cast<size_t>(t)]) < need) continue;
      pre.emplace_back(t, need);
    }
    std::sort(pre.begin(), pre.end());
    ib.set(a);
    query.assign(a.begin(), a.end());
    cand.clear();
    chains.clear();
    // The common subsequence bound within the band of diagonals that a
    // joining alignment keeps to: its k-th aligned pair lies at most e (the
    // residues of the shorter sequence it leaves out, at most emax) plus the
    // length difference d along the longer sequence and e along the shorter
    // from k.
    for (const auto& [t, need] : pre) {
      const std::span<const int8_t> b = seq(t);
      const int lenb = static_cast<int>(b.size());
      const int d = std::abs(lena - lenb), e = emax_for(std::min(lena, lenb));
      const int lo = lena <= lenb ? -(d + e) : -e, hi = lena <= lenb ? e : d + e;
      if (!ib.band_reach(b, lo, hi, need, lcs_work)) continue;
      cand.push_back(t);
      chains.push_back(LocalChain{b.data(), lenb});
    }
    if (cand.empty()) continue;
    hits.assign(cand.size(), LocalHit{});
    local_scan(query, chains, ls, hits);
    for (size_t k = 0; k < cand.size(); ++k) {
      const int t = cand[k];
      const LocalHit& h = hits[k];
      if (!h.found) wrtmsg(251, "align_lingp_sw", Msg().R(1, static_cast<float>(o)));
      const int lenb = chains[k].length;
      const int m0 = std::min(lena, lenb);
      const float p = identity_percent(h.identical, m0);
      const int e = std::abs(m0 - h.aligned);
      if (p >= static_cast<float>(s.identity_cutoff) && e <= s.coverage_bound &&
          static_cast<float>(e) / static_cast<float>(std::max(m0, 1)) <= p2) {
        members.push_back(t);
        assigned[static_cast<size_t>(t)] = sq;
        take(t);
        ++clustered;
      }
    }
  }
  return groups;
}

void seqfilter(int matrix_unit, int log_unit, int group_unit, int rep_unit, const SeqfilterSettings& s,
               std::string_view matrix_file, const SequenceDb& db, int n, std::span<const std::string> codes,
               std::string_view group_file, std::string_view rep_file) {
  // The scores are whole numbers summed in 32 bits along a path: the
  // penalties and the offset are refused beyond a magnitude that keeps the
  // sums of sequences of up to 100,000 residues within that range.
  constexpr float SCORE_BOUND = 10000.0f;
  for (const auto& [name, value] : {std::pair<std::string_view, float>{"GAP_PENALTIES_1D(1)", s.gap_intro},
                                    {"GAP_PENALTIES_1D(2)", s.gap_ext},
                                    {"MATRIX_OFFSET", s.offset}})
    if (!(std::fabs(value) <= SCORE_BOUND)) {
      wrtmsg(870, "seqfilter", Msg().S(1, std::string(name)).R(1, value).R(2, SCORE_BOUND));
      return;
    }
  std::vector<int> M;
  if (!read_matrix21(matrix_unit, matrix_file, M, nullptr)) return;
  const int u = nearest_int(s.gap_intro), v = nearest_int(s.gap_ext), o = nearest_int(s.offset);
  warn_unusual_types(db, n, "seqfilter");
  const std::vector<std::vector<int>> groups = seqfilter_groups(db, n, M, u, v, o, s, log_unit);

  if (open_output(group_unit, group_file) != 0) return;
  if (open_output(rep_unit, rep_file) != 0) {
    discard_output(group_unit);
    return;
  }
  std::vector<std::string> member_codes;
  for (const std::vector<int>& g : groups) {
    int rep = g.front();
    float rbest = 0.0f;
    bool have = false;
    for (int k : g) {
      const float r = db.resoldb(k);
      if (r > 0.0f && r < 100.0f && (!have || r < rbest)) {
        rep = k;
        rbest = r;
        have = true;
      }
    }
    member_codes.clear();
    for (int k : g) member_codes.emplace_back(trim(codes[static_cast<size_t>(k - 1)]));
    const std::string rc(trim(codes[static_cast<size_t>(rep - 1)]));
    fmt_write(group_unit, "(a,1x,1a,1x,9999(a,1x))",
              {It(rc), It(std::string_view(":")), It(std::span<const std::string>(member_codes))});
    unit_write_record(rep_unit, rc);
  }
  const int st1 = close_output(group_unit);
  const int st2 = close_output(rep_unit);
  (void)st1;
  (void)st2;
}

}  // namespace trv
