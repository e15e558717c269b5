// The multi-purpose alignment command: progressive alignment of groups, the
// initial tree, the fits, the fitted files and the quality score.
#include <algorithm>
#include <cmath>

#include "aligncmds/dendrogram.h"
#include "data/allocators.h"
#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/matrix_files.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/atom_types.h"
#include "data/capacities.h"
#include "data/clustering.h"
#include "data/residue_types.h"
#include "data/superpose.h"
#include "libfiles/pdb_writer.h"
#include "libfiles/score_matrix.h"
#include "libfiles/sstruc.h"
#include "multialign/multialign.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/atom_files.h"
#include "structure/getdata.h"

namespace trv::ma {

namespace {

// Passed as the routine name to every message and every allocation this command makes.
constexpr std::string_view R = "talign";

// What an error restores: the alignment, the coordinates and the atom files
// as they came in.
struct Snapshot {
  // Copied back on any failure whatever their values, so a failed run hands the caller its own
  // alignment length, entry count and setup flag.
  int naln = 0, nseq = 0, setup = 0;
  Array2<int> ialn, invaln;
  Array2<char> caln;
  Array2<float> x, y, z;
  StrVar atom_files;
};

// Called in talign after the "_fix_pos" entry is counted out of n but before e.nseq is lowered to
// n, so a restore gives back the caller's count with that entry included.
void take_snapshot(Snapshot& s, const TalignEntries& e) {
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  s.naln = A.naln;
  s.nseq = e.nseq;
  s.setup = e.setup;
  s.ialn = A.ialn;
  s.invaln = A.invaln;
  s.caln = A.caln;
  s.x = S.xn;
  s.y = S.yn;
  s.z = S.zn;
  s.atom_files = e.atom_files;
}

// Puts a saved array back.  When the capacities grew since it was saved, its
// values go into the grown array and the places beyond take `fill`, the value
// a new place gets.
template <class T>
void put_back(Array2<T>& current, Array2<T>& saved, T fill) {
  // With equal extents the saved array is moved in whole; `saved` is left moved-from, so each
  // snapshot can be put back once only.
  if (current.extent(1) == saved.extent(1) && current.extent(2) == saved.extent(2)) {
    current = std::move(saved);
    return;
  }
  // Column by column over the current extents. For example, saved 4×2 into a grown 6×3: (3,2)
  // takes its saved value, while (5,1) and (2,3) take `fill`.
  const int n1 = saved.extent(1), n2 = saved.extent(2);
  for (int j = 1; j <= current.extent(2); ++j)
    for (int i = 1; i <= current.extent(1); ++i) current(i, j) = (i <= n1 && j <= n2) ? saved(i, j) : fill;
}

// Indices are filled with 0, alignment text with '-' and coordinates with 0.0f wherever the arrays
// grew after the snapshot was taken.
void restore_snapshot(Snapshot& s, TalignEntries& e) {
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  A.naln = s.naln;
  e.nseq = s.nseq;
  e.setup = s.setup;
  put_back(A.ialn, s.ialn, 0);
  put_back(A.invaln, s.invaln, 0);
  put_back(A.caln, s.caln, '-');
  put_back(S.xn, s.x, 0.0f);
  put_back(S.yn, s.y, 0.0f);
  put_back(S.zn, s.z, 0.0f);
  e.atom_files = std::move(s.atom_files);
}

// Room for `need` alignment positions: the position capacity grows by half
// again at least, so that a run of merges reallocates a few times only.
void ensure_positions(int need) {
  // The request is the larger of `need` and one and a half times cap::MAXRES. For example, need
  // 120 with MAXRES 100 asks for 150, while need 400 asks for 400.
  if (alignment_data.ialn.extent(1) >= need) return;
  size_model_arrays(0, std::max(need, cap::MAXRES + cap::MAXRES / 2), 0, 1.0f);
}

// Pairs of a fit of entry j on entry i over the alignment: both residues,
// both atoms, both x defined.
int fit_pairs(const TalignWork& w, int i, int j, int naln) {
  const AlignedStructures& S = aligned_structures;
  const Array2<int>& ialn = alignment_data.ialn;
  int c = 0;
  for (int p = 1; p <= naln; ++p) {
    const int r1 = ialn(p, i), r2 = ialn(p, j);
    // A position where either entry has no residue (index 0 or below) cannot pair.
    if (r1 <= 0 || r2 <= 0) continue;
    const int a1 = w.fit_atom(r1, i), a2 = w.fit_atom(r2, j);
    if (a1 <= 0 || a2 <= 0) continue;
    // Only x is tested for definedness; y and z are taken to follow it. Callers skip any fit with
    // fewer than 3 such pairs.
    if (is_defined_real(S.xn(a1, i)) && is_defined_real(S.xn(a2, j))) ++c;
  }
  return c;
}

// Fits the points (x2, y2, z2) of entry j (natm2 atoms) onto entry i's
// current coordinates over the alignment.
void fit_entry(int fit, const TalignWork& w, int i, int j, float* x2, float* y2, float* z2, int naln, float cut,
               FitResult& f) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  // The moving entry's spans view the caller's buffers directly: at the fit on the first entry
  // these are entry j's own coordinate columns, at the quality score they are copies of the
  // coordinates as read.
  StructureRef moving;
  moving.natm = S.natmn(j);
  moving.nres = A.nresn(j);
  // A negative atom count is clamped to 0 so that the span sizes stay valid.
  const size_t n2 = static_cast<size_t>(std::max(moving.natm, 0));
  moving.x = std::span<float>(x2, n2);
  moving.y = std::span<float>(y2, n2);
  moving.z = std::span<float>(z2, n2);
  fit2xyz(fit, aligned_entry(S, A, i), moving, w.fit_atom.column(i), w.fit_atom.column(j),
          AlignedResidues{A.ialn.column(i), A.ialn.column(j), naln}, cut, f);
}

// The transformation that takes entry k's coordinates as read (x0, y0, z0)
// to where they are now: a fit of the old fit atoms on the new ones.
void moved_by(const TalignWork& w, const Array2<float>& x0, const Array2<float>& y0, const Array2<float>& z0, int k,
              float r[9], float t[3]) {
  const AlignedStructures& S = aligned_structures;
  const int nres = alignment_data.nresn(k);
  // a[] holds the current coordinates and b[] the read coordinates of the same fit atoms, in
  // residue order. A residue is used only when it has a fit atom and its current x is defined.
  std::vector<float> a[3], b[3];
  for (int q = 1; q <= nres; ++q) {
    const int at = w.fit_atom(q, k);
    if (at <= 0 || !is_defined_real(S.xn(at, k))) continue;
    a[0].push_back(S.xn(at, k)), a[1].push_back(S.yn(at, k)), a[2].push_back(S.zn(at, k));
    b[0].push_back(x0(at, k)), b[1].push_back(y0(at, k)), b[2].push_back(z0(at, k));
  }
  const int n = static_cast<int>(a[0].size());
  std::vector<float> fx(static_cast<size_t>(n)), fy(fx), fz(fx);
  FitResult f;
  // fx, fy and fz are scratch output sized to the n pairs. Only the rotation and translation are
  // kept from the result.
  fit_xyz(1, {a[0].data(), a[1].data(), a[2].data()}, {b[0].data(), b[1].data(), b[2].data()},
          {fx.data(), fy.data(), fz.data()}, n, f);
  std::copy(f.r, f.r + 9, r);
  std::copy(f.t, f.t + 3, t);
}

// The settings of a group alignment of the command: gaps, band, score sense,
// local, offsets, the gap function's maximal gap and the suboptimal passes.
DpSettings group_settings(const TalignOptions& o, const TalignWork& w, float gap_diag, int capacity) {
  // The gap penalties come from the work block, so they are already on the 0..1000 scale when a
  // residue matrix was read. `capacity` is the room in the alignment lists.
  DpSettings d = dp_settings(w.gap_open, w.gap_ext, capacity, o.off_diagonal, w.kind, o.local_alignment,
                             o.matrix_offset);
  d.gap_diag = gap_diag;
  d.max_gap = o.max_gap_length;
  d.n_subopt = o.n_subopt;
  d.subopt_offset = o.subopt_offset;
  return d;
}

// Entry 0, and any entry beyond the flags, counts as a sequence.
bool structure_entry(const TalignWork& w, int e) {
  return e >= 1 && static_cast<size_t>(e) < w.is_structure.size() && w.is_structure[static_cast<size_t>(e)] != 0;
}

// Reads the residue matrix of feature 1 into the work block (21 types),
// turns a similarity into a distance unless kept, and rescales it and the
// gap penalties to 0..1000.
bool prepare_residue_matrix(const TalignOptions& o, TalignWork& w) {
  ResidueScoreMatrix m;
  rdrrwght_as(o.input_unit, strip(o.rr_file), m);
  if (recover(0)) return false;
  // RR_ORDER square. Places beyond the extent of the matrix as read, or every place when nothing
  // was allocated, are 0.
  realloc2(w.rr, 1, RR_ORDER, 1, RR_ORDER, 0, R, "rr");
  for (int j = 1; j <= RR_ORDER; ++j)
    for (int i = 1; i <= RR_ORDER; ++i)
      w.rr(i, j) = (m.score.allocated && i <= m.score.extent(1) && j <= m.score.extent(2)) ? m.score(i, j) : 0.0f;
  // A negative kind marks a similarity matrix; every other value, 0 included, is treated as a
  // distance.
  w.kind = m.kind < 0.0f ? -1.0f : 1.0f;
  auto extremes = [&](float& mn, float& mx) {
    mn = mx = w.rr(1, 1);
    for (int j = 1; j <= RR_ORDER; ++j)
      for (int i = 1; i <= RR_ORDER; ++i) mn = std::min(mn, w.rr(i, j)), mx = std::max(mx, w.rr(i, j));
  };
  float mn = 0, mx = 0;
  // A similarity matrix is flipped to a distance: each value becomes the maximum minus itself, and
  // the gaps are flipped the same way. For example, values 2..10 become 8..0, and gap_open 4
  // becomes 6.
  if (w.kind < 0.0f && !o.keep_kind) {
    extremes(mn, mx);
    for (int j = 1; j <= RR_ORDER; ++j)
      for (int i = 1; i <= RR_ORDER; ++i) w.rr(i, j) = mx - w.rr(i, j);
    extremes(mn, mx);
    w.gap_open = mx - w.gap_open;
    w.gap_ext = mx - w.gap_ext;
    w.kind = 1.0f;
  }
  extremes(mn, mx);
  // When every value is equal, message 780 is issued, the matrix is zeroed and the gaps are left
  // unscaled. The matrix stays usable, so this still returns true.
  if (!(mx - mn != 0.0f)) {
    wrtmsg(780, R, Msg().I(1, 1).R(1, mn));
    for (int j = 1; j <= RR_ORDER; ++j)
      for (int i = 1; i <= RR_ORDER; ++i) w.rr(i, j) = 0.0f;
    return true;
  }
  // Min-max scaling to 0..1000. With mn 0 and mx 8, a value of 2 becomes 250 and a gap_open of 6
  // becomes 750. Gaps outside the range land outside 0..1000.
  const float s = 1.0f / (mx - mn);
  for (int j = 1; j <= RR_ORDER; ++j)
    for (int i = 1; i <= RR_ORDER; ++i) w.rr(i, j) = (w.rr(i, j) - mn) * s * 1000.0f;
  w.gap_open = (w.gap_open - mn) * s * 1000.0f;
  w.gap_ext = (w.gap_ext - mn) * s * 1000.0f;
  return true;
}

// Reads the structures and their features as the options need them.
bool load_structures(const TalignOptions& o, TalignWork& w, TalignEntries& e, bool needed) {
  use_structure_data(0);
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  // e.nseq has already been lowered past the "_fix_pos" entry, so one more file is requested when
  // that entry exists.
  const int n = e.nseq + (w.fix_pos ? 1 : 0);
  const std::vector<std::string> files = strvals_of(e.atom_files, n);
  int naln = A.naln;
  // The alignment length is passed by reference, but it is taken back into the alignment only when
  // setup is set.
  rdabrk(o.input_unit, 1, e.setup != 0, naln, e.nseq, files, o.atom_files_directory, o.water_io, o.hetatm_io,
         o.hydrogen_io, MAX_ENTRY_SEGMENTS, {{}, e.located});
  if (e.setup != 0) A.naln = naln;
  if (recover(0)) return false;
  // Indexed from 1, with slot 0 unused. Each entry starts as a sequence until its structure is
  // accepted below.
  w.is_structure.assign(static_cast<size_t>(e.nseq) + 1, 0);
  const int maxres = A.ialn.extent(1);
  // At least one column is allocated even with no entries, so that column(k) stays valid.
  realloc2(w.fit_atom, 1, maxres, 1, std::max(e.nseq, 1), 0, R, "fit_atom");
  realloc2(w.ca_atom, 1, maxres, 1, std::max(e.nseq, 1), 0, R, "ca_atom");
  for (int k = 1; k <= e.nseq; ++k) {
    if (!is_structure_entry(k)) continue;
    // One unacceptable structure stops the whole load with message 787, which names the entry and
    // its file.
    if (!S.accepts(k)) {
      wrtmsg(787, R, Msg().I(1, k).S(1, strip(A.atmfull(k))).S(2, strip(files[static_cast<size_t>(k - 1)])));
      return false;
    }
    w.is_structure[static_cast<size_t>(k)] = 1;
    const int nres = A.nresn(k), natm = S.natmn(k);
    // Looks up the fit atom of every residue of entry k by the fit_atoms names. fit_pairs and
    // moved_by treat a value of 0 or below as no atom.
    fndatmi(nres, natm, std::span<const std::string>(S.atmnamn.column(k), static_cast<size_t>(std::max(natm, 0))),
            std::span<const int>(S.iatmr1n.column(k), static_cast<size_t>(std::max(nres, 0))), strip(o.fit_atoms),
            std::span<int>(w.fit_atom.column(k), static_cast<size_t>(std::max(nres, 0))));
  }
  if (recover(0)) return false;
  // False when the structures were read only for the gap function.
  w.structures = needed;
  // Per-residue features as they are needed.
  const float* g2 = o.gap_penalties_2d;
  const std::vector<float>& fw = o.feature_weights;
  // Feature numbers are 1-based; a feature past the end of the list weighs 0.
  auto fwt = [&](int k) { return static_cast<size_t>(k) <= fw.size() ? fw[static_cast<size_t>(k - 1)] : 0.0f; };
  // Accessibility is computed for feature 3, or for the gap function when its third 2-D penalty is
  // set. Radii missing from the library stay 0.
  if (fwt(3) > 0.0f || (o.gap_function && g2[2] != 0.0f)) {
    std::vector<float> radii(static_cast<size_t>(std::max(radii_library.ntypes, 1)), 0.0f);
    for (int ty = 1; ty <= radii_library.ntypes && radii_library.radii.allocated; ++ty)
      radii[static_cast<size_t>(ty - 1)] = radii_library.radii(ty, 1);
    mkapsa(1, e.nseq, 1.4f, 0.1f, radii, 1, 1);
  }
  // Secondary structure is needed for feature 4, or for the gap function's first two 2-D
  // penalties.
  if (fwt(4) > 0.0f || (o.gap_function && (g2[0] != 0.0f || g2[1] != 0.0f))) getdata_sstruc(e.nseq, sstruc_library);
  // Curvature depends on the fourth 2-D penalty alone, whether or not the gap function is on.
  if (g2[3] != 0.0f) getdata_curvature(e.nseq);
  return !recover(0);
}

}  // namespace

