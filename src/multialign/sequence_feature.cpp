// Feature 1 of the dissimilarity matrix (residues and sequence profiles) and
// the log-odds profiles of a group.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "alignment/block_routines.h"
#include "alignment/position_scores.h"
#include "data/alignment_groups.h"
#include "data/residue_types.h"
#include "libfiles/score_matrix.h"
#include "multialign/multialign.h"
#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/run.h"
#include "shell/units.h"
#include "shell/strings.h"

namespace trv::ma {

MatrixUnits matrix_units(const Array2<float>& M) {
  MatrixUnits u;
  for (int j = 1; j <= M.extent(2); ++j)
    for (int i = 1; i <= M.extent(1); ++i) {
      const float v = M(i, j);
      if (!std::isfinite(v)) {
        u.finite = false;
        return u;
      }
      if (v == 0.0f) continue;
      u.low = std::min(u.low, std::max(std::ilogb(v), FLT_MIN_EXP - 1) - (FLT_MANT_DIG - 1));
      u.top = std::max(u.top, std::fabs(v));
    }
  return u;
}

namespace {

inline size_t at(int i, int j, int n1) { return static_cast<size_t>(i - 1) + static_cast<size_t>(n1) * (j - 1); }

int gap_type() { return residue_type_library.gap_type; }

// Residue type of entry e at position p (the gap type for a gap, a type
// outside 1..gap taken as the gap).
int type_at(const Array2<int>& ialn, const Array2<int>& restyp, int p, int e) {
  const int g = gap_type();
  const int r = ialn(p, e);
  if (r <= 0) return g;
  return scored_type(restyp(r, e), g);
}

// An internal fault of the caller: the text on standard error, the run ends.
[[noreturn]] void stop_order(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  stop_error();
}

// Position-based weights of a group's members, scaled to a mean of 1.
std::vector<float> member_weights(const Array2<int>& ialn, const Array2<int>& restyp, std::span<const int> members,
                                  int npos) {
  const int n = static_cast<int>(members.size());
  Array2<int> a, t;
  realloc2(a, 1, std::max(npos, 1), 1, std::max(n, 1), 0, "talign", "ialn");
  realloc2(t, 1, std::max(restyp.extent(1), 1), 1, std::max(n, 1), 0, "talign", "irestyp");
  for (int k = 1; k <= n; ++k) {
    const int e = members[static_cast<size_t>(k - 1)];
    for (int p = 1; p <= npos; ++p) a(p, k) = ialn(p, e);
    for (int r = 1; r <= restyp.extent(1); ++r) t(r, k) = restyp(r, e);
  }
  std::vector<float> w(static_cast<size_t>(n), 0.0f);
  sequence_weights(t, a, 1, n, npos, w, 20);
  for (float& v : w) v *= static_cast<float>(n);
  return w;
}

// The residue types (`type_at`) of a group's members at positions 1..n,
// member by member: T[(p - 1) + n * k] for member k (0-based).  False when a
// type falls outside the residue matrix.
bool group_types(const Array2<int>& ialn, const Array2<int>& restyp, std::span<const int> members, int n,
                 std::vector<int>& T) {
  T.resize(members.size() * static_cast<size_t>(std::max(n, 0)));
  bool inside = true;
  for (size_t k = 0; k < members.size(); ++k)
    for (int p = 1; p <= n; ++p) {
      const int t = type_at(ialn, restyp, p, members[k]);
      inside = inside && t >= 1 && t <= RR_ORDER;
      T[static_cast<size_t>(p - 1) + static_cast<size_t>(n) * k] = t;
    }
  return inside;
}

// Whether every sum of up to `terms` values of the residue matrix is exact in
// double precision, so that the order of the additions cannot change it: all
// values are multiples of the smallest unit in the last place among them, and
// the largest sum stays within 2^53 of those units.
// The units are those of the matrix (`matrix_units`), taken once with it:
// the tree asks for every pair.
bool matrix_sums_exact(const MatrixUnits& u, double terms) {
  if (!u.finite) return false;
  if (u.low == INT_MAX) return true;   // all zeros
  return terms * static_cast<double>(u.top) < std::ldexp(1.0, DBL_MANT_DIG + u.low);
}

// Feature 1 as the unweighted mean of the residue matrix over every member
// pair (modes 1 and 2 without weights).  The sum of a cell runs over the
// residue types of each column instead of member by member: under
// `matrix_sums_exact` every partial sum is exact, so the values are those of
// the member-by-member sum.
void mean_pair_scores(const Array2<float>& M, std::span<const int> T1, std::span<const int> T2, size_t k1, size_t k2,
                      int n1, int n2, std::vector<float>& F) {
  const size_t N1 = static_cast<size_t>(n1);
  if (k1 == 1 && k2 == 1) {
    // One member each (the pairs of the tree): the mean is the matrix value
    // itself (a single double term, times 1, back to float).
    for (int j = 1; j <= n2; ++j) {
      float* out = F.data() + N1 * static_cast<size_t>(j - 1);
      const int b = T2[static_cast<size_t>(j - 1)];
      for (size_t i = 0; i < N1; ++i) out[i] = M(T1[i], b);
    }
    return;
  }
  // R(t, i): the sum over group 1's members at position i of M(type, t).
  std::vector<double> R(static_cast<size_t>(RR_ORDER) * N1, 0.0);
  double Md[RR_ORDER + 1][RR_ORDER + 1];
  for (int a = 1; a <= RR_ORDER; ++a)
    for (int b = 1; b <= RR_ORDER; ++b) Md[a][b] = M(a, b);
  for (size_t k = 0; k < k1; ++k)
    for (size_t i = 0; i < N1; ++i) {
      const double* row = Md[T1[i + N1 * k]];
      for (int t = 1; t <= RR_ORDER; ++t) R[static_cast<size_t>(t - 1) * N1 + i] += row[t];
    }
  const double scale = 1.0 / (static_cast<double>(k1) * static_cast<double>(k2));
  std::vector<double> acc(N1);
  int count[RR_ORDER + 1];
  for (int j = 1; j <= n2; ++j) {
    std::fill(count, count + RR_ORDER + 1, 0);
    for (size_t k = 0; k < k2; ++k) ++count[T2[static_cast<size_t>(j - 1) + static_cast<size_t>(n2) * k]];
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int t = 1; t <= RR_ORDER; ++t) {
      if (count[t] == 0) continue;
      const double c = count[t];
      const double* r = R.data() + static_cast<size_t>(t - 1) * N1;
      for (size_t i = 0; i < N1; ++i) acc[i] += c * r[i];
    }
    float* out = F.data() + N1 * static_cast<size_t>(j - 1);
    for (size_t i = 0; i < N1; ++i) out[i] = static_cast<float>(scale * acc[i]);
  }
}

}  // namespace

