/*
 * Builds the non-bonded pair list declared in pair_list.h. pairs() checks each atom's coordinates
 * and runs one of five searches. Each candidate pair goes through a PairTest, whose accept()
 * applies the finiteness, distance, residue-span and exclusion tests, and then into a PairSink,
 * which stores the pair and counts partners in natngh. All searches share the module-level scratch
 * buffers, which persist between calls. pair_list_update and pair_list_rebuild wrap pairs() with
 * the shift-based rebuild rule and the caller's counters.
 */
#include "energy/pair_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "restraints/nonbonded_routines.h"
#include "shell/alloc.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Message: atoms with non-finite coordinates were left out of the list.
constexpr int MSG_NONFINITE_ATOMS = 206;
// Most cells the grid may have per atom (beyond it the cells are widened).
constexpr double MAX_CELLS_PER_ATOM = 8.0;

// Appends accepted pairs, growing the storage when it is full.
struct PairSink {
  // The list whose iapairs columns receive the pairs; its npairs is the fill count and the next
  // free column is npairs + 1.
  DynamicPairList& list;
  // Per-atom partner counts, 0-based, raised for both atoms of every stored pair.
  int* natngh;
  const char* routine;
  // Number of pair columns currently allocated; add() tries to grow the storage when npairs
  // reaches it.
  int capacity;
  // Set once growth has failed; later pairs are then dropped with no further message.
  bool failed = false;

  PairSink(DynamicPairList& l, int* ngh, const char* r)
      : list(l), natngh(ngh), routine(r), capacity(l.iapairs.allocated ? l.iapairs.ubound(2) : 0) {}

  // Asks for twice the current capacity, at least 1024, limited by clamp_capacity. The global list
  // is resized through MPAIRS and ampairs, any other list through realloc2. Returns true only when
  // the re-read capacity went up, e.g. 0 to 1024 on the first pair.
  bool grow() {
    const int old = capacity;
    const int64_t want = std::max<int64_t>(2 * static_cast<int64_t>(old), 1024);
    const int target = clamp_capacity(want);
    if (target > old) {
      if (&list == &dynamic_pair_list) {
        cap::MPAIRS = target;
        ampairs(0);
      } else {
        realloc2(list.iapairs, 1, 2, 1, target, 1, "pairs", "iapairs");
      }
    }
    // The capacity is read back from the array rather than taken from target, so an allocation
    // that did not grow makes grow() report failure.
    capacity = list.iapairs.allocated ? list.iapairs.ubound(2) : 0;
    return capacity > old;
  }

  inline void add(int a, int b) {
    // After one failure grow() is not retried, so message 223 appears once per rebuild.
    if (list.npairs >= capacity && (failed || !grow())) {
      if (!failed) wrtmsg(223, routine, Msg().I(1, list.npairs + 1).I(2, capacity).S(1, "MPAIRS"));
      failed = true;
      return;
    }
    int* p = list.iapairs.column(list.npairs + 1);
    p[0] = a;
    p[1] = b;
    ++list.npairs;
    ++natngh[a - 1];
    ++natngh[b - 1];
  }
};

// The tests every method shares.
struct PairTest {
  const PairSearch& s;
  float c, c2;
  const std::vector<unsigned char>& ok;  // finite coordinates, per atom (0-based)

  // Each axis is checked before the squared distance, so most distant pairs cost one subtraction;
  // the negated tests also reject NaN differences. Example with c = 4: dx = 3, dy = 3, dz = 0
  // passes every axis test, but 18 is not below 16.
  inline bool close(int a, int b) const {
    const float dx = s.x[a - 1] - s.x[b - 1];
    if (!(std::fabs(dx) < c)) return false;
    const float dy = s.y[a - 1] - s.y[b - 1];
    if (!(std::fabs(dy) < c)) return false;
    const float dz = s.z[a - 1] - s.z[b - 1];
    if (!(std::fabs(dz) < c)) return false;
    return dx * dx + dy * dy + dz * dz < c2;
  }
  // With covalent_cys the residue separation is counted through the disulfide links.
  inline bool span_ok(int a, int b) const {
    const int ra = s.iresatm[a - 1], rb = s.iresatm[b - 1];
    return s.covalent_cys ? residue_span_test_segments(ra, rb, s.lo, s.hi, s.links, s.nlinks)
                          : residue_span_test(ra, rb, s.lo, s.hi, s.links, s.nlinks);
  }
  inline bool accept(int a, int b) const {
    if (!ok[a - 1] || !ok[b - 1] || !close(a, b) || !span_ok(a, b)) return false;
    if (!s.not_excluded) return true;
    // The exclusion test always receives the smaller index first, whichever order the search
    // passed the atoms in.
    return a < b ? s.not_excluded(s.exclusion_ctx, a, b) : s.not_excluded(s.exclusion_ctx, b, a);
  }
};

