// Shared set-up of the topology tests: the shipped residue-type, radii,
// atom-class, dihedral and topology libraries, a model store sized for a
// sequence, and small views of the generated model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/allocators.h"
#include "data/atom_types.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "libfiles/atom_classes.h"
#include "libfiles/radii.h"
#include "libfiles/read_topology.h"
#include "libfiles/resdih.h"
#include "shell/strings.h"
#include "test_support.h"
#include "topology/patch_module.h"
#include "top/top_vars.h"

namespace topo_test {

inline trv::ResidueTopologyLibrary& L = trv::residue_topology_library;

// Start-up libraries and a fresh store (STOP_ON_ERROR 99, atom model
// `atom_model`); `library` a file of lib/ or a path, read into the library.
inline void setup(const std::string& library = "topology_full.lib", int atom_model = 1) {
  using namespace trv;
  trv_test::fresh_status(99);
  ivar(var::OUTPUT_CONTROL, 5) = 0;
  trv_test::set_int_var(40, {atom_model});
  reset_capacities();
  allocate_all_data(0);
  trv_test::read_residue_types();
  trv_test::logged([&] {
    rdvdw(11, trv_test::lib_file("radii.lib"), radii_library);
    rdrdih(11, trv_test::lib_file("resdih.lib"), 0, residue_dihedral_library);
    const std::string classes = trv_test::lib_file("atom_classes.lib");
    read_atom_classes(11, classes, true, atom_class_library, cap::MGRPATM, cap::MATTMOD);
    size_atom_class_arrays(0, 0, 0);
    read_atom_classes(11, classes, false, atom_class_library, cap::MGRPATM, cap::MATTMOD);
    const std::string top = library.find('/') == std::string::npos ? trv_test::lib_file(library) : library;
    read_topology(11, top, false, L, residue_type_library.type_count, MRESTYP, MAPRES, MCNSRES, MATTYP);
  });
  undefined_atom_type = 0;
  for (int t = 1; t <= radii_library.ntypes; ++t)
    if (trim(radii_library.names(t)) == "UNDF") undefined_atom_type = t;
}

// 4-character residue names of a one-letter sequence.
inline std::vector<std::string> names_of(const std::string& seq) {
  std::vector<std::string> v;
  for (const char c : seq) v.push_back(trv::code_to_name4(c));
  return v;
}

// Generates one segment per sequence (append as given for the first).
inline std::string generate(const std::vector<std::string>& segments, bool patches = true, bool append = false,
                            int atom_model = 1) {
  using namespace trv;
  int total = append ? model_residues.nres : 0;
  for (const auto& s : segments) total += static_cast<int>(s.size());
  size_model_arrays(0, total + 10, 0, 1.0f);
  if (!append) disulfide_list.nssb = 0;  // as generation from the alignment does
  return trv_test::logged([&] {
    for (size_t k = 0; k < segments.size(); ++k)
      genseg(k > 0 || append, patches, {}, 0, names_of(segments[k]), {}, L, atom_model);
    refresh_segment_last_atoms();
  });
}

// Atom "NAME:residue" of the model (0 when none).
inline int atom(const std::string& name, int r) {
  using namespace trv;
  const ModelResidues& R = model_residues;
  const int last = r < R.nres ? R.iatmr1(r + 1) - 1 : model_atoms.natm;
  for (int a = R.iatmr1(r); a <= last; ++a)
    if (strip(model_atoms.atmnam(a)) == name) return a;
  return 0;
}

// The atom names of residue r in order.
inline std::vector<std::string> atoms_of(int r) {
  using namespace trv;
  const ModelResidues& R = model_residues;
  std::vector<std::string> v;
  const int last = r < R.nres ? R.iatmr1(r + 1) - 1 : model_atoms.natm;
  for (int a = R.iatmr1(r); a <= last; ++a) v.emplace_back(strip(model_atoms.atmnam(a)));
  return v;
}

// Items of model list `kind` as sets of atom tuples.
inline std::vector<std::vector<int>> items(int kind) {
  using namespace trv;
  const ModelTopology& T = model_topology;
  const Array2<int>& a = kind == TOP_BONDS ? T.iatb : kind == TOP_ANGLES ? T.iata : kind == TOP_DIHEDRALS ? T.iatd : T.iati;
  const int n = kind == TOP_BONDS ? T.nbnd : kind == TOP_ANGLES ? T.nang : kind == TOP_DIHEDRALS ? T.ndih : T.nimp;
  std::vector<std::vector<int>> v;
  for (int k = 1; k <= n; ++k) {
    std::vector<int> t;
    for (int i = 1; i <= a.extent(1); ++i) t.push_back(a(i, k));
    v.push_back(t);
  }
  return v;
}

inline bool has_bond(int i, int j) {
  for (const auto& b : items(trv::TOP_BONDS))
    if ((b[0] == i && b[1] == j) || (b[0] == j && b[1] == i)) return true;
  return false;
}

// The checker finds nothing.
inline void expect_sound() {
  const std::vector<std::string> bad = trv::check_topology();
  for (const auto& s : bad) ADD_FAILURE() << s;
}

}  // namespace topo_test
