// Solvent accessibility: analytic areas of one and two spheres, the edge cases
// of the slicing, the residue sums and classes, the two files, and the atom
// areas of real proteins against freesasa's Lee-Richards implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/residue_types.h"
#include "shell/strings.h"
#include "structure/accessibility.h"
#include "test_support.h"

using namespace trv;

namespace {

constexpr double PI = 3.14159265358979323846;

struct Atoms {
  std::vector<float> x, y, z, r, area;
  void add(float xx, float yy, float zz, float rr) {
    x.push_back(xx);
    y.push_back(yy);
    z.push_back(zz);
    r.push_back(rr);
    area.push_back(-1.0f);
  }
  int n() const { return static_cast<int>(x.size()); }
  void run(float step, float probe) { cnctarea(step, probe, x, y, z, r, n(), area); }
};

// Exposed area of sphere 1 (expanded radius R1) overlapping sphere 2 at d.
double exposed_expanded(double R1, double R2, double d) {
  if (d >= R1 + R2) return 4.0 * PI * R1 * R1;
  if (d + R1 <= R2) return 0.0;
  if (d + R2 <= R1) return 4.0 * PI * R1 * R1 - 4.0 * PI * R2 * R2;  // not used below
  const double a = (d * d + R1 * R1 - R2 * R2) / (2.0 * d);
  return 2.0 * PI * R1 * (R1 + a);
}

}  // namespace

TEST(Accessibility, IsolatedAtomIsWholeSphere) {
  trv_test::fresh_status();
  for (float r : {1.0f, 1.52f, 1.8f, 2.3f}) {
    Atoms a;
    a.add(3.0f, -2.0f, 7.5f, r);
    a.run(0.05f, 1.4f);
    EXPECT_NEAR(a.area[0], 4.0 * PI * r * r, 1e-4 * r * r) << r;
    std::vector<float> s = a.area;
    contact_to_surface(s, 1, a.r, 1.4f);
    EXPECT_NEAR(s[0], 4.0 * PI * (r + 1.4) * (r + 1.4), 1e-3) << r;
  }
}

TEST(Accessibility, BuriedAtomIsZeroAndPartnerExposed) {
  trv_test::fresh_status();
  Atoms a;
  a.add(0.0f, 0.0f, 0.0f, 3.0f);
  a.add(0.4f, 0.3f, -0.2f, 1.0f);  // expanded sphere (2.4) inside the first's (4.4)
  a.run(0.05f, 1.4f);
  EXPECT_EQ(a.area[1], 0.0f);
  EXPECT_NEAR(a.area[0], 4.0 * PI * 9.0, 0.5);  // touched only from inside
}

TEST(Accessibility, TwoOverlappingSpheresMatchTheCapFormula) {
  trv_test::fresh_status();
  struct Case {
    float r1, r2, d;
  };
  const Case cases[] = {{1.7f, 1.7f, 1.5f}, {1.7f, 1.52f, 3.0f}, {1.8f, 1.2f, 4.5f},
                        {1.55f, 2.0f, 2.2f}, {1.0f, 1.0f, 0.6f},  {2.0f, 1.5f, 5.9f}};
  // The pair along x and oblique (the cut runs across the slices); along z
  // the cut falls inside one whole slice, so the error is up to half of it.
  const float dirs[][3] = {{1, 0, 0}, {0.48f, -0.6f, 0.64f}, {0.0f, 0.8f, 0.6f}, {0, 0, 1}};
  for (const Case& c : cases)
    for (const auto& u : dirs) {
      Atoms a;
      a.add(1.0f, 2.0f, 3.0f, c.r1);
      a.add(1.0f + c.d * u[0], 2.0f + c.d * u[1], 3.0f + c.d * u[2], c.r2);
      a.run(0.05f, 1.4f);
      const double R1 = c.r1 + 1.4, R2 = c.r2 + 1.4;
      const double want1 = exposed_expanded(R1, R2, c.d) * (c.r1 / R1) * (c.r1 / R1);
      const double want2 = exposed_expanded(R2, R1, c.d) * (c.r2 / R2) * (c.r2 / R2);
      const bool along_z = u[2] == 1.0f;
      const double tol1 = along_z ? PI * R1 * (2.0 * R1 / 21.0) * (c.r1 / R1) * (c.r1 / R1) : 0.01 * want1;
      const double tol2 = along_z ? PI * R2 * (2.0 * R2 / 21.0) * (c.r2 / R2) * (c.r2 / R2) : 0.01 * want2;
      EXPECT_NEAR(a.area[0], want1, tol1) << c.r1 << " " << c.r2 << " " << c.d << " dir " << u[0] << u[1];
      EXPECT_NEAR(a.area[1], want2, tol2) << c.r1 << " " << c.r2 << " " << c.d << " dir " << u[0] << u[1];
    }
}

