// The shipped feature tables through the program's readers: every line of
// the table list prepares its table without a message beyond the file
// openings and the two informative ones, with the features, stored bins and
// level class that the dihedral and binormal restraints need, and passes the
// restraint-range checks (class counts, main-chain classes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/checks.h"
#include "libfiles/mainchain.h"
#include "libfiles/resdih.h"
#include "libfiles/restraint_libs.h"
#include "restraints/feature_tables.h"
#include "shell/strings.h"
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
      check_restraint_ranges(c.type, feature_table_definitions.level_class, 2, prepared_table.ndep_bins,
                             residue_dihedral_library.nclass_max, mainchain_class_maps.nclass, 50, "kdtrsr");
    });
    EXPECT_EQ(status, 0);
    for (int m : trv_test::message_numbers(log)) EXPECT_TRUE(m == 224 || m == 400 || m == 401) << log;
    ASSERT_EQ(prepared_table.nfeat, static_cast<int>(c.features.size()));
    for (size_t i = 0; i < c.features.size(); ++i)
      EXPECT_EQ(prepared_table.features[i + 1], c.features[i]);
    EXPECT_EQ(prepared_table.ndep_bins, c.dependent_bins);
    EXPECT_EQ(feature_table_definitions.level_class, 2);
    EXPECT_EQ(prepared_table.ncells, feature_table.nelems);
  }
}
