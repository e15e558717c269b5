/*
 * Runs the iterative profile search. build_profile reads the residue matrix and flips it when its
 * kind is non-negative. scale_profile_matrix turns it into integer scores and penalties. Each
 * profile_iteration call then scores every database sequence against the profile's weight matrix,
 * fits the scores, prints the statistics and appends the passing sequences as new rows. The Search
 * record carries the scaling, the row count before the search and the scores-file state across
 * iterations. search_profile is both read and grown: rows or columns past cap::MAXPROFILE or
 * cap::MPROFLEN are written only after grow_profile raises those capacities.
 */
#include "sequences/build_profile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "libfiles/score_matrix.h"
#include "sequences/profile_align.h"
#include "sequences/profile_files.h"
#include "sequences/profile_weights.h"
#include "sequences/score_statistics.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/timers.h"
#include "shell/units.h"
#include "shell/variables.h"

namespace trv {

namespace {

// Output unit of the per-sequence score lines. It is used only when write_scores is set and the
// open returned 0.
constexpr int SCORES_UNIT = 14;
// Step by which the row capacity grows. It is also the step for column capacity when hit
// insertions widen the profile.
constexpr int ROW_GROWTH = 200;

// State shared by the iterations. st and sc stay fixed; r0 is the row count before the first
// iteration, so rows after it were added by this search; score is refilled each iteration with one
// value per database entry.
struct Search {
  const ProfileSearchSettings& st;
  ProfileScaling sc;
  int r0 = 0;
  bool scores_open = false;
  std::vector<float> score;
};

float tget(int n) { return time_get(n); }

// Floors both sizes at 1 so that an empty profile still gets storage, then reallocates
// search_profile to the new capacities.
void grow_profile(int verbosity, int npos, int rows) {
  cap::MPROFLEN = std::max(npos, 1);
  cap::MAXPROFILE = std::max(rows, 1);
  amaxprofile(verbosity, cap::MPROFLEN, cap::MAXPROFILE, search_profile);
}

// One iteration; returns the number of sequences added.
int profile_iteration(Search& S, int it) {
  const ProfileSearchSettings& st = S.st;
  auto& P = search_profile;
  const auto& D = sequence_db;
  // The error count before the scan, so that only errors raised during this iteration stop it.
  const int errors = errors_reported();
  // N, the number of database entries, is taken from the code list, and every per-sequence vector
  // below has N entries.
  const int N = num_strvals(codep);
  const int G = residue_type_library.gap_type;
  // Timer slots: 3 runs inside 2, and 8 spans the whole call; the report at the end reads all of
  // them.
  time_init(1, "weight_matrix");
  time_init(2, "get_all_scores");
  time_init(3, "align_lingp_prof5");
  time_init(4, "statistics");
  time_init(5, "add_to_profile");
  time_init(8, "whole_loop");
  time_start(8);

  // The weight matrix of the profile as it is now.
  time_start(1);
  // npos0 is the column count before any hit is inserted. The scanner, the hit alignment and
  // add_hit_to_profile all use it, while width may grow.
  const int npos0 = P.npos_profile;
  std::vector<int16_t> W;
  weight_matrix(W, npos0, P.nprofile, S.sc.R, P.profile.column(1), static_cast<size_t>(P.profile.ubound(1)),
                S.sc.moff, S.sc.lambda);
  time_stop(1);

  // Every database sequence's score.
  time_start(2);
  ProfileScanner scanner(W.data(), npos0, S.sc.O, S.sc.E, S.sc.moff);
  // k is a tenth of N, rounded, so that progress is printed about ten times, at m = 1, k + 1, 2k +
  // 1 and so on; for example N = 100 gives lines at 1, 11, 21 and so on.
  const int k = nearest_int(0.1f * static_cast<float>(N));
  S.score.assign(static_cast<size_t>(N), 0.0f);
  // The scoring of the whole pass is timed at once: the process clock is too
  // coarse (and too dear) to be read around each sequence.
  time_start(3);
  // The scores come a batch of sequences at a time (side by side where the
  // machine allows it), each batch when the loop first reaches it.
  constexpr int BATCH = 2048;
  std::vector<const int8_t*> batch_seq;
  std::vector<int> batch_len, batch_score;
  int scored = 0;
  for (int m = 1; m <= N; ++m) {
    if (k >= 1 && m % k == 1) {
      const float t8 = tget(8);
      // Elapsed whole-loop time, that time per sequence so far, and the time divided by the
      // database start of sequence m (at least 1).
      const float v[3] = {t8, t8 * (1.0f / static_cast<float>(m)),
                          t8 * (1.0f / static_cast<float>(std::max(D.iseqdb(m), 1)))};
      // Sequences per second so far. The time is floored at 1 s so that an early report does not
      // divide by a value near zero.
      const int rate = nearest_int(static_cast<float>(m) / std::max(t8, 1.0f));
      fmt_write(6, "(a,3i7,3f14.7,i6)",
                {It(std::string_view("profile_iteration_> processing sequence: ")), It(m), It(P.npos_profile),
                 It(P.nprofile), It(std::span<const float>(v, 3)), It(rate)});
    }
    // A new batch starts once m passes the last scored sequence. nb runs from m to m + 2047 or to
    // N; for example N = 5000 and m = 4097 give nb = 904.
    if (m > scored) {
      const int nb = std::min(N, m + BATCH - 1) - m + 1;
      batch_seq.assign(static_cast<size_t>(nb), nullptr);
      batch_len.assign(static_cast<size_t>(nb), 0);
      batch_score.assign(static_cast<size_t>(nb), 0);
      for (int j = 0; j < nb; ++j) {
        const int L = D.nseqdb(m + j);
        // Negative lengths pass as 0, and empty sequences keep a null pointer, so the scanner gets
        // no residues for them.
        batch_len[static_cast<size_t>(j)] = std::max(L, 0);
        if (L > 0) batch_seq[static_cast<size_t>(j)] = &D.seqdb(D.iseqdb(m + j));
      }
      scanner.score_many(nb, batch_seq.data(), batch_len.data(), batch_score.data());
      for (int j = 0; j < nb; ++j)
        S.score[static_cast<size_t>(m - 1 + j)] = static_cast<float>(batch_score[static_cast<size_t>(j)]);
      // scored is the last sequence with a score, so the next batch begins at scored + 1.
      scored = m + nb - 1;
    }
    // An error raised while scoring ends the iteration with 0 hits, and build_profile then stops
    // the search.
    if (errors_reported() != errors) {
      time_stop(3);
      return 0;
    }
  }
  time_stop(3);
  time_stop(2);

  // Statistics over the sequences that have residues.
  time_start(4);
  // Only sequences with at least one residue enter the fit. index maps each fitted entry back to
  // its 1-based database number.
  std::vector<float> y;
  std::vector<int> len;
  std::vector<int> index;  // database index of each fitted score
  for (int m = 1; m <= N; ++m)
    if (D.nseqdb(m) >= 1) {
      y.push_back(S.score[static_cast<size_t>(m - 1)]);
      len.push_back(D.nseqdb(m));
      index.push_back(m);
    }
  const int nfit = static_cast<int>(y.size());
  float A = 0.0f, B = 0.0f, sigma = 0.0f;
  // regress_param fits score against length. If it fails, no z-scores or E-values exist, and the
  // iteration stops after writing the scores file.
  const bool fitted = regress_param(st.report_level, y.data(), len.data(), nfit, A, B, sigma);
  std::vector<double> zf, ef;
  if (fitted) {
    get_zscores(y.data(), len.data(), nfit, A, B, sigma, zf);
    get_evalues(zf, nfit, ef);
  }
  // Empty sequences keep z 0 and E = N.
  std::vector<double> z(static_cast<size_t>(N), 0.0), E(static_cast<size_t>(N), static_cast<double>(N));
  for (int i = 0; i < nfit && fitted; ++i) {
    z[static_cast<size_t>(index[static_cast<size_t>(i)] - 1)] = zf[static_cast<size_t>(i)];
    E[static_cast<size_t>(index[static_cast<size_t>(i)] - 1)] = ef[static_cast<size_t>(i)];
  }
  time_stop(4);

  // Score lines are written before the fit test, so every entry appears even when the fit failed,
  // with z 0 and E = N.
  if (S.scores_open) {
    for (int m = 1; m <= N; ++m) {
      const std::string code = fixed_len(get_strval(codep, m), 20);
      const int L = D.nseqdb(m);
      // The log of the length, or 0 for an empty sequence.
      const float lnl = L > 0 ? std::log(static_cast<float>(L)) : 0.0f;
      fmt_write(SCORES_UNIT, "(a,i8,2x,a20,i8,f10.2,f10.2,f10.4,2x,g10.4)",
                {It(std::string_view(">SCORE: ")), It(it), It(code), It(L), It(lnl),
                 It(S.score[static_cast<size_t>(m - 1)]), It(z[static_cast<size_t>(m - 1)]),
                 It(E[static_cast<size_t>(m - 1)])});
    }
  }
  if (!fitted) {
    wrtmsg(657, "regress_param", Msg().I(1, 0));
    return 0;
  }

  // The z-score histogram.
  const float z0 = -4.0f, w = 0.1f;
  // nb = NINT(10 × 12 + 1) = 121 bins of width 0.1, starting at z = -4 and reaching 8.
  const int nb = nearest_int((1.0f / 0.1f) * (8.0f - (-4.0f)) + 1.0f);
  std::vector<float> centres, observed, expected;
  get_zhist(zf, nfit, z0, w, nb, centres, observed);
  get_zdistr(centres, nb, expected);
  // A chi-square comparison of the observed bins with the expected distribution of the same
  // centres.
  const float chi = histogram_chi2(nb, observed, expected);
  float Dks = 0.0f, prob = 0.0f;
  std::vector<double> zs = zf;
  ks_evd_test(zs, nfit, Dks, prob);
  wrtmsg(660, "buildp", Msg().I(1, it).I(2, nb).I(3, nfit).R(1, chi).R(2, Dks));
  fmt_write(6, "(/,a,/)", {It(std::string_view("HISTOGRAM OF Z-SCORES:"))});
  for (int b = 0; b < nb; ++b) {
    const float v[3] = {centres[static_cast<size_t>(b)], observed[static_cast<size_t>(b)],
                        expected[static_cast<size_t>(b)]};
    fmt_write(6, "(a2,2x,i8,3f10.5)", {It(std::string_view("Z:")), It(it), It(std::span<const float>(v, 3))});
  }
  // From the second iteration on, this gives the share of this search's rows (those after r0)
  // whose sequence still passes the cut-off. It is a percentage of all rows, including those
  // present before the search.
  if (it >= 2) {
    int c = 0;
    for (int j = S.r0 + 1; j <= P.nprofile; ++j) {
      const int m = P.iprofile(j);
      if (m >= 1 && m <= N && static_cast<float>(E[static_cast<size_t>(m - 1)]) <= st.evalue_cutoff) ++c;
    }
    wrtmsg(658, "buildp",
           Msg().I(1, it).R(1, P.nprofile > 0 ? static_cast<float>(c) * 100.0f / static_cast<float>(P.nprofile) : 0.0f));
  }
  // With the check on, a Kolmogorov-Smirnov distance above 0.9 stops the iteration before any hit
  // is added, which ends the search.
  if (st.check_statistics && Dks > 0.9f) {
    wrtmsg(659, "buildp", Msg().R(1, Dks));
    return 0;
  }

  // The hits.
  fmt_write(6, "(/,a,i5,/)", {It(std::string_view("HITS FOUND IN ITERATION: ")), It(it)});
  time_start(5);
  // width starts as the current column count. It grows when insert_columns adds columns for a
  // hit's insertions, and becomes npos_profile after the loop.
  int width = P.npos_profile;
  int hits = 0;
  std::vector<int> s;
  HitPairs pairs;
  for (int an = 1; an <= N; ++an) {
    // The negated test also skips an E-value that is NaN.
    if (!(E[static_cast<size_t>(an - 1)] <= static_cast<double>(st.evalue_cutoff))) continue;
    // Sequences that already have a profile row are skipped, so no sequence gets two rows.
    if (P.nprofile > 0 && int_in_list(an, std::span<const int>(&P.iprofile(1), static_cast<size_t>(P.nprofile)), P.nprofile))
      continue;
    const int L = D.nseqdb(an);
    if (L < 1) continue;
    // s is 1-based: s[0] is unused and s[1..L] hold the residues.
    s.assign(static_cast<size_t>(L) + 1, 0);
    for (int i = 1; i <= L; ++i) s[static_cast<size_t>(i)] = D.seqdb(D.iseqdb(an) + i - 1);
    // pairs gets room for the longest possible alignment, width + L pairs.
    pairs.reset(width + L);
    // Only the rows from the earliest start to the first end of the best
    // score decide the alignment: the fast kernel finds them.
    int first = 1, last = L;
    // hit_rows narrows first and last in place from 1..L, so that the full alignment runs only
    // over those rows.
    scanner.hit_rows(&D.seqdb(D.iseqdb(an)), L, first, last);
    // The alignment is made against W with its npos0 columns, not against the widened profile.
    const int score = align_hit_rows(W.data(), s.data(), npos0, first, last, S.sc.O, S.sc.E, S.sc.moff, pairs);
    if (pairs.alen < 1) continue;  // no positive cell: nothing to add
    const int nins = count_insertions(pairs);
    ++hits;
    // r is the new row. Row capacity grows by 200 once r reaches MAXPROFILE.
    const int r = P.nprofile + 1;
    if (r >= cap::MAXPROFILE) grow_profile(st.verbosity, cap::MPROFLEN, cap::MAXPROFILE + ROW_GROWTH);
    // Column capacity grows in steps of 200 until it exceeds width + nins. For example, MPROFLEN
    // 300, width 290 and nins 15 give 305 ≥ 300, so the capacity grows to 500.
    if (st.insert_columns && width + nins >= cap::MPROFLEN) {
      int cap_pos = cap::MPROFLEN;
      while (cap_pos <= width + nins) cap_pos += ROW_GROWTH;
      grow_profile(st.verbosity, cap_pos, cap::MAXPROFILE);
    }
    // nprofile is raised before the row is filled, so the insert and add routines work on a
    // counted row.
    P.nprofile = r;
    if (st.insert_columns)
      insert_hit_into_profile(P.profile, width, r, s.data(), pairs);
    else
      add_hit_to_profile(P.profile, r, npos0, s.data(), pairs);
    int ids = 0, eqv = 0;
    float pid = 0.0f;
    // hit_identity fills ids, eqv and pid for row r over the current width.
    hit_identity(P.profile, r, width, pairs, ids, eqv, pid);
    const std::string code20 = fixed_len(get_strval(codep, an), 20);
    const int iv[5] = {it, an, score, L, width};
    // The row number, the equivalences, and the first and last aligned positions in A and then in
    // B.
    const int jv[6] = {P.nprofile, eqv, pairs.A[1], pairs.A[static_cast<size_t>(pairs.alen)], pairs.B[1],
                       pairs.B[static_cast<size_t>(pairs.alen)]};
    fmt_write(6, "(a1,1x,a20,5i8,f8.2,2x,g10.2,2x,6i6)",
              {It(std::string_view(">")), It(code20), It(std::span<const int32_t>(iv, 5)), It(pid),
               It(E[static_cast<size_t>(an - 1)]), It(std::span<const int32_t>(jv, 6))});
    // Row metadata. The database index feeds the skip test above; after it come the code, type,
    // iteration, alignment ends, length, identity and E-value.
    P.iprofile(r) = an;
    P.code_profile(r) = fixed_len(get_strval(codep, an), PROFILE_CODE_LEN);
    P.prottyp_profile(r) = D.prottypdb(an);
    P.iter_profile(r) = it;
    P.i1res_profile(r) = pairs.A[1];
    P.i2res_profile(r) = pairs.A[static_cast<size_t>(pairs.alen)];
    P.j1res_profile(r) = pairs.B[1];
    P.j2res_profile(r) = pairs.B[static_cast<size_t>(pairs.alen)];
    P.neqv_profile(r) = eqv;
    P.nres_profile(r) = L;
    P.fid_profile(r) = pid;
    P.evalue_profile(r) = E[static_cast<size_t>(an - 1)];
  }
  // The profile takes the new width only after all hits, so every hit was aligned against the same
  // npos0 columns.
  P.npos_profile = width;
  // Insert marks left by insert_hit_into_profile are cleared over all rows and the final width,
  // using the gap type G.
  clear_insert_marks(P.profile, P.nprofile, width, G);
  time_stop(5);

  // The timing block.
  free_write(6, {});
  const float t1 = tget(1), t2 = tget(2), t3 = tget(3), t4 = tget(4), t5 = tget(5), t8 = tget(8);
  const float fn = static_cast<float>(N);
  // A per-unit ratio that gives 0 instead of dividing by a zero time or count.
  auto per = [](float a, float b) { return b > 0.0f ? a * (1.0f / b) : 0.0f; };
  const std::pair<std::string_view, float> lines[] = {
      {"profile_iteration__> Weight Matrix           [sec]: ", t1},
      {"profile_iteration__> Score Collection        [sec]: ", t2},
      {"profile_iteration__> Score Collection/Seq    [sec]: ", per(t2, fn)},
      {"profile_iteration__> DP Steps per sec    [ali/sec]: ", per(fn, t3)},
      {"profile_iteration__> Statistics              [sec]: ", t4},
      {"profile_iteration__> Add to profile          [sec]: ", t5},
      {"profile_iteration__> Overall performance    [/seq]: ", per(t8, std::max(fn, 1.0f))},
      {"profile_iteration__> Overall performance [seq/sec]: ", per(fn, t8)},
  };
  for (const auto& l : lines) fmt_write(6, "(a,f12.6)", {It(l.first), It(l.second)});
  // Timer 8 stops only after its value has been read for the report.
  time_stop(8);
  return hits;
}

}  // namespace

// Maps the matrix range onto 0..1000 with sc = 1000 / (hi - lo). For example, lo = -4 and hi = 11
// give sc ≈ 66.67; gap_open -10 then gives O = -667, gap_extend -1 gives E = -67, and offset 0
// gives moff = -267.
bool scale_profile_matrix(const float* M, float gap_open, float gap_extend, float offset, float lambda,
                          ProfileScaling& s) {
  float lo = M[0], hi = M[0];
  for (int i = 0; i < 21 * 21; ++i) {
    lo = std::min(lo, M[i]);
    hi = std::max(hi, M[i]);
  }
  auto refuse = [](std::string_view why) {
    wrtmsg(686, "build_profile", Msg().S(1, why));
    return false;
  };
  // Equal hi and lo would make the scale a division by zero.
  if (!(hi > lo)) return refuse("the residue-residue matrix is constant");
  // Scaled scores are summed in integers: the matrix range maps to 0..1000,
  // and the gap penalties and the offset must stay within a thousand times that.
  if (!std::isfinite(hi - lo)) return refuse("the residue-residue matrix holds a number out of range");
  const float sc = (1.0f / (hi - lo)) * 1000.0f;
  // Each scaled value is bounded before nearest_int, so that its rounding to int cannot overflow.
  for (const float v : {gap_open, gap_extend, offset + lo})
    if (!(std::fabs(v * sc) <= 1.0e6f))
      return refuse("the gap penalties and the matrix offset must lie within a thousand times the matrix range");
  for (int i = 0; i < 21 * 21; ++i) s.R[i] = nearest_int((M[i] - lo) * sc);
  s.O = nearest_int(gap_open * sc);
  s.E = nearest_int(gap_extend * sc);
  s.moff = nearest_int((offset + lo) * sc);
  s.lambda = lambda / sc;
  // The sign checks use the rounded values, so an extension that rounds to 0 is refused.
  if (s.E >= 0) return refuse("the gap extension must be negative");
  if (s.O + s.E >= 0) return refuse("the gap opening plus extension must be negative");
  if (!(lambda > 0.0f)) return refuse("the pseudo-count scale must be positive");
  // A bound of 88 keeps exp(lambda (hi + offset)) below the largest single-precision value, which
  // is about e^88.7.
  if (lambda * (hi + offset) > 88.0f) return refuse("the pseudo-count scale is too large for the matrix");
  return true;
}

// Returns the number of iterations started, or 0 when the profile types, the matrix file or the
// scaling stop it before the first one.
int build_profile(const ProfileSearchSettings& st) {
  constexpr std::string_view R = "build_profile";
  auto& P = search_profile;
  // A profile the weight matrix cannot count: nothing is done.
  if (P.nprofile > 0 && !check_profile_types(P, R)) return 0;
  ResidueScoreMatrix m;
  // Read with room for every type (a matrix may list B and Z too); the
  // search uses the block of the 21 types.
  // Only this command's own errors stop it: an error status left by an
  // earlier command (run on with STOP_ON_ERROR raised) does not.
  const int errors = errors_reported();
  rdrrwght(11, st.matrix_file, m);
  if (errors_reported() != errors) return 0;
  float M[21 * 21];
  // mx is the largest score over the 21 × 21 block.
  float mx = m.score(1, 1);
  for (int j = 1; j <= 21; ++j)
    for (int a = 1; a <= 21; ++a) mx = std::max(mx, m.score(j, a));
  for (int j = 1; j <= 21; ++j)
    for (int a = 1; a <= 21; ++a) {
      const float v = m.score(j, a);
      // For a non-negative m.kind each score is turned around as mx - v; for example, mx 11 and v
      // 4 give 7. Otherwise the scores pass as read.
      M[(j - 1) * 21 + (a - 1)] = m.kind >= 0.0f ? mx - v : v;
    }
  Search S{st, {}, 0, false, {}};
  if (!scale_profile_matrix(M, st.gap_open, st.gap_extend, st.matrix_offset, st.pseudo_count_scale, S.sc)) return 0;
  // Before the first iteration, row capacity gets 200 rows of room beyond the rows already
  // present.
  grow_profile(st.verbosity, P.npos_profile, P.nprofile + ROW_GROWTH);
  if (st.write_scores) S.scores_open = open_output(SCORES_UNIT, st.scores_file) == 0;
  // r0 records the rows present before the search, for the pass-rate line of later iterations.
  S.r0 = P.nprofile;
  int run = 0;
  // run also counts the iteration that added nothing or failed; for example, hits in iteration 1
  // and none in 2 return 2.
  for (int it = 1; it <= st.iterations; ++it) {
    ++run;
    if (profile_iteration(S, it) == 0) break;
  }
  if (S.scores_open) close_output(SCORES_UNIT);
  return run;
}

}  // namespace trv
