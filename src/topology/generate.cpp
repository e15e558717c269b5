// Topology generation: the model's residues, atoms, interaction lists,
// internal coordinates and segments from its alignment entry and the residue
// topology library.
#include <algorithm>
#include <string>
#include <vector>

#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/atom_lookups.h"
#include "data/atom_types.h"
#include "data/residue_types.h"
#include "libfiles/pdb_writer.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/atom_files.h"
#include "structure/getdata.h"
#include "topology/patch_internal.h"
#include "topology/patch_module.h"

namespace trv {

using namespace topo;

namespace {

// The residue number field (number in 4 columns, blank insertion code):
// hybrid-36 past 9,999, as PDB files number their residues; asterisks only
// past the form's range, which the writers refuse.
std::string residue_number_text(int i) {
  const std::string s = hybrid36_text(i, 4);
  return (s.empty() ? std::string("****") : s) + " ";
}

// A new atom of residue r at the end of the model, the atom arrays grown
// when full; 0 when they cannot grow (message 223 under `routine`).  The name
// is copied first: growing may move the array it points into.
int new_atom(int r, std::string_view name, const char* routine) {
  ModelAtoms& A = model_atoms;
  const std::string atom_name = fixed_len(strip(name), ATOM_NAME_LEN);
  if (A.natm + 1 > atom_capacity() && !ensure_model_atoms(A.natm + 1)) {
    wrtmsg(223, routine, Msg().I(1, A.natm + 1).I(2, atom_capacity()).S(1, "MAXATM"));
    return 0;
  }
  const int a = ++A.natm;
  init_new_atom(a);
  A.iresatm(a) = r;
  A.atmnam(a) = atom_name;
  A.element(a) = ElementSymbol{};
  return a;
}

}  // namespace

void refresh_segment_last_atoms() {
  ModelSegments& S = model_segments;
  const ModelResidues& R = model_residues;
  const int natm = model_atoms.natm;
  for (int s = 1; s <= std::min(S.nsegm, S.capacity()); ++s) {
    const int r = S.last_residue[static_cast<size_t>(s)];
    S.last_atom[static_cast<size_t>(s)] =
        (r < 1 || r > R.nres) ? 0 : (r < R.nres ? std::min(R.iatmr1(r + 1) - 1, natm) : natm);
  }
}

void addatms(std::span<const int> list, int entry, bool patch_mode, const ResidueTopologyLibrary& L,
             int atom_model) {
  if (list.empty() || entry < 1 || !L.rtf_natoms.allocated || entry > L.rtf_natoms.ubound()) return;
  ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  ClassLookup classes;
  const int natm_contig = contig_atoms();
  for (int k = 1; k <= L.rtf_natoms(entry); ++k) {
    const std::string& spec = L.rtf_atom_name(k, entry);
    int a = 0, r = list[0];
    std::string bare(strip(spec));
    if (!patch_mode) {
      if (list.size() > 1) wrtmsg(247, "addatms");
      a = new_atom(r, bare, "addatms");
    } else {
      a = resolve_name(spec, list, natm_contig, r, bare);
      if (r == 0) {
        // The name points outside the model or across a segment end: no
        // residue can take the atom.
        wrtmsg(247, "addatms", Msg().I(1, entry).I(2, k));
        continue;
      }
      if (a == 0) a = new_atom(r, bare, "addatms");
    }
    if (a == 0) continue;
    const int t = atom_type_index(L.rtf_atom_type(k, entry));
    A.iattyp(a) = t;
    A.iatta(a) = classes(R.resnam(A.iresatm(a)), A.atmnam(a));
    A.charge(a) = L.rtf_atom_charge(k, entry);
    A.radii(a) = type_radius(t, atom_model);
  }
}

void addatms2(int i, int entry_residue, int model_entry, std::span<const int> templates, int atom_model) {
  ModelAtoms& A = model_atoms;
  const AlignmentData& D = alignment_data;
  const AlignedStructures& S = aligned_structures;
  use_structure_data(0);
  if (A.natm + 1 > atom_capacity() && !ensure_model_atoms(A.natm + 1)) {
    wrtmsg(223, "addatms2", Msg().I(1, A.natm + 1).I(2, atom_capacity()).S(1, "MAXATM"));
    return;
  }
  const int first_new = A.natm + 1;
  ClassLookup classes;
  const bool entry_ok = model_entry >= 1 && D.invaln.allocated && model_entry <= D.invaln.ubound(2) &&
                        entry_residue >= 1 && entry_residue <= D.invaln.ubound(1);
  const int pos = entry_ok ? D.invaln(entry_residue, model_entry) : 0;
  for (const int t : templates) {
    if (pos < 1 || t < 1 || t > D.ialn.ubound(2) || pos > D.ialn.ubound(1)) continue;
    if (!S.accepts.allocated || t > S.accepts.ubound() || !S.accepts(t)) continue;
    const int tr = D.ialn(pos, t);
    if (tr < 1 || tr > D.nresn(t) || tr > S.iatmr1n.ubound(1)) continue;
    const int natmt = S.natmn(t);
    const int a1 = S.iatmr1n(tr, t);
    const int a2 = tr < D.nresn(t) ? S.iatmr1n(tr + 1, t) - 1 : natmt;
    for (int a = a1; a <= a2; ++a) {
      if (a < 1 || a > natmt || a > S.atmnamn.ubound(1)) {
        wrtmsg(299, "addatms2", Msg().I(1, a).I(2, natmt));
        continue;
      }
      const std::string name(strip(S.atmnamn(a, t)));
      bool known = false;
      for (int b = first_new; b <= A.natm && !known; ++b) known = strip(A.atmnam(b)) == name;
      if (known || name.empty()) continue;
      const int n = new_atom(i, name, "addatms2");
      if (n == 0) continue;
      A.iattyp(n) = undefined_atom_type;
      // The model's residue is BLK: the atom keeps its template element (a
      // calcium named CA stays calcium).
      A.element(n) = element_symbol(kept_atom_element(S.elementn(a, t), name, S.resnamn(tr, t)));
      A.iatta(n) = classes(model_residues.resnam(i), A.atmnam(n));
      A.charge(n) = 0.0f;
      A.radii(n) = type_radius(undefined_atom_type, atom_model);
    }
  }
  if (A.natm < first_new) wrtmsg(646, "addatms2", Msg().I(1, static_cast<int>(templates.size())));
}

bool mktop(bool append, std::span<const int> templates, int model_entry, std::span<const std::string> names,
           std::span<const int> entry_residues, const ResidueTopologyLibrary& L, int atom_model) {
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  ModelSegments& S = model_segments;
  if (!append) A.natm = R.nres = S.nsegm = 0;
  const int natm0 = A.natm, nres0 = R.nres, nseg0 = S.nsegm;
  const int len = static_cast<int>(names.size());
  S.reserve_segments(S.nsegm + 1);
  if (R.nres + len > residue_capacity() && !ensure_model_residues(R.nres + len)) {
    wrtmsg(223, "mktop", Msg().I(1, R.nres + len).I(2, residue_capacity()).S(1, "MAXRES"));
    return false;
  }
  const int s = ++S.nsegm;
  S.first_residue[static_cast<size_t>(s)] = R.nres + 1;
  S.last_residue[static_cast<size_t>(s)] = R.nres + len;
  const int first = R.nres + 1;
  R.nres += len;
  for (int k = 1; k <= len; ++k) {
    const int i = first + k - 1;
    R.resnam(i) = fixed_len(names[static_cast<size_t>(k - 1)], RESIDUE_NAME_LEN);
    const int type = restyp_from_name4(R.resnam(i));
    R.irestyp(i) = type;
    R.resnum(i) = residue_number_text(i);
    R.chain(i).assign(CHAIN_ID_LEN, ' ');
    R.iatmr1(i) = A.natm + 1;
    if (type == 0) {
      wrtmsg(260, "mktop", Msg().S(1, trim(R.resnam(i))).I(1, i));
      continue;
    }
    if (type == residue_type_library.block_type) {
      const int er = static_cast<size_t>(k) <= entry_residues.size() ? entry_residues[static_cast<size_t>(k - 1)] : 0;
      addatms2(i, er, model_entry, templates, atom_model);
    } else {
      const int list[1] = {i};
      addatms(list, type, false, L, atom_model);
    }
  }
  if (A.natm == natm0) {
    R.nres = nres0;
    S.nsegm = nseg0;
    return false;
  }
  S.last_atom[static_cast<size_t>(s)] = A.natm;
  return true;
}

namespace {

// True when residue r holds every main-chain atom (N, CA, C, O) that patch
// `name` sets or deletes.  The default terminal patches rebuild the ends of
// a peptide chain; on a residue without a main chain (a water, an ion, a
// ligand) they would add a stray N and CA or take its O.  An unknown patch
// counts as fitting: `patch` reports it.
bool holds_patched_main_chain(int r, std::string_view name, const ResidueTopologyLibrary& L) {
  const int entry = restyp_from_name4(fixed_len(name, 4));
  if (entry < 1 || !L.rtf_defined.allocated || entry > L.rtf_defined.ubound() || !L.rtf_defined(entry)) return true;
  const int list[1] = {r};
  auto present = [&](std::string_view spec) {
    int residue = 0;
    std::string bare;
    const int a = resolve_name(spec, list, contig_atoms(), residue, bare);
    const std::string_view word = strip(bare);
    return a > 0 || !(word == "N" || word == "CA" || word == "C" || word == "O");
  };
  for (int k = 1; k <= L.rtf_natoms(entry); ++k)
    if (!present(L.rtf_atom_name(k, entry))) return false;
  for (int k = 1; k <= L.rtf_ndeleted_atoms(entry); ++k)
    if (!present(L.rtf_deleted_atom(k, entry))) return false;
  return true;
}

}  // namespace

void genseg(bool append, bool default_patches, std::span<const int> templates, int model_entry,
            std::span<const std::string> names, std::span<const int> entry_residues, const ResidueTopologyLibrary& L,
            int atom_model) {
  if (!mktop(append, templates, model_entry, names, entry_residues, L, atom_model)) return;
  mkilst(append, L);
  derive_lists(L.rtf_auto_angles, L.rtf_auto_dihedrals);
  segment_ics(append, L);
  const ModelSegments& S = model_segments;
  if (default_patches) {
    // The ends of the segment's peptide chain: waters, ions and ligands that
    // follow (or precede) the amino acids in one chain of a template are not
    // its terminus, so the patches go to the first and last amino acid.  A
    // segment of no amino acid keeps its own ends.
    int first = S.first_residue[static_cast<size_t>(S.nsegm)];
    int last = S.last_residue[static_cast<size_t>(S.nsegm)];
    int first_aa = first, last_aa = last;
    while (first_aa <= last && !is_amino_acid_type(model_residues.irestyp(first_aa))) ++first_aa;
    while (last_aa >= first_aa && !is_amino_acid_type(model_residues.irestyp(last_aa))) --last_aa;
    if (first_aa <= last_aa) {
      first = first_aa;
      last = last_aa;
    }
    const int e1 = model_residues.irestyp(first);
    if (e1 >= 1 && e1 <= L.rtf_first_patch.ubound() && L.rtf_first_patch(e1) != "NONE" &&
        holds_patched_main_chain(first, L.rtf_first_patch(e1), L)) {
      fmt_write(6, "()", {});
      const int list[1] = {first};
      patch(list, L.rtf_first_patch(e1), L, atom_model);
    }
    const int e2 = model_residues.irestyp(last);
    if (e2 >= 1 && e2 <= L.rtf_last_patch.ubound() && L.rtf_last_patch(e2) != "NONE" &&
        holds_patched_main_chain(last, L.rtf_last_patch(e2), L)) {
      fmt_write(6, "()", {});
      const int list[1] = {last};
      patch(list, L.rtf_last_patch(e2), L, atom_model);
    }
  }
  refresh_dihedral_table();
  if (msglevel_on(2)) write_counts("genseg______> segment topology constructed from sequence and RTF:");
}

namespace {

bool is_patch_type(int t, const ResidueTopologyLibrary& L) {
  return t >= 1 && L.rtf_is_patch.allocated && t <= L.rtf_is_patch.ubound() && L.rtf_is_patch(t);
}

bool buildable_type(int t, const ResidueTopologyLibrary& L) {
  if (t < 1) return false;
  if (t == residue_type_library.block_type) return true;
  return L.rtf_defined.allocated && t <= L.rtf_defined.ubound() && L.rtf_defined(t) && !is_patch_type(t, L) &&
         L.rtf_natoms.allocated && t <= L.rtf_natoms.ubound() && L.rtf_natoms(t) > 0;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// A letter in quotes, so that a blank shows in a message.
std::string quoted_letter(char c) { return std::string("'") + c + "'"; }

// The first other entry (not `e`, nor the "_fix_pos" marks) that holds one of
// the twenty amino acids at alignment position `pos`; 0 when none does.
int entry_with_amino_acid_at(int pos, int e, std::span<const std::string> codes) {
  const AlignmentData& D = alignment_data;
  if (pos < 1 || !D.ialn.allocated || pos > D.ialn.ubound(1)) return 0;
  const int n = std::min({static_cast<int>(codes.size()), D.ialn.ubound(2), D.nresn.ubound()});
  for (int t = 1; t <= n; ++t) {
    if (t == e || strip(codes[static_cast<size_t>(t - 1)]) == "_fix_pos") continue;
    const int tr = D.ialn(pos, t);
    if (tr < 1 || tr > D.nresn(t) || tr > D.irestypn.ubound(1)) continue;
    if (is_amino_acid_type(D.irestypn(tr, t))) return t;
  }
  return 0;
}

// Atoms first..first+count-1 of residue `tr` of entry `t` in the loaded
// structure data; false when the entry's structure is not loaded.
bool loaded_residue_atoms(int t, int tr, int& first, int& count) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& D = alignment_data;
  first = count = 0;
  if (!S.accepts.allocated || t > S.accepts.ubound() || !S.accepts(t)) return false;
  const int nres = D.nresn(t), natm = S.natmn(t);
  if (tr < 1 || tr > nres || tr > S.iatmr1n.extent(1)) return false;
  first = S.iatmr1n(tr, t);
  count = residue_atom_count(std::span<const int>(S.iatmr1n.column(t), static_cast<size_t>(S.iatmr1n.extent(1))), tr,
                             nres, natm);
  return first >= 1 && count >= 1 && first + count - 1 <= natm;
}

// True when every template residue aligned with a block residue of entry e
// names each of its atoms once.  A block residue takes its atoms by name, so
// two atoms of one name (a sulfate whose oxygens are all O1, as some tools
// write groups) would keep only the first: message 845 for each such
// template residue instead, naming the template, its residue and the name.
bool block_atom_names_distinct(int e, std::span<const int> templates, std::string_view model_code,
                               std::span<const std::string> codes) {
  const AlignmentData& D = alignment_data;
  const AlignedStructures& S = aligned_structures;
  const int block = residue_type_library.block_type;
  bool distinct = true;
  const int nres_e = std::min(D.nresn(e), D.irestypn.ubound(1));
  for (int r = 1; r <= nres_e; ++r) {
    if (D.irestypn(r, e) != block || r > D.invaln.ubound(1)) continue;
    const int pos = D.invaln(r, e);
    for (const int t : templates) {
      if (pos < 1 || t < 1 || t > D.ialn.ubound(2) || pos > D.ialn.ubound(1)) continue;
      const int tr = D.ialn(pos, t);
      int first = 0, count = 0;
      if (!loaded_residue_atoms(t, tr, first, count)) continue;
      std::vector<std::string_view> seen;
      for (int a = first; a < first + count; ++a) {
        const std::string_view name = strip(S.atmnamn(a, t));
        if (name.empty()) continue;
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
          seen.push_back(name);
          continue;
        }
        distinct = false;
        const std::string residue = std::string(trim(S.resnamn(tr, t))) + " " + std::string(strip(S.resnumn(tr, t)));
        wrtmsg(845, "gener",
               Msg()
                   .I(1, pos)
                   .S(1, strip(model_code))
                   .S(2, static_cast<size_t>(t) <= codes.size() ? strip(codes[static_cast<size_t>(t - 1)]) : "")
                   .S(3, residue)
                   .S(4, name));
        break;
      }
    }
  }
  return distinct;
}

bool loaded_atom_named(int t, int first, int count, std::string_view name) {
  for (int b = first; b < first + count; ++b)
    if (strip(aligned_structures.atmnamn(b, t)) == name) return true;
  return false;
}

bool loaded_main_chain(int t, int first, int count) {
  return loaded_atom_named(t, first, count, "N") && loaded_atom_named(t, first, count, "CA") &&
         loaded_atom_named(t, first, count, "C");
}

// What a template residue of type `tt` is opposite a letter of the model: a
// gap, an amino acid (the twenty and the ambiguity codes B and Z), a hetero
// group, or a block or unknown residue ('.', 'X') whose atoms tell: an amino
// acid's main chain (a modified residue read from HETATM records), one atom
// of an ion or water, or a ligand.
enum class Opposite { gap, amino_acid, group, ask_structure };

Opposite kind_opposite(int tt) {
  if (tt < 1 || tt == residue_type_library.gap_type || tt == residue_type_library.break_type) return Opposite::gap;
  if (is_amino_acid_type(tt) || tt == restyp_from_code('B') || tt == restyp_from_code('Z')) return Opposite::amino_acid;
  if (tt == residue_type_library.block_type || tt == restyp_from_code('X')) return Opposite::ask_structure;
  return Opposite::group;
}

// The name of what residue `tr` of entry `t` (type `tt`) is: its name in the
// loaded structure, else its type's.
std::string group_name(int t, int tr, int tt) {
  const AlignedStructures& S = aligned_structures;
  int first = 0, count = 0;
  if (loaded_residue_atoms(t, tr, first, count) && tr <= S.resnamn.extent(1)) {
    const std::string_view name = strip(S.resnamn(tr, t));
    if (!name.empty()) return std::string(name);
  }
  return std::string(trim(restyp_name4(tt)));
}

// The templates of model entry `e`: the other entries of a structure type
// (not the "_fix_pos" marks, nor sequences, which give no atom).
bool template_entry(int t, int e, std::span<const std::string> codes) {
  return t != e && strip(codes[static_cast<size_t>(t - 1)]) != "_fix_pos" && is_structure_entry(t);
}

// True when the atom file of every structure entry of the alignment is
// found (looked for without a message).  What only a template's atoms tell
// beyond the letters is read only then: a missing file is left to the
// commands that need the atoms, which report it.
bool structure_files_found(const GenerationRequest& req) {
  const int n = std::min(static_cast<int>(req.codes.size()), alignment_data.nresn.ubound());
  for (int t = 1; t <= n; ++t) {
    if (!is_structure_entry(t)) continue;
    const size_t k = static_cast<size_t>(t - 1);
    const std::string_view field = k < req.atom_files.size() ? std::string_view(req.atom_files[k]) : "";
    if (!filexs(entry_atom_file(req.dirs, field, req.codes[k], -1))) return false;
  }
  return true;
}

}  // namespace