// Scratch of the searches, kept between rebuilds (grown, never shrunk).
struct PairScratch {
  std::vector<unsigned char> ok;
  std::vector<int> cell, order, first;
};
// Shared by every call of pairs(); its vectors only grow, so memory from a large rebuild is kept.
PairScratch scratch;

inline int first_atom(const PairSearch& s, int r) { return s.iatmr1[r - 1]; }
// The last atom of residue r is one before the first atom of r + 1, or natm for the last residue.
inline int last_atom(const PairSearch& s, int r) { return r < s.nres ? s.iatmr1[r] - 1 : s.natm; }
inline bool bridged(const PairSearch& s) { return s.covalent_cys && s.nlinks > 0; }

// Pairs each atom i with later atoms of residues r + lo .. r + hi, the window clamped to 1..nres;
// e.g. r = 5, lo = 2, hi = 99999, nres = 100 gives residues 7..100. With bridges the upper bound
// becomes natm, since a link can bring distant residues within span.
void pair1(const PairTest& t, PairSink& out) {
  const PairSearch& s = t.s;
  for (int i = 1; i <= s.natm - 1; ++i) {
    const int r = s.iresatm[i - 1];
    const int rlo = std::clamp(r + s.lo, 1, s.nres);
    // Summed in 64 bits so that a large hi cannot overflow before the clamp.
    const int rhi = std::clamp(static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r) + s.hi, s.nres)), 1, s.nres);
    const int j0 = std::max(i + 1, first_atom(s, rlo));
    const int j1 = bridged(s) ? s.natm : last_atom(s, rhi);
    for (int j = j0; j <= j1; ++j)
      if (t.accept(i, j)) out.add(i, j);
  }
}

// Only the first selected atom a is searched: earlier atoms of residues r - hi .. r - lo and later
// atoms of r + lo .. r + hi. Each half is bounded by a itself, so a is never paired with itself.
// With bridges the outer bounds widen to atom 1 and natm.
void pair3(const PairTest& t, PairSink& out) {
  const PairSearch& s = t.s;
  if (s.nselatm < 1) return;
  const int a = s.indats[0];
  const int r = s.iresatm[a - 1];
  const int64_t rh = static_cast<int64_t>(r) - s.hi;
  const int b0 = bridged(s) ? 1 : first_atom(s, static_cast<int>(std::max<int64_t>(rh, 1)));
  const int b1 = std::min(a - 1, last_atom(s, std::clamp(r - s.lo, 1, s.nres)));
  for (int b = b0; b <= b1; ++b)
    if (t.accept(a, b)) out.add(a, b);
  const int c0 = std::max(a + 1, first_atom(s, std::clamp(r + s.lo, 1, s.nres)));
  const int c1 = bridged(s) ? s.natm
                            : last_atom(s, static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r) + s.hi, s.nres)));
  for (int b = c0; b <= c1; ++b)
    if (t.accept(a, b)) out.add(a, b);
}

// Each unordered pair of selected atoms once, in list order.
void pair4(const PairTest& t, PairSink& out) {
  const PairSearch& s = t.s;
  for (int i = 0; i < s.nselatm; ++i)
    for (int j = i + 1; j < s.nselatm; ++j)
      if (t.accept(s.indats[i], s.indats[j])) out.add(s.indats[i], s.indats[j]);
}

// Each selected atom against every real atom. An unselected partner is always tried; a selected
// one only when its index is higher, so pairs inside the selection appear once and no atom pairs
// with itself.
void pair5(const PairTest& t, PairSink& out) {
  const PairSearch& s = t.s;
  for (int i = 0; i < s.nselatm; ++i) {
    const int a = s.indats[i];
    for (int b = 1; b <= s.natm; ++b) {
      if (s.picatm[b - 1] && b <= a) continue;  // each selected pair once
      if (t.accept(a, b)) out.add(a, b);
    }
  }
}

