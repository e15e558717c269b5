// Dihedral and main-chain classes: the map cells and range tests as tables,
// the two unreached class routines, the dihedral file, and the classes of
// real proteins against an independent classification (gemmi angles, the
// shipped maps and ranges) and against DSSP helices.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "libfiles/mainchain.h"
#include "shell/alloc.h"
#include "shell/strings.h"
#include "structure/dihedral_classes.h"
#include "structure/dihedrals.h"
#include "test_support.h"

using namespace trv;

namespace {

std::string oracle(const std::string& args) {
  return trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/structure/structure_oracle.py " + args);
}

// Class ranges for residue type 1, dihedral type 5, in degrees.
struct Bins {
  Array2<int> nclass;
  Array3<float> lo, hi;
  Bins(std::vector<std::pair<float, float>> ranges) {
    // Indices run 1..9 by 1..3 for the counts and 1..4 by 1..9 by 1..3 for the bounds, so one cell
    // holds at most four ranges; only residue type 1, dihedral type 5 gets any.
    realloc2(nclass, 1, 9, 1, 3, 0, "test", "nclass");
    realloc3(lo, 1, 4, 1, 9, 1, 3, 0, "test", "lo");
    realloc3(hi, 1, 4, 1, 9, 1, 3, 0, "test", "hi");
    nclass(5, 1) = static_cast<int>(ranges.size());
    for (size_t k = 0; k < ranges.size(); ++k) {
      lo(static_cast<int>(k) + 1, 5, 1) = ranges[k].first;
      hi(static_cast<int>(k) + 1, 5, 1) = ranges[k].second;
    }
  }
  // The view holds pointers into this object, so the Bins must outlive every call that gets it.
  DihedralClassBins view() const { return {&nclass, &lo, &hi}; }
};

}  // namespace

TEST(DihedralClasses, RangesPeriodsAndOverlaps) {
  const Bins b({{150.0f, 210.0f}, {-60.0f, 30.0f}, {0.0f, 90.0f}});
  struct Case {
    float angle;
    int restyp;
    int want;
  };
  // -170 lands in 150..210 only after a period is added (190), and 10 lies in ranges 2 and 3 yet
  // gets 2, the first match; no match, -999 or a residue type without ranges gives 4, one past the
  // three ranges.
  const Case cases[] = {{-170.0f, 1, 1}, {170.0f, 1, 1}, {-59.5f, 1, 2}, {10.0f, 1, 2},  // 10: ranges 2 and 3
                        {60.0f, 1, 3},   {100.0f, 1, 4}, {-999.0f, 1, 4}, {10.0f, 0, 4},  {10.0f, 2, 4}};
  for (const Case& c : cases) {
    int cls = -1;
    // The two flags say whether the angles and the bins are in degrees; the last argument is the
    // largest class count.
    dihedral_classes(1, std::vector<float>{c.angle}, std::vector<int>{c.restyp}, 5, std::span<int>(&cls, 1), true,
                     true, b.view(), 3);
    EXPECT_EQ(cls, c.want) << c.angle << " type " << c.restyp;
    // The same in radians for input or bins.
    const float rad = c.angle == -999.0f ? -999.0f : c.angle * 0.017453292f;
    dihedral_classes(1, std::vector<float>{rad}, std::vector<int>{c.restyp}, 5, std::span<int>(&cls, 1), false,
                     true, b.view(), 3);
    EXPECT_EQ(cls, c.want) << "radians in " << c.angle;
  }
  // Bins in radians (the library as read).
  Bins r({{150.0f * 0.017453292f, 210.0f * 0.017453292f}});
  int cls = 0;
  // Degrees in, radians in the bins: -170 is still found in class 1.
  dihedral_classes(1, std::vector<float>{-170.0f}, std::vector<int>{1}, 5, std::span<int>(&cls, 1), true, false,
                   r.view(), 3);
  EXPECT_EQ(cls, 1);
  // The unreached pair class: c1 = 2, c2 = 1 gives 2; c1 = 4 (none) gives 4 c2.
  std::vector<int> pc(2);
  // The first angles take range classes as c1, the second as c2.
  dihedral_pair_classes(2, std::vector<float>{-40.0f, 100.0f}, std::vector<float>{-170.0f, 60.0f},
                        std::vector<int>{1, 1}, 5, 5, pc, true, true, b.view(), 3);
  // Residue 1: -40 gives c1 = 2 and -170 gives c2 = 1, so 4 * (1 - 1) + 2 = 2.
  EXPECT_EQ(pc[0], 4 * (1 - 1) + 2);
  // Residue 2: 100 matches nothing (c1 = 4), 60 gives c2 = 3, so 4 * (3 - 1) + 4 = 12.
  EXPECT_EQ(pc[1], 4 * 3);
  std::vector<int> sc(6);
  sstruc_letter_classes(6, std::vector<std::string>{"E", " ", "T", "S", "H", "H"},
                        std::vector<float>{-1.0f, -1.0f, -1.0f, -999.0f, -5.0f, 5.0f}, sc);
  // E and blank give 2, T and S give 3 even with -999, and H gives 1 or 4 depending on the sign of
  // its number, -5 or 5.
  EXPECT_EQ(sc, (std::vector<int>{2, 2, 3, 3, 1, 4}));
}

