// Main-chain class maps, class library and class weights.
#include <gtest/gtest.h>

#include <cmath>

#include "data/residue_types.h"
#include "libfiles/mainchain.h"
#include "libfiles_fixture.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::logged;

namespace {

const char* const STANDARD[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                                "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRW", "TYR"};

// A map file of `nblocks` blocks (names from the standard list, TRP spelled
// right), every cell `fill`, cell (c = 2, r = 3) of the first block `odd`.
std::string map_text(int nblocks, char fill = 'A', char odd = 'B') {
  std::string t = "ABPLE\n";
  for (int b = 0; b < nblocks; ++b) {
    std::string name = STANDARD[b % 20];
    if (name == "TRW") name = "TRP";
    t += "RESIDUE " + name + "\nskipped line\n";
    for (int r = 1; r <= 36; ++r) {
      std::string row(36, fill);
      if (b == 0 && r == 3) row[1] = odd;
      t += "  " + row + "\n";
    }
    t += "lines between blocks are ignored\n";
  }
  return t;
}

}  // namespace

TEST(Mainchain, Maps) {
  fresh_run();
  std::string log = logged([&] { rdcorvel(11, scratch("m1.lib", map_text(20)), mainchain_class_maps); });
  EXPECT_EQ(mainchain_class_maps.nclass, 5);
  EXPECT_EQ(count_message(log, 274), 1);
  EXPECT_EQ(count_message(log, 272), 0);
  EXPECT_EQ(count_message(log, 271), 0);
  const int ala = restyp_from_alt_name("ALA");
  EXPECT_EQ(mainchain_class_maps.maps(1, 1, ala), 1);
  EXPECT_EQ(mainchain_class_maps.maps(2, 3, ala), 2);
  EXPECT_EQ(mainchain_class_maps.maps(36, 36, restyp_from_alt_name("TYR")), 1);
}

TEST(Mainchain, MapProblems) {
  for (int n : {19, 21}) {
    fresh_run();
    std::string log = logged([&] { rdcorvel(11, scratch("m2.lib", map_text(n)), mainchain_class_maps); });
    EXPECT_EQ(count_message(log, 272), 1) << n;
  }
  // A letter not among the classes (stored as 0) and a blank cell (stored as 6).
  fresh_run();
  std::string log = logged([&] { rdcorvel(11, scratch("m3.lib", map_text(20, 'A', 'Q')), mainchain_class_maps); });
  EXPECT_EQ(count_message(log, 271), 1);
  EXPECT_EQ(mainchain_class_maps.maps(2, 3, restyp_from_alt_name("ALA")), 0);
  fresh_run();
  log = logged([&] { rdcorvel(11, scratch("m4.lib", map_text(20, 'A', ' ')), mainchain_class_maps); });
  EXPECT_EQ(count_message(log, 271), 1);
  EXPECT_EQ(mainchain_class_maps.maps(2, 3, restyp_from_alt_name("ALA")), 6);
  // A letter written twice among the classes takes its first place; each
  // cell letter its class, the blank beyond the letters the next place.
  const struct {
    char cell;
    int stored;
  } letters[] = {{'A', 1}, {'B', 2}, {'L', 4}, {'E', 5}, {' ', 6}};
  for (const auto& l : letters) {
    fresh_run();
    std::string doubled = map_text(20, 'A', l.cell);
    doubled.replace(0, 5, "ABALE");
    log = logged([&] { rdcorvel(11, scratch("m6.lib", doubled), mainchain_class_maps); });
    EXPECT_EQ(mainchain_class_maps.maps(2, 3, restyp_from_alt_name("ALA")), l.stored) << l.cell;
    EXPECT_EQ(mainchain_class_maps.maps(1, 1, restyp_from_alt_name("ALA")), 1) << l.cell;
  }
  // An unknown residue name: 255, its block read and not stored.
  fresh_run();
  std::string text = map_text(20);
  text.replace(text.find("RESIDUE ALA"), 11, "RESIDUE XYZ");
  log = logged([&] { rdcorvel(11, scratch("m5.lib", text), mainchain_class_maps); });
  EXPECT_EQ(count_message(log, 255), 1);
  EXPECT_EQ(count_message(log, 272), 0);
  EXPECT_EQ(mainchain_class_maps.maps(2, 3, restyp_from_alt_name("ALA")), 0);
}

