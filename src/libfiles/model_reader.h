// The coordinate reader dispatch and the CHARMM and UHBD readers (module
// read_model_module, with the PDB reader of pdb_reader.h).
//
// `rdatm` reads a structure into the model or the second model in two passes:
// the counting pass sets only the atom and residue counts (so that the caller
// can size the arrays), the reading pass fills the atoms, residues, residue
// types and segments.  A reading pass that fails leaves the structure empty
// (counts 0) or, when the file could not even be opened, as it was; it never
// leaves a partly read structure behind.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/model_segments.h"
#include "data/structure_view.h"
#include "libfiles/pdb_reader.h"

namespace trv {

// Header of the file the model was read from (code 34 only).
struct ModelFileHeader {
  std::string header_line = std::string(80, ' ');  // the HEADER record
  PdbHeaderFields fields;
};
extern ModelFileHeader model_file_header;

// Reader statuses of `rdatm` (the PDB statuses of pdb_reader.h, and for the
// other formats 0, PDB_OPEN_FAILED or PDB_READ_ERROR).
//
// Reads `file_name` in the format named by the word PDB, CHARMM or UHBD in
// `format` (any other word: message 547, PDB_UNKNOWN_FORMAT, nothing
// changed).  A file without atoms (in the range) is message 303 and
// PDB_NO_ATOMS.  Every number is read and checked in the counting pass too,
// so a file that passes it does not fail the reading pass.  PDB and UHBD
// residue names are turned into the residue-type library's 4-character names
// ("UNK" for unknown ones); every residue gets its type (message 260 for
// unknown names); segment last atoms are found; messages 297 and 298 report
// the structure read.  CHARMM and UHBD files leave chains blank and
// temperature factors 0; only CHARMM files give charges (they are 0 otherwise).
//
// The structure `t` (structure_view.h: coordinates, temperature factors,
// charges, atom names, elements (a PDB file's columns 77-78; blank for the
// other formats), residues of the atoms, first atoms, residue types,
// names, numbers and chains) is filled and its counts natm and nres set; the
// caller stores them back.  `seg` gets the segments.
int rdatm(int unit, std::string_view file_name, StructureRef& t, ModelSegments& seg, const ModelReadOptions& o,
          bool counting, std::string* header_line = nullptr, PdbHeaderFields* opt = nullptr);

// CHARMM coordinates: title records ("*"), the atom count, then one record per
// atom "(5x,i5,1x,a4,1x,a4,3f10.5,1x,a4,1x,a4,f10.5)".  Residues are counted
// as they are read (a change of the residue sequence number starts one) and a
// change of segment identifier starts a segment.  Returns 0, PDB_OPEN_FAILED,
// or PDB_READ_ERROR for a record that does not read or a file that ends early.
int rdchrm(int unit, std::string_view file_name, const CoordArrays& a, std::span<float> charge, int maxatm,
           int maxres, int& natm, int& nres, SegmentOut& seg, bool water, bool hydrogen, bool counting);

// UHBD coordinates: "ATOM  " records "(6x,i4,1x,a3,1x,a4,2x,4f8.3)"; residues
// are numbered 1, 2, ... in order.  Returns as `rdchrm`.
int rduhbd(int unit, std::string_view file_name, const CoordArrays& a, int maxatm, int maxres, int& natm,
           int& nres, bool counting);

// Where `rdpseudo` stores the pseudo-atom definitions: per pseudo atom
// (1..maxpsd) its kind, its number of defining atoms and the position of its
// first defining atom in `defining` (1..mpsdatm); the counts of both.
struct PseudoAtomDefinitions {
  std::span<int> kind, ndef, start;
  int maxpsd = 0;
  std::span<int> defining;
  int mpsdatm = 0;
  int npseudo = 0, ndefining = 0;
};

// Pseudo-atom definitions (no command reads them): per record the kind and
// number of defining atoms "(5x,i3,1x,i3)" and the atoms "(13x,9999(i4,1x))".
// Pseudo atom i becomes atom natm + i: `atom_int(natm + i)` gets its first
// defining atom and `atom_names(natm + i)` the name of its kind; `ntotal`
// becomes natm + npseudo.  Spans are 0-based standing for 1-based elements.
void rdpseudo(int unit, std::string_view file_name, int natm, int& ntotal, PseudoAtomDefinitions& d,
              std::span<int> atom_int, std::span<const std::string> kind_names, std::span<std::string> atom_names);

}  // namespace trv
