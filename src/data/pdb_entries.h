// Finding the coordinate file of a structure code: the atom-file directories
// and extensions first, then the PDB-entry list (`pdb_entry_list`,
// data/sequence_groups.h), which start-up reads with `ipdbnam`.
#pragma once

#include <string>
#include <string_view>

#include "data/sequence_groups.h"

namespace trv {

// The extensions tried for a structure code, in order.
constexpr std::string_view PDB_EXTENSIONS = " :.atm:.pdb:.ent:.crd";

// The coordinate file of a structure code: `fullfn` over the atom-file
// directories with the extensions " :.atm:.pdb:.ent:.crd", then the PDB-entry
// list.  `status` 0 found by the search, -1 found through the list, 1 not
// found (message 217 with `severity`, none when `severity` is negative; the
// name is then "file-not-found").
std::string pdbnam(std::string_view dirs, std::string_view code, int& status, int& compressed, int severity,
                   int verbose);
// Reads the PDB-entry list: pass non-zero counts the entries into list.count;
// pass 0 stores them (into the arrays sized in between) with their codes.
// A blank line, a path without a file name or a path given twice is message
// 857 naming the file and line, and the run ends; a code given by two paths
// is found through the first.
void ipdbnam(int unit, std::string_view file, PdbEntryList& list, int pass);

}  // namespace trv
