// Secondary-structure library.
#include <gtest/gtest.h>

#include "libfiles/sstruc.h"
#include "libfiles_fixture.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::logged;

TEST(Sstruc, EntriesRowsAndIgnoredText) {
  fresh_run();
  const std::string text =
      "documentation\n"
      "ENTRY:  2  3 0.30 0.70 0.90 2.00 0.00 4.00      text after column 50 is ignored\n"
      "0.0 3.8\n5.4\n"          // a row over two lines
      "3.8, 0.0, 3.8\n"        // commas separate too
      "5.4 3.8 0.0\n"
      "anything between entries\n"
      "ENTRY:  1  0  150 1.00\n"  // no matrix; "150" reads 1.50
      "ENTRY:  1  2 0.80\n"
      "ENTRY: this line is read as the first row\n"
      "1.0 2.0\n";
  std::string log = logged([&] { rdsslib(11, scratch("ss1.lib", text), sstruc_library); });
  ASSERT_EQ(sstruc_library.nentries, 3);
  EXPECT_EQ(sstruc_library.code(1), 2);
  EXPECT_EQ(sstruc_library.nres(1), 3);
  EXPECT_FLOAT_EQ(sstruc_library.thresholds(6, 1), 4.0f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(1, 2, 1), 3.8f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(1, 3, 1), 5.4f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(2, 3, 1), 3.8f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(3, 1, 1), 5.4f);
  EXPECT_EQ(sstruc_library.nres(2), 0);
  EXPECT_FLOAT_EQ(sstruc_library.thresholds(1, 2), 1.50f);
  EXPECT_FLOAT_EQ(sstruc_library.thresholds(2, 2), 1.00f);
  // The "ENTRY:" line where a row was expected fails that row (0.0) and starts no entry.
  EXPECT_FLOAT_EQ(sstruc_library.dist(1, 1, 3), 0.0f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(1, 2, 3), 0.0f);
  EXPECT_FLOAT_EQ(sstruc_library.dist(2, 2, 3), 2.0f);
  EXPECT_EQ(count_message(log, 223), 0);
}

TEST(Sstruc, Limits) {
  fresh_run();
  std::string text;
  for (int e = 1; e <= 6; ++e) text += "ENTRY:  1  1\n1.0\n";
  text += "ENTRY:  2 12\n";
  std::string log = logged([&] { rdsslib(11, scratch("ss2.lib", text), sstruc_library); });
  EXPECT_EQ(sstruc_library.nentries, MSSTYP);
  // The sixth and seventh entries are not stored; the seventh is also too long.
  EXPECT_EQ(count_message(log, 223), 3);
  EXPECT_NE(log.find("MRESSS"), std::string::npos);
  EXPECT_NE(log.find("MSSTYP"), std::string::npos);
}
