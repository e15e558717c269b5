// The segments of the model and of the second model.
//
// A segment is a run of consecutive residues (a chain between TER records of
// a coordinate file, or a generated chain).  The segments partition the
// residues 1..nres in order; each keeps its first and last residue and its
// last atom.  At most MAXSEG segments; elements are 1-based (element 0 unused).
#pragma once

#include <array>
#include <span>

namespace trv {

constexpr int MAXSEG = 60;

struct ModelSegments {
  int nsegm = 0;                        // segments in use
  std::array<int, MAXSEG + 1> iress1{}; // first residue of each segment
  std::array<int, MAXSEG + 1> iress2{}; // last residue of each segment
  std::array<int, MAXSEG + 1> iatmseg{}; // last atom of each segment

  // 0-based views standing for segments 1..MAXSEG.
  std::span<int> first() { return std::span<int>(iress1.data() + 1, MAXSEG); }
  std::span<int> last() { return std::span<int>(iress2.data() + 1, MAXSEG); }
  std::span<int> last_atom() { return std::span<int>(iatmseg.data() + 1, MAXSEG); }
  std::span<const int> last_atom() const { return std::span<const int>(iatmseg.data() + 1, MAXSEG); }
};

extern ModelSegments model_segments;
extern ModelSegments second_model_segments;

}  // namespace trv
