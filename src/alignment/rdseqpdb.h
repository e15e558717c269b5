// The residue sequence of a residue range of a PDB atom file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "libfiles/pdb_reader.h"

namespace trv {

// Statuses of `rdseqpdb`.
enum : int {
  SEQPDB_OK = 0,
  SEQPDB_OPEN_FAILED = 1,
  SEQPDB_TOO_MANY_RESIDUES = 3,
  SEQPDB_READ_ERROR = 5
};

// What `rdseqpdb` reads: the residues of `range` (first and last residue id,
// or the words FIRST, LAST and END, with their chains, '@' for any chain), the
// atom records that `accept_pdb_atom` takes with the three switches, and with
// `counting` only their count.
struct SeqPdbRequest {
  ResidueRange range;
  bool water = false, hetero = false, hydrogen = false;
  bool counting = false;
};

// Reads the residues of `req.range` from the first model of a PDB file on
// `unit`: their count `nres` and, unless counting, per residue its one-letter
// code, residue number (5 characters) and chain id (0-based spans standing for
// residues 1..maxres).  Returns the status (also stored in `status`): 0 read,
// 1 the file could not be opened, 3 more than `maxres` residues (message 223
// naming MAXRES, error status raised), 5 a read error.  A decompressed copy of
// a compressed file is removed afterwards.  With `natm`, it also counts the
// atom records of the range that count.
int rdseqpdb(int unit, std::string_view file_name, const SeqPdbRequest& req, int maxres, int& nres,
             std::span<std::string> codes, std::span<std::string> resnum, std::span<std::string> chains, int& status,
             int* natm = nullptr);

}  // namespace trv
