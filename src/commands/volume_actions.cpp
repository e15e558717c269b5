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

// Unit number shared by the .cav output of both the volume and the cavity actions.
constexpr int CAVITY_FILE_UNIT = 14;

}  // namespace

void orient_model_action() {
  ModelAtoms& m = model_atoms;
  // A model without atoms is left as it is.
  if (m.natm < 1) return;
  // The three coordinate arrays are passed by pointer with natm as their length, and 6 as the
  // unit.
  orient_model(6, m.x.begin_ptr(), m.y.begin_ptr(), m.z.begin_ptr(), m.natm);
}

void protein_volume_action() {
  // The topology check only warns; the action goes on.
  warn_empty_topology_library("act117");
  std::vector<int> types;
  atom_type_work_list(types);
  std::vector<float> radius;
  int ntypes = 0;
  // When no radius column can be built, the action returns before any file name is made or any
  // volume computed.
  if (!atom_type_radius_column(ivar(var::ATOM_MODEL), 1.0f, radius, ntypes, "act117")) return;
  // The output name is the trimmed FILE_NAME plus ".cav": "run" gives "run.cav".
  const std::string name = std::string(trim(svar(var::FILE_NAME))) + ".cav";
  const ModelAtoms& m = model_atoms;
  const VolumeSettings settings{.log_unit = 6,
                                .section_unit = CAVITY_FILE_UNIT,
                                .section_file = name,
                                .options = svar(var::OUTPUT),
                                .grid_unit = rvar(var::GRID_UNIT),
                                .nsteps = ivar(var::NUMBER_OF_STEPS),
                                .radii_factor = rvar(var::RADII_FACTOR),
                                .orient = lvar(var::ORIENT_FIRST)};
  // types and radius are passed by data pointer; ntypes tells volume how many radii there are.
  volume(settings, m.x.begin_ptr(), m.y.begin_ptr(), m.z.begin_ptr(), m.natm, types.data(), radius.data(), ntypes);
}

void find_cavities_action() {
  warn_empty_topology_library("act118");
  std::vector<int> types;
  atom_type_work_list(types);
  std::vector<float> radius;
  int ntypes = 0;
  // Same radius lookup as the volume action, under this action's routine name.
  if (!atom_type_radius_column(ivar(var::ATOM_MODEL), 1.0f, radius, ntypes, "act118")) return;
  const std::string name = std::string(trim(svar(var::FILE_NAME))) + ".cav";
  CavityOptions opt;
  opt.log_unit = 6;
  opt.out_unit = CAVITY_FILE_UNIT;
  opt.out_file = name;
  opt.options = svar(var::OUTPUT);
  opt.grid_unit = rvar(var::GRID_UNIT);
  opt.nsteps = ivar(var::NUMBER_OF_STEPS);
  opt.probe_radius = rvar(var::PROBE_RADIUS);
  opt.radii_factor = rvar(var::RADII_FACTOR);
  opt.short_cutoff = rvar(var::SHORT_RANGE_CUTOFF);
  opt.long_cutoff = rvar(var::LONG_RANGE_CUTOFF);
  opt.min_cluster_volume = rvar(var::MIN_CAVITY_VOLUME);
  opt.cluster_distance = rvar(var::CLUSTER_DISTANCE);
  opt.orient = lvar(var::ORIENT_FIRST);
  opt.shell = lvar(var::SHELL_GAP_TEST);
  const ModelAtoms& m = model_atoms;
  const ModelResidues& r = model_residues;
  // The records point straight into the model arrays, so those arrays must not be reallocated
  // while volume_cavity runs.
  CavityRecords records;
  records.residue_number = r.resnum.begin_ptr();
  records.residue_name = r.resnam.begin_ptr();
  records.atom_name = m.atmnam.begin_ptr();
  records.residue_of_atom = m.iresatm.begin_ptr();
  records.nres = r.nres;
  volume_cavity(opt, m.x.begin_ptr(), m.y.begin_ptr(), m.z.begin_ptr(), m.natm, types.data(), radius.data(), ntypes,
                records);
}

}  // namespace trv
