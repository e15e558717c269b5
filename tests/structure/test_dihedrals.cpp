// Dihedral angles: the four-atom angle, every angle of a real structure
// against an independent reader, the branched choice, folding, disulfide
// angles and the dihedral atom table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "pdb_text.h"
#include "shell/strings.h"
#include "structure/dihedrals.h"

using namespace trv;
using coord_test::read_model;

namespace {

class Dihedrals : public coord_test::LoggedTest {
 protected:
  // All angles of the model in degrees (fold, branched as given).
  std::vector<float> angles(int fold, int branched) {
    const int nres = model_residues.nres;
    std::vector<float> a(static_cast<size_t>(nres) * MDIHTYP, 0.0f);
    ModelAtoms& A = model_atoms;
    ModelResidues& R = model_residues;
    StructureView v = structure_ref(A, R).view();
    v.nres = nres;
    compute_dihedrals(v, fold, 1, branched, MDIHTYP, a, nres, library_dihedral_atoms());
    return a;
  }
};

}  // namespace

TEST_F(Dihedrals, FourPointsSignAndDegenerate) {
  const float p1[3] = {1, 0, 0}, p2[3] = {0, 0, 0}, p3[3] = {0, 1, 0};
  const float trans[3] = {-1, 1, 0}, cis[3] = {1, 1, 0}, plus90[3] = {0, 1, 1}, line[3] = {0, 2, 0};
  int st = -1;
  EXPECT_NEAR(dihedral_of_points(p1, p2, p3, cis, st), 0.0f, 1e-6f);
  EXPECT_EQ(st, DIH_OK);
  EXPECT_NEAR(std::fabs(dihedral_of_points(p1, p2, p3, trans, st)), 3.14159265f, 1e-6f);
  // IUPAC: looking along 2->3, the far atom turned clockwise from the near one is positive.
  EXPECT_NEAR(dihedral_of_points(p1, p2, p3, plus90, st), -1.5707964f, 1e-6f);
  const float q1[3] = {0, -1, 0};
  EXPECT_EQ(dihedral_of_points(q1, p2, p3, line, st), -999.0f);
  EXPECT_EQ(st, DIH_DEGENERATE);
}

TEST_F(Dihedrals, UbiquitinAgreesWithIndependentReader) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int nres = model_residues.nres;
  const std::vector<float> a = angles(0, 0);
  auto at = [&](int j, int t) { return a[static_cast<size_t>(j - 1) + static_cast<size_t>(nres) * (t - 1)]; };
  EXPECT_EQ(at(1, 2), -999.0f);   // phi of the first residue
  EXPECT_EQ(at(76, 3), -999.0f);  // psi of the last
  EXPECT_EQ(at(10, 5), -999.0f);  // GLY has no chi1
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  std::istringstream in(coord_test::oracle("dihedrals " + trv_test::pdb_data_file("1ubq.pdb")));
  int j = 0, checked = 0;
  float phi, psi, omega, chi1;
  while (in >> j >> phi >> psi >> omega >> chi1) {
    const float ref[4] = {phi, psi, omega, chi1};
    const int types[4] = {2, 3, 4, 5};
    for (int k = 0; k < 4; ++k) {
      if (ref[k] == -999.0f) {
        EXPECT_EQ(at(j, types[k]), -999.0f) << "residue " << j << " type " << types[k];
        continue;
      }
      const float d = angle_difference_deg(at(j, types[k]), ref[k]);
      EXPECT_LE(std::fabs(d), 0.01f) << "residue " << j << " type " << types[k];
      ++checked;
    }
  }
  EXPECT_GT(checked, 250);
}

