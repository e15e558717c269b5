// Actions of codes 104, 102, 56, 57, 58 and 59: the residue-type and
// atom-class libraries read again on demand, the residue topology and
// force-field parameter libraries read, the topology library written and
// reduced to an atom model.
#include <string>
#include <vector>

#include "commands/action_frame.h"
#include "commands/actions.h"
#include "data/allocators.h"
#include "data/atom_types.h"
#include "data/capacities.h"
#include "data/residue_topology.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "libfiles/atom_classes.h"
#include "libfiles/read_parameters.h"
#include "libfiles/read_topology.h"
#include "libfiles/restyp_reader.h"
#include "libfiles/write_topology.h"
#include "restraints/spline_setup.h"
#include "shell/library_list.h"
#include "shell/messages.h"
#include "shell/variables.h"
#include "topology/topology_model.h"

namespace trv {

// Code 104: the residue-type library, from RESIDUE_TYPE_FILE as it stands.
void read_residue_types_action() { read_restyp_lib(READ_UNIT, svar(var::RESIDUE_TYPE_FILE)); }

// Code 102: the atom-class library, from ATOM_CLASS_FILE as it stands.
void read_atom_classes_action() {
  const std::string file = svar(var::ATOM_CLASS_FILE);
  read_atom_classes(READ_UNIT, file, true, atom_class_library, cap::MGRPATM, cap::MATTMOD);
  size_atom_class_arrays(memory_verbosity(), 0, 0);
  read_atom_classes(READ_UNIT, file, false, atom_class_library, cap::MGRPATM, cap::MATTMOD);
}

// Code 56: the residue topology library, then MODELS_LIB.
void read_topology_action() {
  const std::string file = find_input_name(var::FILE_NAME, ".T", EXT_LIBRARIES);
  ResidueTopologyLibrary& L = residue_topology_library;
  read_topology(READ_UNIT, file, lvar(var::ADD_TOPOLOGY), L, residue_type_library.type_count, MRESTYP, MAPRES, MCNSRES,
                MATTYP, "NONE", "*", "!");
  rdmodtop(READ_UNIT, library_list::MODELS_LIB, L, MRESTYP, MAPRES, MAXMOD);
  if (L.topology_model_count != radii_library.nmodels)
    wrtmsg(585, "act56", Msg().I(1, radii_library.nmodels).I(2, L.topology_model_count));
}

// Code 57: the force-field parameter library, counting pass, sizing, storing pass.
void read_parameters_action() {
  const std::string file = find_input_name(var::FILE_NAME, ".toplib", EXT_LIBRARIES);
  const bool keep = lvar(var::ADD_PARAMETERS);
  AtomTypeRestraintSet& S = atom_type_restraint_set;
  const int nacsr = S.nacsr, nindatt = S.nindatt, npacsr = S.npacsr;
  read_parameters(READ_UNIT, file, keep, true, parameter_library, S, atom_class_library, setup_spline_restraint);
  size_atom_type_restraint_arrays(memory_verbosity(), 0, 0, 0);
  S.nacsr = nacsr;
  S.nindatt = nindatt;
  S.npacsr = npacsr;
  read_parameters(READ_UNIT, file, keep, false, parameter_library, S, atom_class_library, setup_spline_restraint);
}

// Code 58: the topology library written to a file.
void write_topology_library_action() {
  if (!command_used(Command::READ_TOPOLOGY)) wrtmsg(589, "act58");
  const std::string file = make_output_name(var::FILE_NAME, ".toplib");
  std::vector<std::string> names;
  for (int i = 1; i <= radii_library.ntypes && i <= radii_library.names.extent(); ++i)
    names.push_back(radii_library.names(i));
  write_topology_model(WRITE_UNIT, file, names, residue_topology_library, MAPRES, MCNSRES, MATTYP, version_text());
}

// Code 59: the topology library reduced to the atom model of ATOM_MODEL.
void reduce_topology_action() {
  if (!command_used(Command::READ_TOPOLOGY)) wrtmsg(589, "act59");
  make_topology_model(ivar(var::ATOM_MODEL), residue_topology_library, residue_type_library.type_count, MAPRES, MCNSRES,
                      MAXMOD, MRESTYP);
}

}  // namespace trv
