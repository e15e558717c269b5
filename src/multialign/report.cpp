// The option table, the vertical alignment report and the labelled matrix
// writer of the multi-purpose alignment command.
#include <algorithm>
#include <cmath>

#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/stats.h"
#include "multialign/multialign.h"
#include "shell/formatter.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::ma {

namespace {

using SV = std::string_view;

// The four row helpers each write one record to unit u: the label, then a single value formatted
// as a logical (l9), an integer (i9), a float with four decimals (f9.4), or, in row_s, the trimmed
// string.
void row_l(int u, SV label, bool v) { fmt_write(u, "(a,l9)", {It(label), It(v)}); }
void row_i(int u, SV label, int v) { fmt_write(u, "(a,i9)", {It(label), It(v)}); }
void row_s(int u, SV label, const std::string& v) {
  const std::string t(trim(v));
  fmt_write(u, "(2a)", {It(label), It(t)});
}
void row_f(int u, SV label, float v) { fmt_write(u, "(a,f9.4)", {It(label), It(v)}); }

}  // namespace

// The option values are written to unit u one labelled record each, in a fixed order. Each label
// is padded so that every colon sits in the same column.
void op_parameters(const TalignOptions& o, std::span<const std::string> codes, int u) {
  {
    std::string rec = "  ALIGN_CODES                                   : ";
    // Each code is trimmed and followed by one space, so the record ends in a space and an empty
    // span leaves only the label.
    for (const std::string& c : codes) rec += std::string(trim(c)) + " ";
    unit_write_record(u, rec);
  }
  row_s(u, "  Atom type for alignment (FIT_ATOMS)           : ", o.fit_atoms);
  row_l(u, "  FIT                                           : ", o.fit);
  row_l(u, "  IMPROVE_ALIGNMENT                             : ", o.improve_alignment);
  row_s(u, "  ATOM_FILES_DIRECTORY                          : ", o.atom_files_directory);
  // The three I/O flags share one record through the repeated l9 field.
  fmt_write(u, "(a,3l9)", {It(SV("  WATER_IO, HETATM_IO, HYDROGEN_IO              : ")), It(o.water_io), It(o.hetatm_io),
                           It(o.hydrogen_io)});
  row_l(u, "  NO_TER                                        : ", o.no_ter);
  row_s(u, "  OUTPUT                                        : ", std::string(strip(o.output)));
  row_l(u, "  FIT_ON_FIRST                                  : ", o.fit_on_first);
  row_l(u, "  WRITE_FIT                                     : ", o.write_fit);
  row_l(u, "  FIT_PDBNAM                                    : ", o.fit_pdbnam);
  row_l(u, "  WRITE_WHOLE_PDB                               : ", o.write_whole_pdb);
  row_l(u, "  CURRENT_DIRECTORY                             : ", o.current_directory);
  fmt_write(u, "(a,99f9.4)", {It(SV("  Feature weights (FEATURE_WEIGHTS)             : ")),
                              It(std::span<const float>(o.feature_weights))});
  row_l(u, "  NORMALIZE_PP_SCORES                           : ", o.normalize_pp_scores);
  // The label is 1-based while the index is 0-based: GAP_PENALTIES[1] is element 0 and
  // GAP_PENALTIES[2] is element 1.
  fmt_write(u, "(a,f10.4)", {It(SV("  Gap initiation penalty (GAP_PENALTIES[1])     : ")), It(o.gap_penalties[0])});
  fmt_write(u, "(a,f10.4)", {It(SV("  Gap extension penalty (GAP_PENALTIES[2])      : ")), It(o.gap_penalties[1])});
  row_l(u, " gap_function (align2d flag)                    : ", o.gap_function);
  // Only the first N_GAP_2D values of the 2-D penalty array are passed.
  fmt_write(u, "(a,8f6.2)", {It(SV("  2-D Gap penalties                             :")),
                             It(std::span<const float>(o.gap_penalties_2d, N_GAP_2D))});
  row_f(u, "  GAP-GAP_SCORE                                 : ", o.gap_gap_score);
  row_f(u, "  GAP-RESIDUE_SCORE                             : ", o.gap_residue_score);
  // This is derived rather than stored: it prints true only when both the gap-gap and the
  // gap-residue scores are defined reals.
  row_l(u, "  Perform gap-residue and gap-gap correction    : ",
        is_defined_real(o.gap_gap_score) && is_defined_real(o.gap_residue_score));
  row_s(u, "  Residue type - residue type file (RR_FILE)    : ", std::string(strip(o.rr_file)));
  row_i(u, "  OFF_DIAGONAL                                  : ", o.off_diagonal);
  row_i(u, "  OVERHANG                                      : ", o.overhang);
  row_l(u, "  LOCAL_ALIGNMENT                               : ", o.local_alignment);
  row_f(u, "  MATRIX_OFFSET                                 : ", o.matrix_offset);
  row_i(u, "  N_SUBOPT                                      : ", o.n_subopt);
  row_f(u, "  SUBOPT_OFFSET                                 : ", o.subopt_offset);
  row_f(u, "  Gap introduction penalty (GAP_PENALTIES_3D_1) : ", o.gap_penalties_3d[0]);
  row_f(u, "  Gap extension penalty (GAP_PENALTIES_3D_2)    : ", o.gap_penalties_3d[1]);
  // This is derived as twice the 3-D extension penalty, so an extension of 1.75 prints 3.5000.
  row_f(u, "  Max dist for equiv (2 * GAP_PENALTIES_3D_2)   : ", 2.0f * o.gap_penalties_3d[1]);
  row_l(u, "  ALIGN3D_TRF                                   : ", o.align3d_trf);
  fmt_write(u, "(a,99f6.1)", {It(SV("  RMS_CUTOFFS                                   : ")),
                              It(std::span<const float>(o.rms_cutoffs))});
  fmt_write(u, "(//)", {});
}