float distseq2s(const Array2<int>& ialn, std::span<const int> m1, std::span<const int> m2, int i, int j,
                const Array2<int>& restyp, const Array2<float>& M, int order, std::span<const float> w1,
                std::span<const float> w2) {
  if (order < gap_type()) stop_order("distseq2s_E> internal. nrtyp2 < 21");
  double sum = 0.0;
  for (size_t a = 0; a < m1.size(); ++a) {
    const int t1 = type_at(ialn, restyp, i, m1[a]);
    for (size_t b = 0; b < m2.size(); ++b) {
      const int t2 = type_at(ialn, restyp, j, m2[b]);
      sum += static_cast<double>(w1[a]) * w2[b] * M(t1, t2);
    }
  }
  return static_cast<float>((1.0 / (static_cast<double>(m1.size()) * static_cast<double>(m2.size()))) * sum);
}

float distseq3_sa(const Array2<int>& ialn, std::span<const int> m1, std::span<const int> m2, int i, int j,
                  const Array2<int>& restyp, const Array2<float>& M, int order) {
  if (order < gap_type()) stop_order("distseq3_sa_E> internal. nrtyp2 < 21");
  double sum = 0.0;
  for (int a : m1) {
    const int t1 = type_at(ialn, restyp, i, a);
    for (int b : m2) sum += M(t1, type_at(ialn, restyp, j, b));
  }
  return static_cast<float>((1.0 / (static_cast<double>(m1.size()) * static_cast<double>(m2.size()))) * sum);
}

