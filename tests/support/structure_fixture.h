// A structure held in vectors, as the fits and superpositions of the tests
// and benchmarks read it.
#pragma once

#include <string>
#include <vector>

#include "data/structure_view.h"

namespace trv_test {

// The mutable view of atoms (coordinates, names) and residues (first atom of
// each) held in vectors: natm and nres are their sizes.
inline trv::StructureRef vector_structure(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                                          std::vector<std::string>& names, std::vector<int>& first) {
  trv::StructureRef r;
  r.natm = static_cast<int>(x.size());
  r.nres = static_cast<int>(first.size());
  r.x = x;
  r.y = y;
  r.z = z;
  r.atmnam = names;
  r.iatmr1 = first;
  return r;
}

}  // namespace trv_test
