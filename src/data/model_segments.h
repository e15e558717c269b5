// The model's segments and its disulfide bridges.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace trv {

constexpr int MAXSEG = 60;    // segments a model holds before its table grows
constexpr int MAXSSB = 50;    // disulfide bridges

// Segments partition the residues in order.  The table starts with room for
// MAXSEG segments and grows with the structure (a file of many chains).
struct ModelSegments {
  int nsegm = 0;
  std::vector<int> first_residue = std::vector<int>(MAXSEG + 1);  // index 0 unused
  std::vector<int> last_residue = std::vector<int>(MAXSEG + 1);
  std::vector<int> last_atom = std::vector<int>(MAXSEG + 1);

  int capacity() const { return static_cast<int>(first_residue.size()) - 1; }
  // Room for n segments; what is stored stays.
  void reserve_segments(int n) {
    if (n <= capacity()) return;
    const size_t m = static_cast<size_t>(n) + 1;
    first_residue.resize(m);
    last_residue.resize(m);
    last_atom.resize(m);
  }
};

// The chain breaks of a structure of nres residues and segments `s`:
// element r is 1 when a segment ends at residue r < nres, every other
// element (0 and nres among them) 0.
inline std::vector<char> segment_breaks(const ModelSegments& s, int nres) {
  std::vector<char> breaks(static_cast<size_t>(nres > 0 ? nres : 0) + 1, 0);
  for (int k = 1; k <= std::min(s.nsegm, s.capacity()); ++k) {
    const int last = s.last_residue[static_cast<size_t>(k)];
    if (last >= 1 && last < nres) breaks[static_cast<size_t>(last)] = 1;
  }
  return breaks;
}

// Residue indices of the two cysteines of each bridge, the smaller first.
struct DisulfideList {
  int nssb = 0;
  std::array<std::array<int, 2>, MAXSSB + 1> pair{};  // index 0 unused
};

inline ModelSegments model_segments;
inline ModelSegments second_model_segments;  // those of the second model
inline DisulfideList disulfide_list;

}  // namespace trv
