/*
 * Reports inconsistencies in caller data as numbered messages through wrtmsg, under the routine
 * name each check receives; no check returns an error. Restraint records are read through pool_at.
 * It turns a pool index outside the allocated bounds into a neutral fallback, so a damaged start
 * or count in a record yields a default value rather than a read past the pool. chk_rsr_mean is
 * the only check that writes into the parameter pool. clamp_index_in_range changes only its index
 * argument. chk_sequence is the only check that returns a status, and it returns early whenever
 * recover(0) holds.
 */
#include "data/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/residue_types.h"
#include "data/scalars.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The value in word 1 of itcsr selects the form. Form 3 holds the mean and then the standard
// deviation. Form 4 holds weights, means and standard deviations in consecutive blocks of n.
constexpr int FORM_GAUSSIAN = 3;
constexpr int FORM_MULTI_GAUSSIAN = 4;
// chk_sequence writes at most ten mismatch rows; further mismatches are still counted.
constexpr int MAX_LISTED_MISMATCHES = 10;
// The window spans five alignment positions on each side of the residue, 11 characters per row.
constexpr int WINDOW_HALF = 5;

// Element k of a pool, or `fallback` outside its bounds (a damaged record
// never reads past the pool).
template <class T>
inline T pool_at(const Array<T>& a, int64_t k, T fallback) {
  // k is 64-bit, so an index such as p0 + 2n + k - 1 cannot wrap before it is tested; only an
  // index inside the bounds is narrowed to int.
  if (!a.allocated || k < a.lbound() || k > a.ubound()) return fallback;
  return a(static_cast<int>(k));
}

}  // namespace

void check_restraint_ranges(int restraint_type, int structure_count, int code_count, int bin_count,
                            int max_dihedral_classes, int mainchain_classes, int mrngcorr,
                            std::string_view routine) {
  // These two count tests do not depend on the type: one structure with several codes gives 446,
  // and several structures with one code gives 386.
  if (structure_count <= 1 && code_count >= 2) wrtmsg(446, routine);
  if (structure_count >= 2 && code_count == 1) wrtmsg(386, routine);
  if (restraint_type >= 1 && restraint_type <= 8) {
    // Dihedral types allow one bin more than the class count; for example, 36 classes accept up to
    // 37 bins.
    if (bin_count > max_dihedral_classes + 1)
      wrtmsg(223, routine, Msg().I(1, bin_count).I(2, max_dihedral_classes + 1).S(1, "NDIHC"));
  } else if (restraint_type == 9) {
    if (bin_count != mainchain_classes) wrtmsg(447, routine, Msg().I(1, bin_count).I(2, mainchain_classes));
    if (bin_count > mrngcorr) wrtmsg(223, routine, Msg().I(1, bin_count).I(2, mrngcorr).S(1, "MRNGCORR"));
  } else if (restraint_type < 10 || restraint_type > 24) {
    wrtmsg(235, routine, Msg().I(1, restraint_type));
  }
}

void check_restraint_values(const Array<int>& indatm, int natm, const Array2<int>& itcsr, int r,
                            const Array<int>& iatm, const Array<float>& pcsr, const Array<int>& ipcsr,
                            std::string_view routine) {
  const int form = itcsr(1, r);
  const int n = itcsr(2, r);
  const int64_t p0 = ipcsr(r);
  // A standard deviation of 0 is reported like a negative one: no restraint
  // can divide by it.
  if (form == FORM_MULTI_GAUSSIAN) {
    for (int k = 1; k <= n; ++k) {
      // Weights start at p0, means at p0 + n and standard deviations at p0 + 2n. The fallbacks 0
      // and 1 pass the tests, so only values actually stored in the pool are reported.
      const float w = pool_at(pcsr, p0 + k - 1, 0.0f);
      if (w < 0.0f) wrtmsg(448, routine, Msg().I(1, r).R(1, w));
      const float sd = pool_at(pcsr, p0 + 2LL * n + k - 1, 1.0f);
      if (sd <= 0.0f) wrtmsg(448, routine, Msg().I(1, r).R(1, sd));
    }
  } else if (form == FORM_GAUSSIAN) {
    // In form 3 the mean is at p0 and the standard deviation at p0 + 1.
    const float sd = pool_at(pcsr, p0 + 1, 1.0f);
    if (sd <= 0.0f) wrtmsg(449, routine, Msg().I(1, r).R(1, sd));
  }
  const int na = itcsr(5, r);
  const int64_t a0 = iatm(r);
  for (int k = 1; k <= na; ++k) {
    // An atom slot outside the pool falls back to 0, which fails the 1..natm test and is reported
    // as atom 0 under 299.
    const int a = pool_at(indatm, a0 + k - 1, 0);
    if (a < 1 || a > natm) wrtmsg(299, routine, Msg().I(1, r).I(2, a));
  }
}