// Grid search: atoms are binned into cubes no smaller than c over the padded bounding box of the
// finite atoms and sorted by cell. Each atom is then tested only against atoms of the up to 27
// surrounding cells.
void pair2(const PairTest& t, PairSink& out) {
  const PairSearch& s = t.s;
  const int n = s.natm;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (int a = 1; a <= n; ++a) {
    if (!t.ok[a - 1]) continue;
    const float p[3] = {s.x[a - 1], s.y[a - 1], s.z[a - 1]};
    for (int k = 0; k < 3; ++k) {
      if (!any || p[k] < lo[k]) lo[k] = p[k];
      if (!any || p[k] > hi[k]) hi[k] = p[k];
    }
    any = true;
  }
  // With no finite atom there is nothing to bin and the list stays empty.
  if (!any) return;
  const float c = t.c;
  for (int k = 0; k < 3; ++k) {
    // The padding keeps boundary atoms away from the box faces.
    lo[k] -= 0.1f * c;
    hi[k] += 0.1f * c;
  }
  // Cells of edge e >= c: every partner within c lies in the 27 cells around
  // an atom.  Too many cells for the atoms: the cells are widened.
  double e = c;
  const double max_cells = std::max(27.0, MAX_CELLS_PER_ATOM * n);
  int nc[3];
  for (;;) {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
      // Cells per axis are the rounded extent over e, plus one. Binning clamps the index to the
      // last cell, so that cell can be wider than e but never narrower, and partners within c
      // still fall in neighbouring cells.
      const double q = std::floor((hi[k] - lo[k]) / e + 0.5) + 1.0;
      total *= q;
      nc[k] = q < 2.0e9 ? static_cast<int>(q) : 2000000000;
    }
    if (total <= max_cells) break;
    // Grows e by at least 25 % per pass, or at once by the cube root of the excess. Example: n =
    // 10 (80 cells allowed), extent 30 per axis, c = 1 gives 31^3 cells; e becomes 7.19 and gives
    // 125 cells, then 8.99 gives 64 and the loop stops.
    e = std::max(e * 1.25, e * std::cbrt(total / max_cells));
  }
  const int nx = nc[0], ny = nc[1], nz = nc[2];
  const int ncells = nx * ny * nz;
  std::vector<int>& cell = scratch.cell;
  std::vector<int>& order = scratch.order;
  std::vector<int>& first = scratch.first;
  if (static_cast<int>(cell.size()) < n) cell.resize(n);
  if (static_cast<int>(order.size()) < n) order.resize(n);
  if (static_cast<int>(first.size()) < ncells + 1) first.resize(ncells + 1);
  std::fill(first.begin(), first.begin() + ncells + 1, 0);
  int placed = 0;
  for (int a = 1; a <= n; ++a) {
    if (!t.ok[a - 1]) {
      cell[a - 1] = -1;
      continue;
    }
    const int ix = std::min(static_cast<int>((s.x[a - 1] - lo[0]) / e), nx - 1);
    const int iy = std::min(static_cast<int>((s.y[a - 1] - lo[1]) / e), ny - 1);
    const int iz = std::min(static_cast<int>((s.z[a - 1] - lo[2]) / e), nz - 1);
    const int id = ix + nx * (iy + ny * iz);
    cell[a - 1] = id;
    // Counts go one slot up, so the prefix sum below leaves the start of cell k in first[k].
    ++first[id + 1];
    ++placed;
  }
  // Counting sort by cell: O(N), atoms of a cell in increasing order.
  for (int k = 0; k < ncells; ++k) first[k + 1] += first[k];
  for (int a = 1; a <= n; ++a) {
    const int id = cell[a - 1];
    if (id < 0) continue;
    order[first[id]++] = a;
  }
  // `first[k]` now holds the end of cell k; its start is the end of k - 1.
  auto cell_start = [&](int id) { return id == 0 ? 0 : first[id - 1]; };
  for (int pos = 0; pos < placed; ++pos) {
    const int a = order[pos];
    const int id = cell[a - 1];
    const int ix = id % nx, iy = (id / nx) % ny, iz = id / (nx * ny);
    for (int jx = std::max(ix - 1, 0); jx <= std::min(ix + 1, nx - 1); ++jx)
      for (int jy = std::max(iy - 1, 0); jy <= std::min(iy + 1, ny - 1); ++jy)
        for (int jz = std::max(iz - 1, 0); jz <= std::min(iz + 1, nz - 1); ++jz) {
          const int other = jx + nx * (jy + ny * jz);
          for (int q = cell_start(other); q < first[other]; ++q) {
            const int b = order[q];
            // Each pair is met from both atoms' sides; b > a keeps it once and skips a itself.
            if (b > a && t.accept(a, b)) out.add(a, b);
          }
        }
  }
}

}  // namespace

