// Models for fitting: reading, elements, centres and boxes.
#include <cmath>
#include <sstream>

#include "em_fixture.h"
#include "shell/strings.h"

using namespace trv::em;
using em_test::InDir;

namespace {

// The record is fixed-column. The record name takes columns 1–6, the serial 7–11, the atom name
// 13–16, and x, y, z are %8.3f from column 31. The segment "SEGA" takes columns 73–76 and the
// element 77–78. The result is 78 characters, well within the 100-byte buffer.
std::string atom_line(int serial, const std::string& name, double x, double y, double z,
                      const std::string& element = "  ", const std::string& record = "ATOM  ") {
  char buf[100];
  std::snprintf(buf, sizeof buf, "%-6s%5d %-4s ALA A   1    %8.3f%8.3f%8.3f  1.00 10.00      SEGA%2s", record.c_str(),
                serial, name.c_str(), x, y, z, element.c_str());
  return std::string(buf) + "\n";
}

// read_pdb is given a single file with order 1; the largest-size value it reports is not used.
void read_one(const std::string& file) {
  int largest = 0;
  const std::vector<std::string> files = {file};
  read_pdb(largest, 1, files);
}

}  // namespace

TEST(EmModels, FirstModelAtomsOnlySkippingOtherRecords) {
  trv_test::fresh_status();
  InDir dir("models_records");
  // ANISOU, TER and HETATM lines are passed over, and ENDMDL ends the reading. That leaves the
  // atoms with serials 1, 2 and 5, while the S atom after ENDMDL is never read.
  std::string text = "HEADER    TEST\n" + atom_line(1, " N  ", 1, 2, 3, " N") + atom_line(2, " CA ", 2, 2, 3, " C") +
                     "ANISOU    2  CA  ALA A   1     1000   1000   1000      0      0      0       C\n" +
                     "TER       3      ALA A   1\n" + atom_line(4, " O  ", 3, 2, 3, " O", "HETATM") +
                     atom_line(5, " C  ", 4, 2, 3, " C") + "ENDMDL\n" + atom_line(6, " S  ", 9, 9, 9, " S");
  trv_test::write_file("m.pdb", text);
  em_test::make_grid(4, 1.0f);
  std::string log = trv_test::logged([] { read_one("m.pdb"); });
  const Model& md = model(1);
  ASSERT_EQ(md.atom_count, 3);  // N, CA and C: HETATM skipped, the second model not read
  EXPECT_EQ(md.atom_name[2], " C  ");
  EXPECT_EQ(md.res_name[0], "ALA ");
  EXPECT_EQ(md.res_number[0], "  1 ");  // columns 24-27
  EXPECT_EQ(md.seg_id[0], "SEGA");
  EXPECT_EQ(md.serial[2], 5);
  EXPECT_EQ(md.xyz[2][0], 4.0);
  EXPECT_EQ(md.input_xyz, md.xyz);
  EXPECT_EQ(md.box_min[0], 1.0);
  // The x coordinates run from 1 to 4 while y and z stay fixed, so the extent is 4 - 1 = 3.
  EXPECT_EQ(md.box_max[0], 4.0);
  EXPECT_EQ(md.extent, 3.0);
  EXPECT_NE(log.find("m.pdb"), std::string::npos);
}

// The element of columns 77-78 when it is in the table, else the name rule.
TEST(EmModels, ElementTable) {
  struct Case {
    const char* name;
    const char* element;
    float mass;
    float radius;
    int number;
    bool matched;
  };
  // matched is false when no rule applies: the atom still gets carbon's mass, radius and number,
  // and element_table returns false.
  const Case cases[] = {
      {" CA ", "  ", 12.011f, 2.0f, 6, true},    // alpha carbon by name
      {"CA  ", "CA", 40.08f, 1.71f, 20, true},   // calcium by element
      {"CA  ", "  ", 12.011f, 2.0f, 6, false},   // no rule: carbon's values, counted
      {" NE2", "  ", 14.007f, 1.85f, 7, true},   // histidine nitrogen, not neon
      {"NE  ", "  ", 20.1797f, 1.53f, 10, true}, // neon
      {" HD1", " H", 1.008f, 0.2245f, 1, true},
      {" OG ", " O", 15.999f, 1.77f, 8, true},
      {" SD ", " S", 32.06f, 2.0f, 16, true},
      {"ZN  ", "ZN", 65.37f, 1.09f, 30, true},
      {"FE  ", "FE", 55.847f, 0.65f, 26, true},
      {" CB ", " N", 14.007f, 1.85f, 7, true},   // the element column wins
      {"HE  ", "HE", 4.0026f, 1.48f, 2, true},
      {" XX ", "XX", 12.011f, 2.0f, 6, false},
  };
  trv_test::fresh_status();
  for (const Case& c : cases) {
    // The grid and the one-atom model are rebuilt for each case, so model(1) always holds only
    // that case's atom.
    em_test::make_grid(2, 1.0f);
    em_test::add_model({{0, 0, 0, 0, 0, c.name}});
    EXPECT_EQ(element_table(1, 1, c.element), c.matched) << c.name << "/" << c.element;
    EXPECT_EQ(model(1).mass[0], static_cast<double>(c.mass)) << c.name;
    EXPECT_EQ(model(1).radius[0], static_cast<double>(c.radius)) << c.name;
    EXPECT_EQ(model(1).atomic_number[0], c.number) << c.name;
  }
  // The mass is the float 12.011f widened to double, not the double 12.011.
  EXPECT_EQ(model(1).mass[0], 12.01099967956543);  // a single-precision value held in a double
}

