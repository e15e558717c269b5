// The sequence-structure alignment command (see align2d.h).
#include "data/allocators.h"
#include "aligncmds/align2d.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "alignment/alignment_core.h"
#include "alignment/alnseq.h"
#include "alignment/block_routines.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "libfiles/sstruc.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "shell/variables.h"
#include "structure/getdata.h"
#include "structure/sstruc.h"

namespace trv {

namespace {

// Routine name used in messages and allocation labels.
constexpr std::string_view R = "align2d";
// Mean CA-CA distance used for a pair of positions where no template has a CA atom at both.
constexpr float NO_CA_DISTANCE = 15.0f;

// The file line is kept so that a position later found outside block 1 can be reported with its
// line.
struct WeightRecord {
  int line, position;
  float weight;
};

// The position weights file: a count, then that many records of a position
// and a weight.  Returns 0, or 1 after an error message naming the file and
// line (a missing file: the opener's message).
int read_position_weights(int unit, int log_unit, const std::string& file, std::vector<WeightRecord>& out) {
  // An open failure returns 1 with only the opener's message.
  if (openf5(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 1, 1) != 0) return 1;
  std::string rec;
  int line = 0;
  // Closes the unit before reporting, so that every error path leaves the unit closed. The message
  // is 270 and names the file and the line read last.
  auto fail = [&](const std::string& why) {
    unit_close(unit);
    wrtmsg(270, R, Msg().S(1, file + ", line " + std::to_string(line) + ": ").S(2, why));
    return 1;
  };
  // Splits a record into numbers, with commas treated as blanks; "12, 0.5" gives {12, 0.5}. A
  // token that is not a number, or a non-finite value, makes the whole record unreadable.
  auto numbers = [](const std::string& text, std::vector<double>& v) {
    v.clear();
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', ' ');
    const char* p = t.c_str();
    for (;;) {
      while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (!*p) return true;
      char* end = nullptr;
      const double x = std::strtod(p, &end);
      if (end == p || !std::isfinite(x)) return false;
      v.push_back(x);
      p = end;
    }
  };
  std::vector<double> v;
  if (unit_read_record(unit, rec) != 0) return fail("no count");
  ++line;
  // The count must be a whole number from 0 to 1e7; "3.5" or "-2" fail. Numbers after the count on
  // the same line are ignored.
  if (!numbers(rec, v) || v.empty() || v[0] < 0 || v[0] != std::floor(v[0]) || v[0] > 1.0e7)
    return fail("unreadable count");
  const int count = static_cast<int>(v[0]);
  for (int k = 0; k < count; ++k) {
    if (unit_read_record(unit, rec) != 0) return fail("end of file before record " + std::to_string(k + 1));
    ++line;
    // The position must be whole and within 1e9 in size, so the int cast is defined. The weight is
    // the second number and further numbers are ignored. Whether the position lies in 1..p can
    // only be checked later, once block 1 has been compacted.
    if (!numbers(rec, v) || v.size() < 2 || v[0] != std::floor(v[0]) || std::fabs(v[0]) > 1.0e9)
      return fail("unreadable position and weight");
    WeightRecord w{line, static_cast<int>(v[0]), static_cast<float>(v[1])};
    out.push_back(w);
    // Each accepted record is echoed to the log.
    fmt_write(log_unit, "(a, i5, 1x, f10.4)", {It(std::string_view("profile_wgt> ")), It(w.position), It(w.weight)});
  }
  unit_close(unit);
  return 0;
}

// Place of a fixed-position letter in " 123456789" (1..10, 0 for others).
int fix_index(char c) {
  // Maps ' ' to 1 and '1'..'9' to 2..10; for example '3' gives 4. Any other character gives 0.
  if (c == ' ') return 1;
  if (c >= '1' && c <= '9') return c - '0' + 1;
  return 0;
}

// `c[7]` is printed alone as the gap diagonal penalty; the other eight penalties follow in the
// order c1..c7, c9.
void report(int u, const Align2dOptions& o, int naln, float score) {
  const PairwiseOptions& p = o.pair;
  auto li = [u](std::string_view l, int v) { fmt_write(u, "(a,i12)", {It(l), It(v)}); };
  auto lf = [u](std::string_view l, float v) { fmt_write(u, "(a,f12.4)", {It(l), It(v)}); };
  unit_write_record(u, "");
  unit_write_record(u, "Pairwise dynamic programming alignment (ALIGN2D):");
  const std::string name(strip(p.matrix_file));
  fmt_write(u, "(a,a)", {It(std::string_view("  Residue-residue metric   : ")), It(name)});
  li("  Diagonal                 : ", p.band_width);
  li("  Overhang                 : ", p.overhang);
  li("  Maximal gap length       : ", p.max_gap);
  fmt_write(u, "(a,l12)", {It(std::string_view("  Local alignment          : ")), It(p.local)});
  lf("  MATRIX_OFFSET (local aln): ", p.matrix_offset);
  fmt_write(u, "(a,5f8.1)",
            {It(std::string_view("  FIX_OFFSETS              : ")), It(std::span<const float>(o.fix_offsets))});
  li("  N_SUBOPT                 : ", p.n_subopt);
  lf("  SUBOPT_OFFSET            : ", p.subopt_offset);
  li("  Alignment block          : ", p.block);
  lf("  Gap introduction penalty : ", p.gap_intro);
  lf("  Gap extension penalty    : ", p.gap_ext);
  lf("  Gap diagonal penalty     : ", o.c[7]);
  const float pen[8] = {o.c[0], o.c[1], o.c[2], o.c[3], o.c[4], o.c[5], o.c[6], o.c[8]};
  fmt_write(u, "(a,8f8.3)",
            {It(std::string_view("  Structure gap penalties  : ")), It(std::span<const float>(pen, 8))});
  li("  Length of alignment      : ", naln);
  lf("  Score                    : ", score);
}

}  // namespace

int align2d(int in_unit, int out_unit, int log_unit, AlignmentSlot& s, int& deleted, Array2<float>& prof,
            Align2dOptions& o, int maxres, int /*maxseq*/) {
  use_structure_data(0);
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  PairwiseOptions& po = o.pair;

  // The fixed-position entry.
  int n = num_strvals(s.codes);
  int fix_entry = 0;
  // A trailing "_fix_pos" code is dropped from the codes, so `n` counts only real entries.
  // `fix_entry` keeps its old index n+1, and its letters are still read from `caln` below.
  if (n >= 1 && trim(list_value(s.codes, n)) == FIX_POS_CODE) {
    resize_strvals(s.codes, n - 1, R);
    n = num_strvals(s.codes);
    fix_entry = n + 1;
  }
  s.nseq = n;
  if (po.block < 1 || po.block >= n) {
    po.block = 1;
    wrtmsg(276, R);
  }
  const int b = po.block;
  const float c1 = o.c[0], c2 = o.c[1], c3 = o.c[2], c4 = o.c[3], c5 = o.c[4], c6 = o.c[5], c7 = o.c[6],
              c9 = o.c[8];

  std::vector<WeightRecord> weight_records;
  // Weights are read only when c9 > 0 and the file is enabled. Both a nonzero return and any rise
  // of the error status during reading abort the command.
  if (c9 > 0.0f && o.use_weights) {
    const int status0 = current_error_status();
    if (read_position_weights(in_unit, log_unit, std::string(strip(o.weights_file)), weight_records) != 0 ||
        current_error_status() > status0)
      return 1;
  }
  // The entry-count check comes after the weights are read, so a bad weights file is reported
  // first.
  if (n < 2) {
    wrtmsg(250, R, Msg().S(1, "fewer than two alignment entries"));
    recover(1);
    return 1;
  }

  // The templates' structures and their features.
  init_alignment_entries(deleted != 0, s);
  std::vector<std::string> codes;
  // Only the block-1 entries have structures to load.
  for (int e = 1; e <= b; ++e) codes.push_back(list_value(s.codes, e));
  {
    // `rdabrk` takes the alignment length by reference; its value is written back to the slot.
    int naln = s.naln;
    const std::vector<std::string> fields = strvals_of(s.atom_files, b);
    rdabrk(in_unit, 1, deleted != 0, naln, b, codes, o.dirs, o.water, o.hetero, o.hydrogen, MAX_ENTRY_SEGMENTS,
           {fields, {}});
    s.naln = naln;
  }
  // Secondary structure, accessibility and curvature must be in place before the profile below
  // reads `isstruc`, `acc` and `curvn`.
  getdata_sstruc(b, sstruc_library);
  mkapsa(o.acctype, b, 1.4f, 0.1f, o.type_radii, 8, 1);
  getdata_curvature(b);

  // The blocks without their gap-only positions, with old-to-new maps.
  const int naln0 = s.naln;
  // `map1[t]` and `map2[t]` give the compacted position of input column t in block 1 and block 2.
  // Code below treats 0 as a column dropped from that block.
  std::vector<int> map1(static_cast<size_t>(std::max(naln0, 0)) + 1, 0), map2(map1.size(), 0);
  int p = 0, q = 0;
  {
    Array2<int> b1, b2;
    // At least one row, so the blocks are allocated even for an empty alignment.
    const int rows = std::max(naln0, 1);
    realloc2(b1, 1, rows, 1, b, 0, R, "block 1");
    realloc2(b2, 1, rows, 1, std::max(n - b, 1), 0, R, "block 2");
    for (int t = 1; t <= naln0; ++t) {
      for (int e = 1; e <= b; ++e) b1(t, e) = s.ialn(t, e);
      for (int e = b + 1; e <= n; ++e) b2(t, e - b) = s.ialn(t, e);
    }
    std::vector<int> m1(static_cast<size_t>(rows) + 1, 0), m2(m1.size(), 0);
    p = naln0;
    q = naln0;
    // `p` and `q` enter as `naln0` and come back as the compacted lengths of the two blocks. The
    // maps are offset by one so that index t is column t.
    remove_gap_columns(b1, b, p, std::span<int>(m1.data() + 1, static_cast<size_t>(rows)));
    remove_gap_columns(b2, n - b, q, std::span<int>(m2.data() + 1, static_cast<size_t>(rows)));
    for (int t = 1; t <= naln0; ++t) {
      map1[static_cast<size_t>(t)] = m1[static_cast<size_t>(t)];
      map2[static_cast<size_t>(t)] = m2[static_cast<size_t>(t)];
    }
  }
  // The residue of entry e at compacted block-1 position i.
  std::vector<std::vector<int>> res1(static_cast<size_t>(b) + 1, std::vector<int>(static_cast<size_t>(p) + 1, 0));
  for (int t = 1; t <= naln0; ++t) {
    const int u = map1[static_cast<size_t>(t)];
    if (u > 0)
      for (int e = 1; e <= b; ++e) res1[static_cast<size_t>(e)][static_cast<size_t>(u)] = s.ialn(t, e);
  }

  // Position weights of block 1.
  std::vector<float> pw(static_cast<size_t>(p) + 2, 0.0f);
  // Records outside 1..p are skipped with a message; for example, with p=120 a position of 130 is
  // skipped. A repeated position keeps its last weight. Slots 0 and p+1 stay 0.
  for (const WeightRecord& w : weight_records) {
    if (w.position < 1 || w.position > p) {
      wrtmsg(250, R,
             Msg().S(1, std::string(strip(o.weights_file)) + ", line " + std::to_string(w.line) + ": position " +
                            std::to_string(w.position) + " outside 1.." + std::to_string(p) + "; skipped"));
      continue;
    }
    pw[static_cast<size_t>(w.position)] = w.weight;
  }

  // Score offsets of the fixed column pairs.
  std::vector<float> fix_scores;
  // `fix_scores` is p by q with leading dimension p: pair (u,v) is at (u-1)+p*(v-1). Only column
  // pairs already aligned in the input get an offset; all other pairs stay 0.
  if (fix_entry > 0 && p > 0 && q > 0) {
    fix_scores.assign(static_cast<size_t>(p) * static_cast<size_t>(q), 0.0f);
    const int nfix = static_cast<int>(o.fix_offsets.size());
    for (int t = 1; t <= naln0; ++t) {
      // The index is clamped to 1..nfix. With five offsets, '3' (index 4) picks the fourth offset
      // and '9' (index 10) picks the fifth. A blank and an unknown letter both pick the first.
      // With no offsets, k becomes 0 and nothing is set.
      int k = fix_index(s.caln(t, fix_entry));
      k = std::min(std::max(k, 1), nfix);
      const int u = map1[static_cast<size_t>(t)], v = map2[static_cast<size_t>(t)];
      if (u > 0 && v > 0 && k >= 1)
        fix_scores[static_cast<size_t>(u - 1) + static_cast<size_t>(p) * static_cast<size_t>(v - 1)] =
            o.fix_offsets[static_cast<size_t>(k - 1)];
    }
  }

  // The structural profile of block 1 over its compacted positions.
  Array2<float> pc;
  // Four columns per compacted block-1 position. Columns 1 and 2 count residues inside
  // secondary-structure elements of the two kinds passed to `in_sstruc_element`. Columns 3 and 4
  // hold buried and straightness values.
  realloc2(pc, 1, std::max(p, 1), 1, 4, 0, R, "profile");
  for (int i = 1; i <= p; ++i) {
    int count = 0;
    for (int e = 1; e <= b; ++e) {
      const int r = res1[static_cast<size_t>(e)][static_cast<size_t>(i)];
      // Only accepted structures that have a residue here count toward the average.
      if (!S.accepts(e) || r <= 0) continue;
      ++count;
      const int nres = A.nresn(e);
      const std::span<const int> codes_e(S.isstruc.column(e), static_cast<size_t>(std::max(nres, 0)));
      if (r <= nres) {
        if (in_sstruc_element(codes_e, r, nres, 2)) pc(i, 1) += 1.0f;
        if (in_sstruc_element(codes_e, r, nres, 1)) pc(i, 2) += 1.0f;
      }
      // Accessibility is clamped to 0..100 and curvature to 0..180. An accessibility of 30 adds
      // 0.7, and a curvature of 90 adds 0.5.
      pc(i, 3) += 1.0f + (-0.01f) * std::min(std::max(S.acc(r, e), 0.0f), 100.0f);
      pc(i, 4) += 1.0f + (-0.0055555557f) * std::min(std::max(S.curvn(r, e), 0.0f), 180.0f);
    }
    // Sums become means over the contributing entries. A position with none keeps all four values
    // at 0.
    const float f = 1.0f / static_cast<float>(std::max(count, 1));
    for (int k = 1; k <= 4; ++k) pc(i, k) *= f;
  }
  // `prof` over the alignment as it stands: kept positions, -1.0 elsewhere.
  auto profile_on_kept_positions = [&]() {
    for (int t = 1; t <= naln0 && t <= prof.ubound(1); ++t) {
      const int u = map1[static_cast<size_t>(t)];
      for (int k = 1; k <= 4; ++k) prof(t, k) = u > 0 ? pc(u, k) : -1.0f;
    }
  };
  // With alignment off only the profile is produced, and the return of 1 means no alignment was
  // stored.
  if (!o.align) {
    profile_on_kept_positions();
    return 1;
  }

  // CA-CA distance term of every pair of block-1 positions.
  const int dim = p + 2;
  auto G = [&](std::vector<float>& g, int i, int j) -> float& {
    return g[static_cast<size_t>(i) + static_cast<size_t>(dim) * static_cast<size_t>(j)];
  };
  std::vector<float> gapdst(static_cast<size_t>(dim) * static_cast<size_t>(dim), 0.0f);
  {
    std::vector<std::vector<int>> ca(static_cast<size_t>(b) + 1);
    for (int e = 1; e <= b; ++e) {
      if (!S.accepts(e)) continue;
      // Residues beyond the bound of `iatmr1n` are left out of the CA lookup.
      const int nres = std::min(A.nresn(e), S.iatmr1n.ubound(1)), natm = S.natmn(e);
      ca[static_cast<size_t>(e)].assign(static_cast<size_t>(std::max(nres, 0)) + 1, 0);
      // Fills `ca[e][1..nres]` with each residue's CA atom index; index 0 of each vector is
      // unused.
      fndatmi(nres, natm, std::span<const std::string>(S.atmnamn.column(e), static_cast<size_t>(natm)),
              std::span<const int>(S.iatmr1n.column(e), static_cast<size_t>(nres)), "CA",
              std::span<int>(ca[static_cast<size_t>(e)].data() + 1, static_cast<size_t>(nres)));
    }
    // The CA atom of entry e at block-1 position i (0 when none).
    std::vector<std::vector<int>> at(static_cast<size_t>(b) + 1, std::vector<int>(static_cast<size_t>(p) + 1, 0));
    for (int e = 1; e <= b; ++e) {
      if (ca[static_cast<size_t>(e)].empty()) continue;
      for (int i = 1; i <= p; ++i) {
        const int r = res1[static_cast<size_t>(e)][static_cast<size_t>(i)];
        // A residue outside the looked-up range leaves 0, meaning no CA.
        if (r > 0 && static_cast<size_t>(r) < ca[static_cast<size_t>(e)].size())
          at[static_cast<size_t>(e)][static_cast<size_t>(i)] = ca[static_cast<size_t>(e)][static_cast<size_t>(r)];
      }
    }
    // For each pair i <= j, the term is max(0, mean CA-CA distance - c6)^c7 over templates with
    // both CAs. For example, mean 10, c6 8 and c7 1 give 2. With c7 = 0, std::pow returns 1
    // whatever the distance.
    for (int i = 1; i <= p; ++i)
      for (int j = i; j <= p; ++j) {
        double sum = 0.0;
        int cnt = 0;
        for (int e = 1; e <= b; ++e) {
          const int a1 = at[static_cast<size_t>(e)][static_cast<size_t>(i)];
          const int a2 = at[static_cast<size_t>(e)][static_cast<size_t>(j)];
          if (a1 <= 0 || a2 <= 0) continue;
          const float dx = S.xn(a1, e) - S.xn(a2, e), dy = S.yn(a1, e) - S.yn(a2, e), dz = S.zn(a1, e) - S.zn(a2, e);
          sum += std::sqrt(dx * dx + dy * dy + dz * dz);
          ++cnt;
        }
        const float mean = cnt > 0 ? static_cast<float>(sum / cnt) : NO_CA_DISTANCE;
        G(gapdst, i, j) = std::pow(std::max(0.0f, mean - c6), c7);
      }
  }

  // Gap factors from the profile means and minima over each stretch.
  std::vector<double> sb(static_cast<size_t>(p) + 1, 0.0), ss(sb.size(), 0.0), sw(sb.size(), 0.0);
  for (int i = 1; i <= p; ++i) {
    sb[static_cast<size_t>(i)] = sb[static_cast<size_t>(i - 1)] + pc(i, 3);
    ss[static_cast<size_t>(i)] = ss[static_cast<size_t>(i - 1)] + pc(i, 4);
    sw[static_cast<size_t>(i)] = sw[static_cast<size_t>(i - 1)] + pw[static_cast<size_t>(i)];
  }
  double last_mean_weight = 0.0;
  for (int i = 1; i <= p; ++i) {
    // `hmin` and `bmin` are running minima of columns 1 and 2 as j extends the stretch.
    double hmin = pc(i, 1), bmin = pc(i, 2);
    for (int j = i; j <= p; ++j) {
      hmin = std::min(hmin, static_cast<double>(pc(j, 1)));
      bmin = std::min(bmin, static_cast<double>(pc(j, 2)));
      const double len = j - i + 1;
      const double mb = (sb[static_cast<size_t>(j)] - sb[static_cast<size_t>(i - 1)]) / len;
      const double ms = (ss[static_cast<size_t>(j)] - ss[static_cast<size_t>(i - 1)]) / len;
      const double mw = (sw[static_cast<size_t>(j)] - sw[static_cast<size_t>(i - 1)]) / len;
      // The last iteration is i = j = p, so the value that reaches the dump is position p's own
      // weight.
      last_mean_weight = mw;
      // Overwrites the distance term with the full gap factor. With the defaults (all zero except
      // c7 = 1) every factor is 1.
      G(gapdst, i, j) = static_cast<float>(1.0 + static_cast<double>(c5) * G(gapdst, i, j) + c3 * mb + c4 * ms +
                                           c1 * hmin + c2 * bmin + c9 * mw);
    }
  }
  // Border entries use only the first or last position's buried and straightness terms. (0,0) is 0
  // and (0,p+1) keeps `first`. Column p+1, including (p+1,p+1), gets `last`.
  if (p >= 1) {
    G(gapdst, 0, 0) = 0.0f;
    const float first = 1.0f + c3 * pc(1, 3) + c4 * pc(1, 4), last = 1.0f + c3 * pc(p, 3) + c4 * pc(p, 4);
    for (int j = 1; j <= p + 1; ++j) G(gapdst, 0, j) = first;
    for (int i = 1; i <= p + 1; ++i) G(gapdst, i, p + 1) = last;
  }

  // Dumps every (i,j) in 0..p+1, including the unwritten lower triangle (0). If the dump file
  // cannot be opened, the dump is skipped and the alignment continues.
  if (o.dump) {
    OutputOptions oo;
    if (open_output(out_unit, o.dump_file, oo) == 0) {
      const float mw = static_cast<float>(last_mean_weight);
      for (int i = 0; i <= p + 1; ++i)
        for (int j = 0; j <= p + 1; ++j)
          fmt_write(out_unit, "(a,2i5,g12.4,a,2g12.4)",
                    {It(std::string_view("GAPDST(I,J)2 : ")), It(i), It(j), It(G(gapdst, i, j)),
                     It(std::string_view("--> ")), It(c9), It(mw)});
      close_output(out_unit);
    }
  }

  // The alignment.
  std::vector<int> list1, list2;
  float score = 0.0f;
  // The gap factors are passed with their dimension and the diagonal penalty c[7]. Fixed-pair
  // offsets are added only when a "_fix_pos" entry produced them.
  AlnseqExtras x;
  x.gap_matrix = gapdst;
  x.gap_dim = dim;
  x.gap_diag = o.c[7];
  if (!fix_scores.empty()) {
    x.added = fix_scores;
    x.added_ld = p;
  }
  // `alnseq` gets a copy, so `o.pair` keeps only the block reset made above.
  PairwiseOptions pb = po;
  pb.block = b;
  const int st = alnseq(log_unit, in_unit, out_unit, pb, s, n, deleted, maxres, list1, list2, score, x);
  const bool stored = st == 0;
  if (stored) {
    // The profile follows block 1 along the new alignment.
    const int length = static_cast<int>(list1.size());
    Array2<float> pd;
    realloc2(pd, 1, std::max({length, p, 1}), 1, 4, 0, R, "profile");
    for (int i = 1; i <= p; ++i)
      for (int k = 1; k <= 4; ++k) pd(i, k) = pc(i, k);
    int len1 = p;
    disperse2(list1, pd, length, 4, len1);
    for (int t = 1; t <= length && t <= prof.ubound(1); ++t)
      for (int k = 1; k <= 4; ++k) prof(t, k) = pd(t, k);
  } else {
    // No alignment was stored, so `prof` follows the input columns.
    profile_on_kept_positions();
  }
  // The reported length is the new alignment's, or the current `naln` when none was stored.
  if (msglevel_on(2)) report(log_unit, o, list1.empty() ? s.naln : static_cast<int>(list1.size()), score);
  return stored ? 0 : 1;
}

}  // namespace trv
