// Residue and atom specifications, labels, atom-name lists and atom types.
#include "data/specs.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/model_io_state.h"
#include "data/atom_types.h"
#include "data/residue_topology.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Residue i is 1-based, so its chain id is chain[i - 1]; an index past the end of the chain array
// reads as a blank chain id, like an empty text.
inline char chain_at(std::span<const std::string> chain, int i) {
  return static_cast<size_t>(i) <= chain.size() ? chain_char(chain[static_cast<size_t>(i - 1)]) : ' ';
}

// Residues that can be searched: 1..nres within the extents of both arrays.
inline int searchable(int nres, std::span<const std::string> resnum, std::span<const std::string> chain) {
  // The search never goes past the shorter array: nres 50 with 40 residue numbers and 45 chain ids
  // searches 40 residues, nres 30 stays 30, and a negative nres comes back unchanged, so the
  // callers' loops run zero times.
  const size_t m = std::min(resnum.size(), chain.size());
  return static_cast<size_t>(std::max(nres, 0)) <= m ? nres : static_cast<int>(m);
}

// The first residue matching the split parts, 0 when none.
int first_matching_residue(std::string_view number, char chain_id, std::span<const std::string> resnum,
                           std::span<const std::string> chain, int nres) {
  const int n = searchable(nres, resnum, chain);
  // A linear scan from residue 1, so among duplicate numbers in one chain the lowest index wins.
  for (int i = 1; i <= n; ++i)
    if (residue_matches(number, chain_id, resnum[static_cast<size_t>(i - 1)], chain_at(chain, i))) return i;
  return 0;
}

inline int clamp_residue(int i, int offset, int nres) {
  // Widened to 64 bits so i + offset cannot overflow before clamping: i 3 with offset -5 in 10
  // residues gives 1, with offset 20 gives 10. Callers reach this only with nres >= 1, as
  // std::clamp needs its lower bound not above its upper one.
  const int64_t r = static_cast<int64_t>(i) + offset;
  return static_cast<int>(std::clamp<int64_t>(r, 1, nres));
}

// The residue test words of the atom-type rules.
constexpr std::string_view TERMINAL_OXYGENS = "OT1 OT2 OT OXT";

// The position of an atom name (as a whole word) among the atoms of the
// topology entry of residue type t; 0 when the entry lacks it.
int topology_atom_index(int t, std::string_view atom_name) {
  const ResidueTopologyLibrary& T = residue_topology_library;
  if (t < 1 || t > T.rtf_natoms.extent() || t > T.rtf_atom_name.extent(2)) return 0;
  const int n = std::min(T.rtf_natoms(t), T.rtf_atom_name.extent(1));
  if (n <= 0) return 0;
  // The names of entry t are one column of the 2-D name array, taken as its first n elements; the
  // result is the 1-based position of the word, used as the row of rtf_atom_type.
  return find_word_in_list(atom_name, std::span<const std::string>(T.rtf_atom_name.column(t), static_cast<size_t>(n)));
}

}  // namespace

// ---- Residue specifications ------------------------------------------------------

void split_residue_spec(std::string_view spec, std::string& number, char& chain, int& offset) {
  const size_t colon = spec.find(':');
  // Only the first ":" counts: "12A$-2:B" gives chain B, and "12:" with nothing after the colon
  // gives a blank chain.
  chain = (colon != std::string_view::npos && colon + 1 < spec.size()) ? spec[colon + 1] : ' ';
  std::string_view num = colon == std::string_view::npos ? spec : spec.substr(0, colon);
  // Reset first, so a spec without "$" gets 0. Trace "12A$-2:B": the part "12A$-2" splits at "$"
  // into offset -2 and number "12A"; "12$x" leaves offset 0.
  offset = 0;
  const size_t dollar = num.find('$');
  if (dollar != std::string_view::npos) {
    if (str_to_int(num.substr(dollar + 1), offset) != 0) offset = 0;
    num = num.substr(0, dollar);
  }
  number.assign(num.substr(0, std::min<size_t>(num.size(), RESIDUE_SPEC_NUMBER_LEN)));
}

bool residue_matches(std::string_view number, char chain, std::string_view resnum, char res_chain) {
  // The chain id is compared exactly, so a spec with a blank chain never matches a residue of
  // chain A.
  return chain == res_chain && find_word(number, resnum) > 0;
}

int residue_index_of_number_spec(std::string_view spec, std::span<const std::string> resnum,
                                 std::span<const std::string> chain, int nres) {
  if (nres <= 0) return 0;
  std::string number;
  char chain_id = ' ';
  int offset = 0;
  split_residue_spec(spec, number, chain_id, offset);
  const int i = first_matching_residue(number, chain_id, resnum, chain, nres);
  // The offset moves only from a residue that was found; a spec matching nothing gives 0 whatever
  // its offset.
  return i == 0 ? 0 : clamp_residue(i, offset, nres);
}

