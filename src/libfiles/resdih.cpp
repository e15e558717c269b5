/*
 * Loads the residue dihedral-class library. rdrdih first sizes the arrays from its limits, then
 * skips to the start marker and reads the header of type names and the block count. For each
 * residue block it parses every dihedral line into class weights, means, deviations and ranges,
 * converts degrees when asked, and normalises the weights through wghnorm. Lines for unknown
 * residues or beyond the limits are still read, so the file stays in step, but they are not
 * stored. A short file ends the read with message 261 and keeps what was stored so far.
 */
#include "libfiles/resdih.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/scalars.h"
#include "libfiles/lib_io.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

ResidueDihedralLibrary residue_dihedral_library;

namespace {

constexpr std::string_view ROUTINE = "rdrdih";
constexpr size_t LINE_LEN = 16384;
constexpr int MAX_WORDS = 50;
constexpr size_t WORD_LEN = 15;

}  // namespace

// The first n weights are summed in double and each is divided by the sum; weights 2, 1, 1 sum to
// 4, draw message 265 and become 0.5, 0.25, 0.25.
void wghnorm(std::span<float> w, int n, int i1, int i2) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += w[static_cast<size_t>(k)];
  const float sum = static_cast<float>(s);
  if (std::fabs(sum) < 0.01f) {
    // A sum of (almost) nothing cannot be normalised: reported, weights kept.
    wrtmsg(264, "wghnorm", Msg().I(1, i1).I(2, i2).R(1, sum));
    return;
  }
  if (std::fabs(sum - 1.0f) > 0.01f)
    wrtmsg(265, "wghnorm", Msg().I(1, i1).I(2, i2).R(1, sum).Ra(1, std::span<const float>(w.data(), static_cast<size_t>(n))));
  const float scale = 1.0f / sum;
  for (int k = 0; k < n; ++k) w[static_cast<size_t>(k)] = scale * w[static_cast<size_t>(k)];
}

