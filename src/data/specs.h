// Residue and atom specifications, their labels, atom-name lists and the
// force-field atom types of the model's atoms.
//
// Residue specification: "!" and an absolute residue index, or
// RESNUM[$K][:CHAIN] - a residue number (at most 20 characters), an optional
// signed offset K and an optional chain id (the one character after ":").  A
// specification without ":" has a blank chain id and matches only residues
// whose chain id is blank.  The offset moves from the residue found, clamped
// to the model.  Atom specification: ATOM:RESNUM[$K][:CHAIN].
//
// Labels: a residue is "RESNUM:C" (7 characters, the residue number without
// its trailing blanks), "UNDEFD" for a specification that names no residue;
// an atom is "NAME:" followed by its residue label (12 characters).
//
// Arrays are 0-based spans standing for the 1-based shared arrays (element i
// of `resnum` is resnum[i - 1]); chain ids are one-character texts (an empty
// one counts as blank).  Unresolved specifications give 0 or "UNDEFD".
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

constexpr int RESIDUE_SPEC_NUMBER_LEN = 20;  // number part of a residue specification
constexpr int RESIDUE_LABEL_LEN = 7;
constexpr int ATOM_LABEL_LEN = 12;

// The chain id of a one-character text (blank for an empty one).
inline char chain_char(std::string_view s) { return s.empty() ? ' ' : s[0]; }

// ---- Residue specifications ---------------------------------------------------

// Number part (before ":" and "$", at most 20 characters), chain id (the
// character after the first ":", blank when none) and offset K (the text after
// the first "$" as the nearest integer, 0 when it is not a number).
void split_residue_spec(std::string_view spec, std::string& number, char& chain, int& offset);
// The residue number, blanks ignored, is a whole word of the number part and
// the chain ids are equal.
bool residue_matches(std::string_view number, char chain, std::string_view resnum, char res_chain);
// The first matching residue moved by K and clamped to 1..nres; 0 when none.
int residue_index_of_number_spec(std::string_view spec, std::span<const std::string> resnum,
                                 std::span<const std::string> chain, int nres);
// "!n" gives n (not clamped; 0 when n is not a number); anything else as
// residue_index_of_number_spec.
int residue_index_of_spec(std::string_view spec, std::span<const std::string> resnum,
                          std::span<const std::string> chain, int nres);
// The label of residue_index_of_spec; "UNDEFD" outside 1..nres.
std::string residue_name_of_spec(std::string_view spec, std::span<const std::string> resnum,
                                 std::span<const std::string> chain, int nres);
// The residue number and chain of the residue a specification names (moved by
// K and clamped), or the split parts themselves when no residue matches.
void residue_number_chain_of_spec(std::string_view spec, std::string& number, char& chain_id,
                                  std::span<const std::string> resnum, std::span<const std::string> chain,
                                  int nres);
std::string residue_id_label(std::string_view resnum, char chain);                       // 7 characters
std::string atom_id_label(std::string_view atom_name, std::string_view resnum, char chain);  // 12 characters
// out[k] = residue_index_of_number_spec(specs[k]) for k < m; every 0 gives
// message 277 with the residue specification.
void iresinda(std::span<const std::string> specs, int m, std::span<int> out, std::span<const std::string> resnum,
              std::span<const std::string> chain, int nres);

// ---- Atom specifications -----------------------------------------------------------

// The atom of "NAME:RESIDUE" (0 when none) and, in `ires`, its residue (0
// when none).  A ":" missing or first gives message 278; the residue is then
// looked up from the whole specification and no atom is found.
int indxatm2(std::string_view spec, std::span<const std::string> resnum, std::span<const std::string> chain,
             int nres, std::span<const std::string> atmnam, std::span<const int> iatmr1, int natm, int& ires);
// indxatm2 of specs[k] into out[k] for k < m; `all_found`: every atom above 0.
void atom_indices_of_specs(std::span<const std::string> specs, int m, std::span<int> out, bool& all_found,
                           std::span<const std::string> resnum, std::span<const std::string> chain, int nres,
                           std::span<const std::string> atmnam, std::span<const int> iatmr1, int natm);
// Every atom of the residue whose name matches the pattern before ":" ("#"
// standing for a digit), in atom order; at most out.size() are stored and
// `count` is their number (0 when the residue is not found).  Leading blanks
// of the atom specification are ignored; a ":" missing or first gives message 278.
void indxatm3(std::string_view spec, std::span<int> out, int& count, std::span<const std::string> resnum,
              std::span<const std::string> chain, int nres, std::span<const std::string> atmnam,
              std::span<const int> iatmr1, int natm);

// ---- Atom-name lists --------------------------------------------------------------

// Lists of different lengths give message 245 (k, m); otherwise the first
// position i where q[i] is not a whole word of p[i] gives message 246.
void compatm(std::span<const std::string> p, int m, std::span<const std::string> q, int k);

// ---- Atom types -----------------------------------------------------------------------

// The first atom type of the atom-type list whose name holds `name` as a
// whole word; 0 when none.
int atom_type_index(std::string_view name);
// "CT2" for a name beginning with C, "N", "O", "H", "S" for N, O, H, S, and
// "C" for anything else (leading blanks ignored).
std::string element_type_of_name(std::string_view atom_name);
// The force-field atom type of an atom of residue type `restyp`: from the
// entry of the residue topology library, or from the element when no library
// has been read or the residue is the block residue (message 280 once for each
// `warned` flag, which the caller keeps), or when the entry lacks the atom
// (message 279, not for terminal oxygens nor once `warned` is set).
int iup2crm(std::string_view atom_name, int restyp, int& warned);

}  // namespace trv
