/*
 * Runs a scan of one query profile against every profile named in a list file. A 21-type matrix
 * file is rounded to an integer similarity matrix R. The query and each entry profile become int16
 * weight matrices, and each pair is scored by a local alignment over standardised column
 * correlations. With statistics on, a first pass scores every entry and fits z-scores and E-values
 * against length. A second pass reads each qualifying entry again, aligns it with traceback,
 * merges both profiles into one output profile, logs a line and can write that profile. R, the
 * query weights W1 and the rounded offset and penalties are built once and shared by every entry.
 */
#include "sequences/profile_scan.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/residue_types.h"
#include "sequences/profile_files.h"
#include "sequences/profile_weights.h"
#include "sequences/score_statistics.h"
#include "sequences/sequence_matrix.h"
#include "sequences/text_file.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Unit for every file read here: the matrix, the list and each profile, read one after another.
constexpr int INPUT_UNIT = 11;
// Unit for each output profile written in the alignment pass.
constexpr int PROFILE_UNIT = 14;
// Unit of the score file, open from the scoring pass to the end of the scan.
constexpr int SCORE_UNIT = 15;
// Longest entry name kept by read_profile_list; longer lines are cut.
constexpr size_t NAME_LEN = 120;
constexpr int NTYPES = 21;
constexpr float SCORE_LIMIT = 1.0e6f;  // largest magnitude of a matrix entry, offset or gap penalty

// Reports message 687 with the reason and returns false, so bool helpers can return it directly
// and void callers just return after it.
bool refuse(std::string_view why) {
  wrtmsg(687, "profile_profile_scan", Msg().S(1, why));
  return false;
}

// The rounded 21 x 21 matrix of the scan (a distance matrix turned into a
// similarity), R[(j - 1) * 21 + (a - 1)] for row j; false after a message.
bool scan_matrix(const ProfileScanSettings& s, int moff, std::vector<int>& R) {
  std::vector<float> M;
  float kind = 0.0f;
  // M arrives column-major; a `kind` of 0 or more marks a distance matrix, converted below into a
  // similarity.
  if (!read_matrix21(INPUT_UNIT, s.matrix_file, M, &kind)) return false;
  // The negated test also refuses NaN, which fails every comparison; infinities exceed the limit.
  for (float v : M)
    if (!(std::fabs(v) <= SCORE_LIMIT)) return refuse("the matrix entries must lie within -1e6 to 1e6");
  // The largest entry over all 21 x 21 cells, gap row and column included, is the base of the
  // conversion.
  const float mx = *std::max_element(M.begin(), M.end());
  R.assign(static_cast<size_t>(NTYPES * NTYPES), 0);
  int hi = std::numeric_limits<int>::min();
  for (int j = 1; j <= NTYPES; ++j)
    for (int a = 1; a <= NTYPES; ++a) {
      // M is read with row j fastest and stored row-major in R, the layout weight_matrix indexes
      // as R[(j - 1) * 21 + (a - 1)].
      float v = M[static_cast<size_t>(j - 1) + static_cast<size_t>(NTYPES) * static_cast<size_t>(a - 1)];
      // Distance to similarity: with a largest entry of 5, a distance of 2 becomes 3 and the
      // largest becomes 0, so no converted entry is negative.
      if (kind >= 0.0f) v = mx - v;
      const int r = nearest_int(v);
      R[static_cast<size_t>(j - 1) * NTYPES + static_cast<size_t>(a - 1)] = r;
      // Only types 1..20 enter the exponentials of weight_matrix, so only they bound the check
      // below: scale times (largest entry + offset) must not pass 88, whose exponential is still
      // below the largest float (about 3.4e38).
      if (j <= 20 && a <= 20) hi = std::max(hi, r);
    }
  // exp(lambda (R + moff)) of the weight matrix must stay finite.
  if (s.pseudo_count_scale * static_cast<float>(hi + moff) > 88.0f)
    return refuse("the pseudo-count scale is too large for the matrix");
  return true;
}