bool load_entry_data(TalignOptions& o, TalignWork& w, TalignEntries& e) {
  AlignmentData& A = alignment_data;
  const std::vector<float>& fw = o.feature_weights;
  auto fwt = [&](int k) { return static_cast<size_t>(k) <= fw.size() ? fw[static_cast<size_t>(k - 1)] : 0.0f; };
  // Structures must be read for setup, for either fit, for the QUALITY output, or for any of
  // features 2 to 5.
  const bool needed = e.setup != 0 || o.fit_on_first || o.write_fit || has_keyword(o.output, "QUALITY") ||
                      std::max({fwt(2), fwt(3), fwt(4), fwt(5)}) > 0.0f;
  // Reset so that, when no structures are read, every entry counts as a sequence.
  w.is_structure.assign(static_cast<size_t>(e.nseq) + 1, 0);
  if (needed || o.gap_function) {
    if (!load_structures(o, w, e, needed)) return false;
  } else {
    // The per-residue atom tables are allocated even without structures, so that later lookups
    // such as fit_pairs can still index them.
    realloc2(w.fit_atom, 1, A.ialn.extent(1), 1, std::max(e.nseq, 1), 0, R, "fit_atom");
    realloc2(w.ca_atom, 1, A.ialn.extent(1), 1, std::max(e.nseq, 1), 0, R, "ca_atom");
  }
  // Keeps the alignment as it stood before any merge.
  w.ialn_in = A.ialn;
  w.naln_in = A.naln;
  // With no weight on feature 1, nothing is read: the matrix is allocated and the sense is set to
  // distance.
  if (fwt(1) != 0.0f) {
    if (!prepare_residue_matrix(o, w)) return false;
  } else {
    realloc2(w.rr, 1, RR_ORDER, 1, RR_ORDER, 0, R, "rr");
    w.kind = 1.0f;
  }
  w.rr_units = matrix_units(w.rr);
  // An external feature can override the sense. DISTANCE is tested last, so it wins when both
  // keywords are given.
  if (fwt(6) != 0.0f) {
    if (has_keyword(o.external_kind, "SIMILAR")) w.kind = -1.0f;
    if (has_keyword(o.external_kind, "DISTANCE")) w.kind = 1.0f;
  }
  return true;
}

