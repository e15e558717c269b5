// The residue-type library reader.
#pragma once

#include <string_view>

namespace trv {

// Reads the residue-type library `file_name` on `unit` into
// `residue_type_library` (data/residue_types.h), replacing the whole table,
// and finds the special types by the words GAP, GLY, HOH, CYS, PRO, BRK and
// BLK among the alternative names.  A data record is
//   description | alternative names | one-letter code | 4-character name | anything
// taken as its first 80 characters; records beginning with "#" are comments.
// Messages (routine "inires"): 273 for a record without its four separators
// (still a type, its missing fields blank), 223 beyond MRESTYP types, 255 for
// each special word that no type holds.  When the file cannot be opened the
// opener reports it and the table is left as it was.
// With `strict` (a read on command) the first malformed record ends the read
// with message 822.
void read_restyp_lib(int unit, std::string_view file_name, bool strict = false);

}  // namespace trv
