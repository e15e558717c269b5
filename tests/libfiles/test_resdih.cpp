// Residue dihedral-class library and the weight normaliser.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/residue_types.h"
#include "libfiles/resdih.h"
#include "libfiles_fixture.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::error_status;
using trv_test::logged;

namespace {

const std::string HEAD = "# START:\nALPHA PHI PSI OMEGA CHI1 CHI2 CHI3 CHI4 CHI5\n";

int ser() { return restyp_from_name4("SER"); }

}  // namespace

TEST(Resdih, ClassesConvertedAndNormalised) {
  fresh_run();
  const std::string text = "text before the marker\n" + HEAD + "1\nSER 5\n" +
                           "-CA CA +CA #CA 1 1.0 50 20 -60 120\n"
                           "-C N CA C 1 1.0 -80 20 -180 0\n"
                           "N CA C +N 2 0.999 0.005 -40 140 20 20 -120 50 50 240\n"
                           "CA C +N +CA 1 1.0 180 5 90 270\n"
                           "N CA CB OG 2 2 2 60 180 15 15 0 120 120 240\n";
  std::string log = logged([&] { rdrdih(11, scratch("d1.lib", text), 0, residue_dihedral_library); });
  const auto& L = residue_dihedral_library;
  const int s = ser();
  ASSERT_GT(s, 0);
  EXPECT_EQ(L.ndih(s), 5);
  EXPECT_EQ(L.dih_atoms(1, 5, s), "N   ");
  EXPECT_EQ(L.dih_atoms(4, 5, s), "OG  ");
  EXPECT_EQ(L.dih_atoms(4, 1, s), "#CA ");
  EXPECT_EQ(L.nclass(5, s), 2);
  // Weights 2 and 2 become 0.5 and 0.5 (message 265); 0.999 and 0.005 are rescaled silently.
  EXPECT_FLOAT_EQ(L.class_weight(1, 5, s), 0.5f);
  EXPECT_FLOAT_EQ(L.class_weight(2, 5, s), 0.5f);
  EXPECT_NEAR(L.class_weight(1, 3, s) + L.class_weight(2, 3, s), 1.0f, 1e-6f);
  EXPECT_EQ(count_message(log, 265), 1);
  // Degrees to radians: 60 in 0..120 is pi/3 in 0..2pi/3.
  EXPECT_NEAR(L.class_mean(1, 5, s), M_PI / 3, 1e-6);
  EXPECT_NEAR(L.class_hi(1, 5, s), 2 * M_PI / 3, 1e-6);
  EXPECT_FLOAT_EQ(L.class_lo(1, 5, s), 0.0f);
  // The empty slots.
  EXPECT_FLOAT_EQ(L.class_weight(3, 5, s), 0.0f);
  EXPECT_FLOAT_EQ(L.class_mean(3, 5, s), -999.0f);
  EXPECT_FLOAT_EQ(L.class_sd(4, 5, s), -999.0f);
  // Header of nine names, longest block five dihedrals: 242 with 9 and 5.
  EXPECT_EQ(L.ndihtyp, 5);
  EXPECT_EQ(L.nclass_max, 2);
  EXPECT_EQ(count_message(log, 242), 1);
  EXPECT_NE(log.find("has       9 names for       5"), std::string::npos);
  EXPECT_EQ(count_message(log, 263), 1);
  EXPECT_NE(log.find("ALPH PHI PSI OMEG CHI1"), std::string::npos) << log;
  EXPECT_EQ(error_status(), 0);
  // A type the file does not list has no dihedrals.
  EXPECT_EQ(L.ndih(restyp_from_name4("ALA")), 0);
}

TEST(Resdih, RadiansFlagKeepsValues) {
  fresh_run();
  const std::string text = HEAD + "1\nSER 1\nN CA CB OG 1 1 1.5 0.2 1.0 2.0\n";
  logged([&] { rdrdih(11, scratch("d2.lib", text), 1, residue_dihedral_library); });
  EXPECT_FLOAT_EQ(residue_dihedral_library.class_mean(1, 1, ser()), 1.5f);
  EXPECT_FLOAT_EQ(residue_dihedral_library.class_hi(1, 1, ser()), 2.0f);
}

