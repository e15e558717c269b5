// Actions of codes 76 (ORIENT_MODEL), 117 (PROTEIN_VOLUME): the model on its
// inertia axes, and the protein and cavity volume of the model.
#include <string>
#include <vector>

#include "commands/actions.h"
#include "commands/atom_type_radii.h"
#include "data/model_groups.h"
#include "data/orient.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "structure/volume.h"

namespace trv {

namespace {

enum : int {
  SVAR_FILE_ROOT = 12,
  SVAR_OPTIONS = 38,
  IVAR_ATOM_MODEL = 40,
  IVAR_NUMBER_OF_STEPS = 83,
  RVAR_RADII_FACTOR = 47,
  RVAR_GRID_UNIT = 91,
  LVAR_ORIENT_FIRST = 87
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

}  // namespace trv