const char* pair_method_text(int method) {
  static const char* const texts[7] = {"",
                                       "1, NATM x NATM double loop",
                                       "2, NATM x NATM cell sorting",
                                       "3, 1 x NATM_SEL single loop",
                                       "4, NATM_SEL x NATM_SEL double loop",
                                       "5, NATM_SEL x NATM double loop",
                                       "6, nothing (NATMS=1 & NONBONDED_SEL_ATOMS>1)"};
  // Index 0 and methods outside 1..6 give an empty text.
  return method >= 1 && method <= 6 ? texts[method] : "";
}

// Example: all 500 atoms selected, nres = 60, hi = 99999, NLOGN_USE = 50, c = 4. Then min(60,
// 99999) = 60 exceeds 50 and c < 8, so the cell grid (2) is chosen.
int pair_method_choice(int natm, int nselatm, int nres, int hi, int nlogn_use, int nonbonded_sel_atoms, float c) {
  if (nselatm == 1 && nonbonded_sel_atoms > 1) return PAIRS_NONE;
  if (nselatm == 0) return PAIRS_NONE;
  if (nselatm != natm) return nonbonded_sel_atoms == 2 ? PAIRS_SELECTED : PAIRS_SELECTED_ALL;
  if (std::min(nres, hi) <= nlogn_use || c >= 8.0f) return PAIRS_DOUBLE_LOOP;
  return PAIRS_CELLS;
}

bool pair_list_due(bool flag, float shift, float update) { return flag && shift > update; }

void pairs(int method, const PairSearch& s, DynamicPairList& list, int* natngh) {
  if (method < 1 || method > 6) {
    wrtmsg(235, "pairs", Msg().I(1, method));
    return;
  }
  // The clearing comes before the early return below, so method 6, a cutoff that is not positive
  // (or NaN) or a model with no residues all leave an empty list with zero counts.
  list.npairs = 0;
  for (int a = 0; a < s.natm; ++a) natngh[a] = 0;
  std::vector<unsigned char>& ok = scratch.ok;
  if (static_cast<int>(ok.size()) < s.natm) ok.resize(s.natm);
  int bad = 0;
  for (int a = 0; a < s.natm; ++a) {
    ok[a] = std::isfinite(s.x[a]) && std::isfinite(s.y[a]) && std::isfinite(s.z[a]);
    if (!ok[a]) ++bad;
  }
  if (bad > 0) wrtmsg(MSG_NONFINITE_ATOMS, "pairs", Msg().I(1, bad));
  const float c = s.cutoff;
  if (method == PAIRS_NONE || !(c > 0.0f) || s.nres < 1) return;
  const PairTest t{s, c, c * c, ok};
  // Indexed by method - 1; the sixth entry is never reached because method 6 has already returned.
  static const char* const routine[6] = {"pair1", "pair2", "pair3", "pair4", "pair5", "pairs"};
  PairSink out(list, natngh, routine[method - 1]);
  switch (method) {
    case PAIRS_DOUBLE_LOOP: pair1(t, out); break;
    case PAIRS_CELLS: pair2(t, out); break;
    case PAIRS_SINGLE_ATOM: pair3(t, out); break;
    case PAIRS_SELECTED: pair4(t, out); break;
    case PAIRS_SELECTED_ALL: pair5(t, out); break;
    default: break;
  }
}

void pair_list_rebuild(int* counters, float& shift, int method, const PairSearch& s, DynamicPairList& list,
                       int* natngh) {
  shift = 0.0f;
  pairs(method, s, list, natngh);
  // counters[4] is the header's entry 4, the rebuild count; it is not raised when recover(0)
  // returns true.
  if (!recover(0)) ++counters[4];
}

void pair_list_update(int* counters, bool flag, float& shift, float update, int method, const PairSearch& s,
                      DynamicPairList& list, int* natngh) {
  // counters[3] counts the evaluations that kept the existing list.
  if (pair_list_due(flag, shift, update))
    pair_list_rebuild(counters, shift, method, s, list, natngh);
  else
    ++counters[3];
}

}  // namespace trv