int residue_index_of_spec(std::string_view spec, std::span<const std::string> resnum,
                          std::span<const std::string> chain, int nres) {
  // Leading blanks are skipped only to find "!": " !5" gives 5, but a number spec is passed on
  // unstripped.
  const std::string_view s = lstrip(spec);
  if (!s.empty() && s[0] == '!') {
    int i = 0;
    // "!999" in a 10-residue model gives 999 and "!x" gives 0, so callers range-check the result
    // themselves.
    if (str_to_int(s.substr(1), i) != 0) return 0;
    return i;
  }
  return residue_index_of_number_spec(spec, resnum, chain, nres);
}

std::string residue_name_of_spec(std::string_view spec, std::span<const std::string> resnum,
                                 std::span<const std::string> chain, int nres) {
  const int i = residue_index_of_spec(spec, resnum, chain, nres);
  // This single range test turns both an unresolved spec (0) and an out-of-range "!" index into
  // "UNDEFD".
  if (i < 1 || i > searchable(nres, resnum, chain)) return fixed_len("UNDEFD", RESIDUE_LABEL_LEN);
  return residue_id_label(resnum[static_cast<size_t>(i - 1)], chain_at(chain, i));
}

void residue_number_chain_of_spec(std::string_view spec, std::string& number, char& chain_id,
                                  std::span<const std::string> resnum, std::span<const std::string> chain,
                                  int nres) {
  int offset = 0;
  split_residue_spec(spec, number, chain_id, offset);
  const int i = first_matching_residue(number, chain_id, resnum, chain, nres);
  // With no match, number and chain_id keep the split parts, the number already cut to 20
  // characters, and the offset is ignored.
  if (i == 0) return;
  const int r = clamp_residue(i, offset, nres);
  // "10$2:A" gives the stored number and chain of the residue two places after the first residue
  // 10 of chain A, clamped to the model.
  number = resnum[static_cast<size_t>(r - 1)];
  chain_id = chain_at(chain, r);
}

std::string residue_id_label(std::string_view resnum, char chain) {
  // " 12 " in chain A gives "12:A", held in 7 characters.
  std::string s(trim(resnum));
  s += ':';
  s += chain;
  return fixed_len(s, RESIDUE_LABEL_LEN);
}

std::string atom_id_label(std::string_view atom_name, std::string_view resnum, char chain) {
  std::string s(trim(atom_name));
  s += ':';
  // The residue part is the fixed 7-character residue label, not the bare number and chain.
  s += residue_id_label(resnum, chain);
  return fixed_len(s, ATOM_LABEL_LEN);
}

void iresinda(std::span<const std::string> specs, int m, std::span<int> out, std::span<const std::string> resnum,
              std::span<const std::string> chain, int nres) {
  for (int k = 0; k < m; ++k) {
    const std::string& s = specs[static_cast<size_t>(k)];
    // Each spec is resolved on its own; a failure writes message 277 and leaves 0 in out[k], and
    // the loop goes on to fill all m entries.
    const int i = residue_index_of_number_spec(s, resnum, chain, nres);
    out[static_cast<size_t>(k)] = i;
    if (i == 0) wrtmsg(277, "iresinda", Msg().S(1, trim(s)));
  }
}

// ---- Atom specifications -----------------------------------------------------------

int indxatm2(std::string_view spec, std::span<const std::string> resnum, std::span<const std::string> chain,
             int nres, std::span<const std::string> atmnam, std::span<const int> iatmr1, int natm, int& ires) {
  const size_t colon = spec.find(':');
  // "CA:12:A" gives atom name "CA" and residue spec "12:A"; ":12" still looks up residue "12" and
  // "CA12" looks up the whole text, but neither finds an atom.
  const bool usable = colon != std::string_view::npos && colon > 0;
  if (!usable) wrtmsg(278, "indxatm2", Msg().S(1, trim(spec)));
  const std::string_view residue = colon == std::string_view::npos ? spec : spec.substr(colon + 1);
  ires = residue_index_of_number_spec(residue, resnum, chain, nres);
  if (ires == 0 || !usable) return 0;
  return atom_index_in_residue(spec.substr(0, colon), ires, atmnam, iatmr1, nres, natm);
}

void atom_indices_of_specs(std::span<const std::string> specs, int m, std::span<int> out, bool& all_found,
                           std::span<const std::string> resnum, std::span<const std::string> chain, int nres,
                           std::span<const std::string> atmnam, std::span<const int> iatmr1, int natm) {
  all_found = true;
  for (int k = 0; k < m; ++k) {
    int ires = 0;
    const int a = indxatm2(specs[static_cast<size_t>(k)], resnum, chain, nres, atmnam, iatmr1, natm, ires);
    out[static_cast<size_t>(k)] = a;
    // Any atom index of 0 or less clears all_found; with m = 0 it stays true.
    if (a <= 0) all_found = false;
  }
}

