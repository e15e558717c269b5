/*
 * Implements the block routines: gap dispersion of per-entry columns along an alignment's index
 * list, a framework entry of averaged coordinates at the positions a test accepts and its vertical
 * listing, identity counts from the alignment text, position-based entry weights, and weighted,
 * smoothed residue profiles. The routines keep no state of their own; each works only on the
 * arrays its caller passes, indexing Array2 and Array from 1 and spans from 0. wrvertaln lists the
 * framework entry f that mkfrw fills (ialn, invaln, nresn and coordinates). The weights that
 * sequence_weights produces are what seq_profile and seq_profile_gen read, by entry offset from
 * `first`.
 */
#include "alignment/block_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/alignment_groups.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Background frequencies of the block profiles (types 1..20, element 0 unused);
// the profile search has its own table (sequences/profile_weights.h).
constexpr float BACKGROUND[21] = {0.0f,    0.07933f, 0.01695f, 0.05722f, 0.06391f, 0.03945f, 0.07415f,
                                  0.02224f, 0.05494f, 0.06089f, 0.08735f, 0.02146f, 0.04426f, 0.04655f,
                                  0.03841f, 0.04869f, 0.06402f, 0.05877f, 0.07061f, 0.01453f, 0.03624f};

// Each column is copied aside and rebuilt row by row: a gap takes `fill`, any other list entry
// takes the next old row in order, so only whether a list value is zero matters, never its value.
// Example: block_len 3 and list {1,0,2,3} give need 4 and rows old1, fill, old2, old3.
template <class T>
void disperse_any(std::string_view routine, std::span<const int> list, Array2<T>& m, int newlen, int ncols,
                  int& block_len, T fill) {
  // Clamping keeps the list from being read past its end.
  newlen = std::min(newlen, static_cast<int>(list.size()));
  int zeros = 0;
  for (int k = 0; k < newlen; ++k) zeros += list[static_cast<size_t>(k)] == 0 ? 1 : 0;
  const int need = block_len + zeros;
  // An unallocated matrix counts as zero rows.
  const int rows = m.allocated ? m.ubound(1) : 0;
  // The check comes before any write, so after message 223 the matrix and block_len stay exactly
  // as they were; with ncols 0 nothing is checked or copied and only block_len changes.
  if (ncols > 0 && (need > rows || ncols > m.ubound(2))) {
    wrtmsg(223, routine, Msg().I(1, need).I(2, rows).S(1, "MAXRES"));
    return;
  }
  // std::max keeps a negative block_len from sizing the buffer.
  std::vector<T> old(static_cast<size_t>(std::max(block_len, 0)));
  for (int c = 1; c <= ncols; ++c) {
    T* col = m.column(c);
    std::copy(col, col + block_len, old.begin());
    size_t idx = 0;
    int k = 0;
    for (; k < newlen; ++k) {
      if (list[static_cast<size_t>(k)] == 0)
        col[k] = fill;
      else if (idx < old.size())
        col[k] = old[idx++];
    }
    // Rows of the block that the list did not take follow the new ones.
    for (; idx < old.size() && k < need; ++idx, ++k) col[k] = old[idx];
  }
  // The new length is always the old length plus the gaps, whatever newlen says.
  block_len = need;
  // need equals newlen only when the list's nonzero entries number block_len. Example: list {1,0}
  // with block_len 3 gives need 4, rows old1, fill, old2, old3, and message 247.
  if (block_len != newlen) wrtmsg(247, routine, Msg().I(1, newlen).I(2, block_len));
}

}  // namespace

// Integer columns take 0 at each gap.
void disperse(std::span<const int> list, Array2<int>& m, int newlen, int ncols, int& block_len) {
  disperse_any<int>("disperse", list, m, newlen, ncols, block_len, 0);
}

// Real columns take -1.0 at each gap.
void disperse2(std::span<const int> list, Array2<float>& m, int newlen, int ncols, int& block_len) {
  disperse_any<float>("disperse2", list, m, newlen, ncols, block_len, -1.0f);
}

