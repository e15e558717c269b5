/*
 * Measures how far an alignment A of two entries departs from a reference alignment A2 of the same
 * sequences. For each residue of entry 1 it finds the entry-2 partner under both alignments. The
 * outcome is sorted into aligned in both, aligned only in A, or aligned only in A2, and the index
 * shift between partners is binned. Counts cover all residues and are also split into core and
 * non-core; core residues lie in runs of three positions aligned in both entries of A2, and the
 * same runs in A give the pseudo-core count. Mismatched counts or residue types only produce
 * messages, but fewer than two entries in either alignment ends the command.
 */
#include "aligncmds/compare_alignments.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "shell/formatter.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Row indices of the tallies: every counted residue adds to ALL and to exactly one of CORE or
// NONCORE.
constexpr int ALL = 0, CORE = 1, NONCORE = 2;
// Shifts of 10 or more share the last histogram bin.
constexpr int MAX_SHIFT = 10;

// The residue of entry e at position p, 0 for a gap or a position outside.
int residue_at(const AlignmentPairView& v, int p, int e) {
  // Bounds checks against naln and the array extents turn out-of-range requests into a gap.
  if (p < 1 || p > v.naln || p > v.ialn->ubound(1) || e > v.ialn->ubound(2)) return 0;
  return (*v.ialn)(p, e);
}

// The partner in entry 2 of residue r of entry 1, 0 when r is aligned to a
// gap or lies beyond the entry.
int partner_of(const AlignmentPairView& v, int r) {
  const int nres = (*v.nresn)(1);
  if (r < 1 || r > nres || r > v.invaln->ubound(1)) return 0;
  // invaln gives the position of entry-1 residue r, and the entry-2 residue at that position is
  // the partner.
  return residue_at(v, (*v.invaln)(r, 1), 2);
}

// Marks the residues of entry 1 that lie in runs of three positions aligned
// in both entries.
void mark_core(const AlignmentPairView& v, std::vector<unsigned char>& mark) {
  for (int j = 1; j + 2 <= v.naln; ++j) {
    bool all = true;
    // A window counts only if all three positions have residues in both entries.
    for (int p = j; p <= j + 2 && all; ++p) all = residue_at(v, p, 1) > 0 && residue_at(v, p, 2) > 0;
    if (!all) continue;
    const int r1 = residue_at(v, j, 1), r3 = residue_at(v, j + 2, 1);
    if (r3 < r1) continue;
    // Marks every entry-1 residue from the window's first to its last, e.g. residues 10 to 12 for
    // positions 5 to 7; indices past the vector are dropped.
    for (int r = r1; r <= r3 && r < static_cast<int>(mark.size()); ++r) mark[static_cast<size_t>(r)] = 1;
  }
}

}  // namespace

