// Protein and cavity volume by brick counting: single atoms, hollow shells
// with and without a hole, cross-sections, bad settings, and real proteins
// against an independent grid count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "commands/atom_type_radii.h"
#include "data/atom_types.h"
#include "libfiles/radii.h"
#include "structure/volume.h"
#include "test_support.h"
#include "volume_fixture.h"

using namespace trv;
using volume_test::Atoms;
using volume_test::shell;

namespace {

// One atom type per atom: type i has the radius of atom i.
struct Result {
  // Each volume and error starts at -1, the value value_after returns when the log lacks its
  // label, so a missing report line fails a test instead of reading as a zero volume.
  int status = 0;
  float protein = -1.0f, protein_error = -1.0f, cavity = -1.0f, cavity_error = -1.0f;
  std::string log;
};

// Searches from the end of the log, so when a label appears more than once the last report counts;
// it then reads field + 1 whitespace-separated numbers and keeps the last, so field 1 gives the
// standard error printed after the volume.
float value_after(const std::string& log, const std::string& label, int field = 0) {
  const size_t p = log.rfind(label);
  if (p == std::string::npos) return -1.0f;
  std::istringstream in(log.substr(p + label.size()));
  float v = -1.0f;
  for (int k = 0; k <= field; ++k) in >> v;
  return v;
}

// Gives atom i the type i + 1 and passes the radii as the type table, with as many types as atoms,
// so each atom keeps its own radius; the log is captured around the call, and both volumes and
// their errors are read back from it.
Result run_volume(const Atoms& a, float g, int steps, const std::string& options = "", const std::string& file = "",
                  bool orient = false) {
  std::vector<int> type(static_cast<size_t>(a.n()));
  for (int i = 0; i < a.n(); ++i) type[static_cast<size_t>(i)] = i + 1;
  Result res;
  trv_test::capture_log();
  const VolumeSettings settings{.log_unit = 6,
                                .section_unit = 14,
                                .section_file = file,
                                .options = options,
                                .grid_unit = g,
                                .nsteps = steps,
                                .radii_factor = 1.0f,
                                .orient = orient};
  res.status = volume(settings, a.x.data(), a.y.data(), a.z.data(), a.n(), type.data(), a.r.data(), a.n());
  res.log = trv_test::take_log();
  res.protein = value_after(res.log, "Protein volume, std.err. [A^3] : ");
  res.protein_error = value_after(res.log, "Protein volume, std.err. [A^3] : ", 1);
  res.cavity = value_after(res.log, "Cavity volume, std.err. [A^3]  : ");
  res.cavity_error = value_after(res.log, "Cavity volume, std.err. [A^3]  : ", 1);
  return res;
}

// Writes one "x y z r" line per atom for the Python oracle, with shift subtracted from each
// coordinate and the radius left as it is.
void write_atoms(const std::string& path, const Atoms& a, float shift = 0.0f) {
  std::ofstream out(path);
  for (int i = 0; i < a.n(); ++i)
    out << a.x[i] - shift << ' ' << a.y[i] - shift << ' ' << a.z[i] - shift << ' ' << a.r[i] << '\n';
}

class Volume : public ::testing::Test {
 protected:
  void SetUp() override { trv_test::fresh_status(); }
};

}  // namespace

// A lone atom of radius 2 must give 4/3 pi 2^3, about 33.51 A^3, within 1 %; three steps give 27
// trials in the log, three cubed.
TEST_F(Volume, SingleAtomHasItsSphereAndNoCavity) {
  Atoms a;
  a.x = {3.0f};
  a.y = {-2.0f};
  a.z = {7.5f};
  a.r = {2.0f};
  const Result res = run_volume(a, 0.25f, 3);
  EXPECT_EQ(res.status, 0);
  EXPECT_NEAR(res.protein, 4.0 / 3.0 * M_PI * 8.0, 0.01 * 33.51);
  EXPECT_EQ(res.cavity, 0.0f);
  EXPECT_NE(res.log.find("Number of trials               :         27"), std::string::npos);
  EXPECT_NE(res.log.find("Relative cavity volume         :     0.0000"), std::string::npos);
}