// With nseq 0 no entry is checked and the result is true; column_has_residue then gives false.
bool column_all_residues(int position, const Array2<int>& ialn, int nseq) {
  for (int e = 1; e <= nseq; ++e)
    if (ialn(position, e) <= 0) return false;
  return true;
}

bool column_has_residue(int position, const Array2<int>& ialn, int nseq) {
  for (int e = 1; e <= nseq; ++e)
    if (ialn(position, e) > 0) return true;
  return false;
}

// Example: list {4,5,9} makes i = 3 a start (9 - 5 = 4) and i = 2 not.
bool is_segment_start(std::span<const int> list, int i) {
  if (i <= 1) return true;
  return list[static_cast<size_t>(i - 1)] - list[static_cast<size_t>(i - 2)] > 1;
}

void mkfrw(Array2<float>& x, Array2<float>& y, Array2<float>& z, int f, Array2<int>& ialn, Array2<int>& invaln,
           int naln, Array<int>& nresn, Array2<int>& atom_of, int nseq, PositionTest test) {
  constexpr std::string_view R = "mkfrw";
  // The smallest entry extent of every array written for entry f, so column f exists in all of
  // them.
  const int entries = std::min({ialn.ubound(2), invaln.ubound(2), nresn.ubound(), atom_of.ubound(2), x.ubound(2),
                                y.ubound(2), z.ubound(2)});
  if (f < 1 || f > entries) {
    wrtmsg(223, R, Msg().I(1, f).I(2, entries).S(1, "MAXSEQ"));
    return;
  }
  // Accepted positions are numbered 1..count in order: ialn(i, f) holds the number, invaln the
  // inverse, and atom_of makes each framework residue its own atom; rejected positions get 0, a
  // gap in entry f.
  int count = 0;
  for (int i = 1; i <= naln; ++i) {
    if (test(i, ialn, nseq)) {
      ++count;
      ialn(i, f) = count;
      invaln(count, f) = i;
      atom_of(count, f) = count;
    } else {
      ialn(i, f) = 0;
    }
  }
  nresn(f) = count;
  // The bound is checked after ialn, invaln, atom_of and nresn were written for f; only the
  // coordinates are left untouched on message 223.
  if (count > x.ubound(1)) {
    wrtmsg(223, R, Msg().I(1, count).I(2, x.ubound(1)).S(1, "MAXATM"));
    return;
  }
  for (int o = 1; o <= count; ++o) {
    const int i = invaln(o, f);
    // Sums in double over the entries with a residue here whose atom index is positive.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int n = 0;
    for (int c = 1; c <= nseq; ++c) {
      const int r = ialn(i, c);
      if (r <= 0) continue;
      const int a = atom_of(r, c);
      if (a <= 0) continue;
      sx += x(a, c);
      sy += y(a, c);
      sz += z(a, c);
      ++n;
    }
    if (n == 0) {
      // A point without atoms gets x -999 and y = z = 0 until the pass below fills it.
      x(o, f) = -999.0f;
      y(o, f) = 0.0f;
      z(o, f) = 0.0f;
    } else {
      x(o, f) = static_cast<float>(sx / n);
      y(o, f) = static_cast<float>(sy / n);
      z(o, f) = static_cast<float>(sz / n);
    }
  }
  for (int o = 1; o <= count; ++o) {
    // Points that is_undefined_real flags take the nearest defined framework points on each side.
    if (!is_undefined_real(x(o, f))) continue;
    wrtmsg(326, R, Msg().I(1, o));
    // Points are repaired in increasing order, so a repaired one counts as defined for later ones.
    // Example: points 2 and 3 undefined, 1 and 4 defined: point 2 gets the midpoint of 1 and 4,
    // then point 3 the midpoint of 2 and 4.
    int below = 0, above = 0;
    for (int k = o - 1; k >= 1 && below == 0; --k)
      if (!is_undefined_real(x(k, f))) below = k;
    for (int k = o + 1; k <= count && above == 0; ++k)
      if (!is_undefined_real(x(k, f))) above = k;
    // With both sides the midpoint, with one side a copy, with none the origin after message 325.
    if (below && above) {
      x(o, f) = 0.5f * (x(below, f) + x(above, f));
      y(o, f) = 0.5f * (y(below, f) + y(above, f));
      z(o, f) = 0.5f * (z(below, f) + z(above, f));
    } else if (below || above) {
      const int k = below ? below : above;
      x(o, f) = x(k, f);
      y(o, f) = y(k, f);
      z(o, f) = z(k, f);
    } else {
      wrtmsg(325, R, Msg().I(1, o));
      x(o, f) = 0.0f;
      y(o, f) = 0.0f;
      z(o, f) = 0.0f;
    }
  }
}

