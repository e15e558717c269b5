// Shared set-up of the tests of the atom and residue lookups, the
// consistency checks and the command support: a small model built residue by
// residue, and the atom-type list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "libfiles/radii.h"
#include "shell/alloc.h"
#include "shell/strings.h"

namespace lookups_test {

// A model built residue by residue: the shared per-atom and per-residue
// arrays as vectors (element i - 1 is element i).
struct Model {
  std::vector<std::string> atmnam, resnam, resnum, chain;
  std::vector<int> iresatm, iatmr1, iattyp;
  int natm() const { return static_cast<int>(atmnam.size()); }
  int nres() const { return static_cast<int>(resnam.size()); }
  // Appends a residue and its atoms (names blank-padded to 4 characters).
  void add(const std::string& name, const std::string& number, char chain_id,
           const std::vector<std::string>& atoms) {
    resnam.push_back(trv::fixed_len(name, 4));
    resnum.push_back(trv::fixed_len(number, 5));
    chain.push_back(std::string(1, chain_id));
    iatmr1.push_back(natm() + 1);
    for (const std::string& a : atoms) {
      atmnam.push_back(trv::fixed_len(a, 4));
      iresatm.push_back(nres());
      iattyp.push_back(0);
    }
  }
};

// The atom-type list, as the radii library gives it.
inline void set_atom_types(const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  trv::reallocate(trv::radii_library.names, {1}, {std::max(n, 1)}, 0, "test", "names");
  for (int i = 1; i <= n; ++i) trv::radii_library.names(i) = trv::fixed_len(names[static_cast<size_t>(i - 1)], 4);
  trv::radii_library.ntypes = n;
}

}  // namespace lookups_test