// Returns the dynamic-programming matrix value for the k-th aligned pair (k is 1-based). list1 and
// list2 hold 1-based positions, and a value of zero or less marks a gap. It returns 0 when scoring
// is off, when k runs past either list, or when either side is a gap.
float dp_pair_score(bool on, int k, std::span<const int> list1, std::span<const int> list2,
                    std::span<const float> D, int ld) {
  if (!on) return 0.0f;
  const size_t i = static_cast<size_t>(k - 1);
  if (i >= list1.size() || i >= list2.size()) return 0.0f;
  const int a = list1[i], b = list2[i];
  if (a <= 0 || b <= 0) return 0.0f;
  // D is column-major with leading dimension ld. For example, a=5, b=7, ld=100 reads D[4 + 600] =
  // D[604].
  return D[static_cast<size_t>(a - 1) + static_cast<size_t>(ld) * (b - 1)];
}

// Writes the alignment vertically, one row per position 1..L. Each row holds the DP pair score,
// the distance between the two group averages, the mean and standard deviation of the entries'
// distances to the joint average, and a residue letter and number for each entry 1..n.
void wrvertaln3(const TalignOptions& o, const TalignWork& w, int n, std::span<const std::string> codes, int L,
                const Group& g1, const Group& g2, std::span<const float> D, int ld, std::span<const int> list1,
                std::span<const int> list2, float score) {
  // The structure data is selected before the output check, so the call happens even when nothing
  // is printed.
  if (w.structures) use_structure_data(0);
  if (o.output_control[1] <= 0) return;
  const int u = o.log_unit;
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  const float shown = o.improve_alignment ? score : 0.0f;
  // Each member m gets its group digit at index 7*m+32, which is the first character of entry m's
  // column. Four plus one, then four fields of eight, then two characters (39 in all) precede
  // entry 1, and each entry takes 7 characters, so m=1 lands at 39. Group 2 is written second, so
  // an entry in both groups shows '2'.
  std::string group_line(4096, ' ');
  group_line.replace(0, 6, "group:");
  for (int m : g1.members)
    if (7 * m + 33 <= 4096) group_line[static_cast<size_t>(7 * m + 32)] = '1';
  for (int m : g2.members)
    if (7 * m + 33 <= 4096) group_line[static_cast<size_t>(7 * m + 32)] = '2';
  std::vector<std::string> heads;
  for (int e = 1; e <= n; ++e) {
    // A code beyond the span prints as blanks. Each head is padded to the 6-character column.
    std::string c(trim(static_cast<size_t>(e - 1) < codes.size() ? codes[static_cast<size_t>(e - 1)] : ""));
    if (c.size() < 6) c.resize(6, ' ');
    heads.push_back(c);
  }
  const std::string gl(trim(group_line));
  fmt_write(u, "(/a,g12.4//4(a/)/a/a4,1x,4(a7,1x),2x,999(a6,1x))",
            {It(SV("Current alignment total score: ")), It(shown),
             It(SV("pos_scr ... position-position dissimilarity from the dynamic programming matrix")),
             It(SV("avr_avr ... distance between the two averages")),
             It(SV("avr_dst ... for all aligned structures, average distance to the average structure")),
             It(SV("std_dev ... for all aligned structures, standard deviation of distance to ave str")), It(gl),
             It(SV("   N")), It(SV("pos_scr")), It(SV("avr_ave")), It(SV("avr_dst")), It(SV("std_dev")),
             It(std::span<const std::string>(heads))});
  // The rule spans the 39-character prefix plus 7 per entry, minus the last trailing space.
  const std::string dashes(static_cast<size_t>(7 * n + 38), '-');
  unit_write_record(u, dashes);

  std::vector<float> x1, y1, z1, x2, y2, z2, xa, ya, za;
  std::vector<int> c1, c2, ca;
  // The joint list is group 1 followed by group 2, and the first member of group 1 comes first.
  std::vector<int> both = g1.members;
  both.insert(both.end(), g2.members.begin(), g2.members.end());
  // The averages exist only with structures. Every read of x1, x2, xa and their siblings below is
  // guarded by w.structures, so the empty vectors are never indexed.
  if (w.structures) {
    group_average_coords(S.xn, S.yn, S.zn, g1.members, A.ialn, L, w.fit_atom, x1, y1, z1, c1);
    group_average_coords(S.xn, S.yn, S.zn, g2.members, A.ialn, L, w.fit_atom, x2, y2, z2, c2);
    group_average_coords(S.xn, S.yn, S.zn, both, A.ialn, L, w.fit_atom, xa, ya, za, ca);
  }
  // letter and number are indexed by entry number, with slot 0 unused. cells is 0-based.
  std::vector<char> letter(static_cast<size_t>(n) + 1);
  std::vector<std::string> number(static_cast<size_t>(n) + 1), cells(static_cast<size_t>(n));
  std::vector<float> dist;
  for (int j = 1; j <= L; ++j) {
    std::fill(letter.begin(), letter.end(), ' ');
    for (auto& s : number) s.assign(5, ' ');
    // The mark stays '*' only if no entry has a gap at j and every filled letter equals that of
    // group 1's first member. Entries skipped for lack of coordinates leave the mark unchanged.
    char mark = '*';
    dist.clear();
    const size_t k = static_cast<size_t>(j - 1);
    const int first = g1.members.empty() ? 0 : g1.members.front();
    for (int e : both) {
      const int r = A.ialn(j, e);
      if (r < 1) {
        letter[static_cast<size_t>(e)] = '-';
        mark = ' ';
        continue;
      }
      bool fill = true;
      int atom = 0;
      if (w.structures) {
        // Zero means no fit atom, which happens when fit_atom is unallocated or r is past its
        // first extent. Such an entry, or one whose x coordinate is undefined, keeps a blank cell.
        atom = (w.fit_atom.allocated && r <= w.fit_atom.extent(1)) ? w.fit_atom(r, e) : 0;
        fill = atom > 0 && is_defined_real(S.xn(atom, e));
      }
      if (!fill) continue;
      letter[static_cast<size_t>(e)] = A.ccaln(r, e);
      // With structures this is the file's residue number, otherwise the position r. It is
      // right-aligned in 5 characters and cut to 5.
      std::string num = S.resnumn.allocated && w.structures ? S.resnumn(r, e) : std::to_string(r);
      if (num.size() < 5) num.insert(0, 5 - num.size(), ' ');
      number[static_cast<size_t>(e)] = num.substr(0, 5);
      if (letter[static_cast<size_t>(e)] != letter[static_cast<size_t>(first)]) mark = ' ';
      if (w.structures && is_defined_real(xa[k]))
        dist.push_back(point_distance(S.xn(atom, e), S.yn(atom, e), S.zn(atom, e), xa[k], ya[k], za[k]));
    }
    float avr_avr = 0.0f;
    // This stays 0 without structures or when either group average is undefined at j.
    if (w.structures && is_defined_real(x1[k]) && is_defined_real(x2[k]))
      avr_avr = point_distance(x1[k], y1[k], z1[k], x2[k], y2[k], z2[k]);
    for (int e = 1; e <= n; ++e)
      cells[static_cast<size_t>(e - 1)] = std::string(1, letter[static_cast<size_t>(e)]) + number[static_cast<size_t>(e)];
    const float ps = dp_pair_score(o.improve_alignment, j, list1, list2, D, ld);
    const int nd = static_cast<int>(dist.size());
    const float mean = mean_value(dist.data(), nd), sd = standard_deviation(dist.data(), nd);
    const std::string m(1, mark);
    fmt_write(u, "(i4,1x,4(f7.2,1x),a1,1x,999(a6,1x))",
              {It(j), It(ps), It(avr_avr), It(mean), It(sd), It(m), It(std::span<const std::string>(cells))});
  }
  unit_write_record(u, dashes);
  fmt_write(u, "(/)", {});
}

// Writes an n-by-n matrix with labels: a header of labels, then one row per label. labels must
// hold at least n entries.
void writ6mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m) {
  // The 11 leading blanks match the a10,1x label field of each row.
  std::string head(11, ' ');
  for (int i = 0; i < n; ++i) {
    std::string l(trim(labels[static_cast<size_t>(i)]));
    // The two inserts together right-align a label in 10 characters, and substr cuts a longer one
    // to its first 10. For example, "1abc" becomes six blanks followed by "1abc".
    if (l.size() < 9) l.insert(0, 9 - l.size(), ' ');
    if (l.size() < 10) l.insert(0, 10 - l.size(), ' ');
    head += l.substr(0, 10);
  }
  unit_write_record(unit, head);
  std::vector<float> row(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) row[static_cast<size_t>(j - 1)] = m(i, j);
    std::string l(trim(labels[static_cast<size_t>(i - 1)]));
    // Row labels are left-aligned, padded or cut to 10 characters.
    l.resize(10, ' ');
    fmt_write(unit, "(a10,1x,999(f10.3))", {It(l), It(std::span<const float>(row))});
  }
}

}  // namespace trv::ma
