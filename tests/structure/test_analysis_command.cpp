// The structure-analysis command (code 85) run by the program on scripts:
// the atomic areas of its ".sol" file against freesasa with the same radii and
// slices, the ".psa" percentages, the column choice for the temperature
// factors, the files of "ALL" and the ".dih" angles against gemmi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/strings.h"
#include "structure/accessibility.h"
#include "test_support.h"

namespace {

const std::string TRV = TRV_BINARY_DIR "/trevanix";

// Runs a script in a fresh directory; returns the directory.
std::string run_script(const std::string& name, const std::string& script, int* status = nullptr) {
  const std::string dir = trv_test::temp_dir("analysis_" + name);
  trv_test::write_file(dir + "/job.top", script);
  int st = 0;
  // The program runs inside the fresh directory so the relative FILE_NAME values of each script
  // land there; its output is discarded, so callers judge only the files written and, when asked,
  // the exit status.
  trv_test::run_capture("cd " + dir + " && " + TRV + " job.top > /dev/null 2>&1", &st);
  if (status) *status = st;
  return dir;
}

// One ATOM record of a ".sol" file, cut by the fixed columns that the file lays out: name at 12,
// residue at 17, chain at 21, number at 22, coordinates at 30, 38 and 46, radius at 56 and area at
// 64.
struct SolAtom {
  std::string name, resname, resnum;
  char chain;
  float x, y, z, radius, area;
};

std::vector<SolAtom> read_sol(const std::string& path) {
  std::vector<SolAtom> v;
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(path))) {
    // A record shorter than 72 characters cannot hold the eight-wide area field that starts at 64,
    // so it is skipped along with the header lines.
    if (l.rfind("ATOM  ", 0) != 0 || l.size() < 72) continue;
    SolAtom a;
    a.name = l.substr(12, 4);
    a.resname = l.substr(17, 3);
    a.chain = l[21];
    a.resnum = l.substr(22, 5);
    a.x = std::stof(l.substr(30, 8));
    a.y = std::stof(l.substr(38, 8));
    a.z = std::stof(l.substr(46, 8));
    a.radius = std::stof(l.substr(56, 8));
    a.area = std::stof(l.substr(64, 8));
    v.push_back(a);
  }
  return v;
}

// B factors of the ATOM records of a PDB file.
std::vector<float> b_factors(const std::string& path) {
  std::vector<float> b;
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(path)))
    if (l.rfind("ATOM", 0) == 0 && l.size() >= 66) b.push_back(std::stof(l.substr(60, 6)));
  return b;
}

// "command -v" prints a path only when the tool is found, so empty output means it is absent.
bool have(const char* tool) { return !trv_test::run_capture(std::string("command -v ") + tool).empty(); }

}  // namespace

