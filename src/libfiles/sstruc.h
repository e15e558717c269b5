// The secondary-structure library: ideal C-alpha distance matrices of short
// fragments with six thresholds each, matched by the secondary-structure
// assignment.
//
// File layout: lines are looked at in their first 50 characters; a line
// beginning "ENTRY:" starts an entry read by "(2i3,6f5.2)" from column 7
// (code, fragment length n, six thresholds); the n lines after it are the rows
// of the n x n distance matrix, free form (a row may run over several lines).
// Every other line is ignored.
#pragma once

#include <string_view>

#include "shell/array.h"

namespace trv {

constexpr int MSSTYP = 5;    // entries
constexpr int MRESSS = 11;   // residues of a fragment
constexpr int N_SS_THRESHOLDS = 6;

struct SstrucLibrary {
  int nentries = 0;
  Array<int> code;             // (MSSTYP) secondary-structure code assigned by a match
  Array<int> nres;             // (MSSTYP) fragment length
  Array2<float> thresholds;    // (6, MSSTYP)
  Array3<float> dist;          // (MRESSS, MRESSS, MSSTYP) ideal distance of residues i and j
};

extern SstrucLibrary sstruc_library;

// Reads the library (messages 223 "MSSTYP"/"MRESSS" and 270 for an entry line
// that does not read, all under "rdsslib").
void rdsslib(int unit, std::string_view file_name, SstrucLibrary& lib, int mresss = MRESSS, int msstyp = MSSTYP);

}  // namespace trv