// A single step is a single trial, so the reported standard error is exactly zero.
TEST_F(Volume, OneStepHasNoStandardError) {
  Atoms a;
  a.x = {0.0f, 1.5f};
  a.y = {0.0f, 0.0f};
  a.z = {0.0f, 0.0f};
  a.r = {1.7f, 1.5f};
  const Result res = run_volume(a, 0.5f, 1);
  EXPECT_EQ(res.protein_error, 0.0f);
  EXPECT_GT(res.protein, 0.0f);
}

TEST_F(Volume, ClosedShellHoldsACavityThatAHoleOpens) {
  const std::string dir = trv_test::temp_dir("volume_shell");
  // Two steps with the CROSS-SECTIONS option write the section file, which must hold sections for
  // trial positions 1 1 1 and 2 2 2 and contain both 'o' and '*' characters.
  const Result closed = run_volume(shell(false), 0.5f, 2, "CROSS-SECTIONS", dir + "/shell.cav");
  EXPECT_GT(closed.cavity, 4000.0f);
  EXPECT_LT(closed.cavity, 5200.0f);
  const std::string sections = trv_test::read_file(dir + "/shell.cav");
  EXPECT_NE(sections.find("New cross-section:     1    1    1"), std::string::npos);
  EXPECT_NE(sections.find("New cross-section:     2    2    2"), std::string::npos);
  EXPECT_NE(sections.find('o'), std::string::npos);
  EXPECT_NE(sections.find('*'), std::string::npos);
  // A hole lets the flood from outside reach the inside of the shell, so no cavity remains.
  const Result open = run_volume(shell(true), 0.5f, 2);
  EXPECT_EQ(open.cavity, 0.0f);
}

TEST_F(Volume, CavityMatchesAnIndependentCount) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy absent";
  const std::string dir = trv_test::temp_dir("volume_oracle");
  const Atoms a = shell(false);
  // The oracle gets the shell moved by -20 A on each axis, and the brick count at grid 0.5 must
  // come within 2 % of its result.
  write_atoms(dir + "/shell.xyzr", a, 20.0f);
  const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/structure/volume_oracle.py";
  const float expected =
      std::stof(trv_test::run_capture("/usr/bin/python3 " + script + " cavity " + dir + "/shell.xyzr 0.2 12"));
  const Result res = run_volume(a, 0.5f, 2);
  EXPECT_NEAR(res.cavity, expected, 0.02 * expected) << expected;
}

TEST_F(Volume, UbiquitinVolumeMatchesAnIndependentCount) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy absent";
  trv_test::capture_log();
  // Residue types and the radii library are read first, because the atom type list and the radius
  // column are looked up from them for the model.
  trv_test::read_residue_types();
  rdvdw(11, trv_test::lib_file("radii.lib"), radii_library);
  ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  std::vector<int> types;
  atom_type_work_list(types);
  std::vector<float> radius;
  int ntypes = 0;
  ASSERT_TRUE(atom_type_radius_column(3, 1.0f, radius, ntypes, "test"));
  trv_test::take_log();
  Atoms a;
  // Each atom takes the radius of its type (types count from 1), and every atom must have a type.
  for (int i = 1; i <= model_atoms.natm; ++i) {
    const int t = types[static_cast<size_t>(i - 1)];
    ASSERT_GE(t, 1);
    a.x.push_back(model_atoms.x(i));
    a.y.push_back(model_atoms.y(i));
    a.z.push_back(model_atoms.z(i));
    a.r.push_back(radius[static_cast<size_t>(t - 1)]);
  }
  const std::string dir = trv_test::temp_dir("volume_ubq");
  write_atoms(dir + "/ubq.xyzr", a);
  const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/structure/volume_oracle.py";
  const float expected =
      std::stof(trv_test::run_capture("/usr/bin/python3 " + script + " union " + dir + "/ubq.xyzr 0.15"));
  std::vector<int> own(static_cast<size_t>(a.n()));
  trv_test::capture_log();
  VolumeSettings settings;
  settings.section_unit = 14;
  settings.grid_unit = 0.5f;
  settings.nsteps = 2;
  settings.orient = true;
  // Here the real type table and its type count are used, with orient set, and the union volume
  // must match the oracle within 0.5 %.
  const int st = volume(settings, model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(), model_atoms.z.begin_ptr(),
                        model_atoms.natm, types.data(), radius.data(), ntypes);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(st, 0);
  const float ours = value_after(log, "Protein volume, std.err. [A^3] : ");
  EXPECT_NEAR(ours, expected, 0.005 * expected) << expected;
}

