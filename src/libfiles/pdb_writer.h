// PDB writers (module write_model_module, with the writers of
// model_writers.h): the header line, a structure as a PDB file, a structure
// for the multiple-structure commands, and a transformed copy of a PDB file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/structure_view.h"

namespace trv {

// The writers read a StructureView (data/structure_view.h): natm, nres,
// coordinates, temperature factors, charges, radii, atom names, the elements
// the atoms keep (where they keep one), residue of each atom, residue names
// (3 characters for PDB, mmCIF, GRASP and UHBD files, 4 for CHARMM files),
// numbers and chains, and the segments.

// The residue of atom ia (1-based) as the PDB-style writers write it: its
// index (`known` when that is one of the structure's residues), name (3
// characters; "UNK" when unknown), number (5 characters; blank) and chain
// (1 character; blank).
struct AtomResidueFields {
  int index = 0;
  bool known = false;
  std::string name, number, chain;
};
AtomResidueFields atom_residue_fields(const StructureView& s, int ia);

// Opens a coordinate file for writing as every model writer does (through
// the checked, safe output of shell/output_files.h, under the name less a
// final ".Z"); false when it cannot be opened (message given).
bool open_model_file(int unit, std::string_view file_name);
// Completes the file opened by `open_model_file`; false when any write
// failed (message given; an older file of that name is then untouched).
bool close_model_file(int unit);

// The numbers of one atom that a writer puts in its records: which of them
// (coordinates always; temperature factor, radius, charge as the format has
// them) and the width and decimals of their fields.  A width of 0 means the
// number is written in free form (only a finite value is asked); -1 that it
// is not written.
struct NumberFields {
  int xyz_width = 8, xyz_decimals = 3;
  int b_width = -1, b_decimals = 0;
  int radius_width = -1, radius_decimals = 0;
  int charge_width = -1, charge_decimals = 0;
  bool b_capped = true;                    // temperature factors above 999.99 are written as 999.99
  // The atom's serial number (its index): in `serial_width` columns, past
  // their decimal range in the hybrid-36 form of PDB files or, without
  // `serial_hybrid36`, not at all; 0: free form or not written.
  int serial_width = 5;
  bool serial_hybrid36 = true;
  // The residue's index (CHARMM and UHBD records), decimal in so many
  // columns; -1: not written.
  int residue_index_width = -1;
};
// True when every listed atom's numbers fit their fields, and its residue
// number field holds no asterisks.  Otherwise the file is refused before it
// is opened: message 228 names the file and the first atom that does not fit
// (a number the format cannot hold would otherwise be written as asterisks,
// which no reader takes back).
bool numbers_fit(std::string_view file_name, const StructureView& s, std::span<const int> list,
                 const NumberFields& f);
// The atoms 1 to s.natm, for the writers that write every atom.
std::span<const int> all_atoms(const StructureView& s);

// The TER record that ends segment `segno` after atom ia (PDB and GRASP
// files); `line` is the record's line number.  Serial, segment and line
// numbers past their columns' decimal range are in the hybrid-36 form (a
// segment or line number beyond even that leaves its columns blank).
void write_segment_ter(int unit, int ia, std::string_view resn, std::string_view rnum, int segno, int line);

// The chemical element of an atom as far as its name and residue tell:
// the letter after a leading digit, a two-letter symbol when the residue is
// the ion of that name (ZN in ZN, CA in CA), otherwise the first letter.
std::string atom_element(std::string_view atom_name, std::string_view residue_name);
// The element of an atom that may keep one: the symbol it keeps, otherwise
// `atom_element`.
std::string kept_atom_element(ElementSymbol kept, std::string_view atom_name, std::string_view residue_name);
// The element of atom ia (1-based) of a structure whose residue the writers
// name `residue_name`: `kept_atom_element` of the element the view keeps.
std::string structure_atom_element(const StructureView& s, int ia, std::string_view residue_name);

// Columns 77-78 of an atom record: the element symbol right-adjusted.
std::string element_field(std::string_view atom_name, std::string_view residue_name);
// The same from the element symbol (`atom_element`) already found.
std::string element_field_of(std::string_view element);

// Columns 13-16 of an atom record: a 4-character name fills them, as does a
// name beginning with a digit or naming a two-letter element; any other name
// starts in column 14.  No name is cut.
std::string pdb_atom_field(std::string_view atom_name, std::string_view residue_name);
// The same from the atom's element symbol (`atom_element`) already found.
std::string pdb_atom_field_of(std::string_view atom_name, std::string_view element);

// "EXPDTA    MODEL, TREVANIX Version  <release> <date and time>" on an open unit.
void pdbhead(int unit);

// Writes the atoms of `list` (atom indices, in order) as a PDB file: header
// line, the header text when it is not blank, ATOM/HETATM records (columns
// 73-76 the segment number and "SG", 77-78 the element symbol of
// `structure_atom_element`, which also places the name), TER after
// a segment's last atom (not after the structure's last atom, not after a
// HETATM record, never with `noter`), END.  Message 568 under "wrpdb2".
void wrpdb2(int unit, std::string_view file_name, const StructureView& s, std::string_view header_text,
            std::span<const int> list, bool noter);

// Writes atoms 1..natm with occupancy 1.00, B 0.00, "1TRV" and the element;
// TER after the atoms of `ter_list` (unless `noter`).  Message 567 under "wrchrm".
void wrpdb(int unit, std::string_view file_name, const StructureView& s, std::span<const int> ter_list, bool noter);

// True when the two names (blanks stripped, environment variables expanded)
// are equal or name one existing file.
bool same_file(std::string_view a, std::string_view b);

// Copies PDB file `in_file` to `out_file` with every ATOM/HETATM record's
// coordinates replaced by R p + t (R column by column).  The output starts
// with the header line.  An output that is the input file itself is refused
// (message 571); returns 0 when written, 1 otherwise.
int wrpdb3(int in_unit, int out_unit, std::string_view in_file, std::string_view out_file, const float r[9],
           const float t[3]);

}  // namespace trv
