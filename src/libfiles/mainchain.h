// The main-chain class libraries: the class maps of the phi/psi plane
// (MNCHDEF_LIB), the per-class binormal parameters (MNCH_LIB) and the prior
// class weights per residue type and per pair of residue types (MNCH1_LIB,
// MNCH2_LIB, MNCH3_LIB).
//
// Class maps: the class letters on the first line (class k is letter k), then
// per standard residue type a "RESIDUE name" line, one skipped line and 36
// rows of 36 letters in columns 3-38 (column c for phi, row r for psi).
// Class library: free text up to "# START:"; "blocks classes"; then per block a
// line whose first three characters name the residue, followed by five free-
// form lists of one value per class: mean phi, mean psi, sd phi, sd psi,
// correlation (degrees unless the caller says radians).
// Weights: free text up to "# START:"; the class count; then one line per
// residue type (or pair, or triple): the names and one weight per class.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/residue_types.h"
#include "shell/array.h"

namespace trv {

constexpr int MAXMNCH = 6;        // main-chain classes
constexpr int MNCH_RESTYP = 21;   // residue-type slots of the maps and weight tables
constexpr int MNCH_GRID = 36;     // cells of a map side (10 degrees each)
constexpr int CLASS_LETTERS_LEN = 64;

struct MainchainClassMaps {
  std::string letters = std::string(CLASS_LETTERS_LEN, ' ');  // class k is letters[k-1]
  int nclass = 0;       // the system's number of main-chain classes
  int nblocks = 0;      // residue blocks of the file read
  Array3<int> maps;     // (36, 36, MNCH_RESTYP) class of cell (column c, row r)
};

struct MainchainClassLibrary {
  int nclass = 0;       // class count of the last class file read (all four readers set it)
  Array3<float> mean;   // (2, MAXMNCH, MRESTYP) mean phi and psi, radians; -999.0 where none
  Array3<float> sd;     // (2, MAXMNCH, MRESTYP) standard deviations, radians; -999.0 where none
  Array2<float> corr;   // (MAXMNCH, MRESTYP) phi/psi correlation
};

struct MainchainClassWeights {
  Array2<float> per_type;    // (MAXMNCH, 21) MNCH1_LIB
  Array3<float> per_pair;    // (MAXMNCH, 21, 21) MNCH2_LIB
  Array3<float> per_pair2;   // (MAXMNCH, 21, 21) MNCH3_LIB
};

extern MainchainClassMaps mainchain_class_maps;
extern MainchainClassLibrary mainchain_class_library;
extern MainchainClassWeights mainchain_class_weights;

// Class maps.  Messages 274, 255 and 261 under "rdcorvel"; 271 and 272 under
// "rdrrwgh".
void rdcorvel(int unit, std::string_view file_name, MainchainClassMaps& maps, int nslots = MNCH_RESTYP);
// Class library into `lib`; `nclass` receives the file's class count.  Messages
// 223, 255, 256, 257, 258 and 261 under "rdclass".
void rdclass(int unit, std::string_view file_name, MainchainClassLibrary& lib, int& nclass, int maxmnch = MAXMNCH,
             int mrestyp = MRESTYP, int radians = 0);
// Weights per residue type into `w` (MAXMNCH x ntypes, allocated here);
// `nclass` receives the file's class count.
void rdrwgh1(int unit, Array2<float>& w, int maxmnch, int ntypes, int& nclass, std::string_view file_name);
// Weights per pair of residue types (MAXMNCH x ntypes x ntypes).
void rdrwgh2(int unit, Array3<float>& w, int maxmnch, int ntypes, int& nclass, std::string_view file_name);
// Weights per triple of residue types into a flat column-major table of
// maxmnch x ntypes^3 values supplied by the caller (no caller in the system).
void rdrwgh3(int unit, std::span<float> w, int maxmnch, int ntypes, int& nclass, std::string_view file_name);

}  // namespace trv