// Reads one profile and builds its weight matrix.
bool load_profile(const ProfileScanSettings& s, const std::string& file, const std::vector<int>& R, int moff,
                  SearchProfile& p, std::vector<int16_t>& W) {
  // A read that returns 0 but raises the error status still counts as failed, so a profile kept as
  // read after a message is not scanned.
  const int before = current_error_status();
  if (read_profile(INPUT_UNIT, s.output_control[4], file, s.profile_format, p) != 0 ||
      current_error_status() > before)
    return false;
  // Row 1's types start at column(1); ubound(1), the allocated position extent (0 if negative), is
  // the stride between rows, as profile_frequencies reads types[k + ld * r].
  weight_matrix(W, p.npos_profile, p.nprofile, R.data(), p.profile.column(1),
                static_cast<size_t>(std::max(p.profile.ubound(1), 0)), moff, s.pseudo_count_scale);
  return true;
}

std::string output_name(const std::string& root, int i) {
  // Four digits at least; larger entry numbers keep all theirs.
  std::string num = std::to_string(i);
  // Entry 7 becomes "0007" and entry 12345 stays "12345", giving for example out_0007.ali from the
  // trimmed root "out".
  if (num.size() < 4) num.insert(0, 4 - num.size(), '0');
  return std::string(trim(root)) + "_" + num + ".ali";
}

}  // namespace

std::vector<std::string> read_profile_list(const std::string& file) {
  TextFile f;
  std::vector<std::string> names;
  // A file that cannot be loaded gives an empty list, the same as an empty file; the scan tells
  // them apart only by the error count.
  if (load_text_file(INPUT_UNIT, file, f) != 0) return names;
  names.reserve(f.count());
  for (size_t i = 0; i < f.count(); ++i) {
    const std::string_view l = f.line(i);
    // Blank lines keep their place, so entry number i is always line i of the list, as used in
    // output names and iprofile.
    names.emplace_back(l.substr(0, std::min(l.size(), NAME_LEN)));
  }
  return names;
}

float weight_column_mean(int K, const int16_t* column) {
  long sum = 0;
  for (int a = 0; a < K; ++a) sum += column[a];
  // Multiplies by the reciprocal; the scan passes K of at least 1, since it refuses other
  // compared-type counts.
  return static_cast<float>(sum) * (1.0f / static_cast<float>(K));
}

float weight_column_correlation(const int16_t* x, const int16_t* y, float mean_x, float mean_y, int K) {
  float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
  for (int a = 0; a < K; ++a) {
    const float u = static_cast<float>(x[a]) - mean_x, v = static_cast<float>(y[a]) - mean_y;
    sxy += u * v;
    sxx += u * u;
    syy += v * v;
  }
  const float d = std::sqrt(syy * sxx);
  // A column whose values are all equal gives d = 0, and the correlation is then 0 instead of a
  // division by zero.
  return d > 0.0f ? sxy * (1.0f / d) : 0.0f;
}

