// The residue-residue matrix of the sequence commands and the residue types
// they score: 21 types, the 20 amino acids and the gap (21).  A type outside
// 1..21 (an unknown letter, an uncleaned database) scores as the gap type;
// each command counts such residues and warns once (message 367).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/sequence_groups.h"

namespace trv {

constexpr int SEQ_NTYPES = 21;

// Reads a matrix file and keeps its 21 x 21 block of types 1..21,
// M[(a - 1) + 21 * (b - 1)] = score(a, b).  `kind` (when given) receives
// -1.0 for a similarity and +1.0 for a distance matrix.  False, with nothing
// changed, when reading raised the error status.
bool read_matrix21(int unit, std::string_view file_name, std::vector<float>& M, float* kind);
// The same, each element rounded to the nearest integer (halves away from zero).
bool read_matrix21(int unit, std::string_view file_name, std::vector<int>& M, float* kind);

// Residues of sequences 1..n of the database with a type outside 1..21.
long long count_unusual_types(const SequenceDb& db, int n);
long long count_unusual_types(std::span<const int> types);
// Message 367 under `routine` when `count` is above 0.
void warn_unusual_types(long long count, std::string_view routine);
inline void warn_unusual_types(const SequenceDb& db, int n, std::string_view routine) {
  warn_unusual_types(count_unusual_types(db, n), routine);
}

}  // namespace trv
