// Superposition of the second model onto the model (code 35).
#include "aligncmds/superpose_models.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "data/atom_lookups.h"
#include "data/checks.h"
#include "data/residue_types.h"
#include "data/specs.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Upper bound on refinement passes in `superpose`. The loop also stops as soon as a pass matches
// the cut-off count of the first pass.
constexpr int MAX_REFINEMENT_PASSES = 20;

// The pairs of a residue type, in the order they are exchanged.
struct SymmetricPair {
  int restyp;
  const char* a;
  const char* b;
};
// Residue-type index and two atom names per row. A type can have several rows, and those rows
// touch different atoms, so the exchanges of one type commute.
constexpr SymmetricPair SYMMETRIC_PAIRS[] = {
    {3, "OD1", "OD2"}, {4, "OE1", "OE2"}, {5, "CD1", "CD2"},  {5, "CE1", "CE2"},
    {7, "ND1", "CD2"}, {7, "NE2", "CE1"}, {10, "CD1", "CD2"}, {12, "OD1", "ND2"},
    {14, "OE1", "NE2"}, {15, "NH1", "NH2"}, {18, "CG1", "CG2"}, {20, "CD1", "CD2"},
    {20, "CE1", "CE2"}};

// Derives the last atom of residue r from the first-atom indices of the model's residues and its
// atom count.
int last_atom(const StructureView& m, int r) {
  return residue_last_atom(m.iatmr1.first(static_cast<size_t>(m.nres)), m.nres, m.natm, r);
}

// The one-letter codes of column e of the alignment text, one string each.
std::vector<std::string> column_letters(const Array2<char>& caln, int e, int n) {
  // One blank string per position by default. Positions stay blank when `caln` is unallocated,
  // when entry e is beyond its columns or when a row is beyond its first extent.
  std::vector<std::string> out(static_cast<size_t>(n), std::string(1, ' '));
  if (!caln.allocated || e > caln.ubound(2)) return out;
  const int rows = std::min(n, caln.ubound(1));
  for (int k = 1; k <= rows; ++k) out[static_cast<size_t>(k - 1)][0] = caln(k, e);
  return out;
}

}  // namespace

// With no alignment current, residue i pairs with residue i up to the shorter structure and the
// rows of `ialn`. Example: 120 and 118 residues with 500 rows give 118 positions, written to both
// columns and `naln`.
int model_pair_positions(int log_unit, ModelPairAlignment& aln, const int* restyp1, int nres1, const int* restyp2,
                         int nres2, std::string_view routine, std::string_view heading_format) {
  Array2<int>& ialn = *aln.ialn;
  if (!aln.current) {
    const int n = std::max(0, std::min({nres1, nres2, ialn.ubound(1)}));
    for (int i = 1; i <= n; ++i) ialn(i, 1) = ialn(i, 2) = i;
    *aln.naln = n;
    return n;
  }
  // `naln` is clipped to the rows of `ialn`, so positions past the array are neither checked nor
  // returned.
  const int n = std::max(0, std::min(*aln.naln, ialn.ubound(1)));
  if (msglevel_on(2)) {
    fmt_write(log_unit, heading_format, {It(std::string_view("#")), It(std::string_view("ALGNMT CODE"))});
    fmt_write(log_unit, "(i3,2x,a15)", {It(1), It(fixed_len(aln.code1, 15))});
    fmt_write(log_unit, "(i3,2x,a15)", {It(2), It(fixed_len(aln.code2, 15))});
  }
  // Spans are sized with max(nres, 0) so a negative count cannot become a huge size_t.
  check_aligned_residue_types(std::span<const int>(ialn.column(1), static_cast<size_t>(n)), n,
                              column_letters(*aln.caln, 1, n),
                              std::span<const int>(restyp1, static_cast<size_t>(std::max(nres1, 0))), nres1,
                              routine);
  check_aligned_residue_types(std::span<const int>(ialn.column(2), static_cast<size_t>(n)), n,
                              column_letters(*aln.caln, 2, n),
                              std::span<const int>(restyp2, static_cast<size_t>(std::max(nres2, 0))), nres2,
                              routine);
  return n;
}

