/*
 * Superposes every structure entry of the current alignment onto a framework kept in slot n + 1
 * and, when asked, re-aligns the entries progressively against it. Each cycle first repeats
 * fitting rounds: every entry is fitted onto the framework and the framework is rebuilt, until it
 * moves by less than FIT_SETTLED or MAX_FIT_ITERATIONS rounds have run. With re-alignment on, each
 * entry from the second on is then aligned by dynamic programming on its distances to the
 * framework of the entries before it. Cycles end once the framework length holds after at least
 * three cycles, or after MAX_CYCLES. The fitted coordinates stay in the shared structure arrays
 * and may be written out.
 */
#include "data/allocators.h"
#include "aligncmds/multiple_structure_alignment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "libfiles/pdb_writer.h"
#include "libfiles/score_matrix.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/getdata.h"

namespace trv {

namespace {

constexpr int LOG = 6;
// Bounds on the fitting rounds within one cycle and on the cycles; FIT_SETTLED is the framework
// movement below which the fitting rounds stop.
constexpr int MAX_FIT_ITERATIONS = 20;
constexpr int MAX_CYCLES = 20;
constexpr float FIT_SETTLED = 1.0e-5f;

// A substring test, so a report word "VERY_LONG" also matches "LONG": with VERY_LONG, the vertical
// alignment is printed both after the fitting rounds and after the re-alignment.
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

using Fit = FitResult;

// Fits entry j onto the framework (entry f) on the fit atoms of the aligned positions.
void fit_onto_framework(const AlignmentData& A, AlignedStructures& S, int naln, int f, int j, float cut, Fit& r) {
  // The same cutoff (d_eq) is passed to every fit; the rotation and translation left in `r` are
  // what the copy writer uses later.
  fit2xyz(1, aligned_entry(S, A, f).view(), aligned_entry(S, A, j), S.idsta1.column(f), S.idsta1.column(j),
          AlignedResidues{A.ialn.column(f), A.ialn.column(j), naln}, cut, r);
}

// Slot e is about to be overwritten with the framework, so each of the N_DATA_KINDS data kinds of
// that entry is marked as not memorised; without a memorised range covering e there is nothing to
// clear.
void forget_entry(int e) {
  const AlignedStructures& S = aligned_structures;
  if (!S.memrange.allocated || e > S.memrange.ubound(3)) return;
  for (int k = 1; k <= N_DATA_KINDS; ++k) getdata_memorise(k, e, false);
}

void vertical_alignment(AlignmentSlot& s, int n, int f) {
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  wrvertaln(LOG, n, f, A, S, s.codes, S.idsta1);
}

// Entry j's structure as the plain writer takes it, with 3-character residue names.
void write_plain(int unit, const std::string& file, int j, bool no_ter) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int natm = S.natmn(j), nres = A.nresn(j);
  std::vector<std::string> names3(static_cast<size_t>(nres), std::string(3, ' '));
  std::vector<std::string> atoms(static_cast<size_t>(natm), std::string(ATOM_NAME_LEN, ' '));
  residue_names_to_pdb(std::span<const std::string>(S.resnamn.column(j), static_cast<size_t>(nres)),
                       std::span<const std::string>(S.atmnamn.column(j), static_cast<size_t>(natm)), natm, nres, names3,
                       atoms);
  StructureView v;
  v.natm = natm;
  v.nres = nres;
  v.x = std::span<const float>(S.xn.column(j), static_cast<size_t>(natm));
  v.y = std::span<const float>(S.yn.column(j), static_cast<size_t>(natm));
  v.z = std::span<const float>(S.zn.column(j), static_cast<size_t>(natm));
  v.biso = std::span<const float>(S.bison.column(j), static_cast<size_t>(natm));
  v.atmnam = atoms;
  v.iresatm = std::span<const int>(S.iresatmn.column(j), static_cast<size_t>(natm));
  v.resnam = names3;
  v.resnum = std::span<const std::string>(S.resnumn.column(j), static_cast<size_t>(nres));
  v.chain = std::span<const std::string>(S.chainn.column(j), static_cast<size_t>(nres));
  // A TER record after the last atom of each chain.
  std::vector<int> ter;
  // A chain change between residues r and r + 1 puts a TER after the atom just before r + 1's
  // first atom; e.g. if residue 11 starts at atom 81 in a new chain, the TER follows atom 80.
  for (int r = 1; r < nres; ++r)
    if (S.chainn(r, j) != S.chainn(r + 1, j)) ter.push_back(S.iatmr1n(r + 1, j) - 1);
  wrpdb(unit, file, v, ter, no_ter);
}

}  // namespace

