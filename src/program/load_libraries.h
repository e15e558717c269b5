// Start-up loading of the library data.
#pragma once

namespace trv {

// Runs once, after "top.ini" has been read and before the script: the first
// allocation of the shared data; the residue-type library (string variable
// 76), the library files of the library list in a fixed order with their
// consistency checks (messages 627 to 636), the atom classes (string variable
// 62) and the PDB-entry list; then the empty alignment, the start state of the
// model, restraint and schedule data, and 200 draws of the random generator
// seeded by RAND_SEED (which then holds 1).
void topini();

}  // namespace trv