TEST(Accessibility, DefaultsAndSliceCounts) {
  trv_test::fresh_status();
  // Probe and step of 0 become 1.4 and 0.05 and are written back.
  Atoms a;
  a.add(0, 0, 0, 1.7f);
  a.add(2.5f, 0.5f, 0.3f, 1.7f);
  float step = 0.0f, probe = 0.0f;
  cnctarea(step, probe, a.x, a.y, a.z, a.r, 2, a.area);
  EXPECT_EQ(step, 0.05f);
  EXPECT_EQ(probe, 1.4f);
  const float with_defaults = a.area[0];
  a.run(0.05f, 1.4f);
  EXPECT_EQ(a.area[0], with_defaults);
  // A negative step gives no slice: the atoms with a neighbour get 0, an
  // isolated one keeps its sphere.
  a.add(40.0f, 0, 0, 1.5f);
  a.run(-0.5f, 1.4f);
  EXPECT_EQ(a.area[0], 0.0f);
  EXPECT_EQ(a.area[1], 0.0f);
  EXPECT_NEAR(a.area[2], 4.0 * PI * 1.5 * 1.5, 1e-3);
  // Two atoms on one z axis (d = 0 in every slice) never cut arcs: the
  // exposed caps are whole slices.
  Atoms b;
  b.add(0, 0, 0, 1.6f);
  b.add(0, 0, 1.0f, 1.6f);
  b.run(0.1f, 1.4f);
  EXPECT_GT(b.area[0], 0.0f);
  EXPECT_NEAR(b.area[0], b.area[1], 1e-4f);
  // No atoms: nothing happens.
  Atoms none;
  none.run(0.05f, 1.4f);
}

TEST(Accessibility, SparseAndCrowdedStructuresHaveNoLimits) {
  trv_test::fresh_status();
  // Atoms kilometres apart (a huge grid) and 600 atoms in one small box (many
  // per cell and thousands of arcs): both run, with sound areas.
  Atoms far;
  far.add(-5000.0f, 0, 0, 1.5f);
  far.add(5000.0f, 3000.0f, -4000.0f, 1.5f);
  far.add(5000.0f, 3000.0f, -3998.0f, 1.5f);
  far.run(0.05f, 1.4f);
  EXPECT_NEAR(far.area[0], 4.0 * PI * 2.25, 1e-3);
  EXPECT_LT(far.area[1], 4.0 * PI * 2.25);
  Atoms dense;
  for (int k = 0; k < 600; ++k)
    dense.add(static_cast<float>(k % 10) * 0.7f, static_cast<float>((k / 10) % 6) * 0.7f,
              static_cast<float>(k / 60) * 0.7f, 1.7f);
  dense.run(0.05f, 1.4f);
  double total = 0.0;
  for (float v : dense.area) {
    EXPECT_GE(v, 0.0f);
    total += v;
  }
  EXPECT_GT(total, 0.0);
}