TEST(DihedralClasses, MainchainCellsAndSlots) {
  struct Case {
    float phi, psi;
    int column, row;
  };
  // The cells are 10 degrees wide; columns follow phi from -180 (1) to 180 (36), rows follow psi
  // downward from 180 (1) to -180 (36), both -5 and 5 fall in cell 19, and 540 folds back to 180.
  const Case cases[] = {{5, -5, 19, 19},     {-5, 5, 19, 19},    {10, 0, 20, 19},     {-10, 0, 18, 19},
                        {0, 180, 19, 1},      {0, -180, 19, 36},  {180, 0, 36, 19},    {-180, 0, 1, 19},
                        {-175, 175, 2, 2},    {540, -170, 36, 36}, {-64.9f, -41.0f, 13, 23}};
  for (const Case& c : cases) {
    int col = 0, row = 0;
    ASSERT_TRUE(mainchain_cell(c.phi, c.psi, col, row));
    EXPECT_EQ(col, c.column) << c.phi << " " << c.psi;
    EXPECT_EQ(row, c.row) << c.phi << " " << c.psi;
  }
  int col = 0, row = 0;
  // An undefined psi gives no cell.
  EXPECT_FALSE(mainchain_cell(-60.0f, -999.0f, col, row));
  // Slots: type 25 uses map 20, type 0 map 1; undefined psi gives count + 1.
  Array3<int> maps;
  // Thirty-six by thirty-six cells and twenty-one maps.
  realloc3(maps, 1, 36, 1, 36, 1, 21, 0, "test", "maps");
  maps(13, 23, 20) = 5;
  maps(13, 23, 1) = 3;
  std::vector<int> cls(3);
  // All three residues sit in cell (13, 23); type 25 reads map 20 (5), type 0 map 1 (3), and the
  // undefined psi of the third gives the class count plus one, 5 + 1 = 6.
  mainchain_classes(3, std::vector<float>{-64.9f, -64.9f, -64.9f}, std::vector<float>{-41.0f, -41.0f, -999.0f}, cls,
                    std::vector<int>{25, 0, 4}, maps, 5);
  EXPECT_EQ(cls, (std::vector<int>{5, 3, 6}));
}

TEST(DihedralClasses, DihedralFileOfThreeResidues) {
  trv_test::fresh_status();
  const std::string path = trv_test::temp_dir("wrdih") + "/m.dih";
  std::vector<float> a(3 * 9, -999.0f);
  // Angles are stored type by type: entry residue - 1 + nres * (type - 1), so this is type 2 of
  // residue 2.
  a[1 + 3 * 1] = -63.25f;  // phi of residue 2
  a[2 + 3 * 8] = 179.96f;  // chi5 of residue 3
  trv_test::logged([&] { wrdih(14, path, a, std::vector<std::string>{"ALA ", "GLY ", "LYS "}, 3, 3, 9); });
  const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(path));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "TOTAL RES:    3");
  EXPECT_EQ(l[1], "   #   RES   ALPHA    PHI    PSI  OMEGA  CHI_1  CHI_2  CHI_3  CHI_4  CHI_5");
  EXPECT_EQ(l[3], "   2   GLY  -999.0  -63.3 -999.0 -999.0 -999.0 -999.0 -999.0 -999.0 -999.0");
  // Written to one decimal, 179.96 rounds to 180.0 and -63.25 to -63.3.
  EXPECT_EQ(l[4].substr(l[4].size() - 7), "  180.0");
}