TEST(Mainchain, ClassLibrary) {
  fresh_run();
  const std::string text =
      "# START:\n2 2\nALA\n190 -60\n-40 140\n10 20\n10 20\n1.0 0.999\n"
      "GLY\n60 80\n40\n-170\n15 15\n15 15\n-0.5 0.5\n";
  int nclass = 0;
  std::string log = logged([&] { rdclass(11, scratch("c1.lib", text), mainchain_class_library, nclass); });
  EXPECT_EQ(nclass, 2);
  const int ala = restyp_from_alt_name("ALA"), gly = restyp_from_alt_name("GLY");
  // 190 degrees is stored as -170 degrees, in radians.
  EXPECT_NEAR(mainchain_class_library.mean(1, 1, ala), -170.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(mainchain_class_library.sd(2, 2, ala), 20.0 * M_PI / 180.0, 1e-5);
  EXPECT_FLOAT_EQ(mainchain_class_library.corr(2, ala), 0.999f);
  // A list over two lines.
  EXPECT_NEAR(mainchain_class_library.mean(2, 2, gly), -170.0 * M_PI / 180.0, 1e-5);
  // Correlation 1.0 is refused (256); 0.999 is not.
  EXPECT_EQ(count_message(log, 256), 1);
  EXPECT_EQ(count_message(log, 257), 1);
  // Types the file does not give keep -999.
  EXPECT_FLOAT_EQ(mainchain_class_library.mean(1, 1, restyp_from_alt_name("TRP")), -999.0f);
}

TEST(Mainchain, Weights) {
  fresh_run();
  int nclass = 0;
  const std::string text = "# START:\n3\nALA 1 1 2\nBRK 1 1 1\nCYS 1 1\nXYZ 1 1 1\nGLY 0 0 0\n";
  std::string log = logged([&] { rdrwgh1(11, mainchain_class_weights.per_type, MAXMNCH, MNCH_RESTYP, nclass, scratch("w1.lib", text)); });
  EXPECT_EQ(nclass, 3);
  const auto& w = mainchain_class_weights.per_type;
  const int ala = restyp_from_alt_name("ALA");
  EXPECT_FLOAT_EQ(w(1, ala), 0.25f);
  EXPECT_FLOAT_EQ(w(3, ala), 0.5f);
  // Type 22 (chain break) is beyond the table; XYZ is no type: 260 each, nothing stored.
  EXPECT_EQ(count_message(log, 260), 2);
  // A short line: 259.
  EXPECT_EQ(count_message(log, 259), 1);
  // A zero sum: 264, the weights stay zero.
  EXPECT_EQ(count_message(log, 264), 1);
  EXPECT_FLOAT_EQ(w(1, restyp_from_alt_name("GLY")), 0.0f);
  EXPECT_EQ(count_message(log, 265), 2);  // ALA (sum 4) and CYS (sum 2)

  fresh_run();
  log = logged([&] { rdrwgh2(11, mainchain_class_weights.per_pair, MAXMNCH, MNCH_RESTYP, nclass, scratch("w2.lib", "# START:\n2\nALA GLY 3 1\n")); });
  EXPECT_FLOAT_EQ(mainchain_class_weights.per_pair(1, ala, restyp_from_alt_name("GLY")), 0.75f);
  EXPECT_FLOAT_EQ(mainchain_class_weights.per_pair(1, restyp_from_alt_name("GLY"), ala), 0.0f);
  // More classes than the table holds: 223.
  fresh_run();
  log = logged([&] { rdrwgh1(11, mainchain_class_weights.per_type, MAXMNCH, MNCH_RESTYP, nclass, scratch("w3.lib", "# START:\n7\n")); });
  EXPECT_EQ(count_message(log, 223), 1);
  EXPECT_EQ(nclass, 7);
  // No marker: 258 and 261, the end-of-file messages under "rdwgh1".
  fresh_run();
  log = logged([&] { rdrwgh1(11, mainchain_class_weights.per_type, MAXMNCH, MNCH_RESTYP, nclass, scratch("w4.lib", "nothing\n")); });
  EXPECT_EQ(count_message(log, 258), 1);
  EXPECT_EQ(count_message(log, 261), 1);
  EXPECT_NE(log.find("rdwgh1_"), std::string::npos);
}
