// Shared set-up of the coordinate-file tests: messages, the error-status
// variables, the residue-type and dihedral libraries, reading a file into the
// model as the model-reading command does, and the Python oracle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/resdih.h"
#include "libfiles/restyp_reader.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/top_vars.h"
#include "test_support.h"

namespace coord_test {

inline void define_message(int number, int lev, const std::string& text) {
  namespace mt = trv::message_table;
  if (mt::level[number] != 0) return;
  mt::level[number] = lev;
  mt::start[number] = static_cast<int>(mt::pool.size()) + 1;
  mt::length[number] = static_cast<int>(text.size());
  mt::pool += text;
}

inline void ensure_messages() {
  define_message(217, 4, "Coordinate file not found for @S1");
  define_message(223, 4, "Limit @S1 exceeded: @I1 needed, @I2 allowed");
  define_message(224, 2, "Opening unit @I1 (@S1, @S2): @S3");
  define_message(225, 4, "File does not exist: @S1");
  define_message(228, 4, "File cannot be opened: @S1");
  define_message(235, 4, "Unknown or unsupported code: @I1");
  define_message(247, 3, "Internal consistency check failed @I1 @I2");
  define_message(260, 3, "Unknown residue name @S1 (residue @I1)");
  for (int n : {242, 250, 258, 259, 261, 262, 263, 264, 265}) define_message(n, 2, "Dihedral library: @I1 @I2 @S1");
  define_message(270, 4, "Unreadable record or unexpected end of file: @S1");
  define_message(283, 3, "Residue list too short: @I1 @I2");
  define_message(297, 2, "Structure read: @I1 segments, @I2 residues, @I3 atoms");
  define_message(298, 2, "Segment @I1: @I2 atoms, residues @S1 to @S2");
  define_message(300, 3, "Pseudo atoms or disulfide dihedral check: @I1 @I2 @i1");
  define_message(301, 3, "Undefined coordinate in atom record: @S1");
  define_message(302, 3, "Coordinate file looks like a CA trace: @S1");
  define_message(303, 3, "No atoms read starting at residue @S1 chain @S2");
  define_message(566, 2, "Written: @I1 residues, @I2 atoms, total charge @R1");
  define_message(567, 2, "Written: @I1 residues, @I2 atoms, charge @R1");
  define_message(568, 2, "Written: @I1 residues, @I2 atoms (@I3 atoms written)");
  define_message(571, 4, "Output file is the input file, not written: @S1");
  define_message(638, 3, "Dihedral @I1 of residue @I2 @S1 cannot be computed");
  define_message(639, 2, "Dihedral @I1 of residue @I2 @S1 uses the alternative atom");
  define_message(642, 3, "Degenerate dihedral geometry in residue @I2 @S1");
}

// Output control (6, five values 1), STOP_ON_ERROR (7), ERROR_STATUS (8 = 0)
// and the atom model (40 = 1) that the sizing rules read.
inline void make_variables(int stop_on_error) {
  trv::init_var_store();
  int n = 6;
  trv::new_intvar(trv::vars::ints, n, 5);
  for (int k = 1; k <= 5; ++k) trv::ivar(6, k) = 1;
  trv::ivar(6, 5) = 0;
  n = 7;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(7) = stop_on_error;
  n = 8;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(8) = 0;
  n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(40) = 1;
}

inline std::string data_file(const std::string& name) { return std::string(TRV_SOURCE_DIR) + "/tests/data/pdb/" + name; }

// Messages, variables (runs go on after errors), libraries, empty model.
inline void setup() {
  trv_test::init_run_once();
  ensure_messages();
  make_variables(99);
  static bool libs = false;
  if (!libs) {
    trv::reset_capacities();
    trv::allocate_all_data(0);
    libs = true;
  }
  trv::read_restyp_lib(11, TRV_SOURCE_DIR "/lib/restyp.lib");
  if (trv::residue_dihedral_library.ndih.allocated == false)
    trv::rdrdih(11, TRV_SOURCE_DIR "/lib/resdih.lib", 0, trv::residue_dihedral_library);
  trv::model_atoms.natm = 0;
  trv::model_residues.nres = 0;
  trv::model_segments.nsegm = 0;
}

inline int error_status() { return trv::ivar(8); }

// Reads a file into the model as the model-reading command does: counting
// pass, sizing, reading pass.  Returns the reader status.
inline int read_model(const std::string& file, const std::string& format = "PDB", bool water = false,
                      bool hetero = true, bool hydrogen = false, trv::ResidueRange range = {}) {
  trv::rdatm(11, file, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, format, water, hetero, hydrogen,
             nullptr, range, trv::MAXSEG, true);
  trv::size_model_arrays(0, 0, 0, 1.0f);
  return trv::rdatm(11, file, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, format, water, hetero,
                    hydrogen, &trv::model_file_header.header_line, range, trv::MAXSEG, false,
                    &trv::model_file_header.fields);
}

// The model as the writers see it (4-character residue names).
inline trv::StructureView model_view() {
  trv::StructureView v;
  trv::ModelAtoms& A = trv::model_atoms;
  trv::ModelResidues& R = trv::model_residues;
  v.natm = A.natm;
  v.nres = R.nres;
  auto f = [](trv::Array<float>& a) { return std::span<const float>(a.begin_ptr(), a.size()); };
  v.x = f(A.x);
  v.y = f(A.y);
  v.z = f(A.z);
  v.biso = f(A.biso);
  v.charge = f(A.charge);
  v.radii = f(A.radii);
  v.atmnam = std::span<const std::string>(A.atmnam.begin_ptr(), A.atmnam.size());
  v.iresatm = std::span<const int>(A.iresatm.begin_ptr(), A.iresatm.size());
  v.resnam = std::span<const std::string>(R.resnam.begin_ptr(), R.resnam.size());
  v.resnum = std::span<const std::string>(R.resnum.begin_ptr(), R.resnum.size());
  v.chain = std::span<const std::string>(R.chain.begin_ptr(), R.chain.size());
  v.seg_last_atoms = std::span<const int>(trv::model_segments.last_atom.data() + 1, trv::MAXSEG);
  v.nseg = trv::model_segments.nsegm;
  return v;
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
