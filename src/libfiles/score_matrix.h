// Residue score matrices and background residue frequencies.
//
// Matrix file: a header line "#SIMILARITY" or "#DISTANCE" (any case), comment
// lines beginning "#", a line of one-letter residue codes written without
// separators, then one row per code, free form (values separated by blanks or
// commas, a row possibly over several lines).  When the gap letter is not
// among the codes, the gap row and column are filled so that a gap scores
// worst against every residue and best against another gap.
#pragma once

#include <span>
#include <string_view>

#include "data/residue_types.h"
#include "shell/array.h"

namespace trv {

constexpr float SIMILARITY_MATRIX = -1.0f;
constexpr float DISTANCE_MATRIX = 1.0f;

struct ResidueScoreMatrix {
  float kind = 0.0f;    // -1.0 similarity, +1.0 distance; left as it was when the header is unknown
  Array2<float> score;  // (MRESTYP, MRESTYP) score(row type, column type)
  bool gap_completed = false;  // the gap row and column come from the completion, not from the file
};

// The matrix of the library list (RR_MAT), read at start-up.
extern ResidueScoreMatrix residue_score_matrix;

// Reads a matrix file into `m` (every entry 0.0 first), with room for `mrestyp`
// residue types.  Messages under "rdrrwgh" (223 under "rdrrwght"): 267, 268,
// 269, 270, 223.
void rdrrwght(int unit, std::string_view file_name, ResidueScoreMatrix& m, int mrestyp = MRESTYP);
// As `rdrrwght`, also accepting the headers "#GENERALIZED RESIDUE SIMILARITY"
// and "#GENERALIZED RESIDUE DISTANCE" (labels looked up in the 5-character
// list, which nothing fills, so such a file is accepted in form only).
void rdrrwght_as(int unit, std::string_view file_name, ResidueScoreMatrix& m, int mrestyp = MRESTYP);
// Reads background frequencies: a title line, a code line (at most 20 codes),
// then one value per code, free form.  freq[t - 1] receives the value of the
// residue type t of each code; other elements keep their values.
void rdbkgrnd(int unit, std::string_view file_name, std::span<float> freq);

}  // namespace trv
