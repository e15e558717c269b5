// The shipped feature tables through the program's readers: every line of
// the table list prepares its table without a message beyond the file
// openings and the two informative ones, with the features, stored bins and
// level class that the dihedral and binormal restraints need, and passes the
// restraint-range checks (class counts, main-chain classes).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/checks.h"
#include "libfiles/mainchain.h"
#include "libfiles/resdih.h"
#include "libfiles/restraint_libs.h"
#include "restraints/feature_tables.h"
#include "shell/strings.h"
#include "structure/dihedral_classes.h"
#include "structure/dihedrals.h"
#include "test_support.h"

using namespace trv;

namespace {

struct Expected {
  int type;
  std::vector<int> features;  // in dimension order, the restrained one last
  int dependent_bins;
};

}  // namespace

TEST(ShippedTables, EveryTablePreparesCleanly) {
  trv_test::fresh_status(99);
  trv_test::read_residue_types();
  trv_test::logged([] {
    rdkdtfil(11, trv_test::lib_file("kdt_files.lib"), kdt_file_list);
    rdcorvel(11, trv_test::lib_file("mnchdef.lib"), mainchain_class_maps);
    rdrdih(11, trv_test::lib_file("resdih.lib"), 0, residue_dihedral_library);
  });
  ASSERT_GE(kdt_file_list.nentries, 9);
  const std::vector<Expected> cases = {
      {1, {1, 2, 58, 15, 59}, 2}, {2, {1, 2, 60, 15, 61}, 2}, {3, {1, 2, 62, 15, 63}, 2},
      {4, {1, 2, 18, 15, 19}, 3}, {5, {1, 2, 20, 15, 21}, 3}, {6, {1, 2, 22, 15, 23}, 3},
      {7, {1, 2, 26, 15, 27}, 3}, {8, {1, 2, 64, 15, 65}, 2}, {9, {43, 2, 15, 44}, 5},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE("restraint type " + std::to_string(c.type));
    const std::string table(trim(kdt_file_list.names(1, c.type)));
    const std::string bins(trim(kdt_file_list.names(2, c.type)));
    int status = -1;
    const std::string log = trv_test::logged([&] {
      status = initusekdt(11, table, bins, trv_test::lib_file("kdt_features.lib"), "", "", 1);
      check_restraint_ranges(c.type, feature_table_definitions().level_class, 2, prepared_table.ndep_bins,
                             residue_dihedral_library.nclass_max, mainchain_class_maps.nclass, 50, "kdtrsr");
    });
    EXPECT_EQ(status, 0);
    for (int m : trv_test::message_numbers(log)) EXPECT_TRUE(m == 224 || m == 400 || m == 401) << log;
    ASSERT_EQ(prepared_table.nfeat, static_cast<int>(c.features.size()));
    for (size_t i = 0; i < c.features.size(); ++i)
      EXPECT_EQ(prepared_table.features[i + 1], c.features[i]);
    EXPECT_EQ(prepared_table.ndep_bins, c.dependent_bins);
    EXPECT_EQ(feature_table_definitions().level_class, 2);
    EXPECT_EQ(prepared_table.ncells, feature_table.nelems);
  }
}

// The generator of the tables counts classes as the program assigns them to
// a template: angles as the structure loader computes them, dihedral classes
// from the library ranges, main-chain classes from the maps.
class GeneratorClasses : public coord_test::LoggedTest {};

TEST_F(GeneratorClasses, AgreeWithTheProgramOnUbiquitin) {
  if (!coord_test::have_gemmi() || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy not installed";
  const std::string path = trv_test::pdb_data_file("1ubq.pdb");
  ASSERT_EQ(coord_test::read_model(path, "PDB", false, false, false), PDB_OK);
  MainchainClassMaps maps;
  rdcorvel(11, trv_test::lib_file("mnchdef.lib"), maps);
  const int n = model_residues.nres;
  std::vector<float> a(static_cast<size_t>(n) * 9);
  StructureView v = structure_ref(model_atoms, model_residues).view();
  v.nres = n;
  compute_dihedrals(v, 0, 1, 1, 9, a, n, library_dihedral_atoms());
  const std::span<const float> all(a);
  auto angles = [&](int t) { return all.subspan(static_cast<size_t>(t - 1) * static_cast<size_t>(n), static_cast<size_t>(n)); };
  const int kmax = residue_dihedral_library.nclass_max;
  std::vector<std::vector<int>> program(10, std::vector<int>(static_cast<size_t>(n)));
  for (int t = 2; t <= 9; ++t)
    dihedral_classes(n, angles(t), cspan(model_residues.irestyp), t, program[static_cast<size_t>(t)], true, false,
                     library_class_bins(), kmax);
  mainchain_classes(n, angles(2), angles(3), program[0], cspan(model_residues.irestyp), maps.maps, maps.nclass);
  std::istringstream in(trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR
                                              "/tests/restraints/generator_classes.py " + path));
  int rows = 0, i = 0;
  std::vector<int> defined(10, 0);
  while (in >> i) {
    ++rows;
    ASSERT_LE(i, n);
    for (int t : {2, 3, 4, 5, 6, 7, 8, 9, 0}) {
      int want = 0;
      in >> want;
      int got = program[static_cast<size_t>(t)][static_cast<size_t>(i - 1)];
      if (got > (t == 0 ? maps.nclass : kmax)) got = 0;
      EXPECT_EQ(got, want) << "residue " << i << " dihedral type " << t;
      if (want > 0) ++defined[static_cast<size_t>(t)];
    }
  }
  EXPECT_EQ(rows, n);
  // Every residue but the ends has its phi, psi and main-chain class.
  EXPECT_GE(defined[2], n - 1);
  EXPECT_GE(defined[0], n - 2);
  EXPECT_GT(defined[5], 50);
}
