// The pairwise alignment command (see align.h).
#include "aligncmds/align.h"

#include <string_view>
#include <vector>

#include "alignment/alnseq.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Writes one report line: the label, then the value right-justified in 12 columns; `line_f` prints
// the value with four decimals (f12.4).
void line_i(int unit, std::string_view label, int v) { fmt_write(unit, "(a,i12)", {It(label), It(v)}); }
void line_f(int unit, std::string_view label, float v) { fmt_write(unit, "(a,f12.4)", {It(label), It(v)}); }

}  // namespace

// The alignment runs only with at least two entries. Otherwise message 250 is written and `st`
// keeps its initial 1, so the call returns 1 and nothing is stored.
int align(int log_unit, int in_unit, int out_unit, AlignmentSlot& s, int& deleted, PairwiseOptions& o, int maxres,
          int /*maxseq*/) {
  const int n = s.nseq;
  // A block must leave both sides non-empty. For example, with n=3 a block of 3 leaves block 2
  // empty, so it becomes 1 (message 276). With n=1 every block lands here.
  if (o.block < 1 || o.block >= n) {
    o.block = 1;
    wrtmsg(276, "align");
  }
  std::vector<int> list1, list2;
  float score = 0.0f;
  int st = 1;
  if (n >= 2)
    st = alnseq(log_unit, in_unit, out_unit, o, s, n, deleted, maxres, list1, list2, score);
  else
    wrtmsg(250, "align", Msg().S(1, "fewer than two alignment entries"));
  if (msglevel_on(2)) {
    const int u = log_unit;
    const std::string name(strip(o.matrix_file));
    // The reported length is that of the new alignment (list1's size). When `alnseq` stored
    // nothing or was skipped, it is the slot's current `naln`.
    const int length = list1.empty() ? s.naln : static_cast<int>(list1.size());
    unit_write_record(u, "");
    unit_write_record(u, "Pairwise dynamic programming alignment (ALIGN):");
    fmt_write(u, "(a,a)", {It(std::string_view("  Residue-residue metric   : ")), It(name)});
    line_i(u, "  Diagonal                 : ", o.band_width);
    line_i(u, "  Overhang                 : ", o.overhang);
    line_i(u, "  Maximal gap length       : ", o.max_gap);
    fmt_write(u, "(a,l12)", {It(std::string_view("  Local alignment          : ")), It(o.local)});
    line_f(u, "  MATRIX_OFFSET (local aln): ", o.matrix_offset);
    line_i(u, "  N_SUBOPT                 : ", o.n_subopt);
    line_f(u, "  SUBOPT_OFFSET            : ", o.subopt_offset);
    line_i(u, "  Alignment block          : ", o.block);
    line_f(u, "  Gap introduction penalty : ", o.gap_intro);
    line_f(u, "  Gap extension penalty    : ", o.gap_ext);
    line_i(u, "  Length of alignment      : ", length);
    line_f(u, "  Score                    : ", score);
  }
  // Any nonzero status from `alnseq` is reported as 1.
  return st == 0 ? 0 : 1;
}

}  // namespace trv