TEST(Accessibility, SortWithTagsAndPercentages) {
  std::vector<float> v = {3.0f, -1.0f, 2.5f, -1.0f, 10.0f};
  std::vector<int> tags(5, 0);
  sort_with_tags(v, 5, tags);
  EXPECT_EQ(v, (std::vector<float>{-1.0f, -1.0f, 2.5f, 3.0f, 10.0f}));
  EXPECT_EQ(tags, (std::vector<int>{2, 4, 3, 1, 5}));
  EXPECT_FLOAT_EQ(percent_of_reference(10.4f, 20.8f), 50.0f);
  EXPECT_EQ(percent_of_reference(5.0f, 0.0f), 0.0f);
  EXPECT_EQ(percent_of_reference(5.0f, 1e-6f), 0.0f);
  EXPECT_EQ(is_mainchain_atom(" O  "), 3);
  EXPECT_EQ(is_mainchain_atom("CA"), 0);
  EXPECT_EQ(is_mainchain_atom("OXT"), 0);
  EXPECT_EQ(is_polar_side_atom(" OH "), 19);
  EXPECT_EQ(is_polar_side_atom("SG"), 0);
  EXPECT_EQ(is_polar_side_atom("og"), 0);  // case-sensitive
}

TEST(Accessibility, ResidueSumsByClass) {
  // Residue 1 PRO (type 13): N, CA, C, O, CB; residue 2 SER (16) with OG and
  // OXT; residue 3 water (type above 20).
  const std::vector<std::string> names = {"N", "CA", "C", "O", "CB", "N", "CA", "C", "O", "OG", "OXT", "O"};
  const std::vector<float> area = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 60, 99};
  const std::vector<int> first = {1, 6, 12}, types = {13, 16, 30};
  std::vector<float> rec(30, -1.0f);
  sum_residue_accessibility(2, first, names, 3, 12, area, types, rec);
  // PRO: all 15, non-polar side CA + CB = 7, polar 0, side 7, main 8.
  const float pro[5] = {15, 7, 0, 7, 8};
  for (int c = 1; c <= 5; ++c) {
    EXPECT_FLOAT_EQ(rec[static_cast<size_t>(2 * c - 2)], pro[c - 1]);
    EXPECT_FLOAT_EQ(rec[static_cast<size_t>(2 * c - 1)],
                    percent_of_reference(pro[c - 1], accessibility_reference(13, c, true)));
  }
  EXPECT_FLOAT_EQ(rec[9], 100.0f * 8.0f / 20.80f);
  EXPECT_EQ(rec[5], 0.0f);  // no polar reference for proline
  // SER: OXT and CA non-polar, OG polar.
  EXPECT_FLOAT_EQ(rec[10], 210.0f);
  EXPECT_FLOAT_EQ(rec[12], 80.0f);
  EXPECT_FLOAT_EQ(rec[14], 50.0f);
  EXPECT_FLOAT_EQ(rec[16], 130.0f);
  EXPECT_FLOAT_EQ(rec[18], 80.0f);
  for (int k = 20; k < 30; ++k) EXPECT_EQ(rec[static_cast<size_t>(k)], 0.0f);
  // Contact areas use the contact set: proline main chain against 5.29.
  sum_residue_accessibility(1, first, names, 3, 12, area, types, rec);
  EXPECT_FLOAT_EQ(rec[9], 100.0f * 8.0f / 5.29f);
  // Radius 0 gives 0 in the surface conversion.
  std::vector<float> a = {5.0f, 5.0f};
  const std::vector<float> r = {0.0f, 1.0f};
  contact_to_surface(a, 2, r, 1.4f);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_FLOAT_EQ(a[1], 5.0f * 2.4f * 2.4f);
}

