// The objective function of the model: the sum of the selected static
// restraints, the dynamic non-bonded and one-atom terms and the symmetry term,
// in units of RT, with its gradient; and its preparation (`preppdf`).
//
// `objfunc` works in place on the shared model data: coordinates and
// gradient of `model_atoms`, selection set 1, the restraint set, the pair
// list, the atom-type restraints and the symmetry definitions.  It allocates
// nothing; every term is evaluated in list order and the total and the group
// sums are accumulated in double precision, so two evaluations of one state
// give bit-identical results.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "restraints/forms.h"
#include "energy/pair_list.h"
#include "energy/schedule.h"

namespace trv {

constexpr double OBJFUNC_ERROR = -999.0;  // the result under a raised error status
constexpr float SHIFT_PRESET = 8.5e37f;   // forces the first rebuild of a command

// The settings a caller hands to the preparation (TOP variables of the
// optimiser, energy, derivative-check and hot-atom commands).
struct EnergySettings {
  int schedule_step = 1;             // SCHEDULE_STEP (clamped into 1..n_schedule)
  int n_schedule = 1;                // N_SCHEDULE
  int optimization_method = -999;    // the setting; -999: the step's method
  int step_method = 1;               // the method of the current schedule step
  bool dynamic_pairs = false;        // DYNAMIC_PAIRS
  bool dynamic_sphere = false;       // DYNAMIC_SPHERE
  bool dynamic_coulomb = false;      // DYNAMIC_COULOMB
  bool dynamic_lennard = false;      // DYNAMIC_LENNARD
  bool dynamic_trevanix = false;     // DYNAMIC_TREVANIX (statistical pair term)
  bool one_atom = false;             // one-atom terms (group 32)
  bool covalent_cys = false;         // COVALENT_CYS
  float lj_switch[2] = {6.5f, 7.5f};       // LENNARD_JONES_SWITCH
  float coulomb_switch[2] = {6.5f, 7.5f};  // COULOMB_JONES_SWITCH
  float contact_shell = -999.0f;     // CONTACT_SHELL (undefined: automatic)
  float update_dynamic = 0.39f;      // UPDATE_DYNAMIC
  float sphere_stdv = 0.05f;         // SPHERE_STDV
  float radii_factor = 0.82f;        // RADII_FACTOR
  float dielectric = 1.0f;           // relative dielectric constant
  int atom_model = 1;                // column of the radius table
  int nlogn_use = 15;                // NLOGN_USE
  int nonbonded_sel_atoms = 1;       // NONBONDED_SEL_ATOMS
  int span_lo = 0, span_hi = 99999;  // RESIDUE_SPAN_RANGE
  bool exclude[4] = {true, true, true, true};  // excluded kinds: bonds, angles, dihedrals, explicit pairs
  float stat_range = 25.0f;          // range of the statistical pair term
};

// What the preparation derives and the objective function reads.
struct EnergySetup {
  int method = 1;                    // effective optimisation method
  int step = 1;                      // current schedule step
  float coulomb_factor = 0.0f;
  bool dynamic_pairs = false;        // the pair list is kept
  // The terms, each on when its switch is set and its group's scale in the
  // current step is above 0.0.
  bool sphere = false, coulomb = false, lennard = false, stat_pair = false, one_atom = false;
  SwitchingSettings sw;
  int ntypes = 0;
  std::vector<float> radius;         // scaled radius of each atom type (index t - 1)
  float sphere_contact = 0.0f;
  std::vector<float> lj_a, lj_b;     // Lennard-Jones coefficients, (ti - 1) + ntypes (tj - 1)
  float sphere_stdv = 0.05f;
  float cutoff = 0.0f;               // pair-list cut-off
  int pair_method = PAIRS_NONE;
  float update_dynamic = 0.39f;
  int span_lo = 0, span_hi = 99999;
  bool covalent_cys = false;
  float final_shift = 0.0f, mean_shift = 0.0f;  // of the optimiser report
  bool exclusions = false;           // the excluded-pair hash was built
  int64_t exclusion_k = 1;           // its bucket multiplier
  // Contacts of hetero groups (ions, waters, block residues) with amino
  // acids; all empty when the model has no hetero group.  Per atom (index
  // a - 1): 1 for an amino acid's atom, 2 for a hetero atom; the scaled
  // radius of a hetero atom (a block atom's by its element); and the pairs
  // of a hetero atom and an amino acid's atom that a distance restraint
  // joins (key i * (natm + 1) + j, i < j, with the smallest of its means).
  std::vector<unsigned char> hetero_side;
  std::vector<float> hetero_radius;
  std::vector<std::pair<int64_t, float>> template_contacts;  // sorted by key
};

inline EnergySetup energy_setup;

// The model's coordinates, accessibilities and pair counts as the features
// read them (pseudo atoms included).
AtomView model_view();

// The scale of restraint group g in schedule step s: the schedule's factor;
// 1.0 for a group outside 1..35 (such restraints are not scheduled).
float group_scale(int group, int step);

// Prepares a series of evaluations: checks (messages 449-458), the effective
// method, the excluded-pair hash, the Coulomb factor, the switching settings
// (205 for a range narrower than 1e-6), the scaled radii (203, 204), the
// Lennard-Jones tables, the pair-list cut-off and method, the pair-list
// state (empty, counters 0, the shift preset when the list is kept), and
// message 207 once for each selected restraint whose parameters define no
// density.  `lj_eps`, `lj_radius`: per atom type (may be empty: no
// Lennard-Jones tables).
void preppdf(EnergySettings& settings, std::span<const float> lj_eps, std::span<const float> lj_radius,
             EnergySetup& setup);

// The objective function.  dflag: fill the gradient dvx, dvy, dvz of every
// atom; gflag: fill group_sums[g - 1], g = 1..35 (35 doubles).  esym
// receives the symmetry energy.  Returns the total, or -999.0 at once when
// the error status is raised (nothing else touched).
double objfunc(int dflag, int gflag, double* group_sums, double& esym, const EnergySetup& setup);

// The selected static restraints that a run moving only some atoms must
// evaluate: positions in the selection (1..nselcsr, increasing) of those
// with a moving atom, or whose value does not follow from their own atoms'
// coordinates (accessibility and neighbour-count features, pseudo atoms,
// anything the evaluation reports on); the others keep their energy while
// those atoms stand still, and `rest` is its sum at the time of the split.
struct RestraintSubset {
  std::vector<int> entries;
  double rest = 0.0;
};
// The subset of the current selection for the atoms `moving` (1-based
// indices), with the rest's energy at the current coordinates.
RestraintSubset moving_restraints(std::span<const int> moving, const EnergySetup& setup);
// `objfunc` without group sums over the subset: the rest's energy plus the
// subset's terms.  The gradient of every moving atom is the full one, bit for
// bit (the restraints left out have none on them); the total equals objfunc's
// up to the rounding of its sum.
double objfunc_subset(int dflag, double& esym, const EnergySetup& setup, const RestraintSubset& subset);

// The terms of one pair of the pair list (groups 5, 6, 7, 31); the one-atom
// term of one atom (group 32).
double pair_energy(int dflag, int i, int j, int gflag, double* group_sums, const EnergySetup& setup,
                   const AtomView& m, float* dvx, float* dvy, float* dvz);
double soft_sphere_pair(int dflag, int i, int j, const EnergySetup& setup, const AtomView& m, float* dvx,
                        float* dvy, float* dvz);
double coulomb_pair(int dflag, int i, int j, const EnergySetup& setup, const AtomView& m, float* dvx, float* dvy,
                    float* dvz);
double lennard_jones_pair(int dflag, int i, int j, const EnergySetup& setup, const AtomView& m, float* dvx,
                          float* dvy, float* dvz);
double statistical_pair(int dflag, int i, int j, const EnergySetup& setup, const AtomView& m, float* dvx,
                        float* dvy, float* dvz);
// Hetero contacts: the pair key of template_contacts; the smallest template
// distance of the pair (-1.0 when no restraint joins them); whether the pair
// is a hetero atom and an amino acid's atom; and the contact term of such a
// pair at the given scale: a soft-sphere lower bound at the sum of the two
// radii, or, for a template contact (a pair the template holds closer than
// that or than HELD_CONTACT_RANGE: a metal's coordination, a glycan's link),
// at its template distance less HELD_CONTACT_MARGIN and twice as stiff, so
// that the push off a mutated neighbour, or place restraints that a
// distant template's protein pulls apart, cannot press the group onto the
// atoms that hold it.
constexpr float HETERO_CONTACT_FLOOR = 2.5f;       // A, the least contact distance of such a pair
constexpr float HELD_CONTACT_RANGE = 3.0f;         // A, a template contact is closer than this (or the contact)
constexpr float HELD_CONTACT_MARGIN = 0.05f;       // A, its bound below the template distance
constexpr float HELD_CONTACT_STDV_FACTOR = 0.5f;   // its deviation, of the soft spheres' (SPHERE_STDV)
int64_t contact_key(int i, int j, int natm);
float template_contact(int i, int j, const EnergySetup& setup);
bool hetero_protein_pair(int i, int j, const EnergySetup& setup);
// The lower bound of such a pair's contact term, its deviation, and the
// template distance of a template contact (-1.0 for any other pair).
struct HeteroContact {
  float bound = 0.0f, stdv = 0.0f, held = -1.0f;
};
// False when the pair has no contact term.
bool hetero_contact_bound(int i, int j, const EnergySetup& setup, HeteroContact& c);
double hetero_contact_pair(int dflag, int i, int j, float scale, const EnergySetup& setup, const AtomView& m,
                           float* dvx, float* dvy, float* dvz);
double one_atom_energy(int dflag, int a, int gflag, double* group_sums, const EnergySetup& setup,
                       const AtomView& m, float* dvx, float* dvy, float* dvz);

// The symmetry term: for every two equivalent pairs j < k of a segment,
// w_j w_k (d1 - d2)^2 with d1 the distance of their atoms in the first copy
// and d2 in the second.  starts[s - 1]: the first pair of segment s (1-based);
// the pair arrays are 1-based pointers to element 1.  No scale, no RT.
double symmetry_energy(int dflag, int nseg, const int* starts, int npairs, const int* iatsym1, const int* iatsym2,
                       const float* wghsym, const AtomView& m, float* dvx, float* dvy, float* dvz);

}  // namespace trv