class ClassesOfProteins : public coord_test::LoggedTest {};

TEST_F(ClassesOfProteins, AgreeWithIndependentClassification) {
  // The oracle reads with gemmi and numpy; the thresholds are those of all three proteins.
  const std::string lacks = trv_test::python_lacks({"gemmi", "numpy"});
  if (!lacks.empty()) GTEST_SKIP() << "Python module " << lacks << " not installed";
  const std::vector<std::string> proteins = {trv_test::pdb_data_file("1ubq.pdb"), trv_test::pdb_data_file("5eep.pdb"),
                                             "/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent"};
  const std::string absent = trv_test::first_missing_file(proteins);
  if (!absent.empty()) GTEST_SKIP() << absent << " missing (emboss-test not installed)";
  MainchainClassMaps maps;
  rdcorvel(11, trv_test::lib_file("mnchdef.lib"), maps);
  const DihedralClassBins bins = library_class_bins();
  // The largest class count over the whole library, passed as the last argument of
  // dihedral_classes.
  const int kmax = residue_dihedral_library.nclass_max;
  int checked = 0, helix = 0, helix_a = 0;
  const bool dssp = trv_test::run_capture("command -v mkdssp").size() > 0;
  for (const std::string& path : proteins) {
    ASSERT_EQ(coord_test::read_model(path, "PDB", false, false, false), PDB_OK) << path;
    const int n = model_residues.nres;
    std::vector<float> a(static_cast<size_t>(n) * 9);
    ModelAtoms& A = model_atoms;
    ModelResidues& R = model_residues;
    StructureView v = structure_ref(A, R).view();
    v.nres = n;
    compute_dihedrals(v, 0, 1, 0, 9, a, n, library_dihedral_atoms());
    const std::span<const float> all(a);
    std::vector<int> mc(static_cast<size_t>(n)), c1(static_cast<size_t>(n));
    // Type 2 (phi) starts at n and type 3 (psi) at 2n in the angle array.
    mainchain_classes(n, all.subspan(static_cast<size_t>(n), static_cast<size_t>(n)),
                      all.subspan(2 * static_cast<size_t>(n), static_cast<size_t>(n)), mc, cspan(R.irestyp),
                      maps.maps, maps.nclass);
    // Chi1 (type 5, from 4n) is in degrees, while the library bins are in radians.
    dihedral_classes(n, all.subspan(4 * static_cast<size_t>(n), static_cast<size_t>(n)), cspan(R.irestyp), 5, c1,
                     true, false, bins, kmax);
    std::istringstream in(oracle("classes " + path + " " TRV_SOURCE_DIR "/lib"));
    int i = 0, mref = 0, cref = 0, near = 0, rows = 0;
    float phi, psi, chi1;
    // Each oracle row gives the residue, phi, psi, chi1, the reference main-chain and chi1
    // classes, and a flag; flagged rows are counted but not compared.
    while (in >> i >> phi >> psi >> chi1 >> mref >> cref >> near) {
      ++rows;
      ASSERT_LE(i, n);
      if (near) continue;
      EXPECT_EQ(mc[static_cast<size_t>(i - 1)], mref) << path << " residue " << i;
      EXPECT_EQ(c1[static_cast<size_t>(i - 1)], cref) << path << " residue " << i;
      ++checked;
    }
    // The oracle must give exactly one row per residue.
    EXPECT_EQ(rows, n) << path;
    if (!dssp) continue;
    std::istringstream ss(oracle("dssp " + path));
    std::string letter;
    while (ss >> i >> letter)
      if (letter == "H") {
        ++helix;
        if (mc[static_cast<size_t>(i - 1)] == 1) ++helix_a;
      }
  }
  EXPECT_GT(checked, 800);
  if (helix > 0) {
    // At least 95 per cent of DSSP helix residues must fall in main-chain class 1.
    EXPECT_GE(helix_a, 0.95 * helix) << helix_a << " of " << helix;
  }
}