int model_residue_type(char letter, const ResidueTopologyLibrary& L) {
  const int own = restyp_from_code(letter);
  if (buildable_type(own, L)) return own;
  // A letter that stands for a standard residue: the ambiguity and rare codes,
  // and a lower-case letter that names no type of its own.  Any other letter
  // keeps its meaning, and a hetero group without a topology cannot be built.
  static constexpr char parents[][2] = {{'X', 'A'}, {'B', 'N'}, {'Z', 'Q'}, {'U', 'C'}, {'O', 'K'}, {'J', 'L'}};
  const char upper = upper_char(letter);
  const auto parent =
      std::find_if(std::begin(parents), std::end(parents), [&](const auto& p) { return p[0] == upper; });
  const bool ambiguity_code = parent != std::end(parents) && !is_lower(letter);
  if (!ambiguity_code && !(own == 0 && is_lower(letter))) return 0;
  const int t = restyp_from_code(upper);
  if (buildable_type(t, L)) return t;
  if (parent == std::end(parents)) return 0;
  const int standard = restyp_from_code((*parent)[1]);
  return buildable_type(standard, L) ? standard : 0;
}

void gener(const GenerationRequest& req, const ResidueTopologyLibrary& L) {
  AlignmentData& D = alignment_data;
  if (req.alignment_empty) wrtmsg(654, "gener");
  const int e = find_word_last(strip(req.model_code), req.codes);
  const int ncodes = static_cast<int>(req.codes.size());
  if (e < 1 || !D.nresn.allocated || e > D.nresn.ubound()) {
    wrtmsg(593, "gener", Msg().S(1, strip(req.model_code)));
    return;
  }
  const int nres_e = std::min(D.nresn(e), D.irestypn.ubound(1));
  // The residue type each letter of the entry is built as; a letter that
  // cannot be built stops the generation before the model is touched.
  // (With no library in memory, message 589, nothing is built at all.)
  std::vector<int> built(static_cast<size_t>(std::max(nres_e, 0)) + 1, 0);
  const std::span<const bool> defined = cspan(L.rtf_defined);
  const bool library = std::find(defined.begin(), defined.end(), true) != defined.end();
  bool buildable = true;
  const int nentries = std::min({ncodes, D.ialn.allocated ? D.ialn.ubound(2) : 0, D.nresn.ubound()});
  // The residue of entry t at alignment position pos, 0 for none.
  auto residue_at = [&](int pos, int t) {
    if (pos < 1 || pos > D.ialn.ubound(1)) return 0;
    const int tr = D.ialn(pos, t);
    return tr >= 1 && tr <= D.nresn(t) && tr <= D.irestypn.ubound(1) ? tr : 0;
  };
  // The templates' atoms are read when a letter faces a block or unknown
  // residue, whose atoms tell what it is.
  bool loaded = false;
  // Whether every structure entry's atom file is found: looked up once.
  int files_found = -1;
  auto structure_files_here = [&]() {
    if (files_found < 0) files_found = structure_files_found(req) ? 1 : 0;
    return files_found == 1;
  };
  auto load_templates = [&]() {
    if (loaded) return;
    loaded = true;
    int naln = alignment_data.naln;
    rdabrk(req.unit, 1, req.alignment_empty, naln, ncodes, req.codes, req.dirs, req.water, req.hetero, req.hydrogen,
           MAX_ENTRY_SEGMENTS, {req.atom_files, {}});
    alignment_data.naln = naln;
  };
  for (int r = 1; r <= nres_e && library; ++r) {
    const int type = model_residue_type(D.ccaln(r, e), L);
    const int pos = D.invaln(r, e);
    // An ion or a water opposite its own group: the template residue's atoms
    // tell which one it takes its place from.
    const bool one_atom = !one_atom_group(type, L).empty();
    const bool checked = is_amino_acid_type(type) || one_atom;
    for (int t = 1; t <= nentries && checked && !loaded; ++t)
      if (const int tr = template_entry(t, e, req.codes) ? residue_at(pos, t) : 0;
          tr > 0 && (kind_opposite(D.irestypn(tr, t)) == Opposite::ask_structure ||
                     (one_atom && D.irestypn(tr, t) == type && structure_files_here())))
        load_templates();
  }
  for (int r = 1; r <= nres_e && library; ++r) {
    const char letter = D.ccaln(r, e);
    const int own = restyp_from_code(letter);
    if (is_patch_type(own, L)) wrtmsg(479, "gener", Msg().I(1, own).I(2, e));
    const int type = model_residue_type(letter, L);
    built[static_cast<size_t>(r)] = type;
    // A hetero-group letter opposite an amino acid of a template is a protein
    // residue written in lower case (or a misplaced group): refused, since
    // the letter keeps its meaning.
    const int pos = D.invaln(r, e);
    const int t = is_nonstandard_type(own) && !is_patch_type(own, L) ? entry_with_amino_acid_at(pos, e, req.codes) : 0;
    if (t > 0) {
      buildable = false;
      const int tr = D.ialn(pos, t);
      wrtmsg(834, "gener",
             Msg()
                 .I(1, pos)
                 .I(2, tr)
                 .S(1, strip(req.model_code))
                 .S(2, quoted_letter(letter))
                 .S(3, strip(req.codes[static_cast<size_t>(t - 1)]))
                 .S(4, std::string(trim(restyp_name4(D.irestypn(tr, t))))));
    } else if (type == 0) {
      buildable = false;
      wrtmsg(832, "gener", Msg().I(1, pos).I(2, r).S(1, strip(req.model_code)).S(2, quoted_letter(letter)));
    } else if (is_amino_acid_type(type)) {
      // An amino acid opposite a ligand, an ion or a water of a template
      // would be built from whatever atoms of the group carry its names.
      for (int u = 1; u <= nentries; ++u) {
        const int tr = template_entry(u, e, req.codes) ? residue_at(pos, u) : 0;
        if (tr == 0) continue;
        const Opposite k = kind_opposite(D.irestypn(tr, u));
        int first = 0, count = 0;
        if (k == Opposite::gap || k == Opposite::amino_acid) continue;
        // A residue whose structure is not read cannot tell: it is let be.
        if (k == Opposite::ask_structure &&
            (!loaded_residue_atoms(u, tr, first, count) || loaded_main_chain(u, first, count)))
          continue;
        buildable = false;
        wrtmsg(842, "gener",
               Msg()
                   .I(1, pos)
                   .I(2, tr)
                   .S(1, strip(req.model_code))
                   .S(2, quoted_letter(letter))
                   .S(3, strip(req.codes[static_cast<size_t>(u - 1)]))
                   .S(4, group_name(u, tr, D.irestypn(tr, u))));
        break;
      }
    } else if (const std::string_view atom = one_atom_group(type, L); !atom.empty()) {
      // An ion or a water takes its place (starting coordinates and place
      // restraints) from the aligned template residue: one of its own group,
      // whose one atom (a water's oxygen) it takes whatever its name, or a
      // copied group of one atom of the ion's or water's atom name.
      int facing = 0;    // the first template holding something else
      int atomless = 0;  // the first template holding the group without such an atom
      bool placed = false, templates = false;
      for (int u = 1; u <= nentries && !placed; ++u) {
        if (!template_entry(u, e, req.codes)) continue;
        templates = true;
        const int tr = residue_at(pos, u);
        if (tr == 0) continue;
        const int tt = D.irestypn(tr, u);
        const Opposite k = kind_opposite(tt);
        if (k == Opposite::gap) continue;
        int first = 0, count = 0;
        if (tt == type) {
          // A residue whose structure is not read cannot tell: it is let be.
          placed =
              !loaded_residue_atoms(u, tr, first, count) ||
              one_atom_group_template_atom(atom, std::span<const std::string>(&aligned_structures.atmnamn(first, u),
                                                                              static_cast<size_t>(count))) > 0;
          if (!placed && atomless == 0) atomless = u;
          continue;
        }
        placed = k == Opposite::ask_structure && loaded_residue_atoms(u, tr, first, count) && count == 1 &&
                 loaded_atom_named(u, first, count, atom);
        if (!placed && facing == 0) facing = u;
      }
      if (placed || !templates) continue;
      buildable = false;
      const std::string shown = quoted_letter(letter) + " (" + std::string(trim(restyp_name4(type))) + ")";
      if (atomless > 0) {
        const AlignedStructures& S = aligned_structures;
        const int tr = D.ialn(pos, atomless);
        int first = 0, count = 0;
        loaded_residue_atoms(atomless, tr, first, count);
        std::string residue =
            group_name(atomless, tr, type) + " " + std::string(strip(S.resnumn(tr, atomless))) + " (atoms";
        for (int b = first; b < first + count; ++b) residue += " " + std::string(strip(S.atmnamn(b, atomless)));
        wrtmsg(861, "gener",
               Msg()
                   .I(1, pos)
                   .S(1, strip(req.model_code))
                   .S(2, shown)
                   .S(3, strip(req.codes[static_cast<size_t>(atomless - 1)]))
                   .S(4, residue + ")"));
      } else if (facing == 0) {
        wrtmsg(840, "gener", Msg().I(1, pos).S(1, strip(req.model_code)).S(2, shown));
      } else {
        const int tr = D.ialn(pos, facing);
        wrtmsg(841, "gener",
               Msg()
                   .I(1, pos)
                   .I(2, tr)
                   .S(1, strip(req.model_code))
                   .S(2, shown)
                   .S(3, strip(req.codes[static_cast<size_t>(facing - 1)]))
                   .S(4, group_name(facing, tr, D.irestypn(tr, facing))));
      }
    }
  }
  if (!buildable) return;
  for (int r = 1; r <= nres_e && library; ++r) {
    const int type = built[static_cast<size_t>(r)];
    if (type == restyp_from_code(D.ccaln(r, e))) continue;
    wrtmsg(831, "gener",
           Msg()
               .I(1, D.invaln(r, e))
               .I(2, r)
               .S(1, strip(req.model_code))
               .S(2, quoted_letter(D.ccaln(r, e)))
               .S(3, std::string(trim(restyp_name4(type)))));
    D.irestypn(r, e) = type;
  }
  const int block = residue_type_library.block_type;
  bool has_block = false;
  for (int r = 1; r <= nres_e && block > 0; ++r) has_block = has_block || D.irestypn(r, e) == block;
  std::vector<int> templates;
  if (has_block) {
    if (ncodes < 2) wrtmsg(477, "gener", Msg().I(1, ncodes));
    if (e != ncodes) wrtmsg(478, "gener");
    for (int t = 1; t <= ncodes - 1; ++t) templates.push_back(t);
    if (!templates.empty()) {
      int naln = alignment_data.naln;
      rdabrk(req.unit, 1, req.alignment_empty, naln, ncodes - 1, req.codes, req.dirs, req.water, req.hetero,
             req.hydrogen, MAX_ENTRY_SEGMENTS, {req.atom_files, {}});
      alignment_data.naln = naln;
      if (!block_atom_names_distinct(e, templates, req.model_code, req.codes)) return;
    }
  }
  if (!req.append) {
    model_atoms.natm = model_residues.nres = model_segments.nsegm = 0;
    ModelTopology& T = model_topology;
    T.nbnd = T.nang = T.ndih = T.nimp = 0;
    internal_coordinate_table.nic = 0;
    disulfide_list.nssb = 0;
  }
  const int nseg = std::min(D.nsegmn(e), D.iress1n.ubound(1));
  std::vector<std::string> names;
  std::vector<int> entry_residues;
  for (int s = 1; s <= nseg; ++s) {
    names.clear();
    entry_residues.clear();
    const int r1 = std::max(D.iress1n(s, e), 1), r2 = std::min(D.iress2n(s, e), nres_e);
    for (int r = r1; r <= r2; ++r) {
      const int type = library ? built[static_cast<size_t>(r)] : D.irestypn(r, e);
      names.push_back(restyp_name4(type));
      entry_residues.push_back(r);
    }
    genseg(s > 1 || req.append, req.default_patches, templates, e, names, entry_residues, L, req.atom_model);
  }
  refresh_segment_last_atoms();
}