namespace {

void write_report(int log_unit, const StructureView& model, const StructureView& model2, int nselatm,
                  const SuperposeOptions& o, const SuperposeResult& s) {
  auto flag = [&](std::string_view label, bool v) { fmt_write(log_unit, "(a,l9)", {It(label), It(v)}); };
  auto count = [&](std::string_view label, int v) { fmt_write(log_unit, "(a,i9)", {It(label), It(v)}); };
  auto real = [&](std::string_view label, float v) { fmt_write(log_unit, "(a,f9.4)", {It(label), It(v)}); };
  unit_write_record(log_unit, "");
  unit_write_record(log_unit, "");
  unit_write_record(log_unit, "Least-squares superposition: ");
  unit_write_record(log_unit, "");
  unit_write_record(log_unit, "     PICKed MODEL atoms are used for superposition if");
  unit_write_record(log_unit, "     they have equivalent atoms in MODEL2");
  unit_write_record(log_unit, "");
  flag("     Superposition done               : ", o.fit);
  count("     Numb of residues in MODEL        : ", model.nres);
  fmt_write(log_unit, "(a,2i9)", {It(std::string_view("     Numb of atoms/sel atoms in MODEL : ")), It(model.natm), It(nselatm)});
  count("     Numb of residues in MODEL2       : ", model2.nres);
  count("     Numb of atoms in MODEL2          : ", model2.natm);
  flag("     Equivalences refinement          : ", o.refine);
  count("     Numb of aligned equiv positions  : ", s.npairs);
  // n(n-1)/2 in 64 bits: an atom count near 66,000 would overflow 32.
  const long long ndist = static_cast<long long>(s.npairs) * (s.npairs - 1) / 2;
  // The i9 field takes an int, so the 64-bit count is clamped to the largest int before the cast.
  fmt_write(log_unit, "(a,i9)", {It(std::string_view("     Numb of aligned equiv distances  : ")),
                                 It(static_cast<int>(std::min<long long>(ndist, 2147483647LL)))});
  real("     RMS before superposition         : ", s.rms_before);
  real("     RMS after superposition          : ", s.rms_after);
  real("     DRMS                             : ", s.drms);
  unit_write_record(log_unit, "");
  real("     Distance cutoff                  : ", o.cutoff);
  count("     Numb of equiv cutoff positions   : ", s.n_rms_cut);
  count("     Numb of equiv cutoff distances   : ", s.n_drms_cut);
  real("     Cutoff RMS after superposition   : ", s.rms_cut);
  real("     Cutoff DRMS                      : ", s.drms_cut);
  unit_write_record(log_unit, "");
}

}  // namespace

// `find_word_in_list` gives a 1-based index and a value of 0 or less when a name is missing, so
// nothing moves unless both atoms are there. Only coordinates move and the names stay, so a repeat
// call finds the same two atoms and swaps them back.
void swap_atom_coords(float* x, float* y, float* z, const std::string* names, int n, std::string_view a,
                      std::string_view b) {
  if (n <= 0) return;
  const std::span<const std::string> list(names, static_cast<size_t>(n));
  const int i = find_word_in_list(a, list);
  const int j = find_word_in_list(b, list);
  if (i <= 0 || j <= 0) return;
  std::swap(x[i - 1], x[j - 1]);
  std::swap(y[i - 1], y[j - 1]);
  std::swap(z[i - 1], z[j - 1]);
}

// Every row of the type is applied in table order. Because those rows use different atoms, calling
// this twice restores the coordinates, which `match` relies on to undo a swap.
void try_symmetric_swaps(float* x, float* y, float* z, const std::string* names, int n, int restyp) {
  for (const SymmetricPair& p : SYMMETRIC_PAIRS)
    if (p.restyp == restyp) swap_atom_coords(x, y, z, names, n, p.a, p.b);
}

// Needs equal residue and atom counts (else 360), then per listed residue the same first atom
// (358) and the same atom names (357). Either mismatch ends the whole routine, keeping swaps
// already made to earlier residues. Residues whose one-letter code is not listed are skipped.
void match(const StructureView& model, const StructureRef& model2, std::string_view swap_types) {
  constexpr std::string_view R = "match";
  const std::string_view letters = trim(swap_types);
  // A blank list returns before the counts are checked and without any message.
  if (letters.empty()) return;
  if (model.nres != model2.nres || model.natm != model2.natm) {
    wrtmsg(360, R, Msg().I(1, model.nres).I(2, model2.nres).I(3, model.natm).I(4, model2.natm));
    return;
  }
  wrtmsg(359, R, Msg().S(1, letters));
  for (int i = 1; i <= model.nres; ++i) {
    const char code = restyp_code(model.irestyp[i - 1]);
    if (letters.find(code) == std::string_view::npos) continue;
    const int first = model.iatmr1[i - 1], first2 = model2.iatmr1[i - 1];
    if (first != first2) {
      wrtmsg(358, R, Msg().I(1, first).I(2, first2).I(3, i));
      return;
    }
    // The last atom is clipped to `natm`, and residues with no valid atom range are skipped.
    const int last = std::min(last_atom(model, i), model.natm);
    if (first < 1 || last < first) continue;
    for (int a = first; a <= last; ++a) {
      if (!equal_trimmed(model.atmnam[a - 1], model2.atmnam[a - 1])) {
        wrtmsg(357, R, Msg().I(1, a).I(2, i).S(1, trim(model.atmnam[a - 1])).S(2, trim(model2.atmnam[a - 1])));
        return;
      }
    }
    const int n = last - first + 1, o = first - 1;
    const float *x1 = model.x.data() + o, *y1 = model.y.data() + o, *z1 = model.z.data() + o;
    float *x2 = model2.x.data() + o, *y2 = model2.y.data() + o, *z2 = model2.z.data() + o;
    const std::string* names2 = model2.atmnam.data() + o;
    const float before = rms_distance_xyz(x1, y1, z1, x2, y2, z2, n);
    try_symmetric_swaps(x2, y2, z2, names2, n, model.irestyp[i - 1]);
    const float after = rms_distance_xyz(x1, y1, z1, x2, y2, z2, n);
    // A tie keeps the swap and reports it (356). Only a larger RMS triggers the second call, which
    // undoes the swap.
    if (after > before) {
      try_symmetric_swaps(x2, y2, z2, names2, n, model.irestyp[i - 1]);
    } else {
      wrtmsg(356, R, Msg().I(1, i).R(1, before).R(2, after).S(1, std::string_view(&code, 1)));
    }
  }
}