// Writes four header lines and a column header, then one row per framework point w: a separator
// before each segment start, the distance mean and standard deviation (or "NO SEL ATMS" when no
// entry has an atom there), '*' when every entry shows entry 1's letter, and each entry's letter
// with its residue number.
void wrvertaln(int unit, int nseq, int f, const AlignmentData& A, const AlignedStructures& S, const StrVar& codes,
               const Array2<int>& atom_of) {
  const Array<int>& nresn = A.nresn;
  const Array2<int>& invaln = A.invaln;
  const Array2<int>& ialn = A.ialn;
  const Array2<char>& caln = A.caln;
  const Array2<float>& x = S.xn;
  const Array2<float>& y = S.yn;
  const Array2<float>& z = S.zn;
  const Array2<std::string>& resnum = S.resnumn;
  std::vector<std::string> heads;
  for (int e = 1; e <= nseq; ++e) {
    // Entries beyond the code list get blank six-character heads.
    const std::string_view c = e <= num_strvals(codes) ? lstrip(get_strval(codes, e)) : "";
    heads.push_back(fixed_len(c, 6));
  }
  const std::string l1 = "# Sequence alignment of the structurally conserved regions";
  const std::string l2 = "# [average distance and standard deviation are with respect";
  const std::string l3 = "#  to the framework (i.e., average structure)]";
  const std::string l4 = "#", n_ = "#  N", av = "av ds", sd = "st dv";
  fmt_write(unit, "(a/a/a/a/a4,1x,a5,1x,a5,3x,9999(a6,1x))",
            {It(l1), It(l2), It(l3), It(l4), It(n_), It(av), It(sd), It(std::span<const std::string>(heads))});
  // The width grows by 7 per entry, the width of each a1,a5,1x group of a row.
  const std::string separator = "# " + std::string(static_cast<size_t>(7 * nseq + 17), '=');
  const int count = nresn(f);
  // The alignment positions of the framework points in order; a jump of more than one between them
  // starts a new segment.
  const std::span<const int> frame(invaln.column(f), static_cast<size_t>(std::max(count, 0)));
  std::vector<float> d;
  std::vector<std::string> letters(static_cast<size_t>(nseq)), numbers(static_cast<size_t>(nseq));
  std::string line, flag;
  for (int w = 1; w <= count; ++w) {
    const int p = invaln(w, f);
    if (is_segment_start(frame, w)) unit_write_record(unit, separator);
    d.clear();
    bool same = true;
    for (int c = 1; c <= nseq; ++c) {
      const int r = ialn(p, c);
      letters[static_cast<size_t>(c - 1)] = std::string(1, caln(p, c));
      numbers[static_cast<size_t>(c - 1)] = r > 0 ? fixed_len(resnum(r, c), 5) : std::string(5, ' ');
      // Gap characters take part in the comparison, so a gap in any entry but entry 1 clears the
      // flag.
      if (caln(p, c) != caln(p, 1)) same = false;
      if (r <= 0) continue;
      const int a = atom_of(r, c);
      if (a <= 0) continue;
      d.push_back(point_distance(x(a, c), y(a, c), z(a, c), x(w, f), y(w, f), z(w, f)));
    }
    flag = same ? "*" : " ";
    // Letters and numbers interleaved as the format pairs them.
    std::vector<std::string> pairs;
    for (int c = 0; c < nseq; ++c) {
      pairs.push_back(letters[static_cast<size_t>(c)]);
      pairs.push_back(numbers[static_cast<size_t>(c)]);
    }
    if (!d.empty()) {
      const float mean = mean_value(d.data(), static_cast<int>(d.size()));
      const float sdev = standard_deviation(d.data(), static_cast<int>(d.size()));
      fmt_write(unit, "(i4,1x,f5.3,1x,f5.3,1x,a1,1x,999(a1,a5,1x))",
                {It(w), It(mean), It(sdev), It(flag), It(std::span<const std::string>(pairs))});
    } else {
      const std::string none = "NO SEL ATMS";
      fmt_write(unit, "(i4,1x,a11,1x,a1,1x,999(a1,a5,1x))",
                {It(w), It(none), It(flag), It(std::span<const std::string>(pairs))});
    }
  }
  unit_write_record(unit, separator);
}