int report_template_gaps(const GenerationRequest& req) {
  const AlignmentData& D = alignment_data;
  AlignedStructures& S = aligned_structures;
  const int e = find_word_last(strip(req.model_code), req.codes);
  const int ncodes = static_cast<int>(req.codes.size());
  if (e < 1 || !D.nresn.allocated || e > D.nresn.ubound() || !D.ialn.allocated) return 0;
  const int nentries = std::min({ncodes, D.ialn.ubound(2), D.nresn.ubound()});
  std::vector<int> templates;
  for (int t = 1; t <= nentries; ++t)
    if (template_entry(t, e, req.codes)) templates.push_back(t);
  if (templates.empty() || !structure_files_found(req)) return 0;
  int naln = alignment_data.naln;
  rdabrk(req.unit, 1, req.alignment_empty, naln, ncodes, req.codes, req.dirs, req.water, req.hetero, req.hydrogen,
         MAX_ENTRY_SEGMENTS, {req.atom_files, {}});
  alignment_data.naln = naln;
  std::erase_if(templates, [&](int t) { return t > S.accepts.ubound() || !S.accepts(t); });
  for (const int t : templates) {
    const int nres = std::min(D.nresn(t), S.idsta1.extent(1));
    const auto col = [&](auto& a) { return std::span(a.column(t), static_cast<size_t>(a.extent(1))); };
    fndatmi(nres, S.natmn(t), col(S.atmnamn), col(S.iatmr1n), "CA", col(S.idsta1));
  }
  const auto residue = [&](int r, int t) { return residue_name_label(S.resnamn(r, t), S.resnumn(r, t), S.chainn(r, t)); };
  // A pair the model joins (one segment of the model entry) whose template
  // residues follow each other in the template's row: the row marks no
  // residue between them.  (Template residues aligned with a gap of the
  // target between them are a deletion the alignment shows.)  The model
  // joins two amino acids only, by a peptide bond: an ion, water or ligand
  // after the chain (a calcium, whose one atom is named CA) is joined to
  // nothing, and an amino acid of the target faces no such group of a
  // template.
  const int nseg = std::min(D.nsegmn(e), D.iress2n.ubound(1));
  const auto segment_end = [&](int r) {
    for (int s = 1; s <= nseg; ++s)
      if (D.iress2n(s, e) == r) return true;
    return false;
  };
  std::vector<TemplateGap> gaps = target_template_gaps(e, templates, PEPTIDE_CA_LIMIT);
  const auto amino_acid = [&](int position) {
    const int r = D.ialn(position, e);
    return r >= 1 && r <= D.irestypn.ubound(1) && is_amino_acid_type(D.irestypn(r, e));
  };
  std::erase_if(gaps, [&](const TemplateGap& g) {
    return g.next_residue != g.residue + 1 || segment_end(D.ialn(g.position, e)) || !amino_acid(g.position) ||
           !amino_acid(g.next_position);
  });
  for (const TemplateGap& g : gaps) {
    // Residues of two chains that no TER record parts are one segment of
    // the file: a '/' in both rows parts them.
    const bool two_chains = S.chainn(g.residue, g.entry) != S.chainn(g.next_residue, g.entry);
    const std::string pair = residue(g.residue, g.entry) + ", " + residue(g.next_residue, g.entry);
    const std::string advice = two_chains ? "they are of two chains, which '/' parts in both rows"
                                          : "in its row '-' for missing residues, or '/'";
    wrtmsg(862, "act54",
           Msg()
               .I(1, g.position)
               .I(2, g.next_position)
               .S(1, strip(req.codes[static_cast<size_t>(g.entry - 1)]))
               .S(2, pair)
               .S(3, advice)
               .S(4, strip(req.model_code))
               .R(1, g.distance));
  }
  return static_cast<int>(gaps.size());
}

}  // namespace trv