TEST(AnalysisCommand, AtomicAreasAgreeWithFreesasa) {
  if (!have("freesasa")) GTEST_SKIP() << "freesasa not installed";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {trv_test::pdb_data_file("1ubq.pdb"), "1ubq"}, {trv_test::pdb_data_file("5eep.pdb"), "5eep"}};
  for (const auto& [path, tag] : entries) {
    if (trv_test::read_file(path).empty()) continue;
    // The two steps are paired with freesasa's 21 and 11 slices per atom, chosen below from the
    // step string.
    for (const char* step : {"0.05", "0.1"}) {
      // ACCESSIBILITY_TYPE 2 asks for surface areas, and RADII_FACTOR 1.0 makes the radii in the
      // ".sol" column the ones the program used, which are then handed to freesasa.
      const std::string dir = run_script(tag + step, "READ_MODEL FILE_NAME = '" + path +
                                                         "'\nANALYSE_STRUCTURE OUTPUT = 'PSA ATOMIC_SOL', "
                                                         "ACCESSIBILITY_TYPE = 2, PROBE_RADIUS = 1.4, RADII_FACTOR = "
                                                         "1.0, INTEGRATION_STEP = " +
                                                         step + ", FILE_NAME = 'm'\n");
      const std::vector<SolAtom> sol = read_sol(dir + "/m.sol");
      // More than 500 records guards against an empty or truncated ".sol" before comparing.
      ASSERT_GT(sol.size(), 500u) << tag;
      // freesasa on the same coordinates with the radii in the occupancy column.
      std::string pdb;
      for (size_t k = 0; k < sol.size(); ++k) {
        const SolAtom& a = sol[k];
        char buf[100];
        // The radius goes into the occupancy column, where --radius-from-occupancy reads it, and
        // the B factor is 0.
        std::snprintf(buf, sizeof buf, "ATOM  %5zu %4.4s %3.3s %c%5.5s   %8.3f%8.3f%8.3f%6.2f%6.2f\n", k + 1,
                      a.name.c_str(), a.resname.c_str(), a.chain, a.resnum.c_str(), a.x, a.y, a.z, a.radius, 0.0);
        std::string line = buf;
        const std::string n(trv::strip(a.name));
        // Names shorter than four characters get a leading blank, as in the file layout, so "CA"
        // becomes " CA ".
        line.replace(12, 4, trv::fixed_len(n.size() < 4 ? " " + n : n, 4));
        pdb += line;
      }
      trv_test::write_file(dir + "/fs.pdb", pdb + "END\n");
      // Only "0.05" has a fourth character '5'; for "0.1" step[3] is the terminating zero, which
      // selects 11 slices.
      const std::string out = trv_test::run_capture(std::string("freesasa --lee-richards --resolution=") +
                                                    (step[3] == '5' ? "21" : "11") +
                                                    " --radius-from-occupancy --format=pdb " + dir + "/fs.pdb");
      std::vector<float> ref;
      for (const std::string& l : trv_test::lines_of(out))
        if (l.rfind("ATOM", 0) == 0 && l.size() >= 66) ref.push_back(std::stof(l.substr(60, 6)));
      ASSERT_EQ(ref.size(), sol.size()) << tag;
      double t1 = 0, t2 = 0;
      int close = 0;
      std::map<std::string, double> res;
      for (size_t k = 0; k < sol.size(); ++k) {
        const double d = std::fabs(static_cast<double>(sol[k].area) - ref[k]);
        t1 += sol[k].area;
        t2 += ref[k];
        // The extra 0.005 over 0.1 allows for freesasa's two-decimal area column.
        if (d <= 0.105) ++close;
        EXPECT_LE(d, 1.0) << tag << " atom " << k + 1;
        // The key is the chain character followed by the residue number, for example 'A' and "  12
        // ". Signed differences are summed, so errors of opposite sign within one residue cancel.
        res[sol[k].chain + sol[k].resnum] += static_cast<double>(sol[k].area) - ref[k];
      }
      // The totals must agree within 0.1 %, 99 % of the atoms within about 0.1 A^2, and each
      // residue sum within 0.5 A^2.
      EXPECT_NEAR(t1, t2, 0.001 * t2) << tag << " " << step;
      EXPECT_GE(close, static_cast<int>(0.99 * static_cast<double>(sol.size()))) << tag << " " << step;
      for (const auto& [r, d] : res) EXPECT_LE(std::fabs(d), 0.5) << tag << " residue " << r;
    }
  }
}

TEST(AnalysisCommand, ResidueFileColumnsAndTemperatureFactors) {
  const std::string ubq = trv_test::pdb_data_file("1ubq.pdb");
  std::string script = "READ_MODEL FILE_NAME = '" + ubq + "', WATER_IO = ON, HETATM_IO = ON\n";
  // Each ACCESSIBILITY_COLUMN value is followed by a WRITE_MODEL, so that file's B factors hold
  // the column chosen. "-999" is written to cm.pdb because its file name cannot start with '-'.
  for (const char* c : {"0", "-999", "12", "3"})
    script += std::string("ANALYSE_STRUCTURE OUTPUT = 'PSA', ACCESSIBILITY_TYPE = 2, FILE_NAME = 'p', "
                          "ACCESSIBILITY_COLUMN = ") +
              c + "\nWRITE_MODEL FILE_NAME = 'c" + (c[0] == '-' ? std::string("m") : std::string(c)) + ".pdb'\n";
  // A probe and step of 0 here check that the defaults are filled in and written to the ".psa"
  // header.
  script += "ANALYSE_STRUCTURE OUTPUT = 'ALL', FILE_NAME = 'all', PROBE_RADIUS = 0, INTEGRATION_STEP = 0\n";
  script += "WRITE_MODEL FILE_NAME = 'all.pdb'\n";
  int status = -1;
  const std::string dir = run_script("columns", script, &status);
  EXPECT_EQ(status, 0);
  // ".psa": residue lines by their columns; percentages against the surface set.
  std::vector<std::vector<float>> rows;
  std::vector<std::string> names;
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(dir + "/p.psa"))) {
    if (l.rfind("ACCESS ", 0) != 0) continue;
    ASSERT_EQ(l.size(), 88u);
    std::vector<float> v;
    for (int k = 0; k < 5; ++k) {
      // Each area is seven wide and is followed by a six-wide percentage, and the pairs start 14
      // apart. For example, k = 4 starts at 75, its percentage fills 82 to 87, and that ends the
      // 88-character line.
      const size_t at = k == 0 ? 19 : 19 + 14 * static_cast<size_t>(k);
      v.push_back(std::stof(l.substr(at, 7)));
      v.push_back(std::stof(l.substr(at + 7, 6)));
    }
    rows.push_back(v);
    names.push_back(l.substr(14, 3));
  }
  ASSERT_GT(rows.size(), 76u);  // 76 residues and the waters
  int prolines = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<float>& v = rows[r];
    if (names[r] == "HOH") {
      for (float x : v) EXPECT_EQ(x, 0.0f) << r;
      continue;
    }
    // Index 0 is all atoms, 2 non-polar side, 4 polar side, 6 total side and 8 main chain. The
    // 0.02 tolerance covers the rounding of the printed areas.
    EXPECT_NEAR(v[0], v[6] + v[8], 0.02) << r;
    EXPECT_NEAR(v[6], v[2] + v[4], 0.02) << r;
    if (names[r] == "PRO") {
      ++prolines;
      // 20.80 is the main-chain reference of proline in the surface set, and v[9] is its printed
      // percentage.
      EXPECT_NEAR(v[9], 100.0f * v[8] / 20.80f, 0.06) << r;
    }
  }
  EXPECT_EQ(prolines, 3);
  // Column 0 and -999 select column 1, 12 column 10, 3 column 3: the B factor
  // of the first atom of residue 1 (MET).
  const float want[4] = {rows[0][0], rows[0][0], rows[0][9], rows[0][2]};
  const char* files[4] = {"c0.pdb", "cm.pdb", "c12.pdb", "c3.pdb"};
  for (int k = 0; k < 4; ++k) {
    const std::vector<float> b = b_factors(dir + "/" + files[k]);
    ASSERT_FALSE(b.empty()) << files[k];
    // Both values carry two decimals, so they may differ by one unit in the last place.
    EXPECT_NEAR(b[0], want[k], 0.0101) << files[k];  // 2 decimals both
  }
  // "ALL": five files; probe 0 and step 0 are written back as 1.4 and 0.05;
  // the B factors hold 0.1 times the curvature (4.0 at the first residue).
  for (const char* ext : {".sol", ".psa", ".ngh", ".dih", ".ssm"})
    EXPECT_FALSE(trv_test::read_file(dir + "/all" + ext).empty()) << ext;
  const std::string psa = trv_test::read_file(dir + "/all.psa");
  EXPECT_NE(psa.find("# probe radius       :   1.400"), std::string::npos);
  EXPECT_NE(psa.find("# integration step   :   0.050"), std::string::npos);
  // "ALL" sets no accessibility type, so the surface type of the earlier commands remains.
  EXPECT_NE(psa.find("# accessibility type : SURFACE"), std::string::npos);  // kept from before
  const std::vector<float> b = b_factors(dir + "/all.pdb");
  ASSERT_FALSE(b.empty());
  // The first residue's curvature of 40.0, times 0.1, gives 4.0.
  EXPECT_FLOAT_EQ(b[0], 4.0f);
}

