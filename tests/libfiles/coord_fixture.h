// Shared set-up of the coordinate-file tests: the error-status variables, the
// residue-type and dihedral libraries, reading a file into the model as the
// model-reading command does, and the Python oracle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/model_file_actions.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/resdih.h"
#include "top/top_vars.h"
#include "test_support.h"

namespace coord_test {

// Variables (runs go on after errors; the atom model (40 = 1) that the sizing
// rules read), libraries, empty model.
inline void setup() {
  trv_test::fresh_status(99);
  trv::ivar(trv::var::OUTPUT_CONTROL, 5) = 0;
  trv_test::set_int_var(40, {1});
  static bool libs = false;
  if (!libs) {
    trv::reset_capacities();
    trv::allocate_all_data(0);
    libs = true;
  }
  trv_test::read_residue_types();
  if (trv::residue_dihedral_library.ndih.allocated == false)
    trv::rdrdih(11, trv_test::lib_file("resdih.lib"), 0, trv::residue_dihedral_library);
  trv::model_atoms.natm = 0;
  trv::model_residues.nres = 0;
  trv::model_segments.nsegm = 0;
}

// A test of the coordinate files: the set-up above, and unit 6 captured
// while the test runs (what it wrote is in `log` after TearDown).
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup();
    trv_test::capture_log();
  }
  void TearDown() override { log = trv_test::take_log(); }
  std::string log;
};

// Reads a file into the model as the model-reading command does: counting
// pass, sizing, reading pass.  Returns the reader status.
inline int read_model(const std::string& file, const std::string& format = "PDB", bool water = false,
                      bool hetero = true, bool hydrogen = false, trv::ResidueRange range = {}) {
  trv::ModelReadOptions o;
  o.format = format;
  o.water = water;
  o.hetero = hetero;
  o.hydrogen = hydrogen;
  o.range = range;
  o.maxatm = trv::cap::MAXATM;
  o.maxres = trv::cap::MAXRES;
  trv::StructureRef t = trv::structure_ref(trv::model_atoms, trv::model_residues);
  trv::rdatm(11, file, t, trv::model_segments, o, true);
  trv::model_atoms.natm = t.natm;
  trv::model_residues.nres = t.nres;
  trv::size_model_arrays(0, 0, 0, 1.0f);
  o.maxatm = trv::cap::MAXATM;
  o.maxres = trv::cap::MAXRES;
  t = trv::structure_ref(trv::model_atoms, trv::model_residues);
  const int status = trv::rdatm(11, file, t, trv::model_segments, o, false, &trv::model_file_header.header_line,
                                &trv::model_file_header.fields);
  trv::model_atoms.natm = t.natm;
  trv::model_residues.nres = t.nres;
  return status;
}

inline std::vector<int> all_atoms() {
  std::vector<int> l(static_cast<size_t>(trv::model_atoms.natm));
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<int>(i + 1);
  return l;
}

// The Python oracle (gemmi); "" when unavailable.
inline bool have_gemmi() { return trv_test::python_has("gemmi"); }
inline std::string oracle(const std::string& args) {
  return trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/libfiles/pdb_oracle.py " + args);
}

}  // namespace coord_test