// A mean outside its range is a data error with its own message (262), not
// the limit message; a mean on a bound passes.
TEST(Resdih, MeanOutsideRange) {
  struct Case {
    const char* line;
    int expected;
  };
  const Case cases[] = {{"N CA CB OG 1 1 130 10 0 120", 1},
                        {"N CA CB OG 1 1 -5 10 0 120", 1},
                        {"N CA CB OG 1 1 120 10 0 120", 0},
                        {"N CA CB OG 1 1 0 10 0 120", 0}};
  for (const Case& c : cases) {
    fresh_run();
    const std::string text = HEAD + "1\nSER 1\n" + c.line + "\n";
    std::string log = logged([&] { rdrdih(11, scratch("d3.lib", text), 0, residue_dihedral_library); });
    EXPECT_EQ(count_message(log, 262), c.expected) << c.line;
    EXPECT_EQ(count_message(log, 223), 0) << c.line;
    EXPECT_EQ(error_status(), c.expected) << c.line;
  }
}

TEST(Resdih, FileProblems) {
  fresh_run();
  // Wrong word counts, an unknown residue, too many classes.
  const std::string text = HEAD + "2\nSER 1 extra\nN CA CB OG 1 1 60 10 0 120 99\nXYZ 1\nN CA CB OG 1 1 60 10 0 120\n";
  std::string log = logged([&] { rdrdih(11, scratch("d4.lib", text), 0, residue_dihedral_library); });
  EXPECT_EQ(count_message(log, 259), 1);
  EXPECT_EQ(count_message(log, 250), 1);
  EXPECT_EQ(count_message(log, 260), 1);
  EXPECT_EQ(residue_dihedral_library.ndih(ser()), 1);
  fresh_run();
  log = logged([&] { rdrdih(11, scratch("d5.lib", HEAD + "1\nSER 1\nN CA CB OG 4 1 1 1 1 0 0 0 0 1 1 1 1 0 1 0 1 0 1 0 1\n"), 0, residue_dihedral_library); });
  EXPECT_EQ(count_message(log, 223), 1);
  EXPECT_NE(log.find("MDIHOPT"), std::string::npos);
  EXPECT_EQ(residue_dihedral_library.nclass(1, ser()), MDIHOPT - 1);
  // No marker: 258 and 261, an empty library.
  fresh_run();
  log = logged([&] { rdrdih(11, scratch("d6.lib", "no marker here\n"), 0, residue_dihedral_library); });
  EXPECT_EQ(count_message(log, 258), 1);
  EXPECT_EQ(count_message(log, 261), 1);
  EXPECT_EQ(residue_dihedral_library.ndihtyp, 0);
  // The file ends inside the blocks: 261, what was read stays.
  fresh_run();
  log = logged([&] { rdrdih(11, scratch("d7.lib", HEAD + "2\nSER 1\nN CA CB OG 1 1 60 10 0 120\nALA 4\n"), 0, residue_dihedral_library); });
  EXPECT_EQ(count_message(log, 261), 1);
  EXPECT_EQ(residue_dihedral_library.ndih(ser()), 1);
}

// A zero weight sum is reported (264) and not divided by: the weights stay.
TEST(Wghnorm, Cases) {
  fresh_run();
  std::vector<float> w = {0.0f, 0.0f};
  std::string log = logged([&] { wghnorm(w, 2, 3, 4); });
  EXPECT_EQ(count_message(log, 264), 1);
  EXPECT_EQ(count_message(log, 265), 0);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_TRUE(std::isfinite(w[1]));
  w = {1.0f, 1.0f, 2.0f};
  log = logged([&] { wghnorm(w, 3, 1, 1); });
  EXPECT_EQ(count_message(log, 265), 1);
  EXPECT_FLOAT_EQ(w[0], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 0.5f);
  w = {0.999f, 0.005f};
  log = logged([&] { wghnorm(w, 2, 1, 1); });
  EXPECT_EQ(count_message(log, 265), 0);
  EXPECT_NEAR(w[0] + w[1], 1.0f, 1e-6f);
  log = logged([&] { wghnorm(w, 0, 1, 1); });
  EXPECT_EQ(count_message(log, 264), 1);
}