int count_residue_letters(std::span<const char> text) {
  int n = 0;
  // Counts the characters that is_gap_or_break_code does not flag.
  for (char c : text) n += is_gap_or_break_code(c) ? 0 : 1;
  return n;
}

int count_identical_residues(std::span<const char> a, std::span<const char> b) {
  int n = 0;
  // Only the shorter span's length is compared; a pair counts when the characters match and are
  // neither gap nor break.
  const size_t len = std::min(a.size(), b.size());
  for (size_t k = 0; k < len; ++k)
    if (a[k] == b[k] && !is_gap_or_break_code(a[k])) ++n;
  return n;
}

int count_identical_types(std::span<const int> list1, std::span<const int> list2, std::span<const int> types1,
                          std::span<const int> types2, int n) {
  int count = 0;
  for (int k = 0; k < n && static_cast<size_t>(k) < list1.size() && static_cast<size_t>(k) < list2.size(); ++k) {
    const int i = list1[static_cast<size_t>(k)], j = list2[static_cast<size_t>(k)];
    // Gaps (0) and positions outside the type spans are skipped; types are read 1-based from
    // 0-based spans.
    if (i <= 0 || j <= 0 || static_cast<size_t>(i) > types1.size() || static_cast<size_t>(j) > types2.size()) continue;
    if (types1[static_cast<size_t>(i - 1)] == types2[static_cast<size_t>(j - 1)]) ++count;
  }
  return count;
}

void identity_fraction_matrix(const Array2<char>& caln, int naln, int nseq, std::span<const int> nres,
                              Array2<float>& f) {
  for (int i = 1; i <= nseq; ++i) {
    f(i, i) = 1.0f;
    const std::span<const char> a(caln.column(i), static_cast<size_t>(naln));
    for (int j = i + 1; j <= nseq; ++j) {
      const std::span<const char> b(caln.column(j), static_cast<size_t>(naln));
      // Example: 30 identical residues with counts 40 and 50 give 30 / 40 = 0.75; the floor of 1
      // keeps an entry without residues from dividing by zero.
      const int m = std::max(std::min(nres[static_cast<size_t>(i - 1)], nres[static_cast<size_t>(j - 1)]), 1);
      f(i, j) = f(j, i) = static_cast<float>(count_identical_residues(a, b)) / static_cast<float>(m);
    }
  }
}

void identity_count_table(const Array2<char>& caln, int naln, int nseq, Array2<int>& t) {
  std::vector<int> n(static_cast<size_t>(std::max(nseq, 0)) + 1);
  for (int i = 1; i <= nseq; ++i) {
    n[static_cast<size_t>(i)] = count_residue_letters(std::span<const char>(caln.column(i), static_cast<size_t>(naln)));
    t(i, i) = n[static_cast<size_t>(i)];
  }
  for (int i = 1; i <= nseq; ++i)
    for (int j = i + 1; j <= nseq; ++j) {
      const int id = count_identical_residues(std::span<const char>(caln.column(i), static_cast<size_t>(naln)),
                                              std::span<const char>(caln.column(j), static_cast<size_t>(naln)));
      t(i, j) = id;
      const int m = std::min(n[static_cast<size_t>(i)], n[static_cast<size_t>(j)]);
      // Same example: t(i, j) = 30, t(j, i) = nearest_int(30 * 100 / 40) = 75.
      t(j, i) = m > 0 ? nearest_int(static_cast<float>(id * 100.0 * (1.0 / m))) : 0;
    }
}

