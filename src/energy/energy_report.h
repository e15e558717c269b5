// The energy command: one evaluation of the objective function with the
// group sums, the optimisation report, the violation summary per restraint
// group, residue profiles, listings of violated restraints, the symmetry
// report, gradient magnitudes in the temperature factors, and the
// distribution of short non-bonded contacts.
//
// The dynamic terms are reported as restraint records built on the fly:
// each pair of the pair list under the soft-sphere (group 5), Lennard-Jones
// (6), Coulomb (7) and statistical pair (31) terms, each real atom of set 1
// under the one-atom term (32).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "energy/objective.h"

namespace trv {

struct EnergyCommand {
  EnergySettings energy;
  std::vector<float> lj_eps, lj_radius;      // per atom type (may be empty)
  int log_unit = 6, profile_unit = 17;
  std::vector<float> command_factors;        // per group (missing: 1.0)
  std::vector<float> viol_cut, energy_cut;   // VIOL_REPORT_CUT, VIOL_REPORT_CUT2 per group
  std::string options;                       // ENERGY_PROFILE VIOLATIONS_PROFILE LONG VERY_LONG SYMMETRY GRADIENT
  std::string profile_file;
  int window = 1;                            // smoothing window, rewritten
  bool normalize = false;
  float symmetry_cut = 1.0f;
  bool dmin = false;                         // write "dmin.qplt"
  int id1 = 1, id2 = 1;
};

// Statistics of one restraint group.
struct GroupStats {
  int num = 0, numvi = 0, numvp = 0;
  float rms1 = 0.0f, rms2 = 0.0f;
};

// Runs the command; returns the objective value.  The schedule's factors
// are the same afterwards.
double energy(EnergyCommand& c);

// The statistics of group j (static restraints of the group, then its
// dynamic records), adding to profile column `prof`/`count` (nres entries,
// zeroed first) when `profile` is on (the energy share when `energy_profile`,
// else |RVIOL|).
GroupStats rms_profile(float factor, int j, float cut1, float cut2, const EnergySettings& st, const EnergySetup& es,
                       bool profile, bool energy_profile, float* prof, int* count);

// The short (mode 0) or long (mode 1) listing of the violated restraints.
void wrt_restraints(int unit, int mode, std::span<const float> cuts, float dielectric, int ngroups,
                    const EnergySettings& st, const EnergySetup& es);

// Triangular smoothing of one column over residues 1..n with half width h.
void smooth_profile_column(float* v, int n, int h);

// The residues of the atoms, each once, in order of first appearance.
int distinct_residues(const int* iresatm, const int* atoms, int natoms, std::vector<int>& out);

// Warning 846 for each hetero atom (an ion's, a water's, a block residue's)
// closer than 2.2 A to an amino acid's atom that no template holds that
// close (within 0.3 A); 847 for each template contact (a pair the contact
// term bounds at its template distance) pressed more than 0.2 A shorter
// than the template holds it.  Nothing when the model has no hetero group.
void hetero_overlaps(const EnergySetup& es);

// The memory usage lines: capacity and count of the model, the alignment,
// the restraints, the excluded pairs, the pseudo atoms and the schedule (no
// command calls it).
void repmod(int unit);

}  // namespace trv
