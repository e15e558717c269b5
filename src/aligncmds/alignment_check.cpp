/*
 * Checks an alignment whose entries 1..n-1 are structures against its last entry n, and writes the
 * findings as tables to unit 6. `check_alignment` loads the structures into the shared
 * aligned-structure data and finds their CA atoms. It then superposes each pair of these entries
 * on aligned CA atoms and lists positions farther apart than `TEMPLATE_PAIR_LIMIT`. Next it lists
 * positions of entry n whose step to the next residue implies a CA-CA distance above
 * `TARGET_GAP_LIMIT`. `color_aln_model` reads the alignment and the model's residues and sets each
 * model atom's `biso` to a mark of how its residue is aligned to entry 2.
 */
#include "data/allocators.h"
#include "aligncmds/alignment_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/units.h"

namespace trv {

namespace {

// Every table is written to unit 6.
constexpr int LOG = 6;
// Used for every cut-off passed to `SuperposeCriteria`.
constexpr float NO_CUT = 1.0e6f;

// Prints the title, the limit line and the column header of a table. The rule length matches the
// columns: 7+1+6×6+8 = 52 with the second template column, and 7+1+5×6+8 = 46 without it.
void table_head(std::string_view title, std::string_view what, float limit, bool pairwise) {
  const std::string_view lim = " angstroms:";
  unit_write_record(LOG, "");
  unit_write_record(LOG, title);
  unit_write_record(LOG, "");
  fmt_write(LOG, "(a,f4.1,a)", {It(what), It(limit), It(lim)});
  unit_write_record(LOG, "");
  const std::string_view p = "ALN_POS", t1 = "TMPL1", t2 = "TMPL2", t = "TMPL", r1 = "RID1", r2 = "RID2", n1 = "NAM1",
                         n2 = "NAM2", d = "DIST";
  if (pairwise) {
    fmt_write(LOG, "(a7,1x,6(a5,1x),a8)", {It(p), It(t1), It(t2), It(r1), It(r2), It(n1), It(n2), It(d)});
    unit_write_record(LOG, std::string(52, '-'));
  } else {
    fmt_write(LOG, "(a7,1x,5(a5,1x),a8)", {It(p), It(t), It(r1), It(r2), It(n1), It(n2), It(d)});
    unit_write_record(LOG, std::string(46, '-'));
  }
}

}  // namespace

void check_alignment(AlignmentSlot& s, int header_reset, const StructureAlignOptions& o) {
  use_structure_data(0);
  constexpr std::string_view R = "check_alignment";
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  const int n = s.nseq;
  const int maxres = A.ialn.ubound(1);
  // Per-position distances from the superposition, indexed by position minus one.
  std::vector<float> dist(static_cast<size_t>(maxres) + 1), drms_pos(dist.size());
  std::vector<unsigned char> allowed(static_cast<size_t>(S.xn.extent(1)) + 1);
  wrtmsg(343, R);
  if (header_reset) wrtmsg(335, R);
  // With fewer than two entries, `nt` is at most 0, so no structures are loaded and the pair table
  // is skipped.
  if (n < 2) wrtmsg(336, R, Msg().I(1, n));
  const int nt = n - 1;
  if (nt >= 1) {
    // Loads entries 1..nt; each entry that is not accepted is named by message 337.
    load_alignment_structures(s, header_reset, o, nt);
    for (int j = 1; j <= nt; ++j)
      if (!S.accepts(j)) wrtmsg(337, R, Msg().I(1, j));
    find_fit_atoms(nt, "CA");
  }
  const bool report = msglevel_on(2);
  const auto letter = [&](int k, int e) { return std::string(1, A.caln(k, e)); };

  if (nt >= 2) {
    if (report)
      table_head("check_ali___> Checking pairwise structural superpositions. ",
                 "Equivalent CA pairs with distance difference larger than ", TEMPLATE_PAIR_LIMIT, true);
    for (int t1 = 1; t1 < nt; ++t1) {
      const int nres1 = A.nresn(t1);
      // Marks the atoms that are the CA of a residue of t1; the mask is passed to every
      // superposition of t1 with a later entry. CA indices are 1-based and `allowed` is 0-based.
      std::fill(allowed.begin(), allowed.end(), 0);
      const int* ca1 = S.idsta1.column(t1);
      for (int r = 0; r < nres1; ++r)
        if (ca1[r] > 0) allowed[static_cast<size_t>(ca1[r] - 1)] = 1;
      for (int t2 = t1 + 1; t2 <= nt; ++t2) {
        FitResult fit;
        // Each pair t1 < t2 is superposed once; for example, nt = 4 gives 6 superpositions.
        superpose_aligned_structures(1, aligned_entry(S, A, t1).view(), aligned_entry(S, A, t2),
                                     AlignedResidues{A.ialn.column(t1), A.ialn.column(t2), s.naln}, allowed.data(),
                                     SuperposeCriteria{0, NO_CUT, NO_CUT, NO_CUT, std::string(4, ' '), NO_CUT}, fit,
                                     dist.data(), drms_pos.data());
        if (!report) continue;
        const int* ca2 = S.idsta1.column(t2);
        for (int k = 1; k <= s.naln; ++k) {
          const int r1 = A.ialn(k, t1), r2 = A.ialn(k, t2);
          // Only positions where both entries have a residue with a CA atom are listed.
          if (r1 <= 0 || r2 <= 0 || ca1[r1 - 1] <= 0 || ca2[r2 - 1] <= 0) continue;
          const float d = dist[static_cast<size_t>(k - 1)];
          // The negated comparison also skips a NaN distance.
          if (!(d > TEMPLATE_PAIR_LIMIT)) continue;
          fmt_write(LOG, "(i7,1x,2(i5,1x),4(a5,1x),f8.3)",
                    {It(k), It(t1), It(t2), It(S.resnumn(r1, t1)), It(S.resnumn(r2, t2)), It(letter(k, t1)),
                     It(letter(k, t2)), It(d)});
        }
      }
    }
    if (report) unit_write_record(LOG, "END OF TABLE");
  }

  if (report) {
    table_head("check_ali___> Checking the sequence-structure alignment. ",
               "Implied target CA(i)-CA(i+1) distances longer than ", TARGET_GAP_LIMIT, false);
    std::vector<int> templates;
    for (int t = 1; t <= nt; ++t) templates.push_back(t);
    // Each row gives the position, the entry, that entry's residue numbers for the two residues,
    // entry n's letters at the two positions, and the distance.
    for (const TemplateGap& g : target_template_gaps(n, templates, TARGET_GAP_LIMIT))
      fmt_write(LOG, "(i7,1x,i5,1x,4(a5,1x),f8.3)",
                {It(g.position), It(g.entry), It(S.resnumn(g.residue, g.entry)), It(S.resnumn(g.next_residue, g.entry)),
                 It(letter(g.position, n)), It(letter(g.next_position, n)), It(g.distance)});
    unit_write_record(LOG, "END OF TABLE");
  }
  wrtmsg(344, R);
}

void color_aln_model(const AlignmentSlot& s, int header_reset) {
  constexpr std::string_view R = "color_aln_model";
  const AlignmentData& A = alignment_data;
  ModelAtoms& M = model_atoms;
  const ModelResidues& Q = model_residues;
  // With more than two entries only message 345 is written and entries 1 and 2 are used. With
  // fewer than two entries, or after a header reset, the routine returns.
  if (s.nseq != 2 || header_reset) {
    wrtmsg(345, R);
    if (s.nseq < 2 || header_reset) return;
  }
  const int n1 = A.nresn(1);
  // Length and residue-type mismatches are reported, but marking goes on. Model residues beyond
  // entry 1's length keep mark 2.
  if (Q.nres != n1) wrtmsg(346, R, Msg().I(1, Q.nres).I(2, n1));
  for (int i = 1; i <= std::min(Q.nres, n1); ++i)
    if (Q.irestyp(i) != A.irestypn(i, 1)) wrtmsg(347, R, Msg().I(1, i).I(2, Q.irestyp(i)).I(3, A.irestypn(i, 1)));
  // Residue first-atom indices starting at residue 1, or a null span when they are not allocated.
  const std::span<const int> first(Q.iatmr1.allocated ? &Q.iatmr1(1) : nullptr,
                                   static_cast<size_t>(std::max(Q.nres, 0)));
  // Mark 2 means the residue is not aligned to a residue of entry 2. Mark 1 means it is aligned,
  // but a neighbouring column has a gap in entry 1. Mark 0 means it is aligned with no such gap.
  // For example, a residue at column 10, with column 11 gapped in entry 1, gets 1.
  for (int i = 1; i <= Q.nres; ++i) {
    float mark = 2.0f;
    if (i <= n1) {
      const int v = A.invaln(i, 1);
      if (v >= 1 && v <= s.naln && A.ialn(v, 2) >= 1) {
        const bool gap_after = v + 1 <= s.naln && A.ialn(v + 1, 1) < 1;
        const bool gap_before = v > 1 && A.ialn(v - 1, 1) < 1;
        mark = (gap_after || gap_before) ? 1.0f : 0.0f;
      }
    }
    // Every atom of residue i, from its first atom to `residue_last_atom`, gets the residue's
    // mark.
    const int last = residue_last_atom(first, Q.nres, M.natm, i);
    for (int a = Q.iatmr1(i); a <= last; ++a) M.biso(a) = mark;
  }
}

}  // namespace trv