TEST_F(Volume, BadSettingsComputeNothing) {
  Atoms a;
  a.x = {0.0f};
  a.y = {0.0f};
  a.z = {0.0f};
  a.r = {1.5f};
  struct Case {
    float g;
    int steps;
    int message;
  };
  // Zero steps, a negative grid unit and a zero grid unit each fail with status 1 and message 940
  // before any volume____> result line is logged.
  for (const Case& c : {Case{0.5f, 0, 940}, Case{-0.5f, 2, 940}, Case{0.0f, 1, 940}}) {
    const Result res = run_volume(a, c.g, c.steps);
    EXPECT_EQ(res.status, 1);
    EXPECT_TRUE(trv_test::has_message(res.log, c.message)) << res.log;
    EXPECT_EQ(res.log.find("volume____>"), std::string::npos);
  }
  Atoms none;
  // A call with no atoms fails with message 450.
  Result res = run_volume(none, 0.5f, 1);
  EXPECT_EQ(res.status, 1);
  EXPECT_TRUE(trv_test::has_message(res.log, 450));
  Atoms unplaced = a;
  unplaced.x.push_back(-999.0f);
  unplaced.y.push_back(0.0f);
  unplaced.z.push_back(0.0f);
  unplaced.r.push_back(1.5f);
  // An atom at x = -999 is reported with message 941 but does not stop the run, and the protein
  // volume equals that of the first atom alone, so that atom adds nothing.
  res = run_volume(unplaced, 0.5f, 1);
  EXPECT_EQ(res.status, 0);
  EXPECT_TRUE(trv_test::has_message(res.log, 941));
  const Result single = run_volume(a, 0.5f, 1);
  EXPECT_EQ(res.protein, single.protein);
}

TEST_F(Volume, FloodReachesEveryOutsideBrick) {
  // A 5 x 5 x 5 grid with a closed 3 x 3 x 3 box of occupied bricks around
  // its centre: the centre stays a cavity, everything else outside.
  std::vector<int8_t> v(125, 6);
  // All bricks start at 6; the 26 occupied bricks enclose (3,3,3), so of the 125 bricks 98 are
  // reached by the flood, 26 are occupied, and one stays a cavity with its value 6 unchanged.
  BrickGrid g{5, 5, 5, v.data()};
  for (int i = 2; i <= 4; ++i)
    for (int j = 2; j <= 4; ++j)
      for (int k = 2; k <= 4; ++k)
        if (i != 3 || j != 3 || k != 3) mark_brick_occupied(g.at(i, j, k));
  ASSERT_TRUE(flood_from_corner(g));
  const BrickCounts c = count_bricks(g);
  EXPECT_EQ(c.cavity, 1);
  EXPECT_EQ(c.occupied, 26);
  EXPECT_EQ(c.outside, 98);
  EXPECT_TRUE(brick_has_value(g.at(3, 3, 3), 6));
  // Indices run from 1 to the grid size on each axis, so 5 lies inside a 5-brick axis and 0 does
  // not.
  EXPECT_TRUE(brick_in_grid(5, 1, 5, 5, 5, 5));
  EXPECT_FALSE(brick_in_grid(0, 1, 1, 5, 5, 5));
  int i, j, k;
  // With g = 0.5 a coordinate maps to floor(c / g) + 1: 0.74 gives floor(1.48) + 1 = 2, 0.25 gives
  // floor(0.5) + 1 = 1, and 1.0 gives 2 + 1 = 3.
  brick_of_point(0.74f, 0.25f, 1.0f, 0.5f, i, j, k);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(k, 3);
}
