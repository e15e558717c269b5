// The model's segments and its disulfide bridges.
#pragma once

#include <array>

namespace trv {

constexpr int MAXSEG = 60;    // segments of the model
constexpr int MAXSSB = 50;    // disulfide bridges

// Segments partition the residues in order.
struct ModelSegments {
  int nsegm = 0;
  std::array<int, MAXSEG + 1> first_residue{};  // index 0 unused
  std::array<int, MAXSEG + 1> last_residue{};
  std::array<int, MAXSEG + 1> last_atom{};
};

// Residue indices of the two cysteines of each bridge, the smaller first.
struct DisulfideList {
  int nssb = 0;
  std::array<std::array<int, 2>, MAXSSB + 1> pair{};  // index 0 unused
};

inline ModelSegments model_segments;
inline ModelSegments second_model_segments;  // those of the second model
inline DisulfideList disulfide_list;

}  // namespace trv
