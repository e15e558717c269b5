/*
 * Fills atom selection set k of atom_selection_sets from the model. selatm decides which atoms
 * pass the sphere, segment or loop search and the atom and residue type words, sets their picatm
 * flags and rewrites indats and nselatm from those flags. picka2 then rebuilds the list and the
 * per-residue picres flags and checks the count; pick_atoms runs the two in that order.
 * select_pseudo_atoms extends set 1 with pseudo atoms touching the selection, and dispsel prints
 * the runs of residues holding selected atoms.
 */
#include "energy/pick_atoms.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "data/alignment_groups.h"
#include "data/model_groups.h"
#include "data/residue_types.h"
#include "data/specs.h"
#include "data/stats.h"
#include "restraints/nonbonded_routines.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

using sv = std::string_view;

// The names counted as main chain; any other atom name counts as side chain for SDCH.
constexpr sv MAIN_CHAIN_ATOMS = "O OT1 OT2 C CA N";

// The option words of one selection, read once.
struct Words {
  bool sdch, mnch, atom_all, o_word;
  bool std_res, het, blk, res_all;
  bool residue_mode;
};

int residue_last(int r) {
  return r < model_residues.nres ? model_residues.iatmr1(r + 1) - 1 : model_atoms.natm;
}

// A residue passes when its name is listed in RES_TYPES or ALL is given. Otherwise HET admits
// non-standard names, BLK admits the BLK residue, and STD admits any residue that is neither.
bool residue_passes(const SelectionOptions& o, const Words& w, int r) {
  const std::string& name = model_residues.resnam(r);
  if (find_word(o.res_types, name) > 0 || w.res_all) return true;
  const bool het = is_nonstandard_residue_name4(name);
  const bool blk = trim(name) == "BLK";
  return (het && w.het) || (!het && !blk && w.std_res) || (blk && w.blk);
}

// An atom passes by its main-chain class with MNCH, its side-chain class with SDCH, with ALL, by
// its name listed in ATOM_TYPES, or as OT1 when the word O is given.
bool atom_type_passes(const SelectionOptions& o, const Words& w, int a) {
  const std::string& name = model_atoms.atmnam(a);
  const bool mc = find_word(MAIN_CHAIN_ATOMS, name) > 0;
  if ((!mc && w.sdch) || w.atom_all || (mc && w.mnch)) return true;
  if (find_word(o.atom_types, name) > 0) return true;
  return w.o_word && trim(name) == "OT1";
}

// The per-atom tests over the candidate residues; a passing atom's flag
// (and in RESIDUE mode every candidate atom of its residue) becomes `value`.
void mark_atoms(const SelectionOptions& o, const Words& w, const std::vector<int>& residues,
                const std::vector<unsigned char>& candidate, bool use_sphere, const float centre[3], float radius,
                bool use_slab, float zlo, float zhi, bool value, int k) {
  const float* x = model_atoms.x.begin_ptr();
  const float* y = model_atoms.y.begin_ptr();
  const float* z = model_atoms.z.begin_ptr();
  for (int r : residues) {
    if (!residue_passes(o, w, r)) continue;
    const int first = model_residues.iatmr1(r), last = residue_last(r);
    for (int a = first; a <= last; ++a) {
      if (!candidate[static_cast<size_t>(a - 1)]) continue;
      // The sphere test is strict (distance < radius); the slab test below is inclusive at both z
      // bounds.
      if (use_sphere && !(point_distance(centre[0], centre[1], centre[2], x[a - 1], y[a - 1], z[a - 1]) < radius))
        continue;
      if (use_slab && !(z[a - 1] >= zlo && z[a - 1] <= zhi)) continue;
      if (!atom_type_passes(o, w, a)) continue;
      // In RESIDUE mode one passing atom carries every candidate atom of its residue, while
      // non-candidates stay untouched. With value false (REMOVE) the same rule clears the flags.
      if (w.residue_mode) {
        for (int b = first; b <= last; ++b)
          if (candidate[static_cast<size_t>(b - 1)]) atom_selection_sets.picatm(b, k) = value;
      } else {
        atom_selection_sets.picatm(a, k) = value;
      }
    }
  }
}

