// Support of the command actions: the TOP variables of the alignment slots,
// the largest structure of a list of codes, and the residue range of a
// command's residue-range variable.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"
#include "shell/top_vocabulary.h"

namespace trv {

// The alignment slots' variables: slot 1 has ALIGN_CODES, ATOM_FILES and
// ALIGNMENT_ENTRY_COUNT, slot 2 REFERENCE_CODES, REFERENCE_ATOM_FILES and
// REFERENCE_ENTRY_COUNT.

// The values of a string or integer variable (as many as the last statement
// gave); empty before the variable exists.
std::span<const std::string> str_values(TopVarId<std::string> v);
std::span<const int> int_values(TopVarId<int> v);

// Sets the number of values of the slot's code and atom-file variables and
// its entry count to n (slot 1 for selector 1, slot 2 for any other).
void updcod(int n, int slot);

// The largest number of residues among the atom files of codes[0..n-1]
// (files[k] receives the atom file of code k; message 217 with severity 1 for
// a code without one).  An atom file that cannot be read gives message 378
// and does not count.  0 for an empty list.  With `most_atoms`, also the
// largest number of atom records that count in one file.
int get_naln(int unit, std::string_view dirs, std::span<const std::string> codes, int n, bool water, bool hetero,
             bool hydrogen, std::span<std::string> files,
             int* most_atoms = nullptr);

// A residue range as read from a coordinate file: first and last residue
// number (5 characters) and chain, and the atom file of an alignment entry
// named by the range (150 characters).
struct ResidueRangeSpec {
  std::string first = std::string(5, ' ');
  std::string last = std::string(5, ' ');
  char first_chain = ' ';
  char last_chain = ' ';
  std::string file_name;
};

// Turns the two values of a residue-range variable into `out`.  A value names
// an alignment entry when it holds no ":", is not blank and does not begin
// with "!"; anything else is a residue specification, resolved against the
// model's residues (resnum, chain, nres).  An entry named by the second value
// gives the file name; an entry named by the first gives the range that the
// alignment records for it (range(1..2, e), alnchn(1..2, e)).  An entry code
// that matches none of codes[0..ncodes-1], or any entry code while the
// alignment is deleted, gives message 592; what it would set is left as it was.
void getchnrng(std::string_view spec1, std::string_view spec2, int alignment_deleted,
               std::span<const std::string> codes, std::span<const std::string> atom_files,
               const Array2<std::string>& range, const Array2<std::string>& alnchn, int ncodes,
               ResidueRangeSpec& out, std::span<const std::string> resnum, std::span<const std::string> chain,
               int nres);

// Whether the sequence database holds a sequence; message 825 for `routine`
// when not.  A search without database sequences finds nothing and is
// refused before anything (the alignment above all) changes.
bool database_present(std::string_view routine);

}  // namespace trv