TEST(Accessibility, FilesParseByColumns) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("psa_files");
  const std::vector<std::string> names = {"N", "CA", "OXT"}, resnam = {"GLY", "HOH"}, resnum = {"  12A", " 100 "},
                                  chain = {"B", "W"};
  const std::vector<int> first = {1, 3}, iresatm = {1, 1, 2};
  const std::vector<float> x = {1.0f, -22.5f, 3.25f}, y = {0, 1, 2}, z = {5, 6, 7}, rad = {1.65f, 1.87f, 1.4f},
                           area = {12.345f, 0.0f, 150.5f};
  std::vector<float> rec(20, 0.0f);
  rec[0] = 45.678f;
  rec[1] = 56.25f;
  rec[9] = 100.0f;
  trv_test::capture_log();
  wrpsa(14, dir + "/m.psa", rec, 2, resnum, resnam, 1.4f, 0.05f, 2, chain);
  StructureView v;
  v.natm = 3;
  v.nres = 2;
  v.x = x;
  v.y = y;
  v.z = z;
  v.atmnam = names;
  v.iresatm = iresatm;
  v.resnam = resnam;
  v.resnum = resnum;
  v.chain = chain;
  wrsol(14, dir + "/m.sol", v, area, rad, 1.4f, 0.1f, 1);
  trv_test::take_log();
  const std::vector<std::string> psa = trv_test::lines_of(trv_test::read_file(dir + "/m.psa"));
  ASSERT_EQ(psa.size(), 15u);
  EXPECT_EQ(psa[0], "#COLUMNS S S S N N N N N N N N N N");
  EXPECT_EQ(psa[4], "# probe radius       :   1.400");
  EXPECT_EQ(psa[5], "# integration step   :   0.050");
  EXPECT_EQ(psa[8], "# accessibility type : SURFACE");
  EXPECT_EQ(psa[9], "# number of residues :       2");
  EXPECT_EQ(psa[11], "#       Res   Res      All atoms    Non P side    Polar Side    Total Side    Main Chain");
  const std::string& l = psa[13];
  ASSERT_EQ(l.size(), 88u);
  EXPECT_EQ(l.substr(0, 7), "ACCESS ");
  EXPECT_EQ(l.substr(7, 5), "  12A");
  EXPECT_EQ(l.substr(14, 3), "GLY");
  EXPECT_EQ(l[18], 'B');
  EXPECT_EQ(l.substr(19, 7), "  45.68");
  EXPECT_EQ(l.substr(26, 6), "  56.3");
  EXPECT_EQ(l.substr(82, 6), " 100.0");
  const std::vector<std::string> sol = trv_test::lines_of(trv_test::read_file(dir + "/m.sol"));
  ASSERT_EQ(sol.size(), 12u);
  EXPECT_EQ(sol[4], "# integration step   :    .100");  // the formatter's F7.3 of 0.1
  EXPECT_EQ(sol[7], "# accessibility type : CONTACT");
  const std::string& s = sol[11];
  EXPECT_EQ(s.substr(0, 6), "ATOM  ");
  EXPECT_EQ(s.substr(6, 5), "    3");
  EXPECT_EQ(s.substr(12, 4), "OXT ");
  EXPECT_EQ(s.substr(17, 3), "HOH");
  EXPECT_EQ(s[21], 'W');
  EXPECT_EQ(s.substr(22, 5), " 100 ");
  EXPECT_EQ(s.substr(30, 8), "   3.250");
  EXPECT_EQ(s.substr(56, 8), "   1.400");
  EXPECT_EQ(s.substr(64, 8), " 150.500");
  EXPECT_EQ(sol[10].substr(30, 8), " -22.500");
}

// ---- Against freesasa ------------------------------------------------------

