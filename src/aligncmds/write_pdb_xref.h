// Residue cross-reference file (code 105): internal residue index, PDB
// residue number with chain id, and 3-letter residue name of each model
// residue in a range.
#pragma once

#include <span>
#include <string>

namespace trv {

// Writes the file `file_name` on `unit` for the residues from the one named
// by `first` to the one named by `last` (residue specifications; "!" with
// an index names that residue when it is in 1..nres).  A specification that
// names no residue is replaced by the label of residue 1 (`first`) or of the
// last residue (`last`).  A model without residues gives message 450 and no
// file.  Returns 0 when the file was written.
int write_pdb_xref(int unit, std::string_view file_name, std::span<const std::string> resnum,
                   std::span<const std::string> chain, std::span<const std::string> resnam, int nres,
                   std::string& first, std::string& last);

}  // namespace trv