TEST_F(Dihedrals, BranchedChoiceAndFolding) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int nres = model_residues.nres;
  auto at = [&](const std::vector<float>& a, int j, int t) {
    return a[static_cast<size_t>(j - 1) + static_cast<size_t>(nres) * (t - 1)];
  };
  // Well-named branches: the branched choice changes nothing; folding moves
  // negative chi2 of ASP, PHE, TYR by half a turn.
  const std::vector<float> plain = angles(0, 0);
  const std::vector<float> branched = angles(1, 1);
  int val = 0;
  for (int j = 1; j <= nres; ++j) {
    const std::string r = model_residues.resnam(j);
    EXPECT_EQ(at(plain, j, 5), at(branched, j, 5)) << j;
    if (r.rfind("VAL", 0) == 0 && val == 0) val = j;
    if (r.rfind("ASP", 0) == 0 || r.rfind("PHE", 0) == 0 || r.rfind("TYR", 0) == 0) {
      const float p2 = at(plain, j, 6), b2 = at(branched, j, 6);
      if (p2 < 0.0f) EXPECT_NEAR(b2, p2 + 180.0f, 1e-3f) << j;
      else EXPECT_EQ(b2, p2) << j;
    }
  }
  ASSERT_GT(val, 0);
  // Swap the names CG1 and CG2 of a valine: the library's angle now runs
  // through the other branch, and the branched choice takes it back.
  for (int i = model_residues.iatmr1(val); i < model_residues.iatmr1(val + 1); ++i) {
    if (model_atoms.atmnam(i) == "CG1 ") model_atoms.atmnam(i) = "CG2 ";
    else if (model_atoms.atmnam(i) == "CG2 ") model_atoms.atmnam(i) = "CG1 ";
  }
  const std::vector<float> swapped = angles(0, 0);
  const std::vector<float> fixed = angles(0, 1);
  EXPECT_GT(std::fabs(angle_difference_deg(at(swapped, val, 5), at(plain, val, 5))), 100.0f);
  EXPECT_NEAR(at(fixed, val, 5), at(plain, val, 5), 1e-4f);
  TearDown();
  EXPECT_NE(log.find("_639"), std::string::npos);
  trv_test::capture_log();
}

TEST_F(Dihedrals, AtomTableMatchesLibraryAndDisulfides) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int nres = R.nres;
  auto table = [&](int nss, std::vector<int> pairs) {
    dihedral_atom_indices(nres, cspan(R.irestyp), cspan(A.atmnam), cspan(A.iresatm), cspan(R.iatmr1), A.natm,
                          library_dihedral_atoms(), nss, pairs, R.idihres);
  };
  table(0, {});
  // Residue 2 (GLN): phi = C(1) N(2) CA(2) C(2).
  auto named = [&](int r, const char* n) {
    for (int i = R.iatmr1(r); i <= (r < nres ? R.iatmr1(r + 1) - 1 : A.natm); ++i)
      if (std::string(trim(A.atmnam(i))) == n) return i;
    return 0;
  };
  EXPECT_EQ(R.idihres(1, 2, 2), named(1, "C"));
  EXPECT_EQ(R.idihres(2, 2, 2), named(2, "N"));
  EXPECT_EQ(R.idihres(3, 2, 2), named(2, "CA"));
  EXPECT_EQ(R.idihres(4, 2, 2), named(2, "C"));
  EXPECT_EQ(R.idihres(1, 2, 1), -999);   // no residue before the first
  EXPECT_EQ(R.idihres(1, 5, 10), -999);  // GLY: no chi1
  EXPECT_EQ(R.idihres(1, 9, 2), -999);   // fewer than nine dihedrals
}

TEST_F(Dihedrals, DisulfideAnglesAcrossABridge) {
  // Two cysteines whose SG atoms are 2.03 A apart.
  std::string t;
  auto line = [&](int n, const char* name, const char* res, int rn, float x, float y, float z) {
    t += trv_test::pdb_atom_line("ATOM", n, std::string(" ") + name, ' ', res, 'A', trv_test::pdb_residue_number(rn),
                                 x, y, z, 10.0f) +
         "\n";
  };
  line(1, "N", "CYS", 1, -1.0f, 1.5f, 0.0f);
  line(2, "CA", "CYS", 1, 0.0f, 1.5f, 0.5f);
  line(3, "CB", "CYS", 1, 0.0f, 0.0f, 0.8f);
  line(4, "SG", "CYS", 1, 0.0f, -1.0f, -0.6f);
  line(5, "N", "CYS", 2, 3.5f, -2.0f, 1.2f);
  line(6, "CA", "CYS", 2, 2.5f, -2.5f, 0.2f);
  line(7, "CB", "CYS", 2, 2.0f, -1.3f, -0.8f);
  line(8, "SG", "CYS", 2, 2.0f, -1.2f, -0.6f);
  const std::string path = trv_test::temp_dir("dihedral_ss") + "/ss.pdb";
  trv_test::write_file(path, t);
  ASSERT_EQ(read_model(path), PDB_OK);
  ASSERT_EQ(model_residues.nres, 2);
  const std::vector<float> a = angles(0, 0);
  auto at = [&](int j, int ty) { return a[static_cast<size_t>(j - 1) + 2u * static_cast<size_t>(ty - 1)]; };
  EXPECT_NE(at(1, 6), -999.0f);
  EXPECT_EQ(at(1, 7), at(2, 7));
  EXPECT_EQ(at(1, 6), at(2, 8));
  EXPECT_EQ(at(1, 8), at(2, 6));
  EXPECT_EQ(at(1, 9), at(2, 5));
  EXPECT_EQ(at(2, 9), at(1, 5));
  // The atom table across the bridge (atoms 1-4 residue 1, 5-8 residue 2).
  ModelResidues& R = model_residues;
  const std::vector<int> pair = {1, 2};
  dihedral_atom_indices(2, cspan(R.irestyp), cspan(model_atoms.atmnam), cspan(model_atoms.iresatm), cspan(R.iatmr1),
                        model_atoms.natm, library_dihedral_atoms(), 1, pair, R.idihres);
  const int chi2_a[4] = {2, 3, 4, 8}, chi3_a[4] = {3, 4, 8, 7}, chi2_b[4] = {6, 7, 8, 4};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(R.idihres(k, 6, 1), chi2_a[k - 1]);
    EXPECT_EQ(R.idihres(k, 7, 1), chi3_a[k - 1]);
    EXPECT_EQ(R.idihres(k, 6, 2), chi2_b[k - 1]);
  }
  EXPECT_EQ(R.idihres(1, 5, 1), 1);  // chi1 from the library: N CA CB SG
}

