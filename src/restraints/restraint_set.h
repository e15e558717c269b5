// The model's static restraints: the record layout, the three code tables
// (mathematical forms, feature types, restraint groups), the parameter layout
// of every form, and the routines that append restraints and read their
// parameters.  The restraint data itself is the shared group `restraint_set`
// (data/restraint_groups.h).
//
// A restraint is one column of itcsr (the record below), a run of atom
// indices in the atom pool indatm starting at iatm(k) and a run of reals in
// the parameter pool pcsr starting at ipcsr(k).  The parameter count in the
// record always governs how many reals belong to a restraint; nothing
// re-derives it from the form.  Only the restraints listed in
// indcsr(1..nselcsr) are selected, and indcsr is always in increasing order.
#pragma once

#include <span>
#include <string_view>

#include "data/restraint_groups.h"
#include "libfiles/restraint_libs.h"  // MMTHCNS, MFEATS, MPHYCNS

namespace trv {

// ---------------------------------------------------------------------------
// The restraint record: row r of itcsr(r, k) (RESTRAINT_RECORD_LEN = 7 rows).

constexpr int REC_FORM = 1;      // restraint form (below)
constexpr int REC_MODALITY = 2;  // components (forms 4, 9), periodicity (7), grid points (10); else 1
constexpr int REC_FEATURE = 3;   // feature type (below)
constexpr int REC_GROUP = 4;     // restraint group (below)
constexpr int REC_NATOMS = RESTRAINT_NATOMS_ROW;    // atoms of the restraint in indatm
constexpr int REC_NPARAMS = RESTRAINT_NPARAMS_ROW;   // parameters of the restraint in pcsr
constexpr int REC_SPARE = 7;     // spare integer: carried unchanged, read by no energy or report code

// ---------------------------------------------------------------------------
// Mathematical forms (record field 1).  Parameters in order, n = modality:

constexpr int FORM_LOWER_BOUND = 1;    // mean, sd                        (2)
constexpr int FORM_UPPER_BOUND = 2;    // mean, sd                        (2)
constexpr int FORM_GAUSSIAN = 3;       // mean, sd                        (2)
constexpr int FORM_MULTI_GAUSSIAN = 4; // n weights, n means, n sds       (3n)
constexpr int FORM_LENNARD_JONES = 5;  // A (12th-power length), B (6th)  (2)
constexpr int FORM_COULOMB = 6;        // charge 1, charge 2              (2)
constexpr int FORM_COSINE = 7;         // phase (rad), force constant k; periodicity = n (2)
constexpr int FORM_NONE = 8;           // nothing read; energy 0          (any)
constexpr int FORM_BINORMAL = 9;       // n weights; per component mean1, mean2; per component
                                       // sd1, sd2; n correlations       (6n)
constexpr int FORM_SPLINE = 10;        // 1.0, xmin, xmax, dx, slope below xmin, slope above
                                       // xmax, n values, n second derivatives (2n + 6;
                                       // restraint files store the first n + 6)

// ---------------------------------------------------------------------------
// Feature types (record field 3) and the atoms each takes.

constexpr int FEAT_DISTANCE = 1;             // 2 atoms
constexpr int FEAT_ANGLE = 2;                // 3 atoms
constexpr int FEAT_DIHEDRAL = 3;             // 4 atoms
constexpr int FEAT_DIHEDRAL_PAIR = 4;        // 8 atoms: two dihedrals; two values
constexpr int FEAT_UNSUPPORTED = 5;          // not evaluated (message 202)
constexpr int FEAT_MIN_DISTANCE = 6;         // an even number: consecutive pairs
constexpr int FEAT_ATOM_REAL = 7;            // 1 atom: atmacc
constexpr int FEAT_ATOM_INT = 8;             // 1 atom: natngh
constexpr int FEAT_X = 9;                    // 1 atom
constexpr int FEAT_Y = 10;                   // 1 atom
constexpr int FEAT_Z = 11;                   // 1 atom
constexpr int FEAT_DIHEDRAL_DIFFERENCE = 12; // 8 atoms: first dihedral minus second

// ---------------------------------------------------------------------------
// Restraint groups (record field 4) with a fixed use in the code.  Names of
// all groups come from the feature library; records read from files may
// carry group 0 to the number of groups in use.

constexpr int GRP_BOND = 1;
constexpr int GRP_ANGLE = 2;
constexpr int GRP_DIHEDRAL = 3;           // cosine dihedral terms
constexpr int GRP_IMPROPER = 4;           // not a repeat when cosine dihedrals are pruned
constexpr int GRP_SOFT_SPHERE = 5;        // static and dynamic
constexpr int GRP_LENNARD_JONES = 6;      // static and dynamic
constexpr int GRP_COULOMB = 7;            // static and dynamic
constexpr int GRP_HBOND = 8;              // main-chain hydrogen-bond distances
constexpr int GRP_PHI = 11;
constexpr int GRP_PSI = 12;
constexpr int GRP_OMEGA = 13;
constexpr int GRP_CHI1 = 14;
constexpr int GRP_CHI2 = 15;
constexpr int GRP_CHI3 = 16;
constexpr int GRP_CHI4 = 17;
constexpr int GRP_SS_BOND = 18;           // disulfide bond
constexpr int GRP_SS_ANGLE = 19;          // disulfide angle
constexpr int GRP_SS_DIHEDRAL = 20;       // disulfide dihedral and improper
constexpr int GRP_CHI5 = 24;
constexpr int GRP_PHI_PSI_BINORMAL = 25;
constexpr int GRP_HELIX_DISTANCE = 27;    // other helix distances (CA-CA, O-O, O-CA)
constexpr int GRP_STAT_PAIR = 31;         // statistical pair term (dynamic only)
constexpr int GRP_ONE_ATOM = 32;          // one-atom term (dynamic only)

// The spare integer the binormal generator writes.
constexpr int BINORMAL_SPARE = 4;

// Characters of a restraint-file line.
constexpr int MAX_RECL = 16384;

// ---------------------------------------------------------------------------
// Parameter layouts: 1-based offsets into a restraint's parameter run p(1..).
// n is the modality; i and k count components from 1.

// Forms 1, 2, 3.
constexpr int P_MEAN = 1;
constexpr int P_SD = 2;
// Form 4.
constexpr int mg_weight(int n, int i) { return (void)n, i; }
constexpr int mg_mean(int n, int i) { return n + i; }
constexpr int mg_sd(int n, int i) { return 2 * n + i; }
// Form 5.
constexpr int P_LJ_A = 1;
constexpr int P_LJ_B = 2;
// Form 6.
constexpr int P_CHARGE1 = 1;
constexpr int P_CHARGE2 = 2;
// Form 7.
constexpr int P_PHASE = 1;
constexpr int P_FORCE = 2;
// Form 9 (component k: its two means, its two sds, its correlation).
constexpr int bn_weight(int n, int k) { return (void)n, k; }
constexpr int bn_mean1(int n, int k) { return n + 2 * k - 1; }
constexpr int bn_mean2(int n, int k) { return n + 2 * k; }
constexpr int bn_sd1(int n, int k) { return 3 * n + 2 * k - 1; }
constexpr int bn_sd2(int n, int k) { return 3 * n + 2 * k; }
constexpr int bn_rho(int n, int k) { return 5 * n + k; }
// Form 10.
constexpr int P_SPL_ONE = 1;          // the constant 1.0 (not read by the energy)
constexpr int P_SPL_XMIN = 2;
constexpr int P_SPL_XMAX = 3;
constexpr int P_SPL_DX = 4;
constexpr int P_SPL_SLOPE_LOW = 5;    // slope used below xmin
constexpr int P_SPL_SLOPE_HIGH = 6;   // slope used above xmax
constexpr int SPLINE_HEADER = 6;      // values before the table
constexpr int spl_value(int n, int i) { return (void)n, SPLINE_HEADER + i; }
constexpr int spl_second(int n, int i) { return SPLINE_HEADER + n + i; }

// Parameters a form holds in memory for modality n: 2 for forms 1-3, 5-7;
// 3n (4); 6n (9); 2n + 6 (10); -1 for form 8 (any count) and for unknown
// forms.
constexpr int form_parameter_count(int form, int n) {
  switch (form) {
    case FORM_LOWER_BOUND: case FORM_UPPER_BOUND: case FORM_GAUSSIAN:
    case FORM_LENNARD_JONES: case FORM_COULOMB: case FORM_COSINE: return 2;
    case FORM_MULTI_GAUSSIAN: return 3 * n;
    case FORM_BINORMAL: return 6 * n;
    case FORM_SPLINE: return 2 * n + SPLINE_HEADER;
    default: return -1;
  }
}

// Atoms a feature type takes: 2, 3, 4, 8, 1; 0 for type 6 (any even number
// from 2) and -1 for type 5 and unknown types.
constexpr int feature_atom_count(int feature_type) {
  switch (feature_type) {
    case FEAT_DISTANCE: return 2;
    case FEAT_ANGLE: return 3;
    case FEAT_DIHEDRAL: return 4;
    case FEAT_DIHEDRAL_PAIR: case FEAT_DIHEDRAL_DIFFERENCE: return 8;
    case FEAT_MIN_DISTANCE: return 0;
    case FEAT_ATOM_REAL: case FEAT_ATOM_INT: case FEAT_X: case FEAT_Y: case FEAT_Z: return 1;
    default: return -1;
  }
}

// True when u atoms fit the feature type (type 6: an even number >= 2).
constexpr bool feature_atoms_fit(int feature_type, int u) {
  const int need = feature_atom_count(feature_type);
  if (need == 0) return u >= 2 && u % 2 == 0;
  return need > 0 && u == need;
}

// Values of a feature: 2 for the dihedral pair, 1 for every other type.
constexpr int feature_value_count(int feature_type) { return feature_type == FEAT_DIHEDRAL_PAIR ? 2 : 1; }

// ---------------------------------------------------------------------------
// Routines on restraint_set (restraint_set.cpp).

// Stores one restraint at the ends of the pools without checking room or
// selecting it: record (form, modality, feature, group, natoms, nparams,
// spare), atoms, parameters.  Returns its index.
int store_restraint(RestraintSet& rs, std::span<const int> atoms, std::span<const float> params, int form,
                    int modality, int feature, int group, int spare);

// Appends one restraint and selects it: record (form, modality, feature,
// group, natoms, nparams, 0), the atoms and parameters at the ends of the
// pools.  When it would not fit (check_restraint_capacity: message 223
// naming MAXCNS, MPRMCNS or MATMCNS under "addone") nothing is stored.
// Codes and counts are not checked.  Returns the new restraint's index, 0
// when nothing was stored.
int addone(RestraintSet& rs, std::span<const int> atoms, std::span<const float> params, int form, int modality,
           int feature_type, int group);

// Force constant (0.54318464 / sd)^2; sd below 1e-6: message 437, 1e-10.
float st2for(float sd);
// Standard deviation 0.54318464 / sqrt(k); k below 1e-6: message 438, 1e10.
float for2st(float k);

// The number of the listed atoms whose flag is set; flags(a) for a = 1..natm
// (a 0-based span of natm or more flags).  An index outside 1..natm: message
// 596 with the index and natm; not counted.
int nselat(std::span<const int> atoms, std::span<const bool> flags, int natm);

// Removes the entries that are 0 or below, keeping the order of the others;
// n becomes what remains.  list(1..n).
void compact_list(Array<int>& list, int& n);

// Multi-Gaussian restraint k (form 4): mean and sd of component i; the
// component of the lowest and the highest mean (first of equals).
float component_mean(const RestraintSet& rs, int k, int i);
float component_sd(const RestraintSet& rs, int k, int i);
int lowest_mean_component(const RestraintSet& rs, int k);
int highest_mean_component(const RestraintSet& rs, int k);
// On a bare multi-Gaussian list p(0..3n-1): index (1-based) of the smallest
// and largest mean, and those means; first of equals.
int lowest_mean_index(std::span<const float> p, int n);
int highest_mean_index(std::span<const float> p, int n);
float lowest_mean_value(std::span<const float> p, int n);
float highest_mean_value(std::span<const float> p, int n);
// Parameter i of restraint k.
float rsr_parameter(const RestraintSet& rs, int k, int i);

// Restraint k's atoms and parameters as spans (empty when the run lies
// outside the pools).
std::span<const int> restraint_atoms(const RestraintSet& rs, int k);
std::span<const float> restraint_params(const RestraintSet& rs, int k);

}  // namespace trv