void profile_cell_scores(int Pq, const int16_t* W1, int Pe, const int16_t* W2, int K, std::vector<int16_t>& S) {
  // Negative sizes count as 0; an empty S then also skips the mean test of profile_profile_aln.
  const size_t nq = static_cast<size_t>(std::max(Pq, 0)), ne = static_cast<size_t>(std::max(Pe, 0));
  const size_t k = static_cast<size_t>(K);
  S.assign(nq * ne, 0);
  if (nq == 0 || ne == 0) return;
  // Centred columns and their sums of squares, once per position; each cell
  // is then the correlation of weight_column_correlation, term for term.
  auto centre = [k, K](const int16_t* W, size_t n, std::vector<float>& c, std::vector<float>& ss) {
    c.assign(n * k, 0.0f);
    ss.assign(n, 0.0f);
    for (size_t p = 0; p < n; ++p) {
      // Weight columns are 21 wide (the NTYPES stride) even when only the first K types are
      // compared.
      const int16_t* col = W + p * NTYPES;
      const float m = weight_column_mean(K, col);
      float s = 0.0f;
      for (size_t a = 0; a < k; ++a) {
        const float u = static_cast<float>(col[a]) - m;
        c[p * k + a] = u;
        s += u * u;
      }
      ss[p] = s;
    }
  };
  std::vector<float> cq, sq, ce, se;
  centre(W1, nq, cq, sq);
  centre(W2, ne, ce, se);
  // Same layout as S, query position fastest: cell (q, e) sits at q + nq * e.
  std::vector<float> c(nq * ne);
  double sum = 0.0;
  for (size_t e = 0; e < ne; ++e) {
    const float* y = &ce[e * k];
    for (size_t q = 0; q < nq; ++q) {
      const float* x = &cq[q * k];
      float sxy = 0.0f;
      for (size_t a = 0; a < k; ++a) sxy += x[a] * y[a];
      const float d = std::sqrt(se[e] * sq[q]);
      const float v = d > 0.0f ? sxy * (1.0f / d) : 0.0f;
      c[q + nq * e] = v;
      sum += v;
    }
  }
  // Standardised over the whole matrix (sums in double precision).
  const double N = static_cast<double>(nq * ne);
  // A single cell has no sample deviation, so S stays all 0.
  if (N < 2.0) return;
  const float m = static_cast<float>(sum * (1.0 / N));
  double ss = 0.0;
  for (float v : c) ss += static_cast<double>(v - m) * static_cast<double>(v - m);
  const float sd = static_cast<float>(std::sqrt(ss * (1.0 / (N - 1.0))));
  // No spread, or a NaN from the sums, leaves S all 0.
  if (!(sd > 0.0f)) return;
  const float inv = 1.0f / sd;
  for (size_t i = 0; i < c.size(); ++i)
    S[i] = static_cast<int16_t>(std::clamp(nearest_int(500.0f * ((c[i] - m) * inv)), -32767, 32767));
}

int profile_profile_aln(int Pq, const int16_t* W1, int Pe, const int16_t* W2, int K, int O, int E, int moff,
                        HitPairs& pairs, bool traceback) {
  // Cleared first, so a refused pair leaves no aligned positions; the scan reads alen < 1 as
  // refusal.
  pairs.alen = 0;
  std::vector<int16_t> S;
  profile_cell_scores(Pq, W1, Pe, W2, K, S);
  if (!S.empty()) {
    double sum = 0.0;
    // The standardised cells average near 0, so the test falls mostly on moff: a positive mean
    // cell would let a local alignment run over the whole matrix, so the pair is refused with
    // score 0.
    for (int16_t v : S) sum += static_cast<double>(moff + v);
    if (sum * (1.0 / static_cast<double>(S.size())) > 0.0) {
      wrtmsg(251, "profile_profile_aln", Msg().R(1, moff));
      return 0;
    }
  }
  return align_lingp_ppscan(S.data(), Pq, Pe, O, E, moff, pairs, traceback);
}

void merge_aligned_profiles(const SearchProfile& query, const SearchProfile& entry, const HitPairs& pairs,
                            int verbosity, SearchProfile& out) {
  // The gap type fills every column where one profile has no position.
  const int G = residue_type_library.gap_type;
  const int Rq = query.nprofile, Re = entry.nprofile, Pq = query.npos_profile;
  const int L = pairs.alen;
  // Without an alignment, a1 = Pq + 1 and aL = Pq make the first loop copy every query position
  // and the last copy none; b1 = bL = 0.
  const int a1 = L >= 1 ? pairs.A[1] : Pq + 1, aL = L >= 1 ? pairs.A[static_cast<size_t>(L)] : Pq;
  const int b1 = L >= 1 ? pairs.B[1] : 0, bL = L >= 1 ? pairs.B[static_cast<size_t>(L)] : 0;
  // Room for every query and entry position and both row sets; verbosity goes to the allocator.
  amaxprofile(verbosity, Pq + entry.npos_profile, Rq + Re, out);
  out.nprofile = Rq + Re;
  int pos = 0;
  // Appends one column: query rows from qpos, entry rows from epos, each the gap type where its
  // position is not above 0.
  auto column = [&](int qpos, int epos) {
    ++pos;
    for (int r = 1; r <= Rq; ++r) out.profile(pos, r) = qpos > 0 ? query.profile(qpos, r) : G;
    for (int r = 1; r <= Re; ++r) out.profile(pos, Rq + r) = epos > 0 ? entry.profile(epos, r) : G;
  };
  // Pq = 10 with query 3..6 aligned to entry 5..8 (L = 4) gives query 1-2 over entry gaps, the 4
  // pairs, then query 7-10 over gaps: 10 columns; the entry's unaligned ends are dropped.
  for (int j = 1; j < std::max(a1, 1); ++j) column(j, 0);
  for (int l = 1; l <= L; ++l) column(pairs.A[static_cast<size_t>(l)], pairs.B[static_cast<size_t>(l)]);
  for (int j = std::max(aL, 0) + 1; j <= Pq; ++j) column(j, 0);
  out.npos_profile = pos;
  // Query rows get ranges 0; every entry row records the aligned query range a1..aL and entry
  // range b1..bL.
  for (int r = 1; r <= Rq + Re; ++r) {
    const bool q = r <= Rq;
    out.i1res_profile(r) = q ? 0 : a1;
    out.i2res_profile(r) = q ? 0 : aL;
    out.j1res_profile(r) = q ? 0 : b1;
    out.j2res_profile(r) = q ? 0 : bL;
  }
}

