/*
 * Aligns two structures by alternating a least-squares superposition with a dynamic-programming
 * alignment on distances between their fit atoms. align3d checks the options, loads both entries'
 * atoms with load_alignment_structures, picks each residue's fit atom with find_fit_atoms, and
 * runs inialign3d. With multiple starts, it reruns inialign3d from three gapless alignments built
 * by initaln and keeps the one with the most aligned residue pairs. inialign3d works on the shared
 * alignment_data and aligned_structures: it rewrites the index of entries 1 and 2 and the slot's
 * length. When reporting, it also builds the pair's framework and drops the cached records of
 * entry 3.
 */
#include "data/allocators.h"
#include "aligncmds/structure_alignment.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "libfiles/score_matrix.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/getdata.h"

namespace trv {

namespace {

constexpr int LOG = 6;
constexpr int MAX_CYCLES = 30;
constexpr float SETTLED = 1.0e-4f;

using Fit = FitResult;

// Superposes entry 2 onto entry 1 on the fit atoms of the aligned residue pairs.
void fit_entries(const AlignmentData& A, AlignedStructures& S, int naln, float cut, Fit& f) {
  // cut is the distance the report gives as the largest for equivalence; the counts and RMS values
  // within it come back in f.
  fit2xyz(1, aligned_entry(S, A, 1).view(), aligned_entry(S, A, 2), S.idsta1.column(1), S.idsta1.column(2),
          AlignedResidues{A.ialn.column(1), A.ialn.column(2), naln}, cut, f);
}

void write_line(std::string_view format, Items items) { fmt_write(LOG, format, items); }

void blank_lines(int n) {
  for (int k = 0; k < n; ++k) unit_write_record(LOG, "");
}

// Every cache record of entry e invalidated (its slot now holds a framework).
void forget_entry(int e) {
  const AlignedStructures& S = aligned_structures;
  // Nothing is done when the cache is not allocated or holds no records for e.
  if (!S.memrange.allocated || e > S.memrange.ubound(3)) return;
  for (int k = 1; k <= N_DATA_KINDS; ++k) getdata_memorise(k, e, false);
}

}  // namespace

void load_alignment_structures(AlignmentSlot& s, int header_reset, const StructureAlignOptions& o, int n) {
  const std::vector<std::string> codes = strvals_of(s.codes, n), fields = strvals_of(s.atom_files, n);
  int naln = s.naln;
  // rdabrk may change the alignment length, which is written back to the slot.
  rdabrk(o.unit, 1, header_reset != 0, naln, n, codes, o.dirs, o.water, o.hetero, o.hydrogen, MAX_ENTRY_SEGMENTS,
         {fields, {}});
  s.naln = naln;
}

void find_fit_atoms(int n, std::string_view fit_atoms) {
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  for (int e = 1; e <= n; ++e) {
    // At most as many residues are handled as idsta1 has rows.
    const int nres = std::min(A.nresn(e), S.idsta1.ubound(1));
    int* out = S.idsta1.column(e);
    if (!S.accepts(e)) {
      // A rejected entry gets 0 for every residue: no fit atom, so later code skips it in scores
      // and pair counts.
      std::fill(out, out + std::max(nres, 0), 0);
      continue;
    }
    fndatmi(nres, S.natmn(e), std::span<const std::string>(S.atmnamn.column(e), static_cast<size_t>(S.natmn(e))),
            std::span<const int>(S.iatmr1n.column(e), static_cast<size_t>(nres)), fit_atoms,
            std::span<int>(out, static_cast<size_t>(nres)));
  }
}

void initaln(Array2<int>& ialn, int& naln, int n1, int n2, int s1, int s2) {
  // Example: n1 3, n2 5, s1 2 and s2 1 give length 5, with entry 1 as 0,1,2,3,0 and entry 2 as
  // 1..5.
  const int len = std::max(s1 + n1 - 1, s2 + n2 - 1);
  const int rows = ialn.allocated ? ialn.ubound(1) : 0;
  // An alignment that is too long gives message 223 and leaves ialn and naln as they were.
  if (len > rows || ialn.ubound(2) < 2) {
    wrtmsg(223, "initaln", Msg().I(1, len).I(2, rows).S(1, "MAXRES"));
    return;
  }
  for (int i = 1; i <= len; ++i) {
    ialn(i, 1) = (i >= s1 && i <= s1 + n1 - 1) ? i - s1 + 1 : 0;
    ialn(i, 2) = (i >= s2 && i <= s2 + n2 - 1) ? i - s2 + 1 : 0;
  }
  // Positions past the new length, up to the old one, are cleared.
  for (int i = len + 1; i <= std::max(naln, len); ++i) ialn(i, 1) = ialn(i, 2) = 0;
  naln = len;
}

int inialign3d(AlignmentSlot& s, int& header_reset, const StructureAlignOptions& o, bool report, bool vertical,
               StructureAlignResult* result) {
  use_structure_data(0);
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  // Similarity scores use a cut of 999; distance scores use twice the gap extension.
  const float cut = o.similarity ? 999.0f : 2.0f * o.gap_ext;
  const int n1 = A.nresn(1), n2 = A.nresn(2);

  Fit fit;
  fit_entries(A, S, s.naln, cut, fit);
  // The first fit uses the alignment the slot holds; on a recovered error the result is 0 pairs.
  if (recover(0)) return 0;

  // Work space of the whole alternation: the fit-atom coordinates of both
  // entries packed contiguously, the score matrix, the alignment lists.
  // (taken again after the arrays grow)
  const int* atom1 = S.idsta1.column(1);
  const int* atom2 = S.idsta1.column(2);
  // Entry 1's coordinates are packed once, before the loop; entry 2's are packed again at every
  // cycle. has1 and has2 mark residues that have a fit atom.
  std::vector<float> x1(static_cast<size_t>(n1)), y1(x1.size()), z1(x1.size());
  std::vector<float> x2(static_cast<size_t>(n2)), y2(x2.size()), z2(x2.size());
  std::vector<unsigned char> has1(x1.size()), has2(x2.size());
  for (int i = 0; i < n1; ++i) {
    const int a = atom1[i];
    has1[static_cast<size_t>(i)] = a > 0;
    if (a > 0) {
      x1[static_cast<size_t>(i)] = S.xn(a, 1);
      y1[static_cast<size_t>(i)] = S.yn(a, 1);
      z1[static_cast<size_t>(i)] = S.zn(a, 1);
    }
  }
  for (int j = 0; j < n2; ++j) has2[static_cast<size_t>(j)] = atom2[j] > 0;
  std::vector<float> score_matrix(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  std::vector<int> list1, list2;
  list1.reserve(static_cast<size_t>(n1 + n2 + 1));
  list2.reserve(static_cast<size_t>(n1 + n2 + 1));

  float score = 0.0f;
  int pairs = 0, atom_pairs = 0, cycle = 0;
  for (cycle = 1;; ++cycle) {
    float r_prev[9];
    // The previous rotation and within-cut count are kept to test convergence.
    std::copy(fit.r, fit.r + 9, r_prev);
    const int n_cut_prev = fit.n_rms_cut;

    // Score matrix, column by column (one residue of entry 2 against every
    // residue of entry 1), from the packed coordinates.
    for (int j = 0; j < n2; ++j) {
      const int a = atom2[j];
      if (a > 0) {
        x2[static_cast<size_t>(j)] = S.xn(a, 2);
        y2[static_cast<size_t>(j)] = S.yn(a, 2);
        z2[static_cast<size_t>(j)] = S.zn(a, 2);
      }
    }
    for (int j = 0; j < n2; ++j) {
      float* col = score_matrix.data() + static_cast<size_t>(n1) * static_cast<size_t>(j);
      if (!has2[static_cast<size_t>(j)]) {
        std::fill(col, col + n1, 0.0f);
        continue;
      }
      const double bx = x2[static_cast<size_t>(j)], by = y2[static_cast<size_t>(j)], bz = z2[static_cast<size_t>(j)];
      for (int i = 0; i < n1; ++i) {
        if (!has1[static_cast<size_t>(i)]) {
          col[i] = 0.0f;
          continue;
        }
        const double dx = x1[static_cast<size_t>(i)] - bx, dy = y1[static_cast<size_t>(i)] - by,
                     dz = z1[static_cast<size_t>(i)] - bz;
        const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        // Similarity is 20 - 20/(5d²+1): 0 at d 0, about 16.7 at d 1 and nearing 20 far away.
        // Otherwise the distance itself is used. Residues without a fit atom score 0 in both
        // cases.
        col[i] = o.similarity ? 20.0f + (-20.0f) * 1.0f / (d * d * 5.0f + 1.0f) : d;
      }
    }

    if (o.align) {
      int overhang = o.overhang, length = 0;
      // The lists have room for every residue of both; the alignment arrays
      // grow when the alignment is longer than they are.
      const DpSettings dp =
          dp_settings(o.gap_intro, o.gap_ext, n1 + n2 + 1, o.band_width, DISTANCE_MATRIX, o.local, o.matrix_offset);
      align_lingp(score_matrix, n1, n2, dp, overhang, score, list1, list2, length);
      if (recover(0)) return pairs;
      if (length > A.ialn.ubound(1)) {
        if (!ensure_model_residues(length)) {
          wrtmsg(223, "inialign3d", Msg().I(1, length).I(2, A.ialn.ubound(1)).S(1, "MAXRES"));
          // When the arrays cannot grow, message 223 is given and the pair count of the previous
          // cycle is returned.
          return pairs;
        }
        atom1 = S.idsta1.column(1);
        atom2 = S.idsta1.column(2);
      }
      for (int p = 1; p <= length; ++p) {
        A.ialn(p, 1) = list1[static_cast<size_t>(p - 1)];
        A.ialn(p, 2) = list2[static_cast<size_t>(p - 1)];
      }
      // The rest of the old alignment is cleared.
      for (int p = length + 1; p <= std::min(s.naln, A.ialn.ubound(1)); ++p) A.ialn(p, 1) = A.ialn(p, 2) = 0;
      s.naln = length;
    }

    // pairs counts positions with a residue in both entries; atom_pairs counts those where both
    // residues also have a fit atom.
    pairs = atom_pairs = 0;
    for (int p = 1; p <= s.naln; ++p) {
      const int r1 = A.ialn(p, 1), r2 = A.ialn(p, 2);
      if (r1 <= 0 || r2 <= 0) continue;
      ++pairs;
      if (atom1[r1 - 1] > 0 && atom2[r2 - 1] > 0) ++atom_pairs;
    }

    fit_entries(A, S, s.naln, cut, fit);
    if (recover(0)) return pairs;
    const float change = rms_difference(fit.r, r_prev, 3);
    wrtmsg(318, "inialig",
           Msg().I(1, cycle).I(2, fit.n_rms_cut).I(3, atom_pairs).R(1, fit.rms_cut).R(2, fit.rms_after).R(3, change));
    // change is the RMS difference between successive rotation matrices. The loop stops after at
    // least 3 cycles once change is at most 1e-4 and the within-cut count is unchanged, or at 30
    // cycles. Without align, only the fit repeats.
    if ((cycle >= 3 && change <= SETTLED && fit.n_rms_cut == n_cut_prev) || cycle >= MAX_CYCLES) break;
  }

  if (result) {
    result->pairs = pairs;
    result->atom_pairs = atom_pairs;
    result->within_cut = fit.n_rms_cut;
    result->drms_pairs = fit.n_drms_cut;
    result->cycles = cycle;
    result->score = o.align ? score : 0.0f;
    result->rms_cut = fit.rms_cut;
    result->rms_all = fit.rms_after;
    result->drms_cut = fit.drms_cut;
    result->drms_all = fit.drms;
  }

  if (report) {
    if (msglevel_on(2)) {
      const std::string fit_name(strip(o.fit_atoms));
      const float shown_score = o.align ? score : 0.0f;
      // These are the atom-atom distances among the aligned atom pairs: 10 pairs give 45.
      const int all_pairs = atom_pairs * (atom_pairs - 1) / 2;
      const std::string_view h = "Least-squares dynamic programming alignment: ";
      const std::string_view l1 = "     FIT_ATOMS atoms for alignment    : ",
                             l2 = "     Numb of residues/atoms in STR1   : ",
                             l3 = "     Numb of residues/atoms in STR2   : ",
                             l4 = "     Maximal distance for equivalence : ",
                             l5 = "     Gap introduction penalty         : ",
                             l6 = "     Gap extension penalty            : ",
                             l7 = "     Alignment score                  : ",
                             l8 = "     Numb of aligned residues         : ",
                             l9 = "     Numb of aligned atoms            : ",
                             l10 = "     Numb of aligned atom-atom distanc: ",
                             l11 = "     RMS after superposition          : ",
                             l12 = "     DRMS                             : ";
      const int natm1 = S.natmn(1), natm2 = S.natmn(2);
      blank_lines(2);
      write_line("(a)", {It(h)});
      blank_lines(1);
      write_line("(2a)", {It(l1), It(fit_name)});
      write_line("(a,2i9)", {It(l2), It(n1), It(natm1)});
      write_line("(a,2i9)", {It(l3), It(n2), It(natm2)});
      write_line("(a,f9.4)", {It(l4), It(cut)});
      write_line("(a,f9.4)", {It(l5), It(o.gap_intro)});
      write_line("(a,f9.4)", {It(l6), It(o.gap_ext)});
      write_line("(a,f12.4)", {It(l7), It(shown_score)});
      write_line("(a,i9)", {It(l8), It(pairs)});
      write_line("(a,2i9)", {It(l9), It(fit.n_rms_cut), It(atom_pairs)});
      write_line("(a,2i9)", {It(l10), It(fit.n_drms_cut), It(all_pairs)});
      write_line("(a,2f9.4)", {It(l11), It(fit.rms_cut), It(fit.rms_after)});
      write_line("(a,2f9.4)", {It(l12), It(fit.drms_cut), It(fit.drms)});
      blank_lines(2);
    }
    // The alignment text is rebuilt from the new index before mkfrw builds the framework from it.
    alignment_text_from_index(A.ialn, 2, s.naln, A.ccaln, A.invaln, A.caln);
    header_reset = 0;
    mkfrw(S.xn, S.yn, S.zn, 3, A.ialn, A.invaln, s.naln, A.nresn, S.idsta1, 2, column_all_residues);
    forget_entry(3);
    if (vertical && msglevel_on(2)) wrvertaln(LOG, 2, 3, A, S, s.codes, S.idsta1);
  }
  return pairs;
}

void align3d(AlignmentSlot& s, int& header_reset, const StructureAlignOptions& o) {
  constexpr std::string_view R = "align3d";
  AlignmentData& A = alignment_data;
  // Both messages are warnings, and the command goes on.
  if (o.band_width <= o.overhang) wrtmsg(316, R, Msg().I(1, o.band_width).I(2, o.overhang));
  if (o.similarity && (o.gap_intro != 0.0f || o.gap_ext != 10.0f))
    wrtmsg(317, R, Msg().R(1, o.gap_intro).R(2, o.gap_ext));
  const bool very_long = has_keyword(o.output, "VERY_LONG");
  const bool long_report = has_keyword(o.output, "LONG");

  init_alignment_entries(header_reset != 0, s);
  // Exactly two entries are required.
  if (s.nseq != 2) {
    wrtmsg(319, R);
    return;
  }
  load_alignment_structures(s, header_reset, o, 2);
  find_fit_atoms(2, strip(o.fit_atoms));
  if (!o.align) wrtmsg(320, R);

  // The first run reports fully when there is a single start or a long report is asked for.
  const int p0 = inialign3d(s, header_reset, o, long_report || !o.multi_start, very_long || !o.multi_start);
  // Further starts need alignment; otherwise the first run is the result.
  if (!(o.multi_start && o.align)) return;

  const int n1 = A.nresn(1), n2 = A.nresn(2), m = std::max(n1, n2);
  // Room for any alignment of the two (the arrays grow with the alignments).
  std::vector<int> best1(static_cast<size_t>(std::max(s.naln, n1 + n2)) + 1), best2(best1.size());
  int best_pairs = p0, best_len = s.naln;
  for (int p = 1; p <= best_len; ++p) {
    best1[static_cast<size_t>(p)] = A.ialn(p, 1);
    best2[static_cast<size_t>(p)] = A.ialn(p, 2);
  }
  // Each row gives the starts of entries 1 and 2 and a message: both at the left, ends at the
  // right, and centred. Example: n1 100 and n2 120 give m 120 and starts (1,1), (21,1) and (11,1).
  const int starts[3][3] = {{1, 1, 322}, {m - n1 + 1, m - n2 + 1, 323}, {(m - n1) / 2 + 1, (m - n2) / 2 + 1, 324}};
  for (const auto& st : starts) {
    initaln(A.ialn, s.naln, n1, n2, st[0], st[1]);
    alignment_text_from_index(A.ialn, 2, s.naln, A.ccaln, A.invaln, A.caln);
    const int p = inialign3d(s, header_reset, o, long_report, very_long);
    wrtmsg(st[2], R, Msg().I(1, p));
    // Only strictly more pairs replace the best, so a tie keeps the earlier run.
    if (p > best_pairs) {
      best_pairs = p;
      best_len = s.naln;
      for (int k = 1; k <= best_len; ++k) {
        best1[static_cast<size_t>(k)] = A.ialn(k, 1);
        best2[static_cast<size_t>(k)] = A.ialn(k, 2);
      }
    }
  }
  for (int k = 1; k <= best_len; ++k) {
    A.ialn(k, 1) = best1[static_cast<size_t>(k)];
    A.ialn(k, 2) = best2[static_cast<size_t>(k)];
  }
  // Clears what a later, longer run left beyond the best length.
  for (int k = best_len + 1; k <= std::min(std::max(s.naln, best_len), A.ialn.ubound(1)); ++k)
    A.ialn(k, 1) = A.ialn(k, 2) = 0;
  s.naln = best_len;
  alignment_text_from_index(A.ialn, 2, s.naln, A.ccaln, A.invaln, A.caln);
  // A last alternation runs from the best alignment, with the full report and the framework.
  inialign3d(s, header_reset, o, true, true);
}

}  // namespace trv