TEST_F(Dihedrals, DihedralsAcrossAChainBreak) {
  const DihedralLibraryAtoms lib = library_dihedral_atoms();
  ASSERT_NE(lib.names, nullptr);
  const int ala = restyp_from_alt_name("ALA"), leu = restyp_from_alt_name("LEU");
  std::vector<char> breaks(9, 0);
  breaks[4] = 1;  // the chain breaks between residues 4 and 5
  struct Case {
    int type, residue, rtype;
    bool across;
  };
  // Alpha (CA of residues r-1 to r+2), phi (C of r-1), psi and omega (N, CA
  // of r+1), chi1 (its own residue).
  const Case cases[] = {{1, 2, ala, false}, {1, 3, ala, true},  {1, 4, ala, true},  {1, 5, ala, true},
                        {1, 6, ala, false}, {2, 4, ala, false}, {2, 5, ala, true},  {3, 4, ala, true},
                        {3, 5, ala, false}, {4, 4, ala, true},  {4, 3, ala, false}, {5, 4, leu, false},
                        {5, 5, leu, false}, {3, 8, ala, false}};
  for (const Case& c : cases)
    EXPECT_EQ(dihedral_crosses_break(lib, c.rtype, c.type, c.residue, breaks), c.across)
        << "type " << c.type << " residue " << c.residue;
  EXPECT_FALSE(dihedral_crosses_break(lib, ala, 4, 4, {}));
  EXPECT_FALSE(dihedral_crosses_break(lib, 0, 4, 4, breaks));
  EXPECT_FALSE(dihedral_crosses_break(lib, ala, 5, 4, breaks));  // ALA has no chi1
}

// A residue that is no amino acid in a chain (a block residue, a water)
// takes part in no dihedral of its neighbours, even with atoms named N, CA
// and C: the alpha, phi, psi and omega that would reach it are left out,
// those of the residues further on stay.
TEST_F(Dihedrals, AtomTableLeavesOutResiduesThatAreNoAminoAcid) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int nres = R.nres;
  ASSERT_GT(nres, 40);
  for (const int type : {residue_type_library.block_type, residue_type_library.water_type}) {
    SCOPED_TRACE(type);
    ASSERT_GT(type, 20);
    const int kept = R.irestyp(33);
    R.irestyp(33) = type;
    dihedral_atom_indices(nres, cspan(R.irestyp), cspan(A.atmnam), cspan(A.iresatm), cspan(R.iatmr1), A.natm,
                          library_dihedral_atoms(), 0, {}, R.idihres);
    R.irestyp(33) = kept;
    struct Case {
      int type, residue;
      bool defined;
    };
    // alpha 1 (CA of r-1..r+2), phi 2 (C of r-1), psi 3 and omega 4 (N, CA of r+1), chi1 5.
    const Case cases[] = {{1, 30, true},  {1, 31, false}, {1, 32, false}, {1, 34, false}, {1, 35, true}, {2, 32, true},
                          {2, 34, false}, {2, 35, true},  {3, 31, true},  {3, 32, false}, {3, 34, true}, {4, 31, true},
                          {4, 32, false}, {4, 34, true},  {5, 32, true},  {2, 33, false}, {3, 33, false}};
    for (const Case& c : cases)
      EXPECT_EQ(R.idihres(1, c.type, c.residue) != -999, c.defined) << "type " << c.type << " residue " << c.residue;
  }
}
