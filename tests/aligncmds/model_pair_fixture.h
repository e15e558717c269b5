// The two alignment columns that the two-model commands read, built for a
// test.
#pragma once

#include <string>
#include <vector>

#include "aligncmds/superpose_models.h"
#include "shell/alloc.h"

namespace trv_test {

struct PairAlignment {
  trv::Array2<int> ialn;
  trv::Array2<char> caln;
  int naln = 0;
  trv::ModelPairAlignment view(bool current) {
    trv::ModelPairAlignment a;
    a.ialn = &ialn;
    a.caln = &caln;
    a.naln = &naln;
    a.code1 = "first";
    a.code2 = "second";
    a.current = current;
    return a;
  }
};

// `rows` empty positions of two columns.
inline PairAlignment empty_pair_alignment(int rows) {
  PairAlignment a;
  trv::realloc2(a.ialn, 1, rows, 1, 2, 0, "test", "ialn");
  trv::realloc2(a.caln, 1, rows, 1, 2, 0, "test", "caln");
  return a;
}

// Columns of residue indices (0 a gap) with their letters; a few spare rows.
inline PairAlignment pair_alignment(const std::vector<int>& c1, const std::vector<int>& c2, const std::string& l1,
                                    const std::string& l2) {
  const int n = static_cast<int>(c1.size());
  PairAlignment a = empty_pair_alignment(n + 2);
  for (int k = 1; k <= n; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    a.ialn(k, 1) = c1[i];
    a.ialn(k, 2) = c2[i];
    a.caln(k, 1) = l1[i];
    a.caln(k, 2) = l2[i];
  }
  a.naln = n;
  return a;
}

}  // namespace trv_test
