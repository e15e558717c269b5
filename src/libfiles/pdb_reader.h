// The PDB coordinate reader: the atoms of the first model of a PDB file, a
// residue range of it, in a counting pass or a reading pass.
//
// Columns of an ATOM/HETATM record (1-based): 1-6 record name, 13-16 atom
// name, 17 alternate location, 18-20 residue name, 22 chain, 23-27 residue
// number with insertion code (kept as text), 31-54 x, y, z, 61-66 temperature
// factor, 77-78 element symbol.  Only the first model is read (ENDMDL ends the
// reading); TER records separate segments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/element_symbol.h"
#include "data/model_segments.h"

namespace trv {

// Where a coordinate reader stores what it reads: 0-based spans standing for
// the 1-based elements 1..capacity of the caller's arrays.  A reader never
// stores beyond the capacity it is given or beyond a span's size.
struct CoordArrays {
  std::span<float> x, y, z, biso;
  std::span<std::string> atmnam;   // 4 characters, left-adjusted
  std::span<int> iresatm;          // residue of each atom
  std::span<std::string> resnam;   // residue names as read (3 characters for PDB)
  std::span<std::string> resnum;   // 5 characters: number right-adjusted in 4, insertion code
  std::span<std::string> chain;    // 1 character
  std::span<int> iatmr1;           // first atom of each residue
  // Element symbol of each atom (columns 77-78; where they are blank, what
  // the place of a hetero group's atom name tells; none for an atom the
  // reader renames); an empty span: not kept.
  std::span<ElementSymbol> element;
};

// The part of a file to read: the first and last residue (5-character ids,
// or the words FIRST, LAST, END) and their chains ('@' matches any chain).
struct ResidueRange {
  std::string id1 = "FIRST";
  std::string id2 = "END";
  char chain1 = '@';
  char chain2 = '@';
};

// What a coordinate reader reads: the format (the word PDB, CHARMM or UHBD),
// which atoms (water, hetero atoms, hydrogens), the residue range and the
// limits.
struct ModelReadOptions {
  std::string format = "PDB";
  bool water = false, hetero = false, hydrogen = false;
  ResidueRange range;
  int maxatm = 0, maxres = 0;  // at most these atoms and residues (and what the spans hold)
  int maxseg = MAXSEG;
};

// Optional header outputs of `rdpdb`.
struct PdbHeaderFields {
  std::string entry_type;   // "structureX", "structureN", "structureE", "structureF", "structureU", "structureM"
  std::string name;         // text of the COMPND records (80 characters)
  std::string source;       // text of the SOURCE records (80 characters)
  float resolution = -1.0f; // -1.0 when unknown
  float rfactor = -1.0f;    // always -1.0
};

// Segment output of a reader: first and last residue per segment (0-based
// spans standing for segments 1..capacity) and the count.
struct SegmentOut {
  std::span<int> first;
  std::span<int> last;
  int capacity = 0;
  int count = 0;
};

// Reader statuses of `rdpdb`.
enum : int {
  PDB_OK = 0,
  PDB_OPEN_FAILED = 1,   // nothing changed
  PDB_TOO_MANY_ATOMS = 2,
  PDB_TOO_MANY_RESIDUES = 3,
  PDB_NO_ATOMS = 4,      // message 303
  PDB_READ_ERROR = 5,    // message 270 (an error)
  PDB_UNKNOWN_FORMAT = 6 // rdatm: no known format word (message 547); nothing changed
};

// The element of an atom record as the readers take it: the symbol of
// columns 77-78 (`element_field`).  Where they give none (files of older
// tools and archives), the place of the name (`atom_field`, columns 13-16)
// tells it for an atom of a hetero group, a residue (`residue_name`) that is
// neither an amino acid nor water: a name that starts in column 13 with a
// two-letter element symbol is of that element (CL1, BR1, HG, FE), unless it
// is a hydrogen's name of four characters (HG11).  Otherwise none: the name
// tells the element, a one-letter symbol standing in column 14 (an amino
// acid's or a water's names are read so whatever their place).
ElementSymbol pdb_record_element(std::string_view atom_field, std::string_view residue_name,
                                 std::string_view element_field);

// Decides whether an atom record is kept, renaming on the way in (in place):
// MSE/MET become ATOM records of MET with SE renamed SD; MEX and ABU become
// CYS; " OE " of GLU becomes " OE1".  Water (by the residue-type library's
// water type) follows the water switch, other HETATM records the hetero switch;
// hydrogens (and deuteriums) follow the hydrogen switch; pseudo atoms (Q in
// column 14), " UNK" and alternate locations other than blank, "A" and "1"
// are dropped.  `element` (the record's `pdb_record_element`, may be blank)
// decides what is a hydrogen when it holds a symbol; otherwise the atom name
// does.
// record: 6 characters, resname: 3, atom: 4.  A reader of many records
// passes a `WaterMemo` (one per file read: the residue library does not
// change meanwhile): the water test of a residue name is then made once for
// a run of records of that name.
struct WaterMemo {
  bool valid = false, water = false;
  std::string name;
};
bool accept_pdb_atom(std::string& record, std::string& resname, char altloc, std::string& atom, bool water,
                     bool hydrogen, bool hetero, std::string_view element = {},
                     WaterMemo* memo = nullptr);

// Reads (or, with `counting`, only counts) the atoms of `file_name` on `unit`
// into `a`: atom count `natm`, residue count `nres`, segments `seg`, the
// whole HEADER record into `header_line` (when non-null) and, when `opt` is
// non-null, the optional header fields.  Of `o` it reads the atom switches,
// the range and the limits maxatm and maxres (the reading pass only); the
// segments are bounded by `seg`'s capacity.  Returns the status (PDB_*).  The
// counting pass stores the counts and segments only.  Messages under "rdpdb";
// a caller that grows its arrays and reads again when they are too small
// passes `report_capacity` false (statuses 2 and 3 then come without 223).
int rdpdb(int unit, std::string_view file_name, const ModelReadOptions& o, const CoordArrays& a, int& natm, int& nres,
          std::string* header_line, SegmentOut& seg, bool counting, PdbHeaderFields* opt = nullptr,
          bool report_capacity = true);

// True when the atom name is a hydrogen or deuterium name as a file lays it
// out (columns 13-16): a hydrogen name, or D in column 14 with column 13
// blank or a digit.
bool is_hydrogen_atom_field(std::string_view atom_field);

}  // namespace trv