SuperposeResult superpose(int log_unit, ModelPairAlignment& aln, const StructureView& model,
                          const StructureRef& model2, const bool* picked, int nselatm,
                          const SuperposeOptions& options) {
  constexpr std::string_view R = "superpose";
  SuperposeResult s;
  const bool report = msglevel_on(2);
  if (report) fmt_write(log_unit, "(//a/)", {It(std::string_view("SUPERPOSITION OF TWO 3D STRUCTURES (MODEL2 onto MODEL):"))});

  // The residue correspondence.
  if (!aln.current)
    compatm(model.atmnam.first(static_cast<size_t>(model.natm)), model.natm,
            model2.view().atmnam.first(static_cast<size_t>(model2.natm)), model2.natm);
  // The model is column 1 and the second model column 2. Rows of `ialn` are checked against those
  // structures in that order.
  const int naln = model_pair_positions(log_unit, aln, model.irestyp.data(), model.nres, model2.irestyp.data(),
                                        model2.nres, R, "((a3,2x,a)/)");
  const Array2<int>& ialn = *aln.ialn;

  // Swaps come before fitting, so every pass sees the exchanged coordinates of the second model.
  match(model, model2, options.swap_types);

  // The fitting passes.  The per-position values are not reported here.
  std::vector<float> mean_dist(static_cast<size_t>(std::max(naln, 1))), drms_pos(mean_dist.size());
  const StructureView moving = model2.view();
  // Mode 0 is the first pass and mode 1 a refinement pass. `s` is overwritten each time, so it
  // ends with the statistics and fit of the last pass.
  auto pass = [&](int mode) {
    superpose_aligned_structures(options.fit ? 1 : 0, model, model2,
                                 AlignedResidues{ialn.column(1), ialn.column(2), naln}, picked,
                                 SuperposeCriteria{mode, options.cutoff, options.cutoff, -1.0f,
                                                   options.reference_atom, options.reference_distance},
                                 s, mean_dist.data(), drms_pos.data());
  };
  pass(0);
  // Refinement compares each pass with the first pass's cut-off count, not with the previous one.
  // Example: counts 80, then 85, 83, 80 stop after the third pass with `refinement_passes` 3. If
  // the count never returns to 80, all 20 passes run.
  if (options.fit && options.refine) {
    const int first_count = s.n_rms_cut;
    for (int k = 1; k <= MAX_REFINEMENT_PASSES; ++k) {
      pass(1);
      s.refinement_passes = k;
      if (s.n_rms_cut == first_count) break;
    }
  }

  if (report) {
    write_report(log_unit, model, moving, nselatm, options, s);
    // The matrix is read with stride 3, so printed row i shows elements i, i+3 and i+6 of `s.r`.
    // It is written only for a fit without refinement.
    if (options.fit && !options.refine) {
      fmt_write(log_unit, "(/a/)", {It(std::string_view("X_new = Rotation * X  +  Translation"))});
      fmt_write(log_unit, "(a,3f10.4)", {It(std::string_view("Rotation matrix   : ")), It(s.r[0]), It(s.r[3]), It(s.r[6])});
      fmt_write(log_unit, "(a,3f10.4)", {It(std::string(20, ' ')), It(s.r[1]), It(s.r[4]), It(s.r[7])});
      fmt_write(log_unit, "(a,3f10.4)", {It(std::string(20, ' ')), It(s.r[2]), It(s.r[5]), It(s.r[8])});
      fmt_write(log_unit, "(a,3f10.4)", {It(std::string_view("Translation vector: ")), It(s.t[0]), It(s.t[1]), It(s.t[2])});
    }
  }
  return s;
}

}  // namespace trv