void check_restraint_capacity(int ncsr, int add_csr, int maxcns, int nprm, int add_prm, int mprmcns, int natm_used,
                              int add_atm, int matmcns, std::string_view routine) {
  auto over = [&](int used, int add, int cap, std::string_view name) {
    // The sum is formed in 64 bits so that two large counts cannot wrap to a small one. The value
    // shown in the message is clamped to INT32_MAX.
    const int64_t sum = static_cast<int64_t>(used) + add;
    if (sum > cap) {
      const int shown = static_cast<int>(std::min<int64_t>(sum, INT32_MAX));
      wrtmsg(223, routine, Msg().I(1, shown).I(2, cap).S(1, name));
    }
  };
  over(ncsr, add_csr, maxcns, "MAXCNS");
  over(nprm, add_prm, mprmcns, "MPRMCNS");
  over(natm_used, add_atm, matmcns, "MATMCNS");
}

void check_two_counts(int a, int b, std::string_view routine) {
  // b is examined only when a is already below 1.
  if (a >= 1) return;
  wrtmsg(449, routine);
  if (b < 1) wrtmsg(450, routine);
}

void clamp_index_in_range(int& index, int n, std::string_view routine) {
  // Examples: index 0 with n = 5 becomes 5 after message 451; with n = 0 it becomes 0 and message
  // 452 follows.
  if (index >= 1 && index <= n) return;
  wrtmsg(451, routine, Msg().I(1, index));
  index = n;
  if (n < 1) wrtmsg(452, routine);
}

void check_two_counts_alt(int a, int b, std::string_view routine) {
  // This mirrors check_two_counts with the roles swapped: a is examined only when b is below 1.
  if (b >= 1) return;
  wrtmsg(453, routine);
  if (a < 1) wrtmsg(454, routine);
}

void check_exclusive_flags(int s1, int s2, int s3, std::string_view routine) {
  const bool a = s1 != 0, b = s2 != 0, c = s3 != 0;
  if (!a && !b && !c) wrtmsg(455, routine);
  // Each conflicting pair is reported on its own, so all three flags set gives 456, 457 and 458.
  if (a && b) wrtmsg(456, routine);
  if (a && c) wrtmsg(457, routine);
  if (b && c) wrtmsg(458, routine);
}

void chk_rsr_mean(const Array2<int>& itcsr, Array<float>& pcsr, int r, const Array<int>& ipcsr, float limit,
                  std::string_view routine) {
  if (itcsr(1, r) != FORM_MULTI_GAUSSIAN) return;
  const int n = itcsr(2, r);
  const bool angular = is_angular_feature(itcsr(3, r));
  const int64_t mean0 = static_cast<int64_t>(ipcsr(r)) + n;  // mean of component k at mean0 + k - 1
  const int64_t sd0 = mean0 + n;
  // This skips a single component, a limit that is not positive (or is NaN), and mean or SD blocks
  // that would reach outside the pool. The bounds are checked once, for all n components.
  if (n < 2 || !(limit > 0.0f) || mean0 < pcsr.lbound() || sd0 + n - 1 > pcsr.ubound()) return;
  // Each pair d < i is visited once. sd and si refer directly into the pool, so a widened
  // deviation is what later pairs read, and one component can be widened several times.
  for (int d = 1; d <= n - 1; ++d) {
    for (int i = d + 1; i <= n; ++i) {
      const float md = pcsr(static_cast<int>(mean0 + d - 1));
      const float mi = pcsr(static_cast<int>(mean0 + i - 1));
      float& sd = pcsr(static_cast<int>(sd0 + d - 1));
      float& si = pcsr(static_cast<int>(sd0 + i - 1));
      // A standard deviation of 0 gives no ratio; check_restraint_values
      // reports such a restraint.
      if (sd == 0.0f || si == 0.0f) continue;
      const float sep = angular ? std::fabs(angle_difference_rad(md, mi)) : std::fabs(md - mi);
      const float rd = sep / sd;
      const float ri = sep / si;
      const float t = std::max(rd, ri);
      if (!(t > limit)) continue;
      // Example: means 0 and 6, deviations 1 and 2, limit 3. The ratios are 6 and 3, so t = 6 and
      // f = 2. The new deviations are 2 and 4, which brings the larger ratio down to exactly 3.
      const float f = t / limit;
      const float nsd = sd * f;
      const float nsi = si * f;
      // The row holds the restraint, both means, the old deviations, their ratios and the new
      // deviations.
      const std::string line = fmt_string("(i5,1x,8f8.3)", {It(r), It(md), It(mi), It(sd), It(si), It(rd), It(ri),
                                                            It(nsd), It(nsi)});
      wrtmsg(644, routine, Msg().S(1, line));
      sd = nsd;
      si = nsi;
    }
  }
}