void indxatm3(std::string_view spec, std::span<int> out, int& count, std::span<const std::string> resnum,
              std::span<const std::string> chain, int nres, std::span<const std::string> atmnam,
              std::span<const int> iatmr1, int natm) {
  count = 0;
  const std::string_view s = lstrip(spec);
  const size_t colon = s.find(':');
  // A ":" at position 0 is reported but the lookup goes on with an empty pattern; only a missing
  // ":" ends here with count 0.
  if (colon == std::string_view::npos || colon == 0) {
    wrtmsg(278, "indxatm3", Msg().S(1, trim(spec)));
    if (colon == std::string_view::npos) return;
  }
  const int r = residue_index_of_number_spec(s.substr(colon + 1), resnum, chain, nres);
  if (r <= 0 || static_cast<size_t>(r) > iatmr1.size()) return;
  // The atoms of residue r run from its first atom to one before the next residue's first atom, or
  // to natm for the last, never past atmnam: with first atoms {1, 9, 17}, three residues and natm
  // 24, residue 2 covers 9..16 and residue 3 covers 17..24.
  const long first = std::max(iatmr1[static_cast<size_t>(r - 1)], 1);
  long last = natm;
  if (r < nres && static_cast<size_t>(r) < iatmr1.size()) last = std::min<long>(last, iatmr1[static_cast<size_t>(r)] - 1L);
  last = std::min<long>(last, static_cast<long>(atmnam.size()));
  if (last < first) return;
  const auto names = atmnam.subspan(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  count = match_digit_pattern_list(s.substr(0, colon), names, out);
  // Matches are positions within the residue's slice; adding first - 1 turns slice position 2 of
  // residue 2 above into model atom 10.
  for (int k = 0; k < count; ++k) out[static_cast<size_t>(k)] += static_cast<int>(first) - 1;
}

// ---- Atom-name lists --------------------------------------------------------------

void compatm(std::span<const std::string> p, int m, std::span<const std::string> q, int k) {
  // A length mismatch is reported, k before m, and ends the comparison; the messages are the only
  // result.
  if (m != k) {
    wrtmsg(245, "compatm", Msg().I(1, k).I(2, m));
    return;
  }
  for (int i = 1; i <= m; ++i) {
    const std::string& a = p[static_cast<size_t>(i - 1)];
    const std::string& b = q[static_cast<size_t>(i - 1)];
    // Only the first mismatching position is reported; later positions are not checked.
    if (find_word(a, b) == 0) {
      wrtmsg(246, "compatm", Msg().I(1, i).S(1, trim(a)).S(2, trim(b)));
      return;
    }
  }
}

// ---- Atom types -----------------------------------------------------------------------

int atom_type_index(std::string_view name) {
  const RadiiLibrary& L = radii_library;
  const int n = std::min(L.ntypes, L.names.extent());
  if (n <= 0) return 0;
  return find_word_in_list(name, std::span<const std::string>(L.names.begin_ptr(), static_cast<size_t>(n)));
}

std::string element_type_of_name(std::string_view atom_name) {
  const std::string_view s = lstrip(atom_name);
  // Only the first character after leading blanks decides, case included: "CA" and "CL" give
  // "CT2", "ca", "Fe" or an empty name give "C".
  switch (s.empty() ? ' ' : s[0]) {
    case 'C': return "CT2";
    case 'N': return "N";
    case 'O': return "O";
    case 'H': return "H";
    case 'S': return "S";
    default: return "C";
  }
}

int iup2crm(std::string_view atom_name, int restyp, int& warned) {
  // A type below 1 is reported but not rejected; with a topology library read it then fails the
  // entry lookup and goes on to the element fallback.
  if (restyp < 1) wrtmsg(237, "iup2crm", Msg().I(1, restyp));
  if (residue_topology_library.rtf_read_count == 0 || restyp == residue_type_library.block_type) {
    const std::string type = element_type_of_name(atom_name);
    // Message 280 is written only while the caller's flag is 0, and this is the only line that
    // sets it.
    if (warned == 0) {
      wrtmsg(280, "iup2crm", Msg().S(1, trim(atom_name)).S(2, type));
      warned = 1;
    }
    const int t = atom_type_index(type);
    if (t == 0) wrtmsg(281, "iup2crm", Msg().I(1, restyp).S(1, trim(atom_name)).S(2, type));
    return t;
  }
  const int a = topology_atom_index(restyp, atom_name);
  // The type name stored in the entry is looked up in the atom-type list; a name missing there
  // returns 0 without a message.
  if (a > 0) return atom_type_index(residue_topology_library.rtf_atom_type(a, restyp));
  // Terminal oxygens such as "OXT" are exempt from message 279, and once warned is set no atom
  // gets it.
  if (find_word(TERMINAL_OXYGENS, atom_name) == 0 && warned == 0)
    wrtmsg(279, "iup2crm", Msg().I(1, restyp).S(1, trim(atom_name)));
  const int t = atom_type_index(element_type_of_name(atom_name));
  // An element type without an atom type gives 0 with message 247 here, 281 in the block branch.
  if (t == 0) wrtmsg(247, "iup2crm");
  return t;
}

}  // namespace trv