TEST(AnalysisCommand, DihedralFileAgreesWithGemmi) {
  // The oracle reads with gemmi and numpy.
  const std::string lacks = trv_test::python_lacks({"gemmi", "numpy"});
  if (!lacks.empty()) GTEST_SKIP() << "Python module " << lacks << " not installed";
  const std::string ubq = trv_test::pdb_data_file("1ubq.pdb");
  const std::string dir = run_script("dih", "READ_MODEL FILE_NAME = '" + ubq + "'\n"
                                            "ANALYSE_STRUCTURE OUTPUT = 'DIH', FILE_NAME = 'u'\n");
  const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(dir + "/u.dih"));
  // There are two header lines and one row per residue, so residue i sits at l[i + 1].
  ASSERT_EQ(l.size(), 78u);
  EXPECT_EQ(l[0], "TOTAL RES:   76");
  std::istringstream in(trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR
                                              "/tests/structure/structure_oracle.py classes " +
                                              ubq + " " TRV_SOURCE_DIR "/lib"));
  int i = 0, m = 0, c = 0, near = 0, checked = 0;
  float phi, psi, chi1;
  // Each oracle line holds the residue index, phi, psi and chi1, then three integers that are read
  // but not compared.
  while (in >> i >> phi >> psi >> chi1 >> m >> c >> near) {
    const std::string& row = l[static_cast<size_t>(i) + 1];
    // Phi is at 18, psi at 25 and chi1 at 39, so one seven-wide field at 32 is skipped.
    const float ours[3] = {std::stof(row.substr(18, 7)), std::stof(row.substr(25, 7)), std::stof(row.substr(39, 7))};
    const float ref[3] = {phi, psi, chi1};
    for (int k = 0; k < 3; ++k) {
      if (ref[k] == -999.0f) {
        EXPECT_EQ(ours[k], -999.0f) << i;
        continue;
      }
      float d = std::fabs(ours[k] - ref[k]);
      // Angles wrap at 180, so 179.98 against -179.99 gives 359.97, which becomes 0.03.
      if (d > 180.0f) d = 360.0f - d;
      EXPECT_LE(d, 0.06f) << "residue " << i << " angle " << k;
      ++checked;
    }
  }
  // More than 200 defined angles must have been compared, so the loop cannot pass on an empty or
  // mismatched oracle output.
  EXPECT_GT(checked, 200);
}
