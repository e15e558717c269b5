// Counts and switches of the two alignments that live beside their arrays.
#pragma once

#include <string>

namespace trv {

constexpr int CODE_SELECTION_LEN = 80;

struct AlignmentState {
  int nseq = 0;            // entries of the current alignment
  int nseq2 = 0;           // entries of the second alignment
  int deleted = 0;         // 1: the current alignment has been deleted (emptied)
  // The code selection that the alignment-reading commands pass to the reader.
  std::string code_selection = std::string(CODE_SELECTION_LEN, ' ');
};

inline AlignmentState alignment_state;

}  // namespace trv