void malign3d(AlignmentSlot& s, int& header_reset, const MultiStructureOptions& mo, MultiStructureResult* result) {
  use_structure_data(0);
  constexpr std::string_view R = "malign3d";
  const StructureAlignOptions& o = mo.align;
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  // The message is given, but the command still goes on.
  if (o.band_width <= o.overhang) wrtmsg(316, R, Msg().I(1, o.band_width).I(2, o.overhang));
  init_alignment_entries(header_reset != 0, s);
  const int n = s.nseq;
  load_alignment_structures(s, header_reset, o, n);
  // Fewer than two entries leaves nothing to superpose: message 327, and no framework is built.
  if (n < 2) {
    wrtmsg(327, R);
    return;
  }
  const std::string fit_atoms(strip(o.fit_atoms));
  find_fit_atoms(n, fit_atoms);
  const int f = n + 1;
  // Slot f = n + 1 must fit into the alignment, residue-count, atom-index and coordinate arrays
  // alike, so the smallest of their bounds decides; e.g. five entries need a capacity of 6.
  const int capacity = std::min({A.ialn.ubound(2), A.nresn.ubound(), S.idsta1.ubound(2), S.xn.ubound(2)});
  if (capacity < f) {
    wrtmsg(223, R, Msg().I(1, f).I(2, capacity).S(1, "MAXSEQ"));
    return;
  }
  forget_entry(f);
  // Twice the gap extension penalty is the distance cutoff for every fit; it is also reported as
  // the maximum distance from the framework for equivalence.
  const float d_eq = 2.0f * o.gap_ext;
  const bool flag1 = msglevel_on(1);
  // The first framework uses only the columns where all n entries have a residue.
  mkfrw(S.xn, S.yn, S.zn, f, A.ialn, A.invaln, s.naln, A.nresn, S.idsta1, n, column_all_residues);
  int L = A.nresn(f);
  wrtmsg(328, R, Msg().I(1, L));
  // A framework of fewer than three positions stops the command before any fitting.
  if (L < 3) {
    wrtmsg(329, R);
    return;
  }

  std::vector<float> old_x, old_y, old_z, D;
  std::vector<int> list1, list2;
  int cycle = 0;
  // `cycle` is declared outside the loop so that the messages and `result` can report how many
  // cycles ran.
  for (cycle = 1;; ++cycle) {
    const int L_start = L;
    // Fitting iterations.
    int k = 0;
    float rms = 0.0f;
    for (k = 1;; ++k) {
      // The framework before this round is kept so that its movement can be measured once the
      // entries have been refitted and the framework rebuilt.
      old_x.assign(S.xn.column(f), S.xn.column(f) + L);
      old_y.assign(S.yn.column(f), S.yn.column(f) + L);
      old_z.assign(S.zn.column(f), S.zn.column(f) + L);
      for (int j = 1; j <= n; ++j) {
        Fit fit;
        fit_onto_framework(A, S, s.naln, f, j, d_eq, fit);
        // An error in any fit returns at once; the entries fitted before it stay fitted.
        if (recover(0)) return;
      }
      mkfrw(S.xn, S.yn, S.zn, f, A.ialn, A.invaln, s.naln, A.nresn, S.idsta1, n, column_all_residues);
      L = A.nresn(f);
      // Only the positions that both the old and the new framework have are compared.
      rms = rms_distance_xyz(old_x.data(), old_y.data(), old_z.data(), S.xn.column(f), S.yn.column(f),
                             S.zn.column(f), std::min(L, static_cast<int>(old_x.size())));
      if (rms < FIT_SETTLED || k >= MAX_FIT_ITERATIONS) break;
    }
    wrtmsg(330, R, Msg().I(1, cycle).I(2, k).R(1, rms));
    // Message 331 is given only when the rounds ran out while the framework was still moving.
    if (k >= MAX_FIT_ITERATIONS && !(rms < FIT_SETTLED)) wrtmsg(331, R);
    if (contains(o.output, "VERY_LONG") && n > 1 && flag1) {
      wrtmsg(332, R, Msg().I(1, cycle));
      vertical_alignment(s, n, f);
    }
    // With re-alignment off, a single cycle of fitting is the whole run.
    if (!o.align) break;

    // Progressive re-alignment of entries 2..n on the framework of the entries before.
    for (int e = 2; e <= n; ++e) {
      // The block of entries 1..e-1 is first freed of gap-only columns; its framework is then
      // built from every column with a residue, so its length should equal the alignment length,
      // and message 316 reports any mismatch.
      remove_gap_columns(A.ialn, e - 1, s.naln);
      mkfrw(S.xn, S.yn, S.zn, f, A.ialn, A.invaln, s.naln, A.nresn, S.idsta1, e - 1, column_has_residue);
      const int lf = A.nresn(f);
      if (lf != s.naln) wrtmsg(316, R, Msg().I(1, lf).I(2, s.naln));
      const int nres = A.nresn(e);
      const int* atom = S.idsta1.column(e);
      const float* fx = S.xn.column(f);
      const float* fy = S.yn.column(f);
      const float* fz = S.zn.column(f);
      // D is lf x nres with one column per residue of entry e, holding the distance from that
      // residue's fit atom to each framework position; a residue without a fit atom (index 0 or
      // below) keeps zeros.
      D.assign(static_cast<size_t>(lf) * static_cast<size_t>(std::max(nres, 0)), 0.0f);
      for (int r = 0; r < nres; ++r) {
        const int a = atom[r];
        if (a <= 0) continue;
        const double bx = S.xn(a, e), by = S.yn(a, e), bz = S.zn(a, e);
        float* col = D.data() + static_cast<size_t>(lf) * static_cast<size_t>(r);
        for (int i = 0; i < lf; ++i) {
          const double dx = fx[i] - bx, dy = fy[i] - by, dz = fz[i] - bz;
          col[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
      }
      float score = 0.0f;
      int overhang = o.overhang, length = 0;
      // The lists have room for every position of both; the alignment arrays
      // grow when the new alignment is longer than they are.
      const DpSettings dp =
          dp_settings(o.gap_intro, o.gap_ext, lf + nres + 1, o.band_width, DISTANCE_MATRIX, o.local, o.matrix_offset);
      align_lingp(D, lf, nres, dp, overhang, score, list1, list2, length);
      if (recover(0)) return;
      // When the new alignment is longer than the arrays and they cannot grow, message 223 is
      // given and the command returns, with entries 1..e-1 already re-aligned.
      if (length > A.ialn.ubound(1) && !ensure_model_residues(length)) {
        wrtmsg(223, R, Msg().I(1, length).I(2, A.ialn.ubound(1)).S(1, "MAXRES"));
        return;
      }
      // Entry e's column becomes its residue list from the alignment, and the tail past `length`
      // is cleared to gaps.
      int* col = A.ialn.column(e);
      for (int p = 0; p < length; ++p) col[p] = list2[static_cast<size_t>(p)];
      std::fill(col + length, col + A.ialn.ubound(1), 0);
      int block_len = s.naln;
      // disperse spreads the columns of entries 1..e-1 over the new alignment as given by list1,
      // and returns the new length in block_len.
      disperse(list1, A.ialn, length, e - 1, block_len);
      s.naln = block_len;
      // Every position must hold a residue of some entry 1..e; message 247 names any that does
      // not.
      for (int p = 1; p <= s.naln; ++p) {
        bool any = false;
        for (int q = 1; q <= e && !any; ++q) any = A.ialn(p, q) > 0;
        if (!any) wrtmsg(247, R, Msg().I(1, p));
      }
    }
    mkfrw(S.xn, S.yn, S.zn, f, A.ialn, A.invaln, s.naln, A.nresn, S.idsta1, n, column_all_residues);
    L = A.nresn(f);
    alignment_text_from_index(A.ialn, n, s.naln, A.ccaln, A.invaln, A.caln);
    if (contains(o.output, "LONG") && n > 1 && flag1) {
      wrtmsg(332, R, Msg().I(1, cycle));
      vertical_alignment(s, n, f);
    }
    // A cycle that leaves the framework length as it was ends the loop, but only from the third
    // cycle on; otherwise MAX_CYCLES ends it with message 334.
    if (cycle >= 3 && L == L_start) break;
    if (cycle >= MAX_CYCLES) {
      wrtmsg(334, R);
      break;
    }
  }
  if (result) {
    result->cycles = cycle;
    result->framework_length = L;
  }

  if (n > 1 && flag1) {
    const std::string_view h = "Least-squares dynamic programming alignment:",
                           l1 = "     FIT_ATOMS atoms for alignment     : ",
                           l2 = "     Max dist from frw for equivalence : ",
                           l3 = "     Gap introduction penalty          : ",
                           l4 = "     Gap extension penalty             : ",
                           l5 = "     Numb of residues in framework     : ";
    unit_write_record(LOG, "");
    fmt_write(LOG, "(a)", {It(h)});
    fmt_write(LOG, "(2a)", {It(l1), It(fit_atoms)});
    fmt_write(LOG, "(a,f9.4)", {It(l2), It(d_eq)});
    fmt_write(LOG, "(a,f9.4)", {It(l3), It(o.gap_intro)});
    fmt_write(LOG, "(a,f9.4)", {It(l4), It(o.gap_ext)});
    fmt_write(LOG, "(a,i9)", {It(l5), It(L)});
  }
  // Without any LONG report word, the vertical alignment is printed once, here at the end.
  if (!contains(o.output, "LONG") && n > 1 && flag1) {
    wrtmsg(332, R, Msg().I(1, cycle));
    vertical_alignment(s, n, f);
  }
  header_reset = 0;
  if (!mo.write_fits) return;

  // Output names: the atom file's suffix replaced, beside the atom file unless
  // the current directory is asked for.
  std::vector<std::string> names(static_cast<size_t>(n));
  for (int j = 1; j <= n; ++j) {
    std::string name = replace_suffix(strip(list_value(s.atom_files, j)), strip(mo.old_suffix), strip(mo.new_suffix));
    if (!mo.current_directory) prepend_trim(file_dirname(strip(A.atmfull(j))), name);
    names[static_cast<size_t>(j - 1)] = name;
  }
  // Copy mode reloads the atom files and fits each entry again onto the framework, so that the
  // rotation and translation apply to the coordinates as read; the copy writer applies them to a
  // copy of the atom file.
  if (mo.copy_atom_files) {
    for (int j = 1; j <= n; ++j) getdata_memorise(KIND_ATOMS, j, false);
    load_alignment_structures(s, 0, o, n);
    find_fit_atoms(n, fit_atoms);
    for (int j = 1; j <= n; ++j) {
      const std::string& out = names[static_cast<size_t>(j - 1)];
      if (same_file(strip(A.atmfull(j)), out)) {
        wrtmsg(571, R, Msg().S(1, trim(out)));
        continue;
      }
      // A refused name above has raised the status already: only a failure
      // of this fit ends the writing.
      const int status = current_error_status();
      Fit fit;
      fit_onto_framework(A, S, s.naln, f, j, d_eq, fit);
      if (current_error_status() > status) return;
      // Only files that wrpdb3 reports as written (status 0) are recorded.
      if (wrpdb3(o.unit, mo.write_unit, strip(A.atmfull(j)), out, fit.r, fit.t) == 0 && result)
        result->written.push_back(out);
    }
  } else {
    for (int j = 1; j <= n; ++j) {
      const std::string& out = names[static_cast<size_t>(j - 1)];
      if (same_file(strip(A.atmfull(j)), out)) {
        wrtmsg(571, R, Msg().S(1, trim(out)));
        continue;
      }
      // The plain writer takes the fitted coordinates that are already in memory.
      write_plain(mo.write_unit, out, j, mo.no_ter);
      if (result) result->written.push_back(out);
    }
  }
}

}  // namespace trv