// Flags the loops of the model in the current alignment.
void loop_search(const SelectionOptions& o, std::vector<unsigned char>& seg) {
  // o.model_entry is the model's column in ialn. A position counts as aligned when any column
  // before it holds a residue there. Without that column nothing is flagged.
  const AlignmentData& A = alignment_data;
  const int nres = model_residues.nres;
  const int m = o.model_entry;
  if (m < 1 || !A.ialn.allocated || m > A.ialn.ubound(2)) return;
  const int npos = std::min(A.naln, A.ialn.ubound(1));
  auto aligned = [&](int p) {
    for (int e = 1; e < m; ++e)
      if (A.ialn(p, e) > 0) return true;
    return false;
  };
  auto flag = [&](int a, int b) {
    for (int r = std::max(a, 1); r <= std::min(b, nres); ++r) seg[static_cast<size_t>(r - 1)] = 1;
  };
  // loop_ext[0] widens unaligned runs; loop_ext[1] widens deletion sites.
  const int e1 = o.loop_ext[0], e2 = o.loop_ext[1];
  // Unaligned runs of model residues.
  int last = 0;
  for (int p = 1; p <= npos; ++p) {
    const int r = A.ialn(p, m);
    if (r <= 0) continue;
    const bool al = aligned(p);
    if (!al && p != npos) continue;
    // A jump in model residues since the last aligned one is an unaligned run last+1..r-1, widened
    // by e1 on each side and kept only if its length lies within loop_len. Example: last = 10, r =
    // 16, e1 = 2 gives residues 9..17, length 9. At the final position an unaligned residue
    // extends the run to nres.
    if (r - last > 1) {
      const int start = std::max(1, last + 1 - e1);
      int end = std::min(nres, r - 1 + e1);
      if (p == npos && !al) end = nres;
      const int len = end - start + 1;
      if (len >= o.loop_len[0] && len <= o.loop_len[1]) flag(start, end);
    }
    last = r;
  }
  // Deletions: neighbouring model residues with template residues between.
  int prev_p = 0, prev_r = 0;
  for (int p = 1; p <= npos; ++p) {
    const int r = A.ialn(p, m);
    if (r <= 0) continue;
    // Skipped positions between two consecutive model residues mark a deletion. e2 = 1 flags just
    // prev_r..r, and each further unit widens both sides by one; these runs are not checked
    // against loop_len.
    if (prev_p > 0 && p - prev_p > 1) flag(std::max(1, prev_r - e2 + 1), std::min(nres, r + e2 - 1));
    prev_p = p;
    prev_r = r;
  }
}

std::string trimmed(sv s) { return std::string(trim(lstrip(s))); }

}  // namespace

