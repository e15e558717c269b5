// Geometric features of restraints and their Cartesian derivatives (module
// features_routines).
//
// A feature is a value of an ordered list of atoms: a distance, an angle, a
// dihedral, a pair of dihedrals, a coordinate or a per-atom property.  Angles
// are radians; a dihedral lies in [-pi, pi] and is -999.0 when undefined.
//
// Atom indices are 1-based; the per-atom arrays of `AtomView` are plain
// pointers to element 1 (atom i is x[i - 1]), sized by the atom count
// including pseudo atoms.  Nothing here allocates.
#pragma once

#include "restraints/restraint_set.h"  // feature types

namespace trv {

// The model as the features read it.
struct AtomView {
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  const float* atmacc = nullptr;  // accessibility per atom (type 7)
  const int* natngh = nullptr;    // pair-list partners per atom (type 8)
  int nall = 0;                   // extent of the per-atom arrays
};

// The largest atom count whose derivative slots the forms keep on the stack
// (every type except the minimal distance reads at most 8 atoms).
constexpr int MAX_FEATURE_SLOTS = 8;

// value[0] (and value[1] for type 4) of the feature `ftype` of `atoms`.
// Type 5 or a type outside 1..12: message 202 ("feature"), nothing written.
void feature(const AtomView& m, const int* atoms, int natoms, int ftype, float* value);

// dx, dy, dz (natoms entries each) = derivatives of the feature with respect
// to the coordinates of the atom in each slot.  `value` is what `feature`
// gave for the same list.  Type 4: slots 1-4 belong to the first dihedral,
// 5-8 to the second.  Unsupported types: message 202, nothing written.
void feature_derivatives(const AtomView& m, const int* atoms, int natoms, const float* value, float* dx,
                         float* dy, float* dz, int ftype);

// Deviations from a mean: plain for types 1 and 6-12, wrapped into [-pi, pi]
// for types 2 and 3.  Types 4, 5: message 235 ("featpdf"); types outside
// 1..12: message 235 ("deltaf"); dev is then not written.
void deltaf(float value, float mean, int ftype, float& dev);
void deltaf_scaled(float value, float mean, float sd, int ftype, float& dev);  // dev * (1/sd)
// Both components wrapped, without (pair) and with (scaled) the undefined test.
void deltaf_pair(const float* values, const float* means, float* dev);
void deltaf_pair_scaled(const float* values, const float* means, const float* sds, float* dev);

// The per-feature routines behind the dispatchers.
float atom_distance(const AtomView& m, int i, int j);
float bond_angle(const AtomView& m, int i, int j, int k);
float dihedral_value(const AtomView& m, const int* atoms);  // atoms[0..3]
float minimal_distance(const AtomView& m, const int* atoms, int natoms, int* pair = nullptr);
float atom_integer_property(const AtomView& m, int i);
float atom_coordinate(const AtomView& m, int i, int ftype);
float dihedral_difference(const AtomView& m, const int* atoms);
void distance_derivatives(const AtomView& m, int i, int j, float d, float* dx, float* dy, float* dz);
void angle_derivatives(const AtomView& m, int i, int j, int k, float theta, float* dx, float* dy, float* dz);
void ddihedral(const AtomView& m, const int* atoms, float* dx, float* dy, float* dz);
void minimal_distance_derivatives(const AtomView& m, const int* atoms, int natoms, float d, float* dx,
                                  float* dy, float* dz);
void unit_derivative(int ftype, float* dx, float* dy, float* dz);
void dihedral_difference_derivatives(const AtomView& m, const int* atoms, float* dx, float* dy, float* dz);

}  // namespace trv