void compare_alignments(int log_unit, const AlignmentPairView& a, const AlignmentPairView& a2) {
  const std::string_view R = "compare_alignments";
  const bool enough = a.nseq >= 2 && a2.nseq >= 2;
  // Differing entry counts are reported with severity 0 when both alignments have at least two
  // entries, else with severity 1.
  if (a.nseq != a2.nseq) wrtmsg(352, R, Msg().I(1, a.nseq).I(2, a2.nseq).sev(enough ? 0 : 1));
  if (a.nseq != 2) wrtmsg(315, R, Msg().I(1, a.nseq));
  if (!enough) return;
  for (int e = 1; e <= std::min(a.nseq, a2.nseq); ++e) {
    const int n1 = (*a.nresn)(e), n2 = (*a2.nresn)(e);
    if (n1 != n2) wrtmsg(351, R, Msg().I(1, e).I(2, n1).I(3, n2).sev(0));
    for (int f = 1; f <= std::min(n1, n2); ++f) {
      const int t1 = (*a.irestypn)(f, e), t2 = (*a2.irestypn)(f, e);
      if (t1 != t2) wrtmsg(350, R, Msg().I(1, f).I(2, t1).I(3, t2));
    }
  }

  const int nres = (*a.nresn)(1);
  // One element beyond the larger first-entry count, so residue numbers can index the marks
  // directly.
  const int span = std::max({nres, (*a2.nresn)(1), 0}) + 1;
  std::vector<unsigned char> core(static_cast<size_t>(span), 0), pseudo(static_cast<size_t>(span), 0);
  mark_core(a2, core);
  mark_core(a, pseudo);

  int P[3] = {0, 0, 0}, G[3] = {0, 0, 0}, H[3] = {0, 0, 0};
  int D[3][MAX_SHIFT + 1] = {};
  int ncore = 0, npseudo = 0;
  for (int r = 1; r <= nres; ++r) {
    const bool in_core = core[static_cast<size_t>(r)] != 0;
    ncore += in_core;
    npseudo += pseudo[static_cast<size_t>(r)] != 0;
    const int c = in_core ? CORE : NONCORE;
    const int pa = partner_of(a, r);
    const int pb = partner_of(a2, r);  // beyond the reference's residues: a gap
    if (pa > 0 && pb > 0) {
      // Partners 15 and 12 land in bin 3, while partners 40 and 12 land in bin 10; bin 0 holds the
      // correct pairs.
      const int d = std::min(std::abs(pa - pb), MAX_SHIFT);
      for (const int k : {ALL, c}) {
        ++P[k];
        ++D[k][d];
      }
    } else if (pa > 0) {
      for (const int k : {ALL, c}) ++G[k];
    } else if (pb > 0) {
      for (const int k : {ALL, c}) {
        ++P[k];
        ++H[k];
      }
    }
  }

  using sv = std::string_view;
  fmt_write(log_unit, "(a//a/a//a/a/a/a/a//a/a/4(a,3i6/)//a/a/a)",
            {It(sv("COMPARE_ALIGNMENTS: Evaluate an alignment of a sequence.")),
             It(sv("   ALIGNMENT (A) of residues in SEQ1 with residues of SEQ2")),
             It(sv("   is evaluated with respect to ALIGNMENT2 (A2).")),
             It(sv("   ALL         ... all residue pairs")),
             It(sv("   CORE        ... res. pairs in segms of at least 3aa in A2")),
             It(sv("   NON-CORE    ... ALL - CORE")),
             It(sv("   Delta       ...  from correct position")),
             It(sv("   pseudo core ... core defined based on A, not A2")),
             It(sv("                                              ALL CORE NON-CORE")),
             It(sv("   ------------------------------------------------------------")),
             It(sv("   All     res-res -> res-res pairs (A->A2): ")), It(P[ALL]), It(P[CORE]), It(P[NONCORE]),
             It(sv("   Correct res-res -> res-res pairs (A->A2): ")), It(D[ALL][0]), It(D[CORE][0]), It(D[NONCORE][0]),
             It(sv("   All     res-res -> res-gap pairs (A->A2): ")), It(G[ALL]), It(G[CORE]), It(G[NONCORE]),
             It(sv("   All     res-gap -> res-res pairs (A->A2): ")), It(H[ALL]), It(H[CORE]), It(H[NONCORE]),
             It(sv("                ALL             CORE          NON-CORE")),
             It(sv("          --------------- --------------- ---------------")),
             It(sv("   Delta  Number        % Number        %   Number      %"))});
  for (int d = 0; d <= MAX_SHIFT; ++d) {
    float pct[3];
    // Percentages are of P for the same category; the max with 1 keeps an empty category at 0.0.
    for (int k = 0; k < 3; ++k) pct[k] = static_cast<float>(D[k][d]) * 100.0f * (1.0f / static_cast<float>(std::max(P[k], 1)));
    fmt_write(log_unit, "(3x, i5, 1x, 3(i7,1x,f8.1))",
              {It(d), It(D[ALL][d]), It(pct[ALL]), It(D[CORE][d]), It(pct[CORE]), It(D[NONCORE][d]), It(pct[NONCORE])});
  }
  // Core residues not counted as correct pairs, including those that have no partner under either
  // alignment.
  const int incorrect = ncore - D[CORE][0];
  fmt_write(log_unit, "(/a,i6)", {It(sv("   total number of res-res pairs in core regions (A2)   :")), It(ncore)});
  fmt_write(log_unit, "(a,i6)", {It(sv("   total number of res-res->res-res pairs (core regions):")), It(P[CORE])});
  fmt_write(log_unit, "(a,i6)", {It(sv("   number of correct res-res pairs in core regions      :")), It(D[CORE][0])});
  fmt_write(log_unit, "(a,i6)", {It(sv("   number of res-res pairs in pseudo-core regions (A)   :")), It(npseudo)});
  fmt_write(log_unit, "(a,i6//)", {It(sv("   number of incorrect pairs in core regions            :")), It(incorrect)});
}

}  // namespace trv
