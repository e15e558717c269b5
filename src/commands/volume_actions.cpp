// Actions of codes 76 (ORIENT_MODEL), 117 (PROTEIN_VOLUME), 118
// (FIND_CAVITIES): the model on its inertia axes, the protein and cavity
// volume of the model, and its cavities behind narrow gaps.
#include <string>
#include <vector>

#include "commands/actions.h"
#include "commands/atom_type_radii.h"
#include "data/model_groups.h"
#include "data/orient.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "structure/volume.h"
#include "structure/volume_cavity.h"

namespace trv {

namespace {

enum : int {
  SVAR_FILE_ROOT = 12,
  SVAR_OPTIONS = 38,
  IVAR_ATOM_MODEL = 40,
  IVAR_NUMBER_OF_STEPS = 83,
  RVAR_RADII_FACTOR = 47,
  RVAR_GRID_UNIT = 91,
  RVAR_PROBE_RADIUS = 81,
  RVAR_SHORT_RANGE_CUTOFF = 93,
  RVAR_LONG_RANGE_CUTOFF = 94,
  RVAR_MIN_CAVITY_VOLUME = 97,
  RVAR_CLUSTER_DISTANCE = 98,
  LVAR_ORIENT_FIRST = 87,
  LVAR_SHELL_GAP_TEST = 91
};

constexpr int CAVITY_FILE_UNIT = 14;

}  // namespace

void act76() {
  ModelAtoms& m = model_atoms;
  if (m.natm < 1) return;
  orient_model(6, m.x.begin_ptr(), m.y.begin_ptr(), m.z.begin_ptr(), m.natm);
}

void act117() {
  warn_empty_topology_library("act117");
  std::vector<int> types;
  atom_type_work_list(types);
  std::vector<float> radius;
  int ntypes = 0;
  if (!atom_type_radius_column(ivar(IVAR_ATOM_MODEL), 1.0f, radius, ntypes, "act117")) return;
  const std::string name = std::string(trim(svar(SVAR_FILE_ROOT))) + ".cav";
  const ModelAtoms& m = model_atoms;
  volume(6, CAVITY_FILE_UNIT, name, svar(SVAR_OPTIONS), rvar(RVAR_GRID_UNIT), ivar(IVAR_NUMBER_OF_STEPS),
         rvar(RVAR_RADII_FACTOR), m.x.begin_ptr(), m.y.begin_ptr(), m.z.begin_ptr(), m.natm, types.data(),
         radius.data(), ntypes, lvar(LVAR_ORIENT_FIRST));
}

void act118() {
  warn_empty_topology_library("act118");
  std::vector<int> types;
  atom_type_work_list(types);
  std::vector<float> radius;
  int ntypes = 0;
  if (!atom_type_radius_column(ivar(IVAR_ATOM_MODEL), 1.0f, radius, ntypes, "act118")) return;
  const std::string name = std::string(trim(svar(SVAR_FILE_ROOT))) + ".cav";
  CavityOptions opt;
  opt.grid_unit = rvar(RVAR_GRID_UNIT);
  opt.nsteps = ivar(IVAR_NUMBER_OF_STEPS);
  opt.probe_radius = rvar(RVAR_PROBE_RADIUS);
  opt.radii_factor = rvar(RVAR_RADII_FACTOR);
  opt.short_cutoff = rvar(RVAR_SHORT_RANGE_CUTOFF);
  opt.long_cutoff = rvar(RVAR_LONG_RANGE_CUTOFF);
  opt.min_cluster_volume = rvar(RVAR_MIN_CAVITY_VOLUME);
  opt.cluster_distance = rvar(RVAR_CLUSTER_DISTANCE);
  opt.orient = lvar(LVAR_ORIENT_FIRST);
  opt.shell = lvar(LVAR_SHELL_GAP_TEST);
  const ModelAtoms& m = model_atoms;
  const ModelResidues& r = model_residues;
  CavityRecords records;
  records.residue_number = r.resnum.begin_ptr();
  records.residue_name = r.resnam.begin_ptr();
  records.atom_name = m.atmnam.begin_ptr();
  records.residue_of_atom = m.iresatm.begin_ptr();
  records.nres = r.nres;
  volume_cavity(6, CAVITY_FILE_UNIT, name, svar(SVAR_OPTIONS), opt, m.x.begin_ptr(), m.y.begin_ptr(),
                m.z.begin_ptr(), m.natm, types.data(), radius.data(), ntypes, records);
}

}  // namespace trv