bool build_tree(const TalignOptions& o, TalignWork& w, std::vector<Group>& groups, bool /*block_switch*/, int n,
                std::vector<float>& D, std::vector<std::array<int, 2>>& merges, std::vector<float>& levels,
                std::span<const std::string> labels) {
  // n×n, column-major, indexed from 1 through d(i, j).
  D.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
  auto d = [&](int i, int j) -> float& { return D[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)]; };
  const float* g2 = o.gap_penalties_2d;
  std::vector<float> G, Fr;
  std::vector<float>& M = w.pair;
  std::vector<int> la, lb;
  // Every pair, whatever the block setting: the clustering needs them all.
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      Group& gi = groups[static_cast<size_t>(i - 1)];
      Group& gj = groups[static_cast<size_t>(j - 1)];
      MergeInput in;
      in.g1 = &gi;
      in.g2 = &gj;
      if (o.gap_function) {
        // Dropping gap columns compacts gi's length; the gap matrix is then built at that length.
        drop_group_gap_columns(alignment_data.ialn, gi.length, gi.members, nullptr);
        group_gap_penalties(o.gap_penalties_2d, gi.length, gi, G, Fr, std::max(gi.length, 1), w);
        in.gap_matrix = G;
        in.gap_matrix_len = gi.length;
      }
      int n1 = gi.length, n2 = gj.length;
      if (!rr_distance_matrix(o, w, o.feature_weights, in, n1, n2, M)) return false;
      // The lengths as rr_distance_matrix leaves them are written back into the groups.
      gi.length = n1;
      gj.length = n2;
      int L = 0;
      float score = 0.0f;
      // The pair's alignment stays in the lists: room for the longest.
      align_groups(o.gap_function, n1, n2, group_settings(o, w, g2[7], n1 + n2 + 2), o.overhang, M, G, la, lb, L,
                   score);
      if (recover(0)) return false;
      // The score per aligned position, in the sense of a distance: a
      // similarity score is negated, so that the most similar pair is the
      // nearest and merges first.
      d(i, j) = (1.0f / static_cast<float>(std::max(L, 1))) * score * w.kind;
      d(j, i) = d(i, j);
    }
  }
  // The matrix is printed only at message level 1 or above and with the first output control set.
  if (msglevel_on(1) && o.output_control[0] != 0) {
    fmt_write(o.log_unit, "(/a/)", {It(std::string_view("TALIGN______> Matrix of pairwise protein distances for the initial tree:"))});
    Array2<float> m;
    realloc2(m, 1, n, 1, n, 0, R, "D");
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) m(i, j) = d(i, j);
    // Labels are cut to n.
    std::vector<std::string> lab(labels.begin(), labels.begin() + std::min<size_t>(labels.size(), static_cast<size_t>(n)));
    writmat(o.log_unit, lab, n, m);
    fmt_write(o.log_unit, "(/)", {});
  }
  // The clustering works on a copy, so D passes its pairwise values back to the caller untouched.
  std::vector<float> work = D, xsim(static_cast<size_t>(n));
  // Two entries per merge, with at least one merge's room even when n is 1.
  std::vector<int> pairs(static_cast<size_t>(2 * std::max(n - 1, 1)));
  levels.assign(static_cast<size_t>(std::max(n - 1, 1)), 0.0f);
  const int made = pair_group_cluster(work.data(), n, n, pairs.data(), levels.data(), xsim.data());
  merges.clear();
  for (int c = 0; c < made; ++c) merges.push_back({pairs[static_cast<size_t>(2 * c)], pairs[static_cast<size_t>(2 * c + 1)]});
  levels.resize(static_cast<size_t>(std::max(made, 0)));
  // When fewer than n-1 merges are made, the result rests on whether an error is pending.
  if (made < n - 1) return !recover(0);
  return true;
}

