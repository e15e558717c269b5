/*
 * Turns one template/target case into the bin of each condition feature of the prepared table.
 * `updtstat` dispatches on the feature number. Some features read classes that the precalculation
 * stored (`stored_dih`, `stored_res`, `stored_class`). Others compute a value (a distance, a
 * score, an indel length) and bin it with the feature's bounds through `bin_value`. Residue types
 * come from `irestab` and residue groups from `residue_group_class`. An undefined value takes the
 * feature's last bin, nbins, and every bin is then checked against the table's start..end for its
 * dimension.
 */
#include "restraints/table_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "libfiles/restraint_libs.h"
#include "libfiles/score_matrix.h"
#include "restraints/feature_precalc.h"
#include "restraints/feature_tables.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/getdata.h"

namespace trv {

namespace {

// Negative counts become 0, so a bad count yields an empty span instead of a huge size.
size_t sz(int n) { return static_cast<size_t>(std::max(n, 0)); }

const FeatureDefinitions& defs() { return feature_table_definitions(); }
int nbins_of(int f) { return defs().nbins[sz(f)]; }

// The value binned by the bounds of feature f (bins 1..nbins - 1; the last
// bin when none holds it).
int bin_value(float v, int f) {
  const FeatureDefinitions& d = defs();
  // The bound arrays are 1-based, so the spans start at element 1. Only nbins - 1 ranges are
  // searched, which leaves bin nbins for values that fit none.
  return iclsbin(v, std::span<const float>(d.lower[sz(f)].data() + 1, MAXRNG),
                 std::span<const float>(d.upper[sz(f)].data() + 1, MAXRNG), std::max(d.nbins[sz(f)] - 1, 0));
}

int nres_of(int e) {
  const AlignmentData& A = alignment_data;
  // An entry outside `nresn` has 0 residues, so every residue range check on it fails.
  return e >= 1 && e <= A.nresn.extent() ? A.nresn(e) : 0;
}
bool entry_ok(int e) { return e >= 1 && e <= alignment_data.nresn.extent(); }

// A per-residue integer array of entry e as a span over its residues.
std::span<const int> residues_of(const Array2<int>& a, int e) {
  if (!entry_ok(e)) return {};
  // The span starts at row 1 of column e, so it relies on the first index being contiguous. Its
  // length is clamped to the array's first extent so that a residue count larger than the array
  // cannot run past the column.
  return std::span<const int>(&a(1, e), sz(std::min(nres_of(e), a.extent(1))));
}
std::span<const int> dihedral_column(const Array3<int>& a, int t, int e) {
  if (!entry_ok(e)) return {};
  // Same as above, for column t of entry e in a per-residue, per-dihedral-type array.
  return std::span<const int>(&a(1, t, e), sz(std::min(nres_of(e), a.extent(1))));
}

int stored_res(const Array2<int>& a, int e, int r, int f) {
  const std::span<const int> v = residues_of(a, e);
  // The span's size serves as the length, so a residue beyond the stored data maps to nbins.
  return stored_class(v, static_cast<int>(v.size()), r, nbins_of(f));
}
int stored_dih(const Array3<int>& a, int t, int e, int r, int f) {
  const std::span<const int> v = dihedral_column(a, t, e);
  return stored_class(v, static_cast<int>(v.size()), r, nbins_of(f));
}

float distance_between(int e, int a, int b) {
  const AlignedStructures& S = aligned_structures;
  // The differences are taken in double precision and the distance is narrowed to float.
  const double dx = S.xn(a, e) - S.xn(b, e), dy = S.yn(a, e) - S.yn(b, e), dz = S.zn(a, e) - S.zn(b, e);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Atoms a of a residue r of entry e: first..last.
void atom_range(int e, int r, int& first, int& last) {
  const AlignedStructures& S = aligned_structures;
  first = S.iatmr1n(r, e);
  // A residue's atoms run up to one before the next residue's first atom, and the last residue
  // ends at the entry's atom count. For example, iatmr1n 20 and 28 for residues 3 and 4 give atoms
  // 20..27.
  last = r < nres_of(e) ? S.iatmr1n(r + 1, e) - 1 : S.natmn(e);
}

bool side_chain_atom(std::string_view name, bool glycine) {
  const std::string_view t = strip(name);
  // Backbone N, C and O never count, and CA counts only for glycine.
  if (t == "N" || t == "C" || t == "O") return false;
  return glycine || t != "CA";
}

int idist(int mode, int r1, int r2, int e, int f) {
  const AlignedStructures& S = aligned_structures;
  // Modes: 1 is the distance between atoms `idsta1` of r1 and `idsta2` of r2; 2 is the shortest
  // distance between side-chain atoms; 3 between backbone atoms; 4 between any atoms. A bad mode
  // or residue gives the undefined bin, nbins.
  const int undefined = nbins_of(f);
  if (mode < 1 || mode > 4) {
    wrtmsg(235, "idist", Msg().I(1, mode));
    return undefined;
  }
  if (r1 < 1 || r2 < 1 || r1 > nres_of(e) || r2 > nres_of(e)) return undefined;
  if (mode == 1) {
    const int a = S.idsta1(r1, e), b = S.idsta2(r2, e);
    if (a < 1 || b < 1) return undefined;
    return bin_value(distance_between(e, a, b), f);
  }
  const int gly = residue_type_library.glycine_type;
  const std::span<const int> types = residues_of(alignment_data.irestypn, e);
  int a1, a2, b1, b2;
  atom_range(e, r1, a1, a2);
  atom_range(e, r2, b1, b2);
  auto take = [&](int a, int r) {
    const std::string_view nm = S.atmnamn(a, e);
    // `types` is 1-based by residue, hence r - 1.
    if (mode == 2) return side_chain_atom(nm, types[sz(r - 1)] == gly);
    if (mode == 3) return is_backbone_atom_name(nm);
    return true;
  };
  // When no atom pair passes the filter, 1e10 is binned like any other distance.
  double best = 1e10;
  for (int a = a1; a <= a2; ++a) {
    if (!take(a, r1)) continue;
    for (int b = b1; b <= b2; ++b)
      if (take(b, r2)) best = std::min(best, static_cast<double>(distance_between(e, a, b)));
  }
  return bin_value(static_cast<float>(best), f);
}

int dihedral_difference_bin(int t, const StatCase& c, int f) {
  if (c.i < 1 || c.j < 1) return nbins_of(f);
  const AlignedStructures& S = aligned_structures;
  // The angular difference in degrees between dihedral type t of model residue i (entry n) and
  // template residue j (entry k).
  return bin_value(angle_difference_deg(S.dih(c.i, t, c.n), S.dih(c.j, t, c.k)), f);
}

}  // namespace

int stored_class(std::span<const int> values, int length, int index, int nbins) {
  // Both the stated length and the real span size bound the index. A stored class of 0 or below,
  // or above nbins, also gives nbins; for example, with nbins 10 a stored 0 gives 10.
  if (index < 1 || index > length || index > static_cast<int>(values.size())) return nbins;
  const int v = values[sz(index - 1)];
  return v >= 1 && v <= nbins ? v : nbins;
}

// In mode 1 the offset moves along the alignment: with pos 5 and offset 1 the residue at position
// 6 is read, which may be a gap. In other modes the offset moves along the chain: if pos 5 holds
// residue 12, offset 1 reads residue 13.
int irestab(int e, int pos, int offset, int mode, int nbins) {
  const AlignmentData& A = alignment_data;
  const int gap = residue_type_library.gap_type;
  const int nres = nres_of(e);
  auto type_of = [&](int r, std::string_view routine) {
    const int t = A.irestypn(r, e);
    // Only types 1..20 are accepted. Mode 1 reports message 402 under the name "updtstat".
    if (t > 0 && t < 21) return t;
    wrtmsg(402, routine, Msg().I(1, r).I(2, t));
    return nbins;
  };
  if (!entry_ok(e)) return gap;
  if (mode == 1) {
    const int p = pos + offset;
    if (p < 1 || p > A.naln) return gap;
    const int r = A.ialn(p, e);
    if (r < 1 || r > nres) return gap;
    return type_of(r, "updtstat");
  }
  if (pos < 1 || pos > A.naln) return gap;
  const int r = A.ialn(pos, e);
  if (r < 1 || r > nres) return gap;
  const int r2 = r + offset;
  if (r2 < 1 || r2 > nres) return gap;
  return type_of(r2, "irestab");
}

int residue_group_class(char code, int nbins, int group) {
  const ResidueGroupLibrary& G = residue_group_library;
  // The group must be inside `nlines` and the line table allocated. Classes are searched from 1
  // and are limited by both nbins - 1 and the stored lines; the first line holding the code wins.
  if (group >= 1 && group <= G.nlines.extent() && G.lines.allocated) {
    for (int b = 1; b <= nbins - 1 && b <= G.lines.extent(1); ++b)
      if (G.lines(b, group).find(code) != std::string::npos) return b;
  }
  return nbins;
}

int indel_distance(int pos, int a, int b, int naln, const Array2<int>& ialn, std::span<const char> breaks_a,
                   std::span<const char> breaks_b) {
  // True when the chain breaks between residue r and the residue one step
  // back along the walk (r - 1 forward, r + 1 backward).
  auto broken = [](std::span<const char> breaks, int r, int step) {
    // breaks[x] marks a break after residue x. Stepping forward into r tests breaks[r - 1], and
    // stepping backward into r tests breaks[r]. Element 0 and indices past the span are never
    // read.
    const int after = step > 0 ? r - 1 : r;
    return after >= 1 && static_cast<size_t>(after) < breaks.size() && breaks[static_cast<size_t>(after)] != 0;
  };
  auto walk = [&](int step) {
    int n = 0;
    // Columns gapped in both entries are skipped without counting, and a one-sided gap ends the
    // walk. Breaks are tested only once a residue has been counted. For example, with positions
    // 3..7, pos 5 and a gap in a at 7, forward counts 5 and 6, giving 2, and backward counts 5, 4
    // and 3, giving 3.
    for (int p = pos; p >= 1 && p <= naln; p += step) {
      const int ra = ialn(p, a), rb = ialn(p, b);
      const bool ga = ra == 0, gb = rb == 0;
      if (ga && gb) continue;
      if (ga != gb) break;
      if (n > 0 && (broken(breaks_a, ra, step) || broken(breaks_b, rb, step))) break;
      ++n;
    }
    return n;
  };
  // pos counts in each direction, so an aligned pos gives at least 1. A one-sided gap at pos gives
  // 0.
  return std::min(walk(1), walk(-1));
}

float neighbourhood_score(int r, int p, int q) {
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  if (r < 1 || !entry_ok(p) || !entry_ok(q) || r > nres_of(p)) return 0.0f;
  // The neighbour count is clamped to the first extent of `ineigh`.
  const int nn = std::min(S.neigh(r, p), S.ineigh.extent(1));
  if (nn < 1) return 0.0f;
  const Array2<float>& M = residue_score_matrix.score;
  const int gap = residue_type_library.gap_type;
  double s = 0.0;
  for (int k = 1; k <= nn; ++k) {
    const int m = S.ineigh(k, r, p);
    if (m < 1 || m > nres_of(p)) continue;
    const int tm = A.irestypn(m, p);
    // Each neighbour is mapped through its own alignment position to the residue of q there. An
    // unaligned neighbour, or a gap or break type, scores against the gap type.
    const int pos = A.invaln(m, p);
    int t = gap;
    if (pos >= 1 && pos <= A.naln) {
      const int rq = A.ialn(pos, q);
      if (rq >= 1 && rq <= nres_of(q)) t = A.irestypn(rq, q);
    }
    if (is_gap_or_break_type(t)) t = gap;
    // Pairs outside the matrix, or an unallocated matrix, add nothing.
    if (M.allocated && tm >= 1 && t >= 1 && tm <= M.extent(1) && t <= M.extent(2)) s += M(tm, t);
  }
  // The sum is divided by nn, so neighbours skipped above still count in the denominator.
  return static_cast<float>(s / nn);
}

int isbeg(int mode, int a, int b) {
  switch (mode) {
    case 1: return 1;
    case 2: return a + 1;
    case 3: return b;
    default: wrtmsg(235, "isbeg", Msg().I(1, mode)); return 0;
  }
}

void updtstat(int& out_of_range, int nindep, std::span<const int> features, std::span<int> bins, const StatCase& c) {
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  const FeatureTable& t = feature_table;
  const PreparedTable& p = prepared_table;
  constexpr int next_residue = 1;  // offset of features 66 and 67
  for (int e = 1; e <= nindep; ++e) {
    const int f = features[sz(e - 1)];
    int& b = bins[sz(e - 1)];
    // An unknown feature only reports message 235. Its bin keeps its earlier value and is still
    // range-checked below.
    if (f < 1 || f > 76) {
      wrtmsg(235, "updtstat", Msg().I(1, f));
    } else {
      const int nb = nbins_of(f);
      switch (f) {
        case 1: b = irestab(c.k, c.pos, 0, 0, nb); break;
        case 2: b = irestab(c.n, c.pos, 0, 0, nb); break;
        case 3: b = stored_dih(S.idih, 5, c.k, c.j, f); break;
        case 4: b = stored_dih(S.idih, 5, c.n, c.i, f); break;
        case 5: b = stored_dih(S.idih, 6, c.k, c.j, f); break;
        case 6: b = stored_dih(S.idih, 6, c.n, c.i, f); break;
        case 7: b = stored_dih(S.idih, 2, c.k, c.j, f); break;
        case 8: b = stored_dih(S.idih, 2, c.n, c.i, f); break;
        case 9: b = stored_dih(S.idih, 3, c.k, c.j, f); break;
        case 10: b = stored_dih(S.idih, 3, c.n, c.i, f); break;
        case 11: case 12: case 25: case 36: case 37: case 49: case 50: break;  // the caller's bin
        case 13: case 31: case 32: case 33: case 34: case 45: case 46: case 73: case 74:
          // Not supported for a template row (refused when the table is prepared).
          wrtmsg(202, f == 45 || f == 46 || f == 73 || f == 74 ? "indices" : "updtstat");
          b = nb;
          break;
        case 14: b = c.j < 1 ? nb : bin_value(neighbourhood_score(c.j, c.k, c.n), f); break;
        // The stored global-similarity class is used as it stands, without clamping to nbins.
        case 15: b = S.iglbsim(c.k, c.n); break;
        case 16: b = idist(feature_table_definitions().table_mode, c.j, c.j2, c.k, f); break;
        case 17: b = idist(feature_table_definitions().table_mode, c.i, c.i2, c.n, f); break;
        case 18: b = stored_dih(S.idihc, 5, c.k, c.j, f); break;
        case 19: b = stored_dih(S.idihc, 5, c.n, c.i, f); break;
        case 20: b = stored_dih(S.idihc, 6, c.k, c.j, f); break;
        case 21: b = stored_dih(S.idihc, 6, c.n, c.i, f); break;
        case 22: b = stored_dih(S.idihc, 7, c.k, c.j, f); break;
        case 23: b = stored_dih(S.idihc, 7, c.n, c.i, f); break;
        case 24:
          b = c.j < 1 || c.j2 < 1
                  ? nb
                  : bin_value(0.5f * (neighbourhood_score(c.j, c.k, c.n) + neighbourhood_score(c.j2, c.k, c.n)), f);
          break;
        case 26: b = stored_dih(S.idihc, 8, c.k, c.j, f); break;
        case 27: b = stored_dih(S.idihc, 8, c.n, c.i, f); break;
        case 28: b = stored_dih(S.idih, 4, c.k, c.j, f); break;
        case 29: b = stored_dih(S.idih, 4, c.n, c.i, f); break;
        case 30: b = S.iacont(c.k); break;
        case 35:
        case 38: {
          const int e2 = f == 35 ? c.k : c.n;
          // Resolution classes are indexed by entry. Entries above c.n, or beyond the stored
          // array, give nbins.
          const std::span<const int> v(&S.iresol(1), sz(std::min(c.n, S.iresol.extent())));
          b = stored_class(v, c.n, e2, nb);
          break;
        }
        case 39:
          // The mean accessibility of the two template residues j and j2.
          b = c.j < 1 || c.j2 < 1 ? nb : bin_value(0.5f * (S.acc(c.j, c.k) + S.acc(c.j2, c.k)), f);
          break;
        case 40: {
          b = nb;
          // Target distance minus template distance between the `idsta1`/`idsta2` atoms. For
          // example, 7.5 and 6.0 bin the value 1.5.
          if (c.j >= 1 && c.j2 >= 1 && c.i >= 1 && c.i2 >= 1) {
            const int a = S.idsta1(c.j, c.k), bb = S.idsta2(c.j2, c.k);
            const int cc = S.idsta1(c.i, c.n), dd = S.idsta2(c.i2, c.n);
            if (a >= 1 && bb >= 1 && cc >= 1 && dd >= 1)
              b = bin_value(distance_between(c.n, cc, dd) - distance_between(c.k, a, bb), f);
          }
          break;
        }
        case 41: b = dihedral_difference_bin(2, c, f); break;
        case 42: b = dihedral_difference_bin(3, c, f); break;
        case 57: b = dihedral_difference_bin(4, c, f); break;
        case 43: b = stored_res(S.imnchw, c.k, c.j, f); break;
        case 44: b = stored_res(S.imnchw, c.n, c.i, f); break;
        case 47: {
          // This is undefined only when both residues are missing. The chain breaks of template
          // entry k are passed for entry a only, and entry n gets none.
          if (c.j < 1 && c.i < 1) {
            b = nb;
            break;
          }
          const std::vector<char> brk = entry_chain_breaks(c.k);
          b = bin_value(static_cast<float>(indel_distance(c.pos, c.k, c.n, A.naln, A.ialn, brk)), f);
          break;
        }
        case 48: {
          if ((c.j < 1 && c.i < 1) || (c.j2 < 1 && c.i2 < 1)) {
            b = nb;
            break;
          }
          const std::vector<char> brk = entry_chain_breaks(c.k);
          // The mean of the indel distances at the two alignment positions.
          b = bin_value(0.5f * static_cast<float>(indel_distance(c.pos, c.k, c.n, A.naln, A.ialn, brk) +
                                                  indel_distance(c.pos2, c.k, c.n, A.naln, A.ialn, brk)),
                        f);
          break;
        }
        // The residue separation; j 35 and j2 40 bin 5.
        case 51: b = c.j < 1 && c.j2 < 1 ? nb : bin_value(static_cast<float>(c.j2 - c.j), f); break;
        case 52: b = c.i < 1 && c.i2 < 1 ? nb : bin_value(static_cast<float>(c.i2 - c.i), f); break;
        case 53: b = stored_dih(S.idih, 7, c.k, c.j, f); break;
        case 54: b = stored_dih(S.idih, 7, c.n, c.i, f); break;
        case 55: b = stored_dih(S.idih, 8, c.k, c.j, f); break;
        case 56: b = stored_dih(S.idih, 8, c.n, c.i, f); break;
        case 58: b = stored_dih(S.idihc, 2, c.k, c.j, f); break;
        case 59: b = stored_dih(S.idihc, 2, c.n, c.i, f); break;
        case 60: b = stored_dih(S.idihc, 3, c.k, c.j, f); break;
        case 61: b = stored_dih(S.idihc, 3, c.n, c.i, f); break;
        case 62: b = stored_dih(S.idihc, 4, c.k, c.j, f); break;
        case 63: b = stored_dih(S.idihc, 4, c.n, c.i, f); break;
        case 64: b = stored_dih(S.idihc, 9, c.k, c.j, f); break;
        case 65: b = stored_dih(S.idihc, 9, c.n, c.i, f); break;
        case 66: b = irestab(c.k, c.pos, next_residue, 0, nb); break;
        case 67: b = irestab(c.n, c.pos, next_residue, 0, nb); break;
        case 68: b = irestab(c.k, c.pos2, 0, 0, nb); break;
        case 69: b = irestab(c.n, c.pos2, 0, 0, nb); break;
        case 70: b = bin_value(static_cast<float>(nres_of(c.k)), f); break;
        case 71:
          b = c.pos >= 1 && c.pos <= A.naln ? residue_group_class(A.caln(c.pos, c.k), nb, p.residue_group) : nb;
          break;
        case 72:
          b = c.pos2 >= 1 && c.pos2 <= A.naln ? residue_group_class(A.caln(c.pos2, c.n), nb, p.residue_group) : nb;
          break;
        // The dihedral class of the residue before j (or i). A residue 1 reads index 0 and gives
        // nbins.
        case 75: b = stored_dih(S.idihc, 4, c.k, c.j - 1, f); break;
        case 76: b = stored_dih(S.idihc, 4, c.n, c.i - 1, f); break;
        default: break;
      }
    }
    // `start` and `end` are indexed by the 1-based feature slot e. Bins after the failing slot are
    // left as they were.
    if (b < t.start[sz(e)] || b > t.end[sz(e)]) {
      out_of_range = 1;
      return;
    }
  }
  out_of_range = 0;
}

}  // namespace trv