// At each position with k distinct types, an entry of type t gains 1 / (k * entries of t); each
// sum is then divided by the entry's residue positions and all are scaled to total 1. Example:
// types A, A, C give k = 2, the A entries 1/4 each and C 1/2.
void sequence_weights(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                      std::span<float> weights, int ntypes) {
  const int n = last - first + 1;
  if (n <= 0) return;
  std::vector<double> w(static_cast<size_t>(n), 0.0);
  std::vector<int> counted(static_cast<size_t>(n), 0), type_at(static_cast<size_t>(n), 0);
  std::vector<int> count(static_cast<size_t>(std::max(ntypes, 0)) + 1, 0);
  for (int p = 1; p <= npos; ++p) {
    std::fill(count.begin(), count.end(), 0);
    int k = 0;
    for (int e = first; e <= last; ++e) {
      const int r = ialn(p, e);
      int t = r > 0 ? irestypn(r, e) : 0;
      // Gaps and types outside 1..ntypes count as no residue.
      if (t < 1 || t > ntypes) t = 0;
      type_at[static_cast<size_t>(e - first)] = t;
      if (t > 0 && count[static_cast<size_t>(t)]++ == 0) ++k;
    }
    for (int e = first; e <= last; ++e) {
      const int t = type_at[static_cast<size_t>(e - first)];
      if (t == 0) continue;
      w[static_cast<size_t>(e - first)] += 1.0 / (static_cast<double>(k) * count[static_cast<size_t>(t)]);
      ++counted[static_cast<size_t>(e - first)];
    }
  }
  double sum = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] /= std::max(counted[i], 1);
    sum += w[i];
  }
  // The floor keeps the division finite when no entry had any residue; all weights are then 0.
  sum = std::max(sum, 1.0e-15);
  // Only as many weights as the span holds are written.
  for (size_t i = 0; i < w.size() && i < weights.size(); ++i) weights[i] = static_cast<float>(w[i] / sum);
}

void profile_smoothing(float a, int n, int r, float& w1, float& w2) {
  // Example: a = 1, n = 20, r = 20 give w1 = 1 / (1 + 1) = 0.5; a not above 1e-10 gives w1 = 0,
  // the pure background.
  w1 = a > 1.0e-10f ? 1.0f / (1.0f + static_cast<float>(r) / (a * static_cast<float>(n))) : 0.0f;
  w2 = 1.0f - w1;
}

void seq_profile(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                 std::span<const float> weights, float smoothing, Array2<float>& profile, bool log_odds) {
  const bool report = msglevel_on(2);
  // back holds types 1..20 of the background for the message-level-2 report.
  std::vector<float> f(21), row(20), back(BACKGROUND + 1, BACKGROUND + 21);
  for (int p = 1; p <= npos; ++p) {
    std::fill(f.begin(), f.end(), 0.0f);
    int r = 0;
    for (int e = first; e <= last; ++e) {
      const int k = ialn(p, e);
      const int t = k > 0 ? irestypn(k, e) : 0;
      if (t < 1 || t > 20) continue;
      const size_t wi = static_cast<size_t>(e - first);
      // Weights are read by offset from `first`; a missing weight counts 0 while r still counts
      // the residue.
      f[static_cast<size_t>(t)] += wi < weights.size() ? weights[wi] : 0.0f;
      ++r;
    }
    float w1 = 0.0f, w2 = 1.0f;
    profile_smoothing(smoothing, 20, r, w1, w2);
    // Without residues the position is the background.
    if (r == 0) {
      w1 = 0.0f;
      w2 = 1.0f;
    }
    if (report) {
      const std::string l1 = "seq_profile position " + std::to_string(p) + " w1 =", l2 = "w2 = ";
      free_write(6, {It(l1), It(w1), It(l2), It(w2)});
    }
    // Each type's weighted frequency is mixed with its background by w1 and w2.
    for (int t = 1; t <= 20; ++t) profile(p, t) = w1 * f[static_cast<size_t>(t)] + w2 * BACKGROUND[t];
    if (report) {
      if (p == 1) {
        const std::string a = "AAA = ", b = "PPP = ";
        free_write(6, {It(a), It(std::span<const float>(f.data() + 1, 20))});
        free_write(6, {It(b), It(std::span<const float>(back))});
      }
      for (int t = 1; t <= 20; ++t) row[static_cast<size_t>(t - 1)] = profile(p, t);
      free_write(6, {It(std::span<const float>(row))});
    }
    if (log_odds)
      for (int t = 1; t <= 20; ++t) profile(p, t) = std::log(profile(p, t) / BACKGROUND[t]);
  }
}

