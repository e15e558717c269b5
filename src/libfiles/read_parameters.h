// The force-field parameter library and its reader.
//
// The file is in the style of a CHARMM 22 parameter file: a "*" in column 1
// is a title, "!" starts a comment, a line's first word selects a section when
// its first four characters are one of BOND, ANGL THET, DIHE PHI, IMPR IMPH,
// NBON NONB, MRFP, MODE, NBFI, HBON, END ("TRV5" is MODE with spline set-up
// for the rest of the file); a header line ending in "-" is followed by up to
// three option lines, which are dropped.  Other lines are data of the current
// section.  Values are stored as written (no unit conversion); atom-type
// names are their first four characters, "X" included (the users read it as
// a wildcard).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/restraint_groups.h"
#include "data/store.h"
#include "shell/array.h"

namespace trv {

// Limits of the parameter library.
constexpr int MBNDPF = 250;    // bond entries
constexpr int MANGPF = 600;    // angle entries
constexpr int MDIHPF = 700;    // dihedral entries
constexpr int MIMPPF = 200;    // improper entries (reported under the name MDIHPF)
constexpr int MMODPF = 300;    // MRFP entries
constexpr int MATMMPF = 900;   // MRFP atom-name pool
constexpr int MPRMMPF = 24000; // MRFP parameter pool
constexpr int MAXWPF = 420;    // words of one line
constexpr int PARAM_TYPE_LEN = 4;

struct ParameterLibrary {
  int bond_count = 0;
  Array2<std::string> bond_types = text_array<2>(PARAM_TYPE_LEN);  // (2, MBNDPF)
  Array<float> bond_kb, bond_b0;                                  // (MBNDPF)
  int angle_count = 0;
  Array2<std::string> angle_types = text_array<2>(PARAM_TYPE_LEN);  // (3, MANGPF)
  Array<float> angle_ktheta, angle_theta0;                         // (MANGPF)
  int dihedral_count = 0;
  Array2<std::string> dihedral_types = text_array<2>(PARAM_TYPE_LEN);  // (4, MDIHPF)
  Array<float> dihedral_kchi, dihedral_delta;                         // (MDIHPF)
  Array<int> dihedral_n;                                              // (MDIHPF) multiplicity
  int improper_count = 0;
  Array2<std::string> improper_types = text_array<2>(PARAM_TYPE_LEN);  // (4, MIMPPF)
  Array<float> improper_kpsi, improper_psi0;                          // (MIMPPF)
  Array<int> improper_n;                                              // (MIMPPF)
  // Per atom type (the program's atom-type index): well depth and half the
  // minimum-energy distance, and the same for 1-4 pairs.
  Array<float> nonbond_eps, nonbond_rmin2, nonbond_eps14, nonbond_rmin2_14;  // (MATTYP)
  // MRFP entries: restraints on atom names.
  int mrfp_count = 0;
  Array2<int> mrfp_records;                                          // (7, MMODPF)
  Array<int> mrfp_atom_start, mrfp_param_start;                      // (MMODPF)
  int mrfp_atom_count = 0;
  Array<std::string> mrfp_atom_names = text_array(PARAM_TYPE_LEN);   // (MATMMPF)
  int mrfp_param_count = 0;
  Array<float> mrfp_params;                                          // (MPRMMPF)
};

inline ParameterLibrary parameter_library;

// Allocates the library's arrays (once).
void allocate_parameter_library(ParameterLibrary& P);

// The spline set-up of the restraints (restraints/spline_setup.h), handed in
// by the caller: the parameter library sits below the restraints.
using SplineSetup = void (*)(std::span<float> p, int new_count, std::span<const int> record, int& pool_count,
                             int modality, int& param_count);

// Reads the parameter file `file_name` on `unit`.  `keep` off empties the
// library first (the ten counts 0, the ordinary non-bonded values and, as
// well, the 1-4 values 0, `iarsr` and `iarsr2` 0); on appends.  The counting
// pass (`count_only`) only raises the three counts of the atom-type restraint
// set by what the MODE entries need; the storing pass stores everything and
// ends with message 232 and the six entry counts.  After a "TRV5" header each
// MODE entry is completed by `spline_setup` (the second derivatives of a
// cubic-spline entry; nullptr: the entry stays as read).  The atom-type restraint
// set must have room for what the counting pass counted; MODE class names are
// looked up in the atom-class library `classes`.  Messages under "rdparf":
// 223, 231, 232, 233, 234, 235, 236; a field that is not a number (a real
// that is not finite) is message 822 and ends the read.  Returns the number
// of records read inside sections.
int read_parameters(int unit, std::string_view file_name, bool keep, bool count_only, ParameterLibrary& P,
                    AtomTypeRestraintSet& S, AtomClassLibrary& classes, SplineSetup spline_setup);

}  // namespace trv
