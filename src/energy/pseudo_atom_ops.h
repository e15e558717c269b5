// Pseudo atoms as atoms of the model: appending them after the real atoms,
// placing them before an evaluation of the objective function (`pseudo`)
// and passing the gradient they receive on to their defining atoms
// (`dpseudo`).
//
// Kinds (x1 the anchor, the first defining atom; d^ = d/|d|):
//   1 centre of n atoms
//   2 x1 + d^,            d = 3 x1 - x2 - x3 - x4
//   3 x1 + d^,            d = 2 x1 - x2 - x3
//   4 x1 + 0.57721645 d^  (d as 3)
//   5 x1 + 0.57721645 d^ + 0.8165912 w^, w = (x1 - x2) x (x1 - x3)
//   6 x1 + d^/3,          d = x1 - x2
//   7 x1 - 1.0758121 d^   (d as 3)
// A definition with the wrong number of atoms, or whose direction is
// shorter than 1.2e-7, gives message 247; the pseudo atom then sits on its
// anchor and passes no gradient.
#pragma once

#include <span>
#include <string>

#include "data/restraint_file_groups.h"

namespace trv {

// natm_with_pseudo = natm + npsd; atom natm + i gets the residue of pseudo
// atom i's first defining atom (0 when that atom is outside 1..natm), the
// name "PSD" and atom type 0.  Spans are 0-based views of the 1-based atom
// arrays; nothing is stored beyond them.
void add_pseudo_atoms(PseudoAtomList& ps, int natm, std::span<int> iresatm, std::span<std::string> atmnam,
                      std::span<int> iattyp);

// Direction routines: the direction of a definition of n atoms and its
// length; false (message 247) when n is not the count the routine needs or
// the length is below 1.2e-7.  x, y, z: 0-based views of the coordinates.
bool gets4(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len);
bool gets3(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len);
bool gets2(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len);
bool getw3(const float* x, const float* y, const float* z, const int* atoms, int n, float w[3], float& len);

// Places the pseudo atoms list[nreal .. nall - 1] (atom indices above natm,
// 0-based list) and saves what dpseudo needs.
void pseudo(float* x, float* y, float* z, int natm, std::span<const int> list, int nreal, int nall,
            PseudoAtomList& ps);

// Adds the gradient of each pseudo atom of the list to its defining atoms.
void dpseudo(const float* x, const float* y, const float* z, int natm, float* dvx, float* dvy, float* dvz,
             std::span<const int> list, int nreal, int nall, const PseudoAtomList& ps);

}  // namespace trv