void rdrdih(int unit, std::string_view file_name, int radians, ResidueDihedralLibrary& lib, int mrestyp,
            int mdihtyp, int mdihopt) {
  // Limits are raised to at least 1, and mdihopt to at least 2, so maxcls below allows at least
  // one class.
  mrestyp = std::max(mrestyp, 1);
  mdihtyp = std::max(mdihtyp, 1);
  mdihopt = std::max(mdihopt, 2);
  set_text_length(lib.dihtyp_names, DIHEDRAL_NAME_LEN);
  set_text_length(lib.dih_atoms, 4);
  realloc1(lib.dihtyp_names, 1, mdihtyp, 0, ROUTINE, "dihtyp");
  realloc1(lib.ndih, 1, mrestyp, 0, ROUTINE, "ndihc");
  realloc3(lib.dih_atoms, 1, 4, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "atmdih");
  realloc2(lib.nclass, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "ndihcl");
  realloc3(lib.class_weight, 1, mdihopt, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "wdih");
  realloc3(lib.class_mean, 1, mdihopt, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "avdih");
  realloc3(lib.class_sd, 1, mdihopt, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "sddih");
  realloc3(lib.class_lo, 1, mdihopt, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "rngdih1");
  realloc3(lib.class_hi, 1, mdihopt, 1, mdihtyp, 1, mrestyp, 0, ROUTINE, "rngdih2");
  lib.ndihtyp = 0;
  lib.nclass_max = 0;
  // One slot per dihedral is never filled from the file: with 4 slots at most 3 classes are read,
  // and the slots after the classes get weight 0 and the -999 markers below.
  const int maxcls = mdihopt - 1;

  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  std::vector<std::string> words(MAX_WORDS);
  auto split = [&](const std::string& line) {
    return str_sn2(std::string_view(line).substr(0, std::min(line.size(), LINE_LEN)), std::span<std::string>(words), WORD_LEN);
  };
  auto word = [&](int k, int nw) -> std::string_view {  // word k (1-based), blank beyond the count
    return k <= nw ? std::string_view(words[static_cast<size_t>(k - 1)]) : std::string_view();
  };
  auto real_of = [&](int k, int nw) {
    float x = 0.0f;
    str_r(word(k, nw), x);
    return x;
  };
  auto give_up = [&]() {
    wrtmsg(261, ROUTINE, Msg().S(1, f.name));
    close_library(f);
  };

  if (!skip_to_start(f, rec)) {
    wrtmsg(258, ROUTINE, Msg().S(1, f.name));
    give_up();
    return;
  }
  // Header: the dihedral type names.
  if (!read_line(f, rec)) return give_up();
  // Header names beyond mdihtyp are dropped, but the full word count is kept for the comparison
  // with ndihtyp after the read.
  const int nheader = split(rec);
  for (int k = 1; k <= std::min(nheader, mdihtyp); ++k) lib.dihtyp_names(k) = fixed_len(words[static_cast<size_t>(k - 1)], DIHEDRAL_NAME_LEN);
  // Number of residue blocks.
  int nblocks = 0;
  if (!read_line(f, rec) || free_read_internal(rec, {It(nblocks)}) != 0) return give_up();
  // Too many blocks is only reported: every block is still read, and those whose type index
  // exceeds mrestyp are not stored.
  if (nblocks > mrestyp) wrtmsg(223, ROUTINE, Msg().I(1, nblocks).I(2, mrestyp).S(1, "MRESTYP"));

  std::vector<float> w, mean, sd, lo, hi;
  for (int b = 1; b <= nblocks; ++b) {
    if (!read_line(f, rec)) return give_up();
    int nw = split(rec);
    if (nw != 2) wrtmsg(259, ROUTINE, Msg().S(1, trim(rec)));
    const std::string name = fixed_len(word(1, nw), 4);
    int ndih = 0;
    str_to_int(word(2, nw), ndih);
    // it 0 marks a block whose lines are read but not stored: an unknown name (message 260) or an
    // index beyond mrestyp (no message).
    int it = restyp_from_name4(name);
    if (it == 0) wrtmsg(260, ROUTINE, Msg().S(1, trim(name)));
    if (it > mrestyp) it = 0;
    if (ndih > mdihtyp) wrtmsg(223, ROUTINE, Msg().I(1, ndih).I(2, mdihtyp).S(1, "MDIHTYP"));
    lib.ndihtyp = std::max(lib.ndihtyp, std::min(ndih, mdihtyp));
    if (it > 0) lib.ndih(it) = std::clamp(ndih, 0, mdihtyp);

    for (int j = 1; j <= ndih; ++j) {
      if (!read_line(f, rec)) return give_up();
      nw = split(rec);
      int n = 0;
      str_to_int(word(5, nw), n);
      n = std::max(n, 0);
      // nclass_max keeps the class count as written, before the cap at maxcls, and counts unstored
      // blocks too.
      lib.nclass_max = std::max(lib.nclass_max, n);
      if (n > maxcls) wrtmsg(223, ROUTINE, Msg().I(1, n).I(2, mdihopt).S(1, "MDIHOPT"));
      // A full line is 4 atom names, n, then five fields per class. These checks run before
      // unstored lines are skipped, so they fire for those lines too.
      if (nw != 5 + 5 * n) wrtmsg(250, ROUTINE, Msg().S(1, trim(rec)));
      if (it == 0 || j > mdihtyp) continue;
      const int nc = std::min(n, maxcls);
      w.assign(static_cast<size_t>(nc), 0.0f);
      mean = sd = lo = hi = w;
      for (int k = 1; k <= nc; ++k) {
        const size_t i = static_cast<size_t>(k - 1);
        w[i] = real_of(5 + k, nw);
        mean[i] = real_of(5 + n + k, nw);
        sd[i] = real_of(5 + 2 * n + k, nw);
        // The offsets use n, not nc, so capped classes still find their own words; for n 2 the
        // weights are words 6-7, the means 8-9, the deviations 10-11, then lo1 12, hi1 13, lo2 14,
        // hi2 15.
        lo[i] = real_of(4 + 3 * n + 2 * k, nw);
        hi[i] = real_of(5 + 3 * n + 2 * k, nw);
      }
      for (int a = 1; a <= 4; ++a) lib.dih_atoms(a, j, it) = fixed_len(word(a, nw), 4);
      lib.nclass(j, it) = nc;
      for (int k = 1; k <= nc; ++k) {
        const size_t i = static_cast<size_t>(k - 1);
        // A class whose mean lies outside its own range is a data error.
        if (mean[i] > hi[i] || !(mean[i] >= lo[i]))
          wrtmsg(262, ROUTINE, Msg().I(1, k).I(2, j).S(1, trim(name)).R(1, mean[i]).R(2, lo[i]).R(3, hi[i]));
        if (radians == 0) {
          mean[i] = deg_to_rad(mean[i]);
          sd[i] = deg_to_rad(sd[i]);
          lo[i] = deg_to_rad(lo[i]);
          hi[i] = deg_to_rad(hi[i]);
        }
      }
      wghnorm(std::span<float>(w), nc, j, it);
      for (int k = 1; k <= nc; ++k) {
        const size_t i = static_cast<size_t>(k - 1);
        lib.class_weight(k, j, it) = w[i];
        lib.class_mean(k, j, it) = mean[i];
        lib.class_sd(k, j, it) = sd[i];
        lib.class_lo(k, j, it) = lo[i];
        lib.class_hi(k, j, it) = hi[i];
      }
      // Unused slots are reset on each read, but class_lo and class_hi there keep whatever they
      // held.
      for (int k = nc + 1; k <= mdihopt; ++k) {
        lib.class_weight(k, j, it) = 0.0f;
        lib.class_mean(k, j, it) = -999.0f;
        lib.class_sd(k, j, it) = -999.0f;
      }
    }
  }
  close_library(f);
  // Message 242 when the header named a different number of types than the largest stored dihedral
  // count.
  if (nheader != lib.ndihtyp) wrtmsg(242, ROUTINE, Msg().I(1, nheader).I(2, lib.ndihtyp));
  std::vector<std::string> names;
  for (int k = 1; k <= lib.ndihtyp; ++k) names.push_back(lib.dihtyp_names(k));
  wrtmsg(263, ROUTINE, Msg().I(1, lib.ndihtyp).I(2, lib.nclass_max).Sa(1, std::span<const std::string>(names)));
}

}  // namespace trv