void seq_profile_gen(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                     std::span<const float> weights, float smoothing, Array2<float>& profile, bool log_odds) {
  const std::string head = "seq_profile_> Getting sequence/s profile...";
  fmt_write(6, "(a)", {It(head)});
  // Counts type pairs between different entries weighted by the product of their weights,
  // symmetric, with gaps and types outside 1..21 as type 21; each type's marginal is its row sum
  // over the total.
  for (int p = 1; p <= npos; ++p) {
    // Weighted pair counts over all pairs of different entries (gaps as type 21).
    double pairs[22][22] = {};
    int r = 0;
    for (int e = first; e <= last; ++e) {
      const int k = ialn(p, e);
      int t = k > 0 ? irestypn(k, e) : 21;
      if (t < 1 || t > 21) t = 21;
      if (t <= 20) ++r;
      for (int g = e + 1; g <= last; ++g) {
        const int kg = ialn(p, g);
        int u = kg > 0 ? irestypn(kg, g) : 21;
        if (u < 1 || u > 21) u = 21;
        const size_t we = static_cast<size_t>(e - first), wg = static_cast<size_t>(g - first);
        const double w = (we < weights.size() ? weights[we] : 0.0) * (wg < weights.size() ? weights[wg] : 0.0);
        pairs[t][u] += w;
        pairs[u][t] += w;
      }
    }
    double total = 0.0;
    for (int t = 1; t <= 21; ++t)
      for (int u = 1; u <= 21; ++u) total += pairs[t][u];
    double marginal[22] = {};
    for (int t = 1; t <= 21; ++t)
      for (int u = 1; u <= 21; ++u) marginal[t] += total > 0.0 ? pairs[t][u] / total : 0.0;
    float w1 = 0.0f, w2 = 1.0f;
    profile_smoothing(smoothing, 20, r, w1, w2);
    const std::string label = "seq_profile_> Smoothing w1 and w2: ";
    fmt_write(6, "(a,2g12.4)", {It(label), It(w1), It(w2)});
    for (int t = 1; t <= 20; ++t) {
      // Observed frequency of the type mixed with the background.
      const double v = w1 * marginal[t] + w2 * BACKGROUND[t];
      // The logarithm is taken only of a positive value; otherwise v itself is stored.
      profile(p, t) = static_cast<float>(log_odds && v > 0.0 ? std::log(v / BACKGROUND[t]) : v);
    }
  }
}

std::string replace_suffix(std::string_view name, std::string_view old_suffix, std::string_view new_suffix) {
  // All three strings are trimmed. Example: ("model.pdb", ".pdb", ".ali") and ("model", ".pdb",
  // ".ali") both give "model.ali".
  const std::string_view n = trim(name), o = trim(old_suffix), s = trim(new_suffix);
  std::string out;
  if (n.size() < o.size() || !n.ends_with(o)) {
    out.assign(n);
  } else {
    out.assign(n.substr(0, n.size() - o.size()));
  }
  out.append(s);
  return out;
}

void invert_alignment_copy(const Array2<int>& ialn, int naln, int nseq, Array2<int>& invaln) {
  for (int e = 1; e <= nseq; ++e)
    for (int j = 1; j <= naln; ++j) {
      const int r = ialn(j, e);
      // Positions are visited in increasing order, so a residue listed twice keeps its last
      // position.
      if (r > 0) invaln(r, e) = j;
    }
}

}  // namespace trv
