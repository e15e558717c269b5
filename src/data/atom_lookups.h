// Atom lookups inside the model: a residue's atom range, atoms found by name,
// topology-style atom names ([N:][+|-|#|*]NAME, relative to a list of
// residues), atom classes of the atom-type restraints and atom-type names.
//
// Arrays are passed as 0-based spans standing for the 1-based elements of the
// shared arrays: element i of `iatmr1` is iatmr1[i - 1].  The residues of the
// model own contiguous atom ranges: residue i owns atoms iatmr1(i) to
// iatmr1(i + 1) - 1, the last residue the atoms up to the atom count.
//
// Nothing found gives 0 (atom, residue, class), "UNDF" (atom-type name) or
// false; the caller decides whether to report it.  Atom names are compared as
// whole blank-delimited words, so leading and trailing blanks never matter.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace trv {

// ---- Residue-atom arithmetic (i in 1..nres) --------------------------------

// natm for the last residue, else iatmr1(i + 1) - 1.
int residue_last_atom(std::span<const int> iatmr1, int nres, int natm, int i);
// Number of atoms of residue i (0 for two neighbours with equal first atoms).
int residue_atom_count(std::span<const int> iatmr1, int i, int nres, int natm);
// out[k] = residue_last_atom of list[k], k = 0..n-1.
void last_atoms_of_residues(std::span<const int> list, int n, std::span<const int> iatmr1, int nres, int natm,
                            std::span<int> out);
// The first atom of residue i whose name holds `name` as a whole word; 0 when
// none.  The atom range is clipped to 1..natm and to the extent of `atmnam`.
int atom_index_in_residue(std::string_view name, int i, std::span<const std::string> atmnam,
                          std::span<const int> iatmr1, int nres, int natm);
// The atom an ion or a water (a group of the one atom `name`) takes its place
// from in a template residue of its own type whose atom names are `names`
// (result 1-based): the atom of its name; else the residue's only atom; else
// its only atom that is no hydrogen, or of several such the only one whose
// name starts with the letter `name` starts with (a water's oxygen named OW
// or OH2 beside a virtual site).  0 when none is that one.
int one_atom_group_template_atom(std::string_view name, std::span<const std::string> names);
// Element i of a real array.
float real_at_index(std::span<const float> a, int i);

// ---- Name tests and atom types ---------------------------------------------

// True for the backbone names O, OT1, OT2, C, CA and N (blanks ignored).
bool is_backbone_atom_name(std::string_view name);
// The atom-type list's name of iattyp(i); "UNDF" when i is outside 1..natm or
// the type is outside the list.
std::string atom_type_name(int i, int natm, std::span<const int> iattyp);
// True when i lies in 1..n and v(i) is not `undefined_atom_type`.
bool index_has_defined_entry(int i, std::span<const int> v, int n);

// ---- Topology-style names --------------------------------------------------

// Parses "[N:][+|-|#|*]NAME": N the residue number in the list (0 when not
// given), shift -1 ("-"), 1 ("+"), 2 ("#") or 0, `name` the bare atom name.
// Digits count as N only when a ":" follows them directly and their value is
// not 0; otherwise the whole text is the name part.  A text shorter than 4
// characters gives message 247 first.
void atmparse2(std::string_view spec, int& n, int& shift, std::string& name);
// The residue index list(N) + shift (N = 0 counting as 1) of a topology-style
// name, and its bare atom name.  N above the list count gives message 283
// (routine "iresinda", I1 the count, I2 list(1)) and 0.  The result may lie
// outside 1..nres; callers test it.
int atom_index_of_spec(std::string_view spec, std::span<const int> list, int n, std::string& name);
// The atom of a topology-style name in the model, through the contiguous atom
// range of its residue; 0 when the residue is outside 1..nres or lacks it.
int atom_index_of_named_spec(std::string_view spec, std::span<const std::string> atmnam, int natm,
                             std::span<const int> iatmr1, std::span<const int> list, int n, int nres);
// As atom_index_of_named_spec, searching all atoms by their residue index
// (does not rely on contiguous residues).
int find_spec_atom_in_list(std::string_view spec, std::span<const std::string> atmnam, int natm,
                           std::span<const int> iresatm, std::span<const int> list, int n, int nres);
// Looks up specs[0..k-1] into out[0..k-1]: mode 0 through
// atom_index_of_named_spec, any other mode through find_spec_atom_in_list.  A
// specification beginning with a blank gives message 247 ("fndatms") and is
// looked up all the same.  `all_found`: every result above 0.
void fndatms(std::span<const std::string> atmnam, std::span<const int> iresatm, std::span<const int> iatmr1,
             int natm, int nres, std::span<const std::string> specs, int k, std::span<int> out,
             std::span<const int> list, int n, bool& all_found, int mode);

// ---- Lookups over the whole model ------------------------------------------

// out[i-1] = the first atom of residue i (1..nres) named `name`, 0 when none.
// A residue whose first atom lies outside 1..natm gives message 284 and 0.
// When the name is a backbone name and fewer than nres residues have it,
// message 285 (nres, the number found, the name) once at the end.
void fndatmi(int nres, int natm, std::span<const std::string> atmnam, std::span<const int> iatmr1,
             std::string_view name, std::span<int> out);

// ---- Atom classes ----------------------------------------------------------

// The class (iatmgrp) of the first member of `atom_class_library` whose key
// equals trimmed residue name + ":" + atom name without leading blanks; 0 when
// none, with message 286 unless the residue is non-standard or the atom a
// hydrogen.
int iatmcls(std::string_view resnam, std::string_view atmnam);
// iatta(i) = iatmcls(resnam(iresatm(i)), atmnam(i)) for every atom, then the
// atoms of both residues of each disulfide bridge take the classes listed
// under the residue name "CSS".  `ss_pairs[k - 1]` holds the two residues of
// bridge k (k = 1..nss), as `disulfide_list` stores them from index 1 on.
void assign_atom_classes(std::span<const std::string> resnam, std::span<const std::string> atmnam, int natm,
                         int nres, std::span<const int> iresatm, std::span<int> iatta, int nss,
                         std::span<const std::array<int, 2>> ss_pairs, std::span<const int> iatmr1);

}  // namespace trv
