// Readers of the residue topology library (a file in the keyword style of a
// CHARMM 22 residue topology file) and of the topology-model file MODELS_LIB.
//
// Library records: "*" in column 1 is a title; "!" starts a comment; the rest
// is split into at most 50 words of up to 20 characters.  The first four
// characters of the first word select the keyword when they are a whole word
// of one row of: MASS, DECL, DEFA, AUTO, RESI, GROU, ATOM, BOND, ANGL THET,
// DIHE PHI, IMPR IMPH, DONO, ACCE, IC BUILD BILD, PATC, PRES, DELE, END
// (case-sensitive: RESIDUE is RESI, BUILD is nothing).  Every complaint about a
// record names the file and the line.
#pragma once

#include <string_view>

#include "data/residue_topology.h"

namespace trv {

// Reads the library file `file_name` on `unit` into `L`.  With `append` off,
// or when nothing was read yet, the library is cleared first (every entry
// undefined, its counts 0, its patches `no_patch`, both AUTO flags off; the
// masses stay) and `rtf_nentries` becomes `ntypes`; with it on the file adds
// entries and redefines those it names again (message 241).  Limits: entries
// `mrestyp`, atoms `mapres`, list items `mcnsres`, atom types `mattyp`.
// Messages under "read_topology": 223, 231, 238, 240, 241, 243, 244; a
// number field that is not a finite number (or missing where one is needed),
// a number beyond 99999, a negative mass or internal-coordinate bond length
// is message 822 and ends the read; so is, once the file is read, a name in
// a residue entry's bonds, angles, dihedrals, impropers or internal
// coordinates that is none of its atoms (names with a neighbour prefix or a
// residue number, and patches, are not checked).  The caller keeps the
// library as it was when an error was raised (`read_or_keep`).  Returns the number of RESI and PRES
// entries the file defined.
int read_topology(int unit, std::string_view file_name, bool append, ResidueTopologyLibrary& L, int ntypes,
                   int mrestyp, int mapres, int mcnsres, int mattyp, std::string_view no_patch = "NONE",
                   std::string_view title_mark = "*", std::string_view comment_mark = "!");

// Fills `topology_model_types` from the library (every model column the full
// topology's types), then reads MODELS_LIB: "RESI"/"PRES" records name an
// entry in columns 6-9, each following "ATOM" record gives the next atom's
// type under each model from column 5 on (at most `maxmod` words of 4
// characters).  Sets `topology_model_count` and the rows read per entry.  The
// file is opened "OLD": a missing file is message 225 and creates nothing.
// Messages under "rdmodtop": 260, 502, 503.
void rdmodtop(int unit, std::string_view file_name, ResidueTopologyLibrary& L, int mrestyp, int mapres, int maxmod);

}  // namespace trv