int talign(TalignOptions& o, TalignEntries& e, float& score) {
  // The entries' structure data come into use when the structures are read.
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  TalignWork w;
  score = 0.0f;
  // 1. Local gap penalties.
  w.gap_open = o.gap_penalties[0];
  w.gap_ext = o.gap_penalties[1];
  const std::vector<std::string> all_codes = strvals_of(e.codes, std::max(e.nseq, 0));
  // 2. The option table.
  if (o.output_control[1] > 0) op_parameters(o, all_codes, o.log_unit);
  // 3. Weights brought to a sum of at most 1.
  {
    // Weights are divided by their sum only when it exceeds 1. For example, 0.5, 1.0 and 0.5 (sum
    // 2) become 0.25, 0.5 and 0.25, while a sum of 0.6 is left as is. The list is then padded with
    // zeros to N_FEATURES.
    double s = 0.0;
    for (float v : o.feature_weights) s += v;
    const float f = static_cast<float>(1.0 / std::max(s, 1.0));
    for (float& v : o.feature_weights) v *= f;
    o.feature_weights.resize(N_FEATURES, 0.0f);
  }
  // 4-5. Entries, the "_fix_pos" entry dropped.
  int n = e.nseq;
  // Only the last entry can be the fixed one. It is remembered and kept out of n, so it takes part
  // in no merge.
  if (n >= 1 && strip(get_strval(e.codes, n)) == "_fix_pos") {
    w.fix_pos = true;
    w.fix_entry = n;
    --n;
  }
  // Fewer than two real entries fails with message 327 before any snapshot is taken; only the
  // weights have been changed by then.
  if (n < 2) {
    wrtmsg(327, R);
    return 1;
  }
  Snapshot snap;
  take_snapshot(snap, e);
  // Every failure from here on restores the snapshot and returns 1.
  auto fail = [&]() {
    restore_snapshot(snap, e);
    return 1;
  };
  e.nseq = n;
  // 6. Block.
  bool block_switch = o.align_block > 0 && o.align_block < n;
  if (!block_switch) {
    o.align_block = 1;
    wrtmsg(276, R);
  }
  // 7.
  if (o.off_diagonal <= o.overhang) wrtmsg(316, R, Msg().I(1, o.off_diagonal).I(2, o.overhang));
  // 8.
  {
    int ns = n;
    AlignmentSlot slot = slot_view(A, ns, e.codes, e.atom_files);
    init_alignment_entries(e.setup != 0, slot);
  }
  // 9-12. Structures, their features and the residue matrix.
  const std::vector<float>& fw = o.feature_weights;
  if (!load_entry_data(o, w, e)) return fail();
  // The coordinates as read: the frame of the atom files.
  // A copy only when something can move them (feature 2, the fit on the
  // first); otherwise they stay where they are.
  Snapshot read;
  // Coordinates can move only through feature 2 or the fit on the first entry, so only then is a
  // copy of them worth keeping.
  const bool moves = o.fit_on_first || fw[1] > 0.0f;
  if (moves) {
    read.x = S.xn;
    read.y = S.yn;
    read.z = S.zn;
  }
  // When nothing moves, these refer to the live arrays, which then still hold the coordinates as
  // read.
  const Array2<float>& read_x = moves ? read.x : S.xn;
  const Array2<float>& read_y = moves ? read.y : S.yn;
  const Array2<float>& read_z = moves ? read.z : S.zn;
  // 13. Groups.
  std::vector<Group> groups(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    groups[static_cast<size_t>(k - 1)].members = {k};
    groups[static_cast<size_t>(k - 1)].length = A.naln;
  }
  const bool pairwise = has_keyword(o.align_what, "PAIRWISE");
  // PAIRWISE takes precedence over TREE.
  const bool tree = !pairwise && has_keyword(o.align_what, "TREE");
  // 14. Merge order.
  std::vector<std::array<int, 2>> merges;
  // Two blocks, entries 1..align_block against the rest, merged once. For example, n 5 and block 2
  // gives {1,2} against {3,4,5}, while with no block entry 1 is aligned against all the others.
  if (pairwise) {
    Group g1, g2;
    for (int k = 1; k <= o.align_block; ++k) g1.members.push_back(k);
    for (int k = o.align_block + 1; k <= n; ++k) g2.members.push_back(k);
    g1.length = g2.length = A.naln;
    if (o.improve_alignment) {
      drop_group_gap_columns(A.ialn, g1.length, g1.members, nullptr);
      drop_group_gap_columns(A.ialn, g2.length, g2.members, nullptr);
    }
    groups[0] = g1;
    groups[1] = g2;
    merges.push_back({1, 2});
  } else if (tree) {
    std::vector<float> D, levels;
    // The tree's merges index into `groups` by the same 1-based numbers.
    if (!build_tree(o, w, groups, block_switch, n, D, merges, levels, all_codes)) return fail();
    // The dendrogram is printed only for three entries or more.
    if (o.output_control[0] != 0 && msglevel_on(1) && n >= 3) {
      std::vector<int> pairs;
      for (const auto& m : merges) pairs.push_back(m[0]), pairs.push_back(m[1]);
      prndnd(o.log_unit, pairs.data(), levels.data(), static_cast<int>(merges.size()) + 1, all_codes, 8);
    }
  } else {
    // A star order: each entry is merged in turn into group 1. For example, n 4 gives {1,2},
    // {1,3}, {1,4}.
    for (int k = 2; k <= n; ++k) merges.push_back({1, k});
  }
  // 15. The alignment step.
  const bool align_step = o.fit || o.improve_alignment;
  Group last1, last2;
  std::vector<float> lastD;
  std::vector<int> last_la, last_lb;
  int last_ld = 1;
  if (align_step) {
    const float* g2w = o.gap_penalties_2d;
    std::vector<float> G, Fr;
    std::vector<float>& D = w.pair;
    std::vector<int> la, lb;
    // After each merge, ga holds both groups' members and the new length, and gb is emptied, so
    // later merges see the combined group.
    for (size_t k = 0; k < merges.size(); ++k) {
      fmt_write(o.log_unit, "(/a,i4)", {It(std::string_view("TALIGN_____> adding the next group to the alignment; iteration ")),
                                        It(static_cast<int>(k + 1))});
      Group& ga = groups[static_cast<size_t>(merges[k][0] - 1)];
      Group& gb = groups[static_cast<size_t>(merges[k][1] - 1)];
      MergeInput in;
      in.g1 = &ga;
      in.g2 = &gb;
      // Room in the lists (and the gap rows) for the longest alignment the
      // two groups can make; the alignment's own capacity grows to what the
      // merge gives.
      const int Fld = ga.length + gb.length + 2;
      if (o.gap_function) {
        // The gap matrix is taken at the group's compacted length, the one the
        // dynamic programming sees.
        drop_group_gap_columns(A.ialn, ga.length, ga.members, nullptr);
        group_gap_penalties(o.gap_penalties_2d, ga.length, ga, G, Fr, Fld, w);
        in.gap_matrix = G;
        in.gap_matrix_len = ga.length;
      }
      int n1 = ga.length, n2 = gb.length;
      if (!rr_distance_matrix(o, w, o.feature_weights, in, n1, n2, D)) return fail();
      int L = 0;
      align_groups(o.gap_function, n1, n2, group_settings(o, w, g2w[7], Fld), o.overhang, D, G, la, lb, L, score);
      if (recover(0)) return fail();
      // The alignment capacity must hold L rows before the lists are dispersed into it.
      ensure_positions(L + 2);
      la.resize(static_cast<size_t>(L));
      lb.resize(static_cast<size_t>(L));
      A.naln = L;
      // Writes each group's residue indices into the L new positions. Only the first group takes
      // the gap rows, and only with the gap function on.
      const bool ok_a = disperse3(la, L, A.ialn, n1, ga.members, o.gap_function ? &Fr : nullptr, Fld);
      const bool ok_b = disperse3(lb, L, A.ialn, n2, gb.members);
      if (!ok_a || !ok_b) {
        // Names the first member of the group whose gaps failed to add up, the first group when
        // both failed, and the new length L.
        wrtmsg(783, R, Msg().I(1, (ok_a ? gb : ga).members.front()).I(2, L).S(1, "gaps do not add up to the new length"));
        return fail();
      }
      if (has_keyword(o.output, "ALIGNMENT"))
        wrvertaln3(o, w, n, all_codes, L, ga, gb, D, n1, la, lb, score);
      last1 = ga;
      last2 = gb;
      // Only the last merge's matrix is kept for the final write; swapping it out avoids a copy.
      if (k + 1 == merges.size()) lastD.swap(D);  // D is filled afresh by every merge
      last_la = la;
      last_lb = lb;
      last_ld = n1;
      ga.members.insert(ga.members.end(), gb.members.begin(), gb.members.end());
      ga.length = A.naln;
      gb.members.clear();
    }
    // 16.
    alignment_text_from_index(A.ialn, n, A.naln, A.ccaln, A.invaln, A.caln);
    e.setup = 0;
  } else {
    // Without an alignment step, one group of every entry is written with an empty partner, an
    // empty matrix and empty lists.
    for (int k = 1; k <= n; ++k) last1.members.push_back(k);
  }
  // 17.
  if (!has_keyword(o.output, "ALIGNMENT"))
    wrvertaln3(o, w, n, all_codes, A.naln, last1, last2, lastD, last_ld, last_la, last_lb, score);

  // 18. Fit on the first structure.
  const float cut = o.rms_cutoffs.empty() ? 3.5f : o.rms_cutoffs[0];
  if (o.fit_on_first && n >= 2) {
    for (int j = 2; j <= n; ++j) {
      const int np = fit_pairs(w, 1, j, A.naln);
      // Under three equivalent pairs, entry j is left where it is with message 781, and the rest
      // go on.
      if (np < 3) {
        wrtmsg(781, R, Msg().I(1, 1).I(2, j).I(3, np));
        continue;
      }
      FitResult f = FitResult::identity();
      // Entry j's own coordinate columns are passed, so this fit works on the live coordinates.
      fit_entry(o.fit ? 1 : 0, w, 1, j, S.xn.column(j), S.yn.column(j), S.zn.column(j), A.naln, cut, f);
      if (recover(0)) return fail();
    }
  }
  // Fitted files.
  std::vector<std::string> fitted(static_cast<size_t>(n));
  if (o.write_fit) {
    for (int k = 1; k <= n; ++k) {
      std::string name = replace_suffix(strip(get_strval(e.atom_files, k)), strip(o.fit_suffix_old),
                                        strip(o.fit_suffix_new));
      // Unless the current directory is asked for, the name is put in the directory of the entry's
      // full atom path.
      if (!o.current_directory) prepend_trim(file_dirname(strip(A.atmfull(k))), name);
      fitted[static_cast<size_t>(k - 1)] = name;
    }
    bool written = true;
    for (int k = 1; k <= n && written; ++k) {
      // The loop stops at the first entry that fails to be written.
      if (!structure_entry(w, k)) continue;   // a sequence has no coordinates to write
      const std::string& name = fitted[static_cast<size_t>(k - 1)];
      if (o.write_whole_pdb) {
        float r[9], t[3];
        // The whole atom file is rewritten with the transformation from the coordinates as read to
        // the current ones, so atoms not held in memory move too.
        moved_by(w, read_x, read_y, read_z, k, r, t);
        if (recover(0) || wrpdb3(o.input_unit, o.output_unit, strip(A.atmfull(k)), name, r, t) != 0) written = false;
      } else {
        const int natm = S.natmn(k), nres = A.nresn(k);
        // Filled with 3- and 4-character blanks, which residue_names_to_pdb then replaces with PDB
        // names.
        std::vector<std::string> res3(static_cast<size_t>(nres), std::string(3, ' ')),
            atn(static_cast<size_t>(natm), std::string(4, ' '));
        residue_names_to_pdb(std::span<const std::string>(S.resnamn.column(k), static_cast<size_t>(nres)),
                             std::span<const std::string>(S.atmnamn.column(k), static_cast<size_t>(natm)), natm, nres,
                             res3, atn);
        std::vector<std::string> chain(static_cast<size_t>(nres));
        for (int q = 1; q <= nres; ++q) chain[static_cast<size_t>(q - 1)] = S.chainn(q, k);
        StructureView v;
        v.natm = natm;
        v.nres = nres;
        v.x = std::span<const float>(S.xn.column(k), static_cast<size_t>(natm));
        v.y = std::span<const float>(S.yn.column(k), static_cast<size_t>(natm));
        v.z = std::span<const float>(S.zn.column(k), static_cast<size_t>(natm));
        v.biso = std::span<const float>(S.bison.column(k), static_cast<size_t>(natm));
        v.atmnam = atn;
        v.iresatm = std::span<const int>(S.iresatmn.column(k), static_cast<size_t>(natm));
        v.resnam = res3;
        v.resnum = std::span<const std::string>(S.resnumn.column(k), static_cast<size_t>(nres));
        v.chain = chain;
        wrpdb(o.output_unit, name, v, {}, o.no_ter);
        if (recover(0)) written = false;
      }
    }
    if (!written) return fail();
    // Only when every file is written are the entries' atom files renamed to the fitted ones; a
    // failure restores the old names instead.
    set_strvals(e.atom_files, 1, n, fitted.data(), R);
  }
  // 19. Quality score.
  if (has_keyword(o.output, "QUALITY")) {
    Array2<int> Q;
    realloc2(Q, 1, n, 1, n, 0, R, "Q");
    // Starts far above any count so that the first pair sets the minimum.
    int mn = 999999;
    long long sum = 0;
    for (int i = 1; i <= n - 1; ++i)
      for (int j = i + 1; j <= n; ++j) {
        const int np = fit_pairs(w, i, j, A.naln);
        int q = 0;
        // A pair with under three equivalences scores 0, and that 0 still counts in both the sum
        // and the minimum.
        if (np < 3) {
          wrtmsg(781, R, Msg().I(1, i).I(2, j).I(3, np));
        } else {
          // The fit starts from the coordinates as read, so that its
          // transformation applies to the atom file itself.
          const int natm = S.natmn(j);
          // Copies of the coordinates as read, so this fit leaves the live coordinates alone.
          std::vector<float> x(read_x.column(j), read_x.column(j) + natm),
              y(read_y.column(j), read_y.column(j) + natm), z(read_z.column(j), read_z.column(j) + natm);
          FitResult f = FitResult::identity();
          fit_entry(o.fit ? 1 : 0, w, i, j, x.data(), y.data(), z.data(), A.naln, cut, f);
          if (recover(0)) return fail();
          q = f.n_rms_cut;
          // When nothing else moved the coordinates and fitted files are written, each fit onto
          // entry 1 rewrites entry j's fitted file with this transformation. That replaces the
          // file written above.
          if (i == 1 && fw[1] == 0.0f && o.write_fit && structure_entry(w, j)) {
            if (wrpdb3(o.input_unit, o.output_unit, strip(A.atmfull(j)), fitted[static_cast<size_t>(j - 1)], f.r,
                       f.t) != 0)
              return fail();
          }
        }
        Q(i, j) = q;
        sum += q;
        mn = std::min(mn, q);
      }
    // At least 1, since n ≥ 2. For example, n 4 gives P 6, and a sum of 18 gives a score of 3.0.
    const int P = n * (n - 1) / 2;
    const float qs = static_cast<float>(static_cast<double>(sum) * (1.0 / P));
    fmt_write(o.log_unit, "(//a,f9.1/a,i9/a,i9/a,f9.4/a/a/a/)",
              {It(std::string_view("TALIGN______> QUALITY_SCORE of the multiple alignment: ")), It(qs),
               It(std::string_view("              Number of unique protein pairs         : ")), It(P),
               It(std::string_view("              QUALITY_SCORE_min                      : ")), It(mn),
               It(std::string_view("              RMS_CUTOFFS[1]                         : ")), It(cut),
               It(std::string_view("              QS is the average number of structurally equivalent residue pairs.")),
               It(std::string_view("              Two residues are equivalent when closer than RMS_CUTOFFS[1] upon")),
               It(std::string_view("              pairwise least-squares superposition given current alignment."))});
    fmt_write(o.log_unit, "(a/)", {It(std::string_view("TALIGN______> Matrix of pairwise equivalences: "))});
    std::vector<std::string> lab(all_codes.begin(), all_codes.begin() + n);
    writi2mat(o.log_unit, lab, n, Q);
    fmt_write(o.log_unit, "(//)", {});
  }
  // 0 on success; every failure above returns 1.
  return 0;
}

}  // namespace trv::ma