void aligned_identity(const SearchProfile& out, int rq, const HitPairs& pairs, int D, int& identical,
                      int& equivalent, float& identity) {
  identical = equivalent = 0;
  identity = 0.0f;
  // Nothing to count without positions or without an entry row after the rq query rows.
  if (out.npos_profile < 1 || rq + 1 > out.nprofile) return;
  // Row 1 is the first query row and row rq + 1 the first entry row; c walks their positions
  // directly.
  const int* t1 = out.profile.column(1);
  const int* t2 = out.profile.column(rq + 1);
  for (int c = 0; c < out.npos_profile; ++c) {
    // Only columns where the query row holds a value from 1 to D - 1 count.
    if (!(t1[c] > 0 && t1[c] < D)) continue;
    if (t1[c] == t2[c]) ++identical;
    // Identical implies the entry value is in range too, so identical never exceeds equivalent.
    if (t2[c] > 0 && t2[c] < D) ++equivalent;
  }
  if (pairs.alen >= 1) {
    // Over the entry's aligned span: 30 identical with entry positions 41..100 (span 60) give
    // 50.0.
    const int span = pairs.B[static_cast<size_t>(pairs.alen)] - pairs.B[1] + 1;
    if (span >= 1) identity = 100.0f * static_cast<float>(identical) * (1.0f / static_cast<float>(span));
  }
}

void process_scores(const int* output_control, const std::vector<float>& score, const std::vector<int>& length,
                    std::vector<double>& z, std::vector<double>& ev) {
  const int n = static_cast<int>(score.size());
  z.assign(score.size(), 0.0);
  // Every entry starts at z 0 and E-value n, which entries without length keep, and all entries
  // keep when the fit fails.
  ev.assign(score.size(), static_cast<double>(n));
  // Entries without positions have no length to fit.
  std::vector<float> y;
  std::vector<int> len, index;
  // index maps each fitted value back to its entry.
  for (int i = 0; i < n; ++i)
    if (length[static_cast<size_t>(i)] >= 1) {
      y.push_back(score[static_cast<size_t>(i)]);
      len.push_back(length[static_cast<size_t>(i)]);
      index.push_back(i);
    }
  const int nfit = static_cast<int>(y.size());
  float A = 0.0f, B = 0.0f, sigma = 0.0f;
  // (a failed fit has been reported by the fit)
  if (!regress_param(output_control[0], y.data(), len.data(), nfit, A, B, sigma)) return;
  std::vector<double> zf, ef;
  get_zscores(y.data(), len.data(), nfit, A, B, sigma, zf);
  get_evalues(zf, nfit, ef);
  for (int i = 0; i < nfit; ++i) {
    z[static_cast<size_t>(index[static_cast<size_t>(i)])] = zf[static_cast<size_t>(i)];
    ev[static_cast<size_t>(index[static_cast<size_t>(i)])] = ef[static_cast<size_t>(i)];
  }
  const float z0 = -4.0f, w = 0.1f;
  // Bins of 0.1 from z = -4 up to 8: 1 + 12 / 0.1 = 121 bins.
  const int nb = nearest_int(1.0f + (8.0f - z0) * (1.0f / w));
  std::vector<float> centres, observed, expected;
  get_zhist(zf, nfit, z0, w, nb, centres, observed);
  get_zdistr(centres, nb, expected);
  const float chi = histogram_chi2(nb, observed, expected);
  float Dks = 0.0f, prob = 0.0f;
  ks_evd_test(zf, nfit, Dks, prob);
  wrtmsg(660, "ppscan", Msg().I(1, 1).I(2, nb).I(3, nfit).R(1, chi).R(2, Dks));
  // The histogram goes to unit 6 only with output-control value 1 above 0.
  if (output_control[0] <= 0) return;
  fmt_write(6, "(/,a,/)", {It(std::string_view("HISTOGRAM OF Z-SCORES:"))});
  fmt_write(6, "(a,/)", {It(std::string_view("[z-score, observed freq, expected freq]"))});
  for (int b = 0; b < nb; ++b) {
    const float v[3] = {centres[static_cast<size_t>(b)], observed[static_cast<size_t>(b)],
                        expected[static_cast<size_t>(b)]};
    fmt_write(6, "(a2,2x,3f10.5)", {It(std::string_view("Z:")), It(std::span<const float>(v, 3))});
  }
}