void selatm(int out_unit, const SelectionOptions& o, int k) {
  // Without ALL the candidates are the atoms already in set k, so a search can only keep or drop
  // them. With INITIALIZE the set becomes the old atoms that pass; without it, passing atoms are
  // re-set (no change) or, with REMOVE, dropped. With ALL, passing atoms are added to the old set.
  AtomSelectionSets& S = atom_selection_sets;
  const int natm = model_atoms.natm, nres = model_residues.nres;
  const bool sphere = has_keyword(o.kind, "SPHERE");
  const bool sphere_segment = !sphere && has_keyword(o.kind, "SPHERE_SEGMENT");
  const bool loops = has_keyword(o.segment[0], "LOOPS");
  const bool all = has_keyword(o.scope, "ALL");
  const bool remove = has_keyword(o.status, "REMOVE");
  const bool initialize = has_keyword(o.status, "INITIALIZE");
  const bool value = !remove;
  // Both words together only raise message 580 and the run goes on. The set is cleared first and
  // matches are then cleared too, so it ends empty.
  if (initialize && remove) wrtmsg(580, "selatm");
  // Candidates.
  std::vector<unsigned char> candidate(static_cast<size_t>(std::max(natm, 1)), 0);
  int ncand = 0;
  if (all) {
    std::fill(candidate.begin(), candidate.end(), 1);
    ncand = natm;
  } else {
    // Duplicates and indices outside 1..natm in the old list are ignored.
    for (int q = 1; q <= S.nselatm[k]; ++q) {
      const int a = S.indats(q, k);
      if (a >= 1 && a <= natm && !candidate[static_cast<size_t>(a - 1)]) {
        candidate[static_cast<size_t>(a - 1)] = 1;
        ++ncand;
      }
    }
  }
  // The new flags start from the old set unless INITIALIZE.
  std::vector<int> old_list;
  for (int q = 1; q <= S.nselatm[k]; ++q) old_list.push_back(S.indats(q, k));
  // All flags are cleared and only the listed members restored (unless INITIALIZE), so flags for
  // atoms outside the list are dropped.
  for (int a = 1; a <= natm; ++a) S.picatm(a, k) = false;
  if (!initialize)
    for (int a : old_list)
      if (a >= 1 && a <= natm) S.picatm(a, k) = true;
  Words w{};
  w.sdch = has_keyword(o.atom_types, "SDCH");
  w.mnch = has_keyword(o.atom_types, "MNCH");
  w.atom_all = has_keyword(o.atom_types, "ALL");
  w.o_word = find_word(o.atom_types, "O") > 0;
  w.std_res = has_keyword(o.res_types, "STD");
  w.het = has_keyword(o.res_types, "HET");
  w.blk = has_keyword(o.res_types, "BLK");
  w.res_all = has_keyword(o.res_types, "ALL");
  w.residue_mode = has_keyword(o.mode, "RESIDUE");
  // The settings are echoed only at message level 2.
  const bool report = msglevel_on(2);
  if (report) {
    const std::string at = trimmed(o.atom_types), rt = trimmed(o.res_types), md = trimmed(o.mode),
                      st = trimmed(o.status);
    fmt_write(out_unit, "(/a,2i6,4(/2a))",
              {It(sv("Number of atoms to choose from, total          : ")), It(ncand), It(natm),
               It(sv("Atom types to be searched for (ATOM_TYPES)     : ")), It(at),
               It(sv("Residue types to be searched for (RES_TYPES)   : ")), It(rt),
               It(sv("Selection mode (SELECTION_MODE)                : ")), It(md),
               It(sv("What to do with atoms & sets (SELECTION_STATUS): ")), It(st)});
  }
  const std::span<const std::string> resnum = cspan(model_residues.resnum);
  const std::span<const std::string> chain = cspan(model_residues.chain);
  std::vector<int> every_residue(static_cast<size_t>(nres));
  for (int r = 1; r <= nres; ++r) every_residue[static_cast<size_t>(r - 1)] = r;
  if (sphere) {
    int ires = 0, iatom = 0;
    // INDEX takes the atom number from central[1]. Otherwise central[0] names a residue, and the
    // first of its atoms whose name matches central[1] becomes the centre.
    if (trim(o.central[0]) == "INDEX") {
      int idx = 0;
      // An unreadable number counts as 0 and is therefore reported as out of range.
      if (free_read_internal(o.central[1], {It(idx)}) != 0) idx = 0;
      if (idx >= 1 && idx <= natm) {
        iatom = idx;
        ires = model_atoms.iresatm(idx);
      } else {
        wrtmsg(460, "selatm", Msg().S(1, trim(o.central[0])));
      }
    } else {
      ires = residue_index_of_number_spec(o.central[0], resnum, chain, nres);
      if (ires < 1) {
        wrtmsg(460, "selatm", Msg().S(1, trim(o.central[0])));
      } else {
        const int first = model_residues.iatmr1(ires), last = residue_last(ires);
        for (int a = first; a <= last && iatom == 0; ++a)
          if (find_word(model_atoms.atmnam(a), o.central[1]) > 0) iatom = a;
        if (iatom == 0) wrtmsg(461, "selatm", Msg().S(1, trim(o.central[1])));
      }
    }
    if (report) {
      const std::string c1 = (o.central[0] + "      ").substr(0, 6), c2 = (o.central[1] + "      ").substr(0, 6);
      fmt_write(out_unit, "(a,2i6,2x,2a6/a,5f9.3)",
                {It(sv("SPHERE search; Central atom (2i,2a)            : ")), It(ires), It(iatom), It(c1), It(c2),
                 It(sv("Slab, sphere center translation (SLAB)         : ")), It(o.slab[0]), It(o.slab[1]),
                 It(o.slab[2]), It(o.slab[3]), It(o.slab[4])});
    }
    // Without a valid central atom the sphere selects nothing.
    if (iatom >= 1) {
      // Slab entries 2..4 shift the centre, and entries 0 and 1 bound z relative to the shifted
      // centre; e.g. centre z = 10 with entries -2 and 3 keeps 8 <= z <= 13.
      const float centre[3] = {model_atoms.x(iatom) + o.slab[2], model_atoms.y(iatom) + o.slab[3],
                               model_atoms.z(iatom) + o.slab[4]};
      mark_atoms(o, w, every_residue, candidate, true, centre, o.radius, true, centre[2] + o.slab[0],
                 centre[2] + o.slab[1], value, k);
    }
  } else {
    std::vector<unsigned char> seg(static_cast<size_t>(std::max(nres, 1)), 0);
    int first = 1, last = nres;
    if (!loops) {
      first = residue_index_of_number_spec(o.segment[0], resnum, chain, nres);
      // An unresolved start falls back to residue 1 and an unresolved end to nres; a start after
      // the end flags no residue.
      if (first < 1) first = 1;
      last = residue_index_of_number_spec(o.segment[1], resnum, chain, nres);
      if (last < 1) last = nres;
      for (int r = first; r <= last; ++r) seg[static_cast<size_t>(r - 1)] = 1;
    } else {
      loop_search(o, seg);
    }
    if (report) {
      if (loops) {
        const std::string s0 = trimmed(o.segment[0]);
        fmt_write(out_unit, "(2a)",
                  {It(sv(sphere_segment ? "SPHERE_SEGMENT search; residues in LOOPS only: "
                                        : "SEGMENT search; residues in LOOPS only: ")),
                   It(s0)});
      } else {
        auto label = [&](int r) {
          return r >= 1 && r <= nres ? residue_id_label(model_residues.resnum(r), model_residues.chain(r)[0])
                                     : std::string(7, ' ');
        };
        const std::string l1 = label(first), l2 = label(last);
        if (sphere_segment)
          fmt_write(out_unit, "(a,2i6,2x,2(a7,1x)/a,5f7.3)",
                    {It(sv("SPHERE_SEGMENT search; residue range (2i5,2a5)        : ")), It(first), It(last), It(l1),
                     It(l2), It(sv("Sphere radius                                         : ")), It(o.radius)});
        else
          fmt_write(out_unit, "(a,2i6,2x,2(a7,1x))",
                    {It(sv("SEGMENT search; residue range (2i5,2a5)        : ")), It(first), It(last), It(l1),
                     It(l2)});
      }
    }
    // Each atom of a flagged residue serves as a centre, and any candidate within radius of it
    // passes, searched over all residues. The cost is therefore the segment's atoms times all
    // atoms; re-marking an atom is harmless since the value is the same.
    if (sphere_segment) {
      for (int r = 1; r <= nres; ++r) {
        if (!seg[static_cast<size_t>(r - 1)]) continue;
        for (int a = model_residues.iatmr1(r); a <= residue_last(r); ++a) {
          const float centre[3] = {model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)};
          mark_atoms(o, w, every_residue, candidate, true, centre, o.radius, false, 0.0f, 0.0f, value, k);
        }
      }
    } else {
      std::vector<int> residues;
      for (int r = 1; r <= nres; ++r)
        if (seg[static_cast<size_t>(r - 1)]) residues.push_back(r);
      // A plain segment or LOOPS uses only atoms of the flagged residues, with no geometric test.
      mark_atoms(o, w, residues, candidate, false, nullptr, 0.0f, false, 0.0f, 0.0f, value, k);
    }
  }
  // The list from the flags, in atom order.
  int n = 0;
  // indats is rewritten from the flags in increasing atom order.
  for (int a = 1; a <= natm; ++a)
    if (S.picatm(a, k)) S.indats(++n, k) = a;
  S.nselatm[k] = n;
  wrtmsg(462, "selatm", Msg().I(1, n));
}

