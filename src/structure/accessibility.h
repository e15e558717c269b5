// Solvent accessibility (module psa_routines): contact or surface area of
// every atom of a structure by the slicing method of Lee and Richards, the
// residue sums in five atom classes with percentages against reference
// values, and the residue and atomic accessibility files.
//
// Arrays are 0-based spans standing for 1-based elements (atom i is
// x[i - 1]).  The residue accessibility records hold ten reals per residue:
// value c (1..10) of residue r is records[(c - 1) + 10 (r - 1)], in the order
// sum and percentage over all atoms, the non-polar side chain, the polar side
// chain, the whole side chain and the main chain.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/structure_view.h"

namespace trv {

constexpr int N_ACCESSIBILITY_VALUES = 10;  // values of one residue record
constexpr int SURFACE_AREAS = 2;            // accessibility type of surface areas

// Reference areas (A^2) of the twenty standard residue types (1..20, in the
// order of their one-letter codes A C D E F G H I K L M N P Q R S T V W Y),
// per class: all atoms, non-polar side, polar side, all side, main chain.
// `surface` selects the surface set, otherwise the contact set.  0.0 for a
// type outside 1..20 or a class outside 1..5.
float accessibility_reference(int restyp, int cls, bool surface);

// Contact area of every atom (A^2) into `area`.  The expanded sphere of atom
// i has radius radius(i) + probe; `step` is the slice thickness as a fraction
// of its diameter.  A step of exactly 0 becomes 0.05 and a probe of exactly 0
// becomes 1.4, written back.  A failed allocation of the working tables is
// message 215 and the end of the run.
void cnctarea(float& step, float& probe, std::span<const float> x, std::span<const float> y,
              std::span<const float> z, std::span<const float> radius, int natm, std::span<float> area);

// Contact areas to surface areas in place: area (radius + probe)^2 / radius^2;
// an atom of radius 0 gets 0.
void contact_to_surface(std::span<float> area, int natm, std::span<const float> radius, float probe);

// Position of the name (blanks ignored) in "N C O" and in the 19 polar
// side-chain names; 0 when absent.
int is_mainchain_atom(std::string_view name);
int is_polar_side_atom(std::string_view name);

// 100 sum / reference when the reference exceeds 1e-6, else 0.0.
float percent_of_reference(float sum, float reference);

// Sorts values[0..n-1] ascending in place; tags[k] receives the 1-based
// position the k-th sorted value had before.
void sort_with_tags(std::span<float> values, int n, std::span<int> tags);

// The ten values of every residue (records, see above) from the atom areas.
// Residues of types outside 1..20 get ten zeros.
void sum_residue_accessibility(int acctype, std::span<const int> iatmr1, std::span<const std::string> atmnam,
                               int nres, int natm, std::span<const float> area, std::span<const int> irestyp,
                               std::span<float> records);

// Radius of each atom from its type (`type_radii[t - 1]`, 0 for a type
// outside the table), `cnctarea`, `contact_to_surface` when acctype is 2, and
// `sum_residue_accessibility`.  Reads natm, nres, x, y, z, iatmr1, irestyp
// and atmnam of the structure.
void compute_psa(int acctype, float& probe, float& step, const StructureView& v, std::span<const int> iattyp,
                 std::span<const float> type_radii, std::span<float> radius, std::span<float> area,
                 std::span<float> records);

// The residue accessibility file (".psa").
void wrpsa(int unit, std::string_view file_name, std::span<const float> records, int nres,
           std::span<const std::string> resnum, std::span<const std::string> resnam, float probe, float step,
           int acctype, std::span<const std::string> chain);

// The atomic accessibility file (".sol").  Reads natm, nres, x, y, z,
// atmnam, iresatm (residue of each atom), resnum, resnam and chain of the
// structure.
void wrsol(int unit, std::string_view file_name, const StructureView& v, std::span<const float> area,
           std::span<const float> radius, float probe, float step, int acctype);

}  // namespace trv
