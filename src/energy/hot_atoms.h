// Hot atoms: narrowing selection set 1 to the atoms of the sufficiently
// violated restraints and their neighbourhood; and a random compact region
// of surface atoms marked in the temperature factors.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "energy/objective.h"

namespace trv {

struct HotAtomSettings {
  EnergySettings energy;
  std::span<const float> lj_eps, lj_radius;
  std::span<const float> cuts;   // RVIOL cut-off per restraint group
  std::string options;           // "RESIDUE": whole residues and their neighbours
  int extension = 1;             // residues added on each side in RESIDUE mode
  float radius = 4.0f;           // neighbourhood radius
  int id1 = 1, id2 = 1;
};

// Evaluates the objective (report on `unit`), marks the real atoms of set 1
// in selected restraints whose RVIOL exceeds their group's cut, adds the
// atoms of set 1 closer than the radius, optionally extends to residues, and
// rebuilds set 1 with its pseudo atoms; lists the selected residues.
void pick_hot_atoms(int unit, HotAtomSettings& s);

// Marks a compact patch of n surface atoms (accessibility above the cut)
// grown from a random one: biso 1.0 inside, 0.0 elsewhere.  Fewer
// candidates than n: message 647 (none: the region is empty).  Message 646
// at the end.  Returns the region's size.
int make_region(int natm, float* biso, const float* x, const float* y, const float* z, const float* atmacc,
                float cut, int n, int32_t& seed);

}  // namespace trv