float combine_values(std::string_view word, const Array2<int>& restyp, const Array2<int>& ialn, int i, int j,
                     std::span<const int> m1, std::span<const int> m2, std::span<const float> M1,
                     std::span<const float> M2) {
  auto type21 = [&](int p, int e) {
    const int r = ialn(p, e);
    return r > 0 ? std::clamp(restyp(r, e), 1, RR_ORDER) : RR_ORDER;
  };
  int count = 0;
  double sum = 0.0;
  float top = 0.0f;
  for (int a : m1) {
    const int t1 = type21(i, a);
    for (int b : m2) {
      const int t2 = type21(j, b);
      count += 2;
      const float v1 = M2[static_cast<size_t>(t2 - 1) + RR_ORDER * static_cast<size_t>(t1 - 1)];
      const float v2 = M1[static_cast<size_t>(t1 - 1) + RR_ORDER * static_cast<size_t>(t2 - 1)];
      top = std::max(top, v2);
      top = std::max(top, v1);
      sum += static_cast<double>(v1) + v2;
    }
  }
  std::string lw(trim(word));
  for (char& c : lw) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lw == "max") return top;
  if (lw == "sum") return static_cast<float>(sum);
  if (lw == "ave") return count > 0 ? static_cast<float>(sum * (1.0 / count)) : 0.0f;
  return 0.0f;
}

bool log_odds_matrix(int unit, const Array2<int>& restyp, const Array2<int>& ialn, std::span<const int> members,
                     int npos, float beta, std::vector<float>& Q, std::string_view background_file,
                     std::string_view generalized_file) {
  if (!(beta > 0.0f)) {
    wrtmsg(785, "talign", Msg().R(1, beta));
    return false;
  }
  ResidueScoreMatrix gm;
  rdrrwght_as(unit, strip(generalized_file), gm);
  if (recover(0)) return false;
  std::vector<float> bg(20, -1.0f);
  rdbkgrnd(unit, strip(background_file), bg);
  unit_close(unit);
  if (recover(0)) return false;
  for (int t = 1; t <= 20; ++t)
    if (!(bg[static_cast<size_t>(t - 1)] > 0.0f)) {
      wrtmsg(786, "talign", Msg().S(1, std::string(1, restyp_code(t))).S(2, strip(background_file)));
      return false;
    }
  // The members' residue types at the group's positions.
  const int n = static_cast<int>(members.size());
  std::vector<int> T(static_cast<size_t>(std::max(npos, 0)) * static_cast<size_t>(std::max(n, 0)), 0);
  for (int k = 1; k <= n; ++k)
    for (int p = 1; p <= npos; ++p) {
      const int e = members[static_cast<size_t>(k - 1)];
      const int r = ialn(p, e);
      T[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * (k - 1)] = r > 0 ? restyp(r, e) : 0;
    }
  std::vector<float> w, pw, r, f;
  group_profile_frequencies(T, n, npos, w, pw, r, f);
  Q.assign(static_cast<size_t>(std::max(npos, 0)) * RR_ORDER, 0.0f);
  for (int p = 1; p <= npos; ++p) {
    const float rp = r[static_cast<size_t>(p - 1)];
    if (rp <= 0.0f) continue;   // an all-gap position: 0
    const float alpha = rp - 1.0f;
    for (int t = 1; t <= 20; ++t) {
      double g = 0.0;
      for (int u = 1; u <= 20; ++u)
        g += static_cast<double>(f[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * (u - 1)]) *
             bg[static_cast<size_t>(t - 1)] * gm.score(u, t);
      const double fp = f[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * (t - 1)];
      const double x = (1.0 / (alpha + beta)) * (beta * g + alpha * fp) * (1.0 / bg[static_cast<size_t>(t - 1)]);
      Q[static_cast<size_t>(p - 1) + static_cast<size_t>(npos) * (t - 1)] =
          x > 0.0 ? static_cast<float>(nearest_int(static_cast<float>(std::log(x)))) : 0.0f;
    }
  }
  return true;
}