namespace freesasa_test {

bool have_freesasa() {
  int st = 1;
  trv_test::run_capture("command -v freesasa >/dev/null 2>&1", &st);
  return st == 0;
}

// Atom areas of freesasa's Lee-Richards method with `slices` slices per atom
// on the model's atoms with the given radii (put into the occupancy column).
std::vector<float> freesasa_areas(const std::vector<float>& radius, int slices, const std::string& tag) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  std::string text;
  for (int i = 1; i <= A.natm; ++i) {
    const int r = A.iresatm(i);
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %-4.4s %3.3s %c%5.5s   %8.3f%8.3f%8.3f%6.2f%6.2f\n", i,
                  A.atmnam(i).c_str(), R.resnam(r).c_str(), R.chain(r)[0], R.resnum(r).c_str(), A.x(i), A.y(i),
                  A.z(i), radius[static_cast<size_t>(i - 1)], 0.0f);
    // Atom names as the file lays them out: a leading blank for short names.
    std::string line = buf;
    const std::string name = std::string(trim(A.atmnam(i)));
    line.replace(12, 4, fixed_len(name.size() < 4 ? " " + name : name, 4));
    text += line;
  }
  text += "END\n";
  const std::string dir = trv_test::temp_dir("freesasa_" + tag);
  trv_test::write_file(dir + "/in.pdb", text);
  const std::string out = trv_test::run_capture("freesasa --lee-richards --resolution=" + std::to_string(slices) +
                                                " --radius-from-occupancy --format=pdb " + dir + "/in.pdb");
  std::vector<float> areas;
  for (const std::string& l : trv_test::lines_of(out))
    if (l.rfind("ATOM", 0) == 0 && l.size() >= 66) areas.push_back(std::stof(l.substr(60, 6)));
  return areas;
}

// The agreement figures of the acceptance: total within 0.1 %, 99 % of the
// atoms within 0.1 A^2 and all within 1 A^2, residue sums within 0.5 A^2.
void compare(const std::vector<float>& ours, const std::vector<float>& ref, const std::string& what) {
  ASSERT_EQ(ours.size(), ref.size()) << what;
  const ModelAtoms& A = model_atoms;
  double t1 = 0.0, t2 = 0.0;
  int close = 0;
  std::map<int, double> res;
  for (size_t k = 0; k < ours.size(); ++k) {
    t1 += ours[k];
    t2 += ref[k];
    const double d = std::fabs(static_cast<double>(ours[k]) - ref[k]);
    if (d <= 0.1 + 0.005) ++close;
    EXPECT_LE(d, 1.0) << what << " atom " << k + 1;
    res[A.iresatm(static_cast<int>(k) + 1)] += static_cast<double>(ours[k]) - ref[k];
  }
  EXPECT_NEAR(t1, t2, 0.001 * t2) << what;
  EXPECT_GE(close, static_cast<int>(0.99 * static_cast<double>(ours.size()))) << what;
  for (const auto& [r, d] : res) EXPECT_LE(std::fabs(d), 0.5) << what << " residue " << r;
}

}  // namespace freesasa_test

class AccessibilityAgainstFreesasa : public coord_test::LoggedTest {};

TEST_F(AccessibilityAgainstFreesasa, UbiquitinAndCsdeAtomAreas) {
  if (!freesasa_test::have_freesasa()) GTEST_SKIP() << "freesasa not installed";
  struct Entry {
    std::string path, tag;
  };
  const std::vector<Entry> entries = {{trv_test::pdb_data_file("1ubq.pdb"), "1ubq"},
                                      {trv_test::pdb_data_file("5eep.pdb"), "5eep"}};
  for (const Entry& e : entries) {
    if (!trv_test::read_file(e.path).size()) continue;
    ASSERT_EQ(coord_test::read_model(e.path, "PDB", false, false, false), PDB_OK) << e.tag;
    const int natm = model_atoms.natm;
    // Radii by element, as a radii table would give them.
    std::vector<float> rad(static_cast<size_t>(natm));
    for (int i = 1; i <= natm; ++i) {
      const char c = strip(model_atoms.atmnam(i))[0];
      rad[static_cast<size_t>(i - 1)] = c == 'N' ? 1.64f : c == 'O' ? 1.42f : c == 'S' ? 1.77f : 1.88f;
    }
    for (int slices : {21, 11}) {
      std::vector<float> area(static_cast<size_t>(natm));
      float step = slices == 21 ? 0.05f : 0.1f, probe = 1.4f;
      cnctarea(step, probe, cspan(model_atoms.x), cspan(model_atoms.y), cspan(model_atoms.z), rad, natm, area);
      contact_to_surface(area, natm, rad, probe);
      freesasa_test::compare(area, freesasa_test::freesasa_areas(rad, slices, e.tag), e.tag + " " +
                                                                                           std::to_string(slices));
    }
  }
}
