// The data that travel with restraint files beside the restraint set: the
// explicitly excluded atom pairs and the pseudo-atom definitions.  Both have
// fixed capacities; arrays are 1-based (element 0 unused).
#pragma once

#include <array>

namespace trv {

constexpr int MAXEXCL = 100;            // explicitly excluded atom pairs
constexpr int MAXPSD = 200;             // pseudo atoms
constexpr int MAXPSDATM = 600;          // defining atoms of all pseudo atoms
constexpr int PSEUDO_SAVED_VALUES = 8;  // saved direction values of one pseudo atom (kind 5)
constexpr int MPSDSV = PSEUDO_SAVED_VALUES * MAXPSD;
constexpr int N_PSEUDO_KINDS = 7;

// Atom pairs excluded from the non-bonded terms, smaller atom first.
struct ExcludedPairs {
  int nexcl = 0;
  std::array<std::array<int, 2>, MAXEXCL + 1> iexcl{};  // iexcl[k] = {i, j}, i < j
};

// Pseudo atoms: pseudo atom i (1..npsd) is atom natm + i of the model.
//   kind 1: centre of n atoms; kinds 2-7: a point at a fixed offset from the
//   first defining atom (the anchor) along a direction of the others.
struct PseudoAtomList {
  int natm_with_pseudo = 0;                // atoms of the model including the pseudo atoms
  int npsd = 0;                            // pseudo atoms
  int nindpsd = 0;                         // entries of indpsd in use
  std::array<int, MAXPSD + 1> ipsdtyp{};   // kind 1..7
  std::array<int, MAXPSD + 1> npsdatm{};   // number of defining atoms
  std::array<int, MAXPSD + 1> ipsdatm{};   // first defining atom in indpsd
  std::array<int, MAXPSD + 1> ipsdnum{};   // atom number recorded in restraint files
  std::array<int, MAXPSDATM + 1> indpsd{}; // defining atoms of all pseudo atoms
  // Directions and lengths saved by `pseudo` for `dpseudo`.
  int npsdsav = 0;
  std::array<int, MAXPSD + 1> ipsdsav{};
  std::array<float, MPSDSV + 1> psdsav{};
};

// Defining atoms a pseudo-atom kind needs: 4 (kind 2), 3 (3, 4, 5, 7), 2 (6);
// 0 for kind 1 (any number from 1); -1 for an unknown kind.
constexpr int pseudo_kind_atom_count(int kind) {
  switch (kind) {
    case 1: return 0;
    case 2: return 4;
    case 3: case 4: case 5: case 7: return 3;
    case 6: return 2;
    default: return -1;
  }
}
constexpr bool pseudo_definition_fits(int kind, int n) {
  const int need = pseudo_kind_atom_count(kind);
  return need == 0 ? n >= 1 : need > 0 && n == need;
}

inline ExcludedPairs excluded_pairs;

}  // namespace trv