void picka2(int k) {
  // Walks residue by residue, rebuilding the list of set k in atom order and flagging each residue
  // that holds a selected atom.
  AtomSelectionSets& S = atom_selection_sets;
  const int nres = model_residues.nres, natm = model_atoms.natm;
  int n = 0;
  for (int r = 1; r <= nres; ++r) {
    S.picres(r, k) = false;
    const int last = r < nres ? model_residues.iatmr1(r + 1) - 1 : natm;
    for (int a = model_residues.iatmr1(r); a <= last; ++a)
      if (S.picatm(a, k)) {
        S.indats(++n, k) = a;
        S.picres(r, k) = true;
      }
  }
  // A count that differs from nselatm[k] writes a line to unit 6 and ends the run through
  // stop_error.
  if (n != S.nselatm[k]) {
    unit_write_record(6, "picka2, internal");
    stop_error();
  }
  S.nselatm[k] = n;
}

void pick_atoms(int out_unit, const SelectionOptions& o, int k) {
  selatm(out_unit, o, k);
  picka2(k);
}

void select_pseudo_atoms(int natm, int npseudo, const int* npsdatm, const int* ipsdatm, const int* indpsd) {
  // Works on set 1 only: nselatm_psd starts at the real count, and pseudo atom i is appended as
  // atom natm + i when its members meet the real selection. Its members are the npsdatm[i-1]
  // entries of indpsd starting at position ipsdatm[i-1]. nselatm[1] itself is unchanged.
  AtomSelectionSets& S = atom_selection_sets;
  const int nsel = S.nselatm[1];
  S.nselatm_psd = nsel;
  const int* list = S.indats.allocated ? S.indats.column(1) : nullptr;
  if (!list) return;
  // Appending stops once the list column is full, with no message; pseudo atoms without members
  // are skipped.
  const int cap = S.indats.ubound(1);
  for (int i = 1; i <= npseudo; ++i) {
    const int n = npsdatm[i - 1];
    if (n < 1 || S.nselatm_psd >= cap) continue;
    // Only the first nsel entries, the real atoms, are compared, so appended pseudo atoms never
    // pull in others.
    if (lists_intersect(indpsd + (ipsdatm[i - 1] - 1), n, list, nsel)) S.indats(++S.nselatm_psd, 1) = natm + i;
  }
}

