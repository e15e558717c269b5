// The model writer dispatch and the mmCIF, GRASP, CHARMM and UHBD writers
// (module write_model_module, with the PDB writers of pdb_writer.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "libfiles/pdb_writer.h"

namespace trv {

// Writes the structure `s` (4-character residue names) in every format the
// format word names: PDB, MMCIF, GRASP, CHARMM, UHBD (whole words, any case,
// in that order).  The first format found is written to `file_name`; every
// further one to a file of its own: the name with its format's extension
// (".pdb", ".cif", ".grasp", ".crd", ".uhbd") in place of a known coordinate
// extension, or appended.  PDB and mmCIF write the atoms of `list`; GRASP,
// CHARMM and UHBD every atom.  A word naming no format writes nothing.
// Returns the number of files written.
int write_model(int unit, std::string_view file_name, const StructureView& s, std::string_view format,
                std::string_view header_text, std::span<const int> list, bool noter);

// The name under which `write_model` writes a format that is not the first
// one of its format word: the format's extension replaces a known coordinate
// extension of the name, or is appended; a name already used (`taken`) gets
// the extension appended.
std::string second_format_name(std::string_view file_name, std::string_view extension,
                               std::span<const std::string> taken);

// mmCIF: a data block with an _atom_site loop of the atoms of `list`
// (3-character residue names in `s`).  Message 568 under "wrmmcif".
void wrmmcif(int unit, std::string_view file_name, const StructureView& s, std::span<const int> list);
// GRASP: every atom with its radius and charge.  Message 566 under "wrgrasp".
void wrgrasp(int unit, std::string_view file_name, const StructureView& s);
// CHARMM coordinates (4-character residue names).  Message 566 under "wrchrm".
void wrchrm(int unit, std::string_view file_name, const StructureView& s);
// UHBD coordinates.  Message 567 under "wruhbd".
void wruhbd(int unit, std::string_view file_name, const StructureView& s);

// Sum of the first n charges (0.0 for n below 1).
float total_charge(std::span<const float> charge, int n);

// A value of a CIF table as it must be written: "." for an empty value,
// quoted when it holds blanks, quotes or starts like a CIF token.
std::string cif_value(std::string_view v);

}  // namespace trv
