// The identity table of the current alignment: pairwise identities on the
// log, and the distances 100 - % identity as a labelled integer matrix file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

// Prints the legend and the identity table of entries 1..n of the alignment
// text caln (naln positions): residue counts on the diagonal, identical
// residues above it, % identity (of the shorter sequence) below it; then
// turns `work` (n x n at least) into the symmetric distance table (100 - %
// identity, 0 on the diagonal) and writes it to `file_name` on `file_unit`
// (the checked writer).  Returns 0, or 1 when the file could not be written.
int id_table(int file_unit, int log_unit, const Array2<char>& caln, int naln, std::span<const std::string> labels,
             int n, std::string_view file_name, Array2<int>& work);

// The label of an entry in the identity table: the first 6 characters of its
// code, "@" and the smaller of |resolution| and 9.9 in F3.1.
std::string id_table_label(std::string_view code, float resolution);

}  // namespace trv