void dispsel(int out_unit, int k) {
  // Prints nothing below message level 2.
  if (!msglevel_on(2)) return;
  const int nres = model_residues.nres;
  fmt_write(out_unit, "(//2a//a7,1x,a7,1x,a4,1x,a3,1x,a7,1x,a4,3x,a4)",
            {It(sv("List of segments of contiguous residues with at ")), It(sv("least one selected atom: ")),
             It(sv("SEGMENT")), It(sv("RESNUM")), It(sv("AA")), It(sv("---")), It(sv("RESNUM")), It(sv("AA")),
             It(sv("LEN"))});
  int run = 0;
  for (int r = 1; r <= nres; ++r) {
    // A run starts at a selected residue whose predecessor is not selected and extends while the
    // next one is; e.g. residues 3, 4, 5 and 9 selected print runs 3..5 (length 3) and 9..9
    // (length 1).
    if (!atom_selection_sets.picres(r, k) || (r > 1 && atom_selection_sets.picres(r - 1, k))) continue;
    int e = r;
    while (e < nres && atom_selection_sets.picres(e + 1, k)) ++e;
    ++run;
    const int len = e - r + 1;
    fmt_write(out_unit, "(i7,1x,a5,a1,a1,1x,a4,1x,a3,1x,a5,a1,a1,1x,a4,3x,i4)",
              {It(run), It(model_residues.resnum(r)), It(sv(":")), It(model_residues.chain(r)),
               It(model_residues.resnam(r)), It(sv("---")), It(model_residues.resnum(e)), It(sv(":")),
               It(model_residues.chain(e)), It(model_residues.resnam(e)), It(len)});
  }
  fmt_write(out_unit, "(/)", Items{});
}

}  // namespace trv
