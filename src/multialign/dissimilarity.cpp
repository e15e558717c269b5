// The position-position dissimilarity matrix of two groups: the weighted sum
// of the six features, the gap correction, its print and its file.
#include <algorithm>
#include <cmath>

#include "data/allocators.h"
#include "alignment/position_scores.h"
#include "data/alignment_groups.h"
#include "multialign/multialign.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::ma {

// Adds weight × F to D element by element over n1·n2 entries, standardising F first when asked.
void add_feature_matrix(float weight, std::vector<float>& F, std::vector<float>& D, int n1, int n2,
                        bool standardise) {
  if (standardise) standardise_matrix(F, n1, n2);
  const size_t n = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  // The first feature is computed in D itself, whose sum was still zero.
  const bool first = &F == &D;
  for (size_t k = 0; k < n; ++k) D[k] = (first ? 0.0f : D[k]) + weight * F[k];
}

void normalise_min_max(std::vector<float>& F, int n1, int n2, int feature) {
  const size_t n = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  if (n == 0) return;
  float mn = F[0], mx = F[0];
  for (size_t k = 1; k < n; ++k) {
    mn = std::min(mn, F[k]);
    mx = std::max(mx, F[k]);
  }
  // The bounds are truncated toward zero, so a fraction above them is kept: mn 0.4 and mx 2.7 give
  // lo 0 and hi 2, and 2.7 maps to (2.7 − 0) / 2 × 1000 = 1350.
  const float lo = std::trunc(mn), hi = std::trunc(mx);
  // Catches a range that truncates to zero, such as all values in [3, 4), and NaN or infinite
  // ranges; !(x != 0) is also true for NaN.
  if (!(hi - lo != 0.0f) || !std::isfinite(hi - lo)) {
    // No range to rescale: the feature adds nothing.
    wrtmsg(780, "talign", Msg().I(1, feature).R(1, lo));
    std::fill(F.begin(), F.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    return;
  }
  const float s = 1.0f / (hi - lo);
  for (size_t k = 0; k < n; ++k) F[k] = (F[k] - lo) * s * 1000.0f;
}

void standardise_matrix(std::vector<float>& F, int n1, int n2) {
  const size_t n = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  if (n == 0) return;
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) sum += F[k];
  const double mean = sum * (1.0 / static_cast<double>(n));
  double ss = 0.0;
  for (size_t k = 0; k < n; ++k) ss += (F[k] - mean) * (F[k] - mean);
  // Population standard deviation, floored at 0.0001, so a constant matrix yields zeros instead of
  // dividing by zero.
  const double sd = std::max(std::sqrt((1.0 / static_cast<double>(n)) * ss), 0.0001);
  const double s = 1.0 / sd;
  for (size_t k = 0; k < n; ++k) F[k] = static_cast<float>((F[k] - mean) * s);
}