TEST(EmModels, UnmatchedAtomsAreCountedInTheLog) {
  trv_test::fresh_status();
  InDir dir("models_unmatched");
  trv_test::write_file("m.pdb", atom_line(1, "XA  ", 0, 0, 0) + atom_line(2, "XB  ", 1, 0, 0) + atom_line(3, " CA ", 2, 0, 0));
  em_test::make_grid(2, 1.0f);
  std::string log = trv_test::logged([] { read_one("m.pdb"); });
  // XA and XB match nothing, while " CA " matches as carbon; the log gives the count 2.
  EXPECT_EQ(model(1).unmatched, 2);
  ASSERT_TRUE(trv_test::has_message(log, MSG_NO_ELEMENT)) << log;
  EXPECT_NE(log.find(" 2 atoms match no element"), std::string::npos) << log;
}

TEST(EmModels, SizeOrderPutsTheLargestFirst) {
  trv_test::fresh_status();
  InDir dir("models_order");
  std::string small, large;
  for (int a = 1; a <= 120; ++a) small += atom_line(a, " CA ", a, 0, 0);
  for (int a = 1; a <= 300; ++a) large += atom_line(a, " CA ", 0, a, 0);
  trv_test::write_file("small.pdb", small);
  trv_test::write_file("large.pdb", large);
  const std::vector<std::string> files = {"small.pdb", "large.pdb"};
  // Order 1 keeps the files in the order given, so model 1 is small.pdb. Order 2 puts the 300-atom
  // model first. largest is 300 either way.
  for (int order : {1, 2}) {
    em_test::make_grid(2, 1.0f);
    int largest = 0;
    trv_test::logged([&] { read_pdb(largest, order, files); });
    EXPECT_EQ(largest, 300);
    EXPECT_EQ(model(1).atom_count, order == 2 ? 300 : 120);
    EXPECT_EQ(trv::trim(model(1).file_name), order == 2 ? "large.pdb" : "small.pdb");
    // The stored name is padded to 80 characters, which is why the comparison above trims it.
    EXPECT_EQ(model(1).file_name.size(), 80u);
  }
}

TEST(EmModels, OneAtomBoxAndCentre) {
  trv_test::fresh_status();
  em_test::make_grid(2, 1.0f);
  em_test::add_model({{1.5, -2, 3, 12, 2}});
  EXPECT_EQ(model(1).box_min, (Vec3{1.5, -2, 3}));
  EXPECT_EQ(model(1).box_max, (Vec3{1.5, -2, 3}));
  EXPECT_EQ(model(1).centre, (Vec3{1.5, -2, 3}));
}

TEST(EmModels, MassesAndCentreOfUbiquitinEqualNumpy) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  trv_test::fresh_status();
  const std::string file = trv_test::pdb_data_file("1ubq.pdb");
  em_test::make_grid(2, 1.0f);
  trv_test::logged([&] { read_one(file); });
  std::istringstream in(trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " masses " + file));
  int count = 0;
  double mass = 0, c[3] = {0, 0, 0};
  in >> count >> mass >> c[0] >> c[1] >> c[2];
  const Model& md = model(1);
  EXPECT_EQ(md.atom_count, count);
  EXPECT_NEAR(md.total_mass, mass, 1e-9 * mass);
  // The added 10⁻¹² keeps the tolerance above zero for a centre coordinate at or near 0.
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(md.centre[d], c[d], 1e-9 * std::fabs(c[d]) + 1e-12) << d;
  EXPECT_EQ(md.unmatched, 0);
}

TEST(EmModels, BadModelFilesStopWithFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    int message;
    const char* where;
  };
  const Case cases[] = {
      {"missing", "", MSG_OPEN_READ, "missing.pdb"},
      {"no_atoms", "HEADER    X\nHETATM    1  O   HOH A   1       1.000   2.000   3.000\nEND\n", MSG_NO_ATOMS, " 3 lines"},
      {"bad_number", atom_line(1, " CA ", 1, 2, 3) + "ATOM      2  CB  ALA A   1       1.x00   2.000   3.000\n",
       MSG_BAD_RECORD, " 2:"},
      {"short", atom_line(1, " CA ", 1, 2, 3) + "ATOM      2  CB  ALA A   1       1.000   2.000\n", MSG_BAD_RECORD,
       " 2:"},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    InDir dir(std::string("models_bad_") + c.name);
    const std::string file = std::string(c.name) + ".pdb";
    if (c.message != MSG_OPEN_READ) trv_test::write_file(file, c.text);
    em_test::make_grid(2, 1.0f);
    int status = 0;
    std::string log = trv_test::logged([&] { status = em_test::ended_status([&] { read_one(file); }); });
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_TRUE(trv_test::has_message(log, c.message)) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.where), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(file), std::string::npos) << c.name;
  }
}