void profile_profile_scan(const ProfileScanSettings& s) {
  // Settings are checked before any file is read; each refusal is message 687 and ends the scan.
  if (s.matrix_dimension != NTYPES) {
    refuse("the matrix dimension must be 21 (20 residue types and the gap), not " +
           std::to_string(s.matrix_dimension));
    return;
  }
  if (s.compared_types < 1 || s.compared_types > s.matrix_dimension) {
    refuse("the compared residue types must be 1 to 21, not " + std::to_string(s.compared_types));
    return;
  }
  // The negated test also refuses NaN.
  if (!(s.pseudo_count_scale > 0.0f)) {
    refuse("the pseudo-count scale must be positive");
    return;
  }
  // Scores are summed in integers: the offset, the gap penalties and the
  // matrix entries must stay far inside their range.
  for (const auto& [what, v] : {std::pair<std::string_view, float>{"matrix offset", s.matrix_offset},
                                {"gap opening penalty", s.gap_open},
                                {"gap extension penalty", s.gap_extend}})
    if (!(std::fabs(v) <= SCORE_LIMIT)) {
      refuse(std::string("the ") + std::string(what) + " must lie within -1e6 to 1e6");
      return;
    }
  // Rounded only after the range check, so each value fits an int and sums of them stay far from
  // overflow.
  const int moff = nearest_int(s.matrix_offset), O = nearest_int(s.gap_open), E = nearest_int(s.gap_extend);
  const int K = s.compared_types, D = s.matrix_dimension, verbosity = s.output_control[4];
  std::vector<int> R;
  if (!scan_matrix(s, moff, R)) return;
  SearchProfile query;
  std::vector<int16_t> W1;
  if (!load_profile(s, s.query_file, R, moff, query, W1)) return;
  const int Pq = query.npos_profile, Rq = query.nprofile;
  // An empty list from a failed read and from an empty file look alike; a new error report tells
  // them apart and ends the scan.
  const int errors = errors_reported();
  const std::vector<std::string> names = read_profile_list(s.list_file);
  if (errors_reported() != errors) return;
  const int n = static_cast<int>(names.size());
  std::vector<float> score(static_cast<size_t>(n), 0.0f);
  std::vector<int> length(static_cast<size_t>(n), 0);
  std::vector<double> z(static_cast<size_t>(n), 0.0), ev(static_cast<size_t>(n), 0.0);
  HitPairs pairs;
  bool scores_open = false;

  // Scoring pass: every entry's score, then the statistics.
  if (s.statistics) {
    for (int i = 1; i <= n; ++i) {
      SearchProfile entry;
      std::vector<int16_t> W2;
      // An unreadable entry keeps score 0 and length 0, so the fit leaves it out with z 0 and
      // E-value n.
      if (!load_profile(s, names[static_cast<size_t>(i - 1)], R, moff, entry, W2)) continue;
      const int Pe = entry.npos_profile;
      pairs.reset(Pq + Pe + 1);
      score[static_cast<size_t>(i - 1)] =
          static_cast<float>(profile_profile_aln(Pq, W1.data(), Pe, W2.data(), K, O, E, moff, pairs, false));
      length[static_cast<size_t>(i - 1)] = Pe;
    }
    process_scores(s.output_control, score, length, z, ev);
    if (s.write_scores) {
      scores_open = open_output(SCORE_UNIT, s.score_file) == 0;
      // One line per entry, unread ones included, only while the score file is open.
      for (int i = 1; i <= n && scores_open; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        const std::string name = fixed_len(names[k], 20);
        // ln of the length, 0 for an entry without positions.
        const float lnl = length[k] > 0 ? std::log(static_cast<float>(length[k])) : 0.0f;
        fmt_write(SCORE_UNIT, "(a,i8,2x,a20,i8,f10.2,f10.2,f10.4,2x,g10.4)",
                  {It(std::string_view(">SCORE: ")), It(i), It(name), It(length[k]), It(lnl), It(score[k]),
                   It(z[k]), It(ev[k])});
      }
    }
  }

  // Alignment pass: the entries that qualify.
  const std::string qname = fixed_len(s.query_file, 30);
  for (int i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    // (an E-value that is not a number qualifies)
    if (s.statistics && ev[k] > static_cast<double>(s.evalue_cutoff)) continue;
    SearchProfile entry;
    std::vector<int16_t> W2;
    // Each qualifying entry is read again, since the scoring pass kept no profiles.
    if (!load_profile(s, names[k], R, moff, entry, W2)) continue;
    const int Pe = entry.npos_profile, Re = entry.nprofile;
    pairs.reset(Pq + Pe);
    const int sc = profile_profile_aln(Pq, W1.data(), Pe, W2.data(), K, O, E, moff, pairs, true);
    if (pairs.alen < 1) continue;  // refused (251): nothing to report
    SearchProfile out;
    merge_aligned_profiles(query, entry, pairs, verbosity, out);
    int identical = 0, equivalent = 0;
    float identity = 0.0f;
    // Query row 1 against the first entry row; D is 21 here.
    aligned_identity(out, Rq, pairs, D, identical, equivalent, identity);
    // Query rows keep code, type and iteration, with counts, identity and E-value cleared.
    for (int r = 1; r <= Rq; ++r) {
      out.iprofile(r) = 0;
      out.code_profile(r) = query.code_profile(r);
      out.prottyp_profile(r) = query.prottyp_profile(r);
      out.iter_profile(r) = query.iter_profile(r);
      out.neqv_profile(r) = 0;
      out.nres_profile(r) = 0;
      out.fid_profile(r) = 0.0f;
      out.evalue_profile(r) = 0.0;
    }
    for (int r = 1; r <= Re; ++r) {
      const int o = Rq + r;
      // Entry rows carry the entry number in both iprofile and iter_profile, and the pair's
      // E-value, equivalent count and identity.
      out.iprofile(o) = i;
      out.code_profile(o) = entry.code_profile(r);
      out.prottyp_profile(o) = entry.prottyp_profile(r);
      out.iter_profile(o) = i;
      out.nres_profile(o) = 0;
      out.evalue_profile(o) = ev[k];
      out.neqv_profile(o) = equivalent;
      out.fid_profile(o) = identity;
    }
    const std::string ename = fixed_len(names[k], 30);
    fmt_write(6, "(a2,2x,2(a30,2x),i8,1x,i10,1x,f8.2,2x,f10.4,2x,g10.4)",
              {It(std::string_view("> ")), It(qname), It(ename), It(Pe), It(sc), It(identity), It(z[k]), It(ev[k])});
    if (s.write_profiles) {
      // One iteration, and the offset and penalties as given, not rounded.
      const ProfileHeader h{1, s.gap_open, s.gap_extend, s.matrix_offset, s.matrix_file};
      write_profile_text(PROFILE_UNIT, output_name(s.output_root, i), out, h);
    }
  }
  // Closed only if the scoring pass opened it.
  if (scores_open) close_output(SCORE_UNIT);
}

}  // namespace trv
