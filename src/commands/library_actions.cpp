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
#include "libfiles/lib_io.h"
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
void read_residue_types_action() {
  const std::string file = svar(var::RESIDUE_TYPE_FILE);
  if (!library_file_whole("inires", file)) return;
  read_or_keep(residue_type_library, [&] {
    const int before = errors_reported();
    read_restyp_lib(READ_UNIT, file, true);
    if (residue_type_library.complete_count == 0 && errors_reported() == before)
      refuse_library_read("inires", file, 1, "no residue-type record");
  });
}

// Code 102: the atom-class library, from ATOM_CLASS_FILE as it stands.
void read_atom_classes_action() {
  const std::string file = svar(var::ATOM_CLASS_FILE);
  if (!library_file_whole("rdatmcls", file)) return;
  read_or_keep(atom_class_library, [&] {
    const int before = errors_reported();
    read_atom_classes(READ_UNIT, file, true, atom_class_library, cap::MGRPATM, cap::MATTMOD);
    if (errors_reported() != before) return;
    size_atom_class_arrays(memory_verbosity(), 0, 0);
    read_atom_classes(READ_UNIT, file, false, atom_class_library, cap::MGRPATM, cap::MATTMOD);
    if ((atom_class_library.ngrpatm == 0 || atom_class_library.nattmod == 0) && errors_reported() == before)
      refuse_library_read("rdatmcls", file, 1, "no atom class (ATMGRP) with atoms (ATOM)");
  });
}

// Code 56: the residue topology library, then MODELS_LIB.
void read_topology_action() {
  const std::string file = find_input_name(var::FILE_NAME, ".T", EXT_LIBRARIES);
  ResidueTopologyLibrary& L = residue_topology_library;
  if (!library_file_whole("read_topology", file)) return;
  const bool read = read_or_keep(L, [&] {
    const int before = errors_reported();
    const int entries = read_topology(READ_UNIT, file, lvar(var::ADD_TOPOLOGY), L, residue_type_library.type_count,
                                      MRESTYP, MAPRES, MCNSRES, MATTYP, "NONE", "*", "!");
    if (entries == 0 && errors_reported() == before) refuse_library_read("read_topology", file, 1, "no RESI or PRES entry");
  });
  if (!read) return;
  rdmodtop(READ_UNIT, library_list::MODELS_LIB, L, MRESTYP, MAPRES, MAXMOD);
  if (L.topology_model_count != radii_library.nmodels)
    wrtmsg(585, "act56", Msg().I(1, radii_library.nmodels).I(2, L.topology_model_count));
}

// Code 57: the force-field parameter library, counting pass, sizing, storing pass.
void read_parameters_action() {
  const std::string file = find_input_name(var::FILE_NAME, ".toplib", EXT_LIBRARIES);
  const bool keep = lvar(var::ADD_PARAMETERS);
  AtomTypeRestraintSet& S = atom_type_restraint_set;
  if (!library_file_whole("rdparf", file)) return;
  // The library, the atom-type restraints and the class tables together: all
  // read, or all as they were.
  read_or_keep(parameter_library, [&] {
    read_or_keep(S, [&] {
      read_or_keep(atom_class_library, [&] {
        const int before = errors_reported();
        const int nacsr = S.nacsr, nindatt = S.nindatt, npacsr = S.npacsr;
        read_parameters(READ_UNIT, file, keep, true, parameter_library, S, atom_class_library, setup_spline_restraint);
        if (errors_reported() != before) return;
        size_atom_type_restraint_arrays(memory_verbosity(), 0, 0, 0);
        S.nacsr = nacsr;
        S.nindatt = nindatt;
        S.npacsr = npacsr;
        const int records =
            read_parameters(READ_UNIT, file, keep, false, parameter_library, S, atom_class_library, setup_spline_restraint);
        if (records == 0 && errors_reported() == before) refuse_library_read("rdparf", file, 1, "no parameter record");
      });
    });
  });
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