bool rr_distance_matrix1_sa(const TalignOptions& o, TalignWork& w, const Group& g1, const Group& g2, int n1, int n2,
                            std::span<const float> fix, std::vector<float>& F) {
  const Array2<int>& ialn = alignment_data.ialn;
  const Array2<int>& restyp = alignment_data.irestypn;
  const size_t nn = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  assign_matrix(F, nn, 0.0f);
  if (o.read_sequence_matrix) {
    if (read_position_scores(o.input_unit, strip(o.matrix_input_file), F, n1, n2) != 0) return false;
  } else {
    int mode = 1;
    if (has_keyword(o.sequence_feature_mode, "ALIGNMENT")) mode = 2;
    if (has_keyword(o.sequence_feature_mode, "LAST")) mode = 3;
    if (has_keyword(o.sequence_feature_mode, "PROFILE")) mode = 4;
    const std::span<const int> m1 = g1.members, m2 = g2.members;
    switch (mode) {
      case 1:
      case 2: {
        if (mode == 2) {
          const int nseq = static_cast<int>(w.is_structure.size()) - 1;
          if (nseq - static_cast<int>(m2.size()) != static_cast<int>(m1.size()))
            wrtmsg(235, "talign", Msg().I(1, static_cast<int>(m1.size())).I(2, nseq - static_cast<int>(m2.size())));
        }
        const bool weighted = mode == 1 && o.sequence_weighting;
        std::vector<int> T1, T2;
        const double pairs = static_cast<double>(m1.size()) * static_cast<double>(m2.size());
        if (!weighted && group_types(ialn, restyp, m1, n1, T1) && group_types(ialn, restyp, m2, n2, T2) &&
            gap_type() <= RR_ORDER && matrix_sums_exact(w.rr_units, pairs)) {
          mean_pair_scores(w.rr, T1, T2, m1.size(), m2.size(), n1, n2, F);
        } else if (mode == 1) {
          std::vector<float> w1, w2;
          if (weighted) {
            w1 = member_weights(ialn, restyp, m1, n1);
            w2 = member_weights(ialn, restyp, m2, n2);
          } else {
            w1.assign(m1.size(), 1.0f);
            w2.assign(m2.size(), 1.0f);
          }
          for (int j = 1; j <= n2; ++j)
            for (int i = 1; i <= n1; ++i)
              F[at(i, j, n1)] = distseq2s(ialn, m1, m2, i, j, restyp, w.rr, RR_ORDER, w1, w2);
        } else {
          for (int j = 1; j <= n2; ++j)
            for (int i = 1; i <= n1; ++i) F[at(i, j, n1)] = distseq3_sa(ialn, m1, m2, i, j, restyp, w.rr, RR_ORDER);
        }
        break;
      }
      case 3:
        for (int j = 1; j <= n2; ++j)
          for (int i = 1; i <= n1; ++i)
            F[at(i, j, n1)] = distseq4(ialn, m1.back(), m2.back(), i, j, restyp, w.rr, RR_ORDER);
        break;
      default: {
        if (has_keyword(o.profile_scoring, "MAT")) {
          // The per-position residue-pair matrices of this variant are not
          // defined: refused rather than computed from nothing.
          wrtmsg(784, "talign", Msg().S(1, "PROFILE_SCORING").S(2, "MAT"));
          return false;
        }
        if (!has_keyword(o.profile_scoring, "PSSM")) {
          wrtmsg(784, "talign", Msg().S(1, "PROFILE_SCORING").S(2, strip(o.profile_scoring)));
          return false;
        }
        std::vector<float> Q1, Q2;
        if (!log_odds_matrix(o.input_unit, restyp, ialn, m1, n1, o.pseudo_count_weight, Q1, o.background_file,
                             o.generalized_rr_file) ||
            !log_odds_matrix(o.input_unit, restyp, ialn, m2, n2, o.pseudo_count_weight, Q2, o.background_file,
                             o.generalized_rr_file))
          return false;
        float a[20], b[20];
        for (int j = 1; j <= n2; ++j) {
          for (int t = 1; t <= 20; ++t) b[t - 1] = Q2[at(j, t, n2)];
          for (int i = 1; i <= n1; ++i) {
            for (int t = 1; t <= 20; ++t) a[t - 1] = Q1[at(i, t, n1)];
            const float c = vector_correlation2(a, b);
            F[at(i, j, n1)] = o.pssm_score_switch
                                  ? c * distseq4(ialn, m1.front(), m2.front(), i, j, restyp, w.rr, RR_ORDER)
                                  : 1000.0f * c;
          }
        }
        break;
      }
    }
  }
  if (!fix.empty())
    for (size_t k = 0; k < nn && k < fix.size(); ++k) F[k] += fix[k];
  if (o.write_matrix_file)
    if (write_position_scores(o.output_unit, strip(o.matrix_output_file), F, n1, n2) != 0) return false;
  return true;
}

}  // namespace trv::ma
