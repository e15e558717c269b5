// Moving sequences between the current alignment (`alignment_data`) and the
// search profile (`search_profile`).
#pragma once

#include "shell/variables.h"

namespace trv {

// Makes the profile from entries 1..n of the current alignment (command code
// 115): one row per entry, one position per alignment position, the gap type
// where an entry has no residue.  With `clean`, ASX becomes ASN, GLX GLN and
// UNK ALA (the types of the loaded library, found by name).  The rows get
// database index 0 and iteration 0.  Message 652 when a type lies outside
// 1..G (the profile is kept).
void aln_to_prof(int verbosity, const StrVar& codes, int n, bool clean);

// Turns the profile into alignment entries (command code 116): entries
// 1..P, or appended after the m entries of the code list with `append`.  The
// code and atom-file records get the profile's codes; returns the new entry
// count (the caller stores it in the entry-count variable).
int prof_to_aln(int verbosity, StrVar& codes, StrVar& atom_files, bool append);

}  // namespace trv

namespace trv {

// Makes the current model an entry of the current alignment (command code
// 81): with `append` the entry of the last code of the list, else entry 1 (the
// caller has emptied the alignment first).  Positions follow the model's
// residues segment by segment; the entry type is "structureX".  Nothing
// happens when the code list has no value; message 223 (nothing stored) when
// the entry is beyond the alignment's capacity.  Returns the entry, or 0.
int sequence_to_ali(StrVar& codes, StrVar& atom_files, bool append);

}  // namespace trv
