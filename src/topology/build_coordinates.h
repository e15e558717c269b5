// Cartesian coordinates of the model from its internal-coordinate table:
// missing bond lengths and angles completed from the force-field parameters,
// each segment seeded with three atoms, every further atom placed from three
// placed ones, and the atoms no entry reaches put next to a placed neighbour
// in atom order.
#pragma once

#include <cstdint>
#include <span>

#include "data/model_groups.h"
#include "libfiles/read_parameters.h"

namespace trv {

// What `build` works on: the segments (first and last residue each), the
// residues' first atoms, the coordinates of atoms 1..natm, the table (values
// completed in place) and the parameters with the atoms' types.
struct BuildInput {
  int nsegm = 0;
  std::span<const int> seg_first, seg_last;  // residues of segment s at element s - 1
  std::span<const int> iatmr1;
  int nres = 0;
  int natm = 0;
  float* x = nullptr;
  float* y = nullptr;
  float* z = nullptr;
  InternalCoordinateTable* ic = nullptr;
  const ParameterLibrary* prm = nullptr;
  std::span<const int> iattyp;
};

// Builds the atoms whose x is undefined (all atoms when `rebuild` is set) in
// up to four passes.  A pass seeds every segment that has no placed atom and
// never re-seeds one that has; atoms left over after the fourth pass are
// placed within 0.5 A on each axis of the nearest placed atom in atom order
// (`subtractive_random` with `seed`).  Messages 464-475 and 299.
void build(bool rebuild, int32_t& seed, const BuildInput& in);

// The model's segments, residues, atoms, internal-coordinate table and the
// parameter library, as `build` takes them (counts clamped to the arrays).
BuildInput model_build_input();

// Completes the zero bond lengths and angles of the table from the parameter
// library (message 475 for type names without an entry).
void fillic(InternalCoordinateTable& ic, const ParameterLibrary& prm, std::span<const int> iattyp, int natm);

// Places atom d from the placed atoms a, b, c: |c-d| = r, angle b-c-d = theta
// and dihedral a-b-c-d = phi (degrees, IUPAC sign).  False, with message 470,
// when a, b and c are collinear; message 299 for an index outside 1..natm.
bool cartcv(float* x, float* y, float* z, int natm, int a, int b, int c, int d, float r, float theta, float phi);

}  // namespace trv