// Removes the positions where every member of the group has a gap, moving the kept positions up
// and shrinking n. map, when given, sends each old position to its new one, and to 0 when the
// position is dropped. Only the group members' columns of the shared ialn are changed.
void drop_group_gap_columns(Array2<int>& ialn, int& n, std::span<const int> members, std::vector<int>* map) {
  if (map != nullptr) map->assign(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  int k = 0;
  for (int i = 1; i <= n; ++i) {
    bool any = false;
    for (int e : members)
      if (ialn(i, e) > 0) {
        any = true;
        break;
      }
    if (!any) continue;
    ++k;
    if (k != i)
      for (int e : members) ialn(k, e) = ialn(i, e);
    if (map != nullptr) (*map)[static_cast<size_t>(i)] = k;
  }
  n = k;
  // Clearing up to the array's capacity leaves no old positions behind for these members past the
  // new n.
  const int cap = ialn.extent(1);
  for (int e : members)
    for (int p = k + 1; p <= cap; ++p) ialn(p, e) = 0;
}

bool read_external_matrix(int unit, std::vector<float>& M, int rows, int columns, std::string_view file) {
  // Success only when the reader returns 0.
  return read_position_scores(unit, strip(file), M, rows, columns) == 0;
}

bool rr_distance_matrix(const TalignOptions& o, TalignWork& w, std::span<const float> weights,
                        const MergeInput& in, int& n1, int& n2, std::vector<float>& D) {
  Array2<int>& ialn = alignment_data.ialn;
  const Group& g1 = *in.g1;
  const Group& g2 = *in.g2;
  const int n1e = static_cast<int>(g1.members.size()), n2e = static_cast<int>(g2.members.size());
  // Weights are 1-based; a feature beyond the supplied weights counts as weight 0.
  auto weight = [&](int k) { return static_cast<size_t>(k) <= weights.size() ? weights[static_cast<size_t>(k - 1)] : 0.0f; };
  // The structure features use the entries' structure data; the sequence
  // feature alone does not.
  if (weight(2) > 0.0f || weight(3) > 0.0f || weight(4) > 0.0f || weight(5) > 0.0f) use_structure_data(0);

  // 1-2. Compact both groups.
  std::vector<int> map1, map2;
  // The maps are kept only with fix_pos, to put the fix offsets at the compacted positions.
  drop_group_gap_columns(ialn, n1, g1.members, w.fix_pos ? &map1 : nullptr);
  drop_group_gap_columns(ialn, n2, g2.members, w.fix_pos ? &map2 : nullptr);
  const size_t nn = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  assign_matrix(D, nn, 0.0f);

  // 3. Fix offsets from the "_fix_pos" entry's digits (sparse: only the
  // positions both groups keep).
  std::vector<float> fix;
  if (w.fix_pos && !o.fix_offsets.empty()) {
    fix.assign(nn, 0.0f);
    const int fe = w.fix_entry;
    const Array2<char>& text = alignment_data.caln;
    static constexpr std::string_view digits = " 123456789";
    for (int k = 1; k <= w.naln_in; ++k) {
      // Both groups are looked up at the same input position k, so only positions that both groups
      // keep get an offset.
      const size_t i1 = static_cast<size_t>(k), i2 = static_cast<size_t>(k);
      const int a = i1 < map1.size() ? map1[i1] : 0, b = i2 < map2.size() ? map2[i2] : 0;
      if (a <= 0 || b <= 0) continue;
      const char ch = text(k, fe);
      const size_t pos = digits.find(ch);
      // Blank gives class 1, '1' gives 2 and '9' gives 10; any other character gives 0, which the
      // clamp below raises to 1, and classes past the offset list fall to its last entry.
      int c = pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
      c = std::min(std::max(c, 1), static_cast<int>(o.fix_offsets.size()));
      // Column-major index: with n1 = 5, cell a = 2, b = 3 is element 1 + 5·2 = 11.
      fix[static_cast<size_t>(a - 1) + static_cast<size_t>(n1) * (b - 1)] = o.fix_offsets[static_cast<size_t>(c - 1)];
    }
  }

  // The feature matrices reuse one block of the work area: a fresh block of
  // this size each time would be new pages every pair.  The first feature
  // is computed in D itself.
  bool first = true;
  // Returns D for the first feature whose weight is positive and w.feature afterwards; add clears
  // first, so each feature must call add before the next one asks for its matrix.
  auto feature = [&]() -> std::vector<float>& { return first ? D : w.feature; };
  // Adds feature k, computed in F (scaled to 0..1 first for the structure
  // features), to D.
  auto add = [&](int k, std::vector<float>& F, bool min_max) {
    if (min_max) normalise_min_max(F, n1, n2, k);
    add_feature_matrix(weight(k), F, D, n1, n2, o.normalize_pp_scores);
    first = false;
  };
  // 4. Feature 1.
  if (weight(1) > 0.0f) {
    std::vector<float>& F = feature();
    if (!rr_distance_matrix1_sa(o, w, g1, g2, n1, n2, fix, F)) return false;
    add(1, F, false);
  }
  // 5. Feature 2.
  if (weight(2) > 0.0f) {
    std::vector<float>& F = feature();
    std::vector<int> ref1(static_cast<size_t>(w.naln_in)), ref2(static_cast<size_t>(w.naln_in));
    for (int k = 1; k <= w.naln_in; ++k) {
      // The first member of each group stands for the group in the input alignment.
      ref1[static_cast<size_t>(k - 1)] = w.ialn_in(k, g1.members.front());
      ref2[static_cast<size_t>(k - 1)] = w.ialn_in(k, g2.members.front());
    }
    if (!rr_distance_matrix2(o, w, F, g1, g2, n1, n2, ref1, ref2, in.gap_matrix)) return false;
    add(2, F, true);
  }
  // 6. Feature 3.
  if (weight(3) > 0.0f) {
    std::vector<float>& F = feature();
    value_class_dissimilarity(F, g1, g2, n1, n2, ialn, aligned_structures.acc);
    add(3, F, true);
  }
  // 7. Feature 4.
  if (weight(4) > 0.0f) {
    std::vector<float>& F = feature();
    ss_class_dissimilarity(F, g1, g2, n1, n2, ialn, aligned_structures.isstruc);
    add(4, F, true);
  }
  // 8. Feature 5.
  if (weight(5) > 0.0f) {
    std::vector<float>& F = feature();
    local_distance_dissimilarity(F, g1, g2, n1, n2, ialn, w);
    add(5, F, true);
  }
  // 9. Feature 6: the file must have the groups' dimensions.
  if (weight(6) != 0.0f) {
    std::vector<float>& F = feature();
    if (!read_external_matrix(o.input_unit, F, n1, n2, o.matrix_input_file)) return false;
    add(6, F, false);
  }
  // 10. Gap correction.
  if (is_defined_real(o.gap_gap_score) && is_defined_real(o.gap_residue_score)) {
    std::vector<int> c1, c2;
    group_position_counts(ialn, g1.members, c1, n1);
    group_position_counts(ialn, g2.members, c2, n2);
    for (int j = 1; j <= n2; ++j)
      for (int i = 1; i <= n1; ++i) {
        const int a = c1[static_cast<size_t>(i - 1)], b = c2[static_cast<size_t>(j - 1)];
        const double gg = static_cast<double>(n1e - a) * (n2e - b);
        const double gr = static_cast<double>(n1e - a) * b + static_cast<double>(n2e - b) * a;
        const double total = static_cast<double>(a) * b + gg + gr;
        if (std::llround(total) != static_cast<long long>(n1e) * n2e) {
          wrtmsg(783, "talign", Msg().I(1, g1.members.front()).I(2, i).S(1, "gap correction counts do not add up"));
          return false;
        }
        float& d = D[static_cast<size_t>(i - 1) + static_cast<size_t>(n1) * (j - 1)];
        d = d + static_cast<float>(gr / total) * o.gap_residue_score + static_cast<float>(gg / total) * o.gap_gap_score;
      }
  }
  // 11. Print and file.
  if (has_keyword(o.output, "DISSIMILARITY_MATRIX")) {
    const int u = o.log_unit;
    fmt_write(u, "(/a)", {It(std::string_view("TALIGN_____> Position-position dissimilarity matrix: "))});
    fmt_write(u, "(a,9999i4)", {It(std::string_view("TALIGN_____> Group 1 : ")), It(std::span<const int>(g1.members))});
    fmt_write(u, "(a,9999i4)", {It(std::string_view("TALIGN_____> Group 2 : ")), It(std::span<const int>(g2.members))});
    fmt_write(u, "(/)", {});
    std::vector<float> row(static_cast<size_t>(n2));
    for (int i = 1; i <= n1; ++i) {
      // D is column-major, so printed row i gathers every n1-th element, starting at element i −
      // 1.
      for (int j = 1; j <= n2; ++j) row[static_cast<size_t>(j - 1)] = D[static_cast<size_t>(i - 1) + static_cast<size_t>(n1) * (j - 1)];
      fmt_write(u, "(i4,999f8.2)", {It(i), It(std::span<const float>(row))});
    }
    fmt_write(u, "(/)", {});
  }
  if (o.write_matrix_file) {
    // A failure to write the matrix file makes the whole call fail.
    if (write_position_scores(o.output_unit, strip(o.matrix_output_file), D, n1, n2) != 0) return false;
  }
  return true;
}

}  // namespace trv::ma