int chk_sequence(std::string_view label, int e, int nres_file, std::span<const std::string> resnam_file,
                 int& status, const Array<int>& nresn, const Array2<int>& irestypn, int window_bound,
                 const Array2<char>& ccaln, std::string_view routine) {
  status = 0;
  const int nres_aln = nresn(e);
  // A count mismatch does not stop the comparison; the common prefix is still compared below.
  if (nres_file != nres_aln) {
    wrtmsg(290, routine, Msg().I(1, nres_aln).I(2, nres_file).I(3, e).S(1, label));
    status = 2;
  }
  if (recover(0)) return status;
  const int block = residue_type_library.block_type;
  // Types are compared only over positions present in the file, in the alignment and in the given
  // names.
  const int m = std::min({nres_file, nres_aln, static_cast<int>(resnam_file.size())});
  int mismatches = 0;
  for (int i = 1; i <= m; ++i) {
    const std::string& name = resnam_file[static_cast<size_t>(i - 1)];
    const int file_type = restyp_from_name4(name);
    const int aln_type = irestypn(i, e);
    // A block residue in the alignment matches any residue type in the file.
    if (file_type == aln_type || aln_type == block) continue;
    // A mismatch sets the status whether or not it is listed.
    ++mismatches;
    status = 1;
    const bool listing = msglevel_on(4);
    // The heading is written once, at the first mismatch: message 291 and, when listing, the
    // column titles.
    if (mismatches == 1) {
      wrtmsg(291, routine, Msg().sev(0).S(1, label));
      if (listing)
        fmt_write(6, "(/3x,a,2x,a)", {It(std::string_view("STRUCTURE RES_IND  ALN_ITYP  ALN_RES  X_ITYP  X_RES")),
                                      It(std::string_view("-----*-----"))});
    }
    if (listing && mismatches <= MAX_LISTED_MISMATCHES) {
      // Positions outside 1..window_bound or outside ccaln's extents stay '-'. Residue i sits at
      // the centre, index j - i + 5 = 5.
      std::string window(2 * WINDOW_HALF + 1, '-');
      for (int j = i - WINDOW_HALF; j <= i + WINDOW_HALF; ++j) {
        if (j < 1 || j > window_bound || j > ccaln.ubound(1) || e > ccaln.ubound(2)) continue;
        window[static_cast<size_t>(j - i + WINDOW_HALF)] = ccaln(j, e);
      }
      const std::string aln_name = restyp_name4(aln_type);
      fmt_write(6, "(6x,i6,2x,i6,2x,i8,5x,a4, i8,3x,a4,2x,a)",
                {It(e), It(i), It(aln_type), It(aln_name), It(file_type), It(name, 4), It(window)});
    }
    if (recover(0)) return status;
  }
  return status;
}

void check_aligned_residue_types(std::span<const int> indices, int n, std::span<const std::string> codes,
                                 std::span<const int> restyp, int nres, std::string_view routine) {
  for (int k = 1; k <= n; ++k) {
    const int x = indices[static_cast<size_t>(k - 1)];
    // An index above nres is reported and skipped; an index of 0 or below is skipped without a
    // message.
    if (x > nres) {
      wrtmsg(340, routine, Msg().I(1, x).I(2, nres));
      continue;
    }
    if (x < 1) continue;
    // The residue's one-letter code is compared with the expected text through equal_trimmed.
    const char code = restyp_code(restyp[static_cast<size_t>(x - 1)]);
    const std::string& expected = codes[static_cast<size_t>(k - 1)];
    const std::string_view have(&code, 1);
    if (!equal_trimmed(have, expected))
      wrtmsg(339, routine, Msg().I(1, x).I(2, k).S(1, have).S(2, trim(expected)));
  }
}

void check_restraint_codes(int form, int feature, int group, int nforms, int nfeatures, int ngroups, int r,
                           std::string_view routine, std::string_view where) {
  if (form < 1 || form > nforms) wrtmsg(309, routine, Msg().I(1, form).I(2, r).S(1, where));
  if (feature < 1 || feature > nfeatures) wrtmsg(310, routine, Msg().I(1, feature).I(2, r).S(1, where));
  // Group 0 is accepted, unlike form and feature, which start at 1.
  if (group < 0 || group > ngroups) wrtmsg(311, routine, Msg().I(1, group).I(2, r).S(1, where));
}

}  // namespace trv
