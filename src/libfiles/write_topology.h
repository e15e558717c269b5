// The writer of the residue topology library, in the format `read_topology`
// reads, so that a library (a reduced one in particular) can be saved and read
// back to the same entries.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/residue_topology.h"

namespace trv {

// Writes `L` to `file_name` on `unit` (an existing file is replaced): three
// title records naming `version`, a MASS record per atom type of `type_names`
// (1-based order) with a non-zero mass, the DECL records, "DEFA FIRS NTER LAST
// CTER", the AUTO record as the library's flags stand ("AUTO NONE" when both
// are off), then every defined entry: its RESI or PRES record, atoms, deleted
// atoms and deletion lists, the four interaction lists, internal coordinates
// (names whole) and its PATC record.
void write_topology_model(int unit, std::string_view file_name, std::span<const std::string> type_names,
                          const ResidueTopologyLibrary& L, int mapres, int mcnsres, int mattyp,
                          std::string_view version);

// Writes one name list of entry r: 12 names a record after the keyword, each
// name without its blanks and followed by one blank; nothing for an empty list.
void wrrtln(int unit, std::string_view keyword, const RtfNameList& list, int r);

}  // namespace trv
