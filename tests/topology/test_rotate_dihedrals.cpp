// Dihedral rotation on a small peptide built here (ALA PRO CYS GLY ALA): set
// from restraints (Gaussian, reversed atoms, dihedral pairs), random turns,
// the proline and cysteine rules, the residue selection and the atoms that
// move.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "model_fixture.h"
#include "structure/dihedrals.h"
#include "topology/rotate_dihedrals.h"

using namespace trv;

namespace {

// Angles given to place() in degrees are turned into radians with this constant, and the tests
// read dihedrals back in radians.
constexpr double PI = 3.14159265358979323846;

struct V {
  double x, y, z;
};
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V unit(V a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}
// Returns the point at distance r from c such that the angle b-c-d is th degrees and the dihedral
// a-b-c-d is ph degrees. The frame is bc along c-b, n normal to the plane a-b-c, and m completing
// it, so a, b and c must not be collinear or unit() divides by zero.
V place(V a, V b, V c, double r, double th, double ph) {
  th *= PI / 180, ph *= PI / 180;
  const V bc = unit(sub(c, b)), n = unit(cross(sub(b, a), bc)), m = cross(n, bc);
  const double d0 = -r * std::cos(th), d1 = r * std::sin(th) * std::cos(ph), d2 = r * std::sin(th) * std::sin(ph);
  return {c.x + d0 * bc.x + d1 * m.x + d2 * n.x, c.y + d0 * bc.y + d1 * m.y + d2 * n.y,
          c.z + d0 * bc.z + d1 * m.z + d2 * n.z};
}

// Residue i of the peptide is kNames[i-1], so residue 2 is the proline, 3 the cysteine and 4 the
// glycine; the tests below depend on this order.
const char* kNames[] = {"ALA", "PRO", "CYS", "GLY", "ALA"};

// Builds the five-residue peptide in the global model tables and a RotationModel over them; tests
// that loop call SetUp() again to get the untouched geometry and an empty restraint set.
class Rotate : public ::testing::Test {
 public:
  std::vector<std::pair<int, int>> bonds;
  RotationModel m;
  // Type index t used by dih(), measure() and atoms_of() follows this list from 1: t = 2 is PHI, 3
  // PSI, 4 OMEG, 5 CHI1, 6 CHI2.
  std::vector<std::string> type_names = {"ALPH", "PHI", "PSI", "OMEG", "CHI1", "CHI2", "CHI3", "CHI4", "CHI5"};

  void SetUp() override {
    model_test::fresh_data(100, 10, 2);
    cap::MAXCNS = 10;
    cap::MATMCNS = 100;
    cap::MPRMCNS = 100;
    amaxcns(0);
    amatmcns(0);
    amprmcns(0);
    // Zeroing the counters makes add_restraint() fill from the first slot, so a repeated SetUp()
    // discards earlier restraints.
    restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
    using model_test::add_residue;
    // Atoms are added in this order within each residue, and residue by residue, so atom numbers
    // grow along the chain; the moving-atom and unmoved-atom checks rely on that.
    for (const char* r : kNames) {
      std::vector<std::string> atoms = {"N", "CA", "C", "O"};
      if (std::string(r) != "GLY") atoms.push_back("CB");
      if (std::string(r) == "PRO") atoms.push_back("CD");
      if (std::string(r) == "CYS") atoms.insert(atoms.end(), {"SG", "HG"});
      add_residue(r, atoms);
    }
    // Backbone from phi -60, psi -45, omega 180; side atoms hung on it.
    std::map<std::string, V> prev;
    // Residue 1 has no previous C, so its C is placed from a dummy point (0,1,0) with N at the
    // origin and CA 1.46 along x.
    V n{0, 0, 0}, ca{1.46, 0, 0}, c = place({0, 1, 0}, n, ca, 1.52, 111, -60);
    for (int i = 1; i <= 5; ++i) {
      using model_test::atom_of;
      // Each later residue chains off the previous backbone: N from psi -45, CA from omega 180,
      // and C from phi -60 of this residue.
      if (i > 1) {
        const V pn = prev["N"], pca = prev["CA"], pc = prev["C"];
        n = place(pn, pca, pc, 1.33, 116, -45);
        ca = place(pca, pc, n, 1.46, 122, 180);
        c = place(pc, n, ca, 1.52, 111, -60);
      }
      set(atom_of(i, "N"), n), set(atom_of(i, "CA"), ca), set(atom_of(i, "C"), c);
      set(atom_of(i, "O"), place(n, ca, c, 1.23, 121, 135));
      bond(atom_of(i, "N"), atom_of(i, "CA")), bond(atom_of(i, "CA"), atom_of(i, "C")), bond(atom_of(i, "C"), atom_of(i, "O"));
      if (i > 1) bond(model_test::atom_of(i - 1, "C"), atom_of(i, "N"));
      if (atom_of(i, "CB")) {
        // CB is hung on CA through the dihedral C-N-CA-CB of -122 degrees.
        const V cb = place(c, n, ca, 1.53, 110, -122);
        set(atom_of(i, "CB"), cb);
        bond(atom_of(i, "CA"), atom_of(i, "CB"));
        if (atom_of(i, "CD")) {
          set(atom_of(i, "CD"), place(c, ca, n, 1.47, 112, 170));
          bond(atom_of(i, "N"), atom_of(i, "CD"));
        }
        if (atom_of(i, "SG")) {
          // Cysteine chi1 (N-CA-CB-SG) starts at 60 degrees and chi2 (CA-CB-SG-HG) at 180.
          const V sg = place(n, ca, cb, 1.81, 114, 60);
          set(atom_of(i, "SG"), sg);
          set(atom_of(i, "HG"), place(ca, cb, sg, 1.3, 96, 180));
          bond(atom_of(i, "CB"), atom_of(i, "SG")), bond(atom_of(i, "SG"), atom_of(i, "HG"));
        }
      }
      prev = {{"N", n}, {"CA", ca}, {"C", c}};
    }
    // Dihedral atom table: phi, psi, omega, chi1, and a chi2 for the cysteine.
    ModelResidues& R = model_residues;
    // Every dihedral slot starts with -999 as its first atom; only the dihedrals written by dih()
    // below replace it.
    for (int i = 1; i <= 5; ++i)
      for (int t = 1; t <= 9; ++t)
        for (int q = 1; q <= 4; ++q) R.idihres(q, t, i) = q == 1 ? -999 : 0;
    using model_test::atom_of;
    for (int i = 1; i <= 5; ++i) {
      // Phi needs the previous C, so it exists only from residue 2; psi and omega need the next N
      // and CA, so only up to residue 4. Only the cysteine gets chi1 and chi2, so the proline has
      // no chi1 although it has a CB.
      if (i > 1) dih(i, 2, {atom_of(i - 1, "C"), atom_of(i, "N"), atom_of(i, "CA"), atom_of(i, "C")});
      if (i < 5) {
        dih(i, 3, {atom_of(i, "N"), atom_of(i, "CA"), atom_of(i, "C"), atom_of(i + 1, "N")});
        dih(i, 4, {atom_of(i, "CA"), atom_of(i, "C"), atom_of(i + 1, "N"), atom_of(i + 1, "CA")});
      }
      if (atom_of(i, "SG")) {
        dih(i, 5, {atom_of(i, "N"), atom_of(i, "CA"), atom_of(i, "CB"), atom_of(i, "SG")});
        dih(i, 6, {atom_of(i, "CA"), atom_of(i, "CB"), atom_of(i, "SG"), atom_of(i, "HG")});
      }
    }
    m.x = model_atoms.x.begin_ptr(), m.y = model_atoms.y.begin_ptr(), m.z = model_atoms.z.begin_ptr();
    m.natm = model_atoms.natm;
    m.nres = 5;
    m.idihres = &R.idihres;
    m.irestyp = cspan(R.irestyp);
    // Column 1 of picres holds one selection flag per residue; select_residues() writes the same
    // column.
    m.picres = std::span<const bool>(atom_selection_sets.picres.column(1), 5);
    m.natc = cspan(model_atoms.natc);
    m.iatc = &model_atoms.iatc;
    m.iresatm = cspan(model_atoms.iresatm);
    select_residues({1, 2, 3, 4, 5});
  }
  void set(int a, V p) {
    model_atoms.x(a) = static_cast<float>(p.x), model_atoms.y(a) = static_cast<float>(p.y),
    model_atoms.z(a) = static_cast<float>(p.z);
  }
  // Neighbour counts are incremented before storing, so each atom's list fills from index 1 and
  // both ends of the bond record each other.
  void bond(int a, int b) {
    bonds.push_back({a, b});
    model_atoms.iatc(++model_atoms.natc(a), a) = b;
    model_atoms.iatc(++model_atoms.natc(b), b) = a;
  }
  void dih(int i, int t, std::vector<int> a) {
    for (int q = 1; q <= 4; ++q) model_residues.idihres(q, t, i) = a[static_cast<size_t>(q - 1)];
  }
  void select_residues(std::vector<int> rs) {
    for (int i = 1; i <= 5; ++i) atom_selection_sets.picres(i, 1) = false;
    for (int i : rs) atom_selection_sets.picres(i, 1) = true;
  }
  // Reads the current coordinates through m and returns the dihedral in radians, which is why
  // restraint means like -1.0 are compared directly; status is not checked.
  float measure(int i, int t) {
    int status = 0;
    const Array3<int>& D = model_residues.idihres;
    const int n = model_atoms.natm;
    return dihedral_of_atoms(std::span<const float>(m.x, n), std::span<const float>(m.y, n),
                             std::span<const float>(m.z, n), D(1, t, i), D(2, t, i), D(3, t, i), D(4, t, i), status);
  }
  // Adds a selected restraint: form, modality, feature type, atoms, parameters.
  void add_restraint(int form, int modality, int feature, std::vector<int> atoms, std::vector<float> prm) {
    RestraintSet& s = restraint_set;
    const int q = ++s.ncsr;
    s.itcsr(1, q) = form, s.itcsr(2, q) = modality, s.itcsr(3, q) = feature, s.itcsr(4, q) = 1;
    s.itcsr(5, q) = static_cast<int>(atoms.size()), s.itcsr(6, q) = static_cast<int>(prm.size());
    // Atoms and parameters sit in flat arrays, and iatm and ipcsr hold where each restraint's run
    // starts: a first restraint with four atoms gets iatm 1, the next 5.
    s.iatm(q) = s.natmcsr + 1;
    for (int a : atoms) s.indatm(++s.natmcsr) = a;
    s.ipcsr(q) = s.nprmcsr + 1;
    for (float p : prm) s.pcsr(++s.nprmcsr) = p;
    s.indcsr(++s.nselcsr) = q;
  }
  std::vector<int> atoms_of(int i, int t) {
    std::vector<int> a;
    for (int q = 1; q <= 4; ++q) a.push_back(model_residues.idihres(q, t, i));
    return a;
  }
  std::string rotate(const std::vector<std::string>& words, const std::string& option, float deviation = 0.0f,
                     int32_t seed = -9) {
    // Returns the captured log so tests can check message numbers; by default the seed is -9 and
    // the deviation 0.
    return trv_test::logged([&] { rotate_dihedrals(restraint_set, m, words, type_names, seed, deviation, option); });
  }
  // Atom a's x, y and z sit at indices 3*(a-1), 3*(a-1)+1 and 3*(a-1)+2.
  std::vector<float> coords() const {
    std::vector<float> v;
    for (int a = 1; a <= model_atoms.natm; ++a) v.insert(v.end(), {model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)});
    return v;
  }
  float bond_length(int a, int b) const {
    const float dx = model_atoms.x(a) - model_atoms.x(b), dy = model_atoms.y(a) - model_atoms.y(b),
                dz = model_atoms.z(a) - model_atoms.z(b);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

}  // namespace

// Phi of residue 4 from a Gaussian restraint, its atoms given forwards or in
// reverse: the mean is reached, bonds keep their lengths, nothing before the
// bond N-CA of residue 4 moves, the side of residue 4 beyond the bond does.
TEST_F(Rotate, PhiFromAGaussianRestraint) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    // The fixture already ran SetUp() before the body; calling it again gives each pass fresh
    // coordinates and no restraints.
    SetUp();
    std::vector<int> a = atoms_of(4, 2);
    // Reversing the four atoms leaves the dihedral's value unchanged, so both passes expect the
    // same mean of -1.0.
    if (reversed) a = {a[3], a[2], a[1], a[0]};
    add_restraint(3, 1, 3, a, {-1.0f, 0.2f});
    std::vector<float> lengths;
    for (auto [p, q] : bonds) lengths.push_back(bond_length(p, q));
    const std::vector<float> before = coords();
    const std::string log = rotate({"phi"}, "FROM_RESTRAINTS");
    EXPECT_NEAR(measure(4, 2), -1.0f, 1e-3f);
    for (size_t k = 0; k < bonds.size(); ++k) EXPECT_NEAR(bond_length(bonds[k].first, bonds[k].second), lengths[k], 1e-4f);
    const std::vector<float> after = coords();
    const int n4 = model_test::atom_of(4, "N");
    // With atoms numbered along the chain, atoms 1 to n4 are residues 1 to 3 plus the N of residue
    // 4, and they must match bit for bit.
    for (int at = 1; at <= n4; ++at)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(after[static_cast<size_t>(3 * (at - 1) + c)], before[static_cast<size_t>(3 * (at - 1) + c)]);
    EXPECT_NE(after[static_cast<size_t>(3 * (model_test::atom_of(4, "C") - 1))],
              before[static_cast<size_t>(3 * (model_test::atom_of(4, "C") - 1))]);
    // Present in residues 2 to 5 (the proline counted), set in one.
    EXPECT_TRUE(trv_test::log_starts_with_message(log, 517, "rotate_dihedrals", Msg().S(1, "PHI")));
    EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 515)), 515, "setodih",
                                                  Msg().I(1, 5).I(2, 2).I(3, 4).I(4, 1)));
  }
}

// A binormal restraint on (phi 4, psi 4): psi is the second dihedral and
// takes the second mean of the heaviest component.
TEST_F(Rotate, SecondDihedralOfAPair) {
  std::vector<int> a = atoms_of(4, 2), b = atoms_of(4, 3);
  a.insert(a.end(), b.begin(), b.end());
  // Eight atoms, phi's four then psi's four. The expectations fit weights 0.3 and 0.7: the heavier
  // second component has means -2.2 for phi and 0.8 for psi.
  add_restraint(9, 2, 4, a, {0.3f, 0.7f, -1.1f, 2.0f, -2.2f, 0.8f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f});
  rotate({"PSI"}, "");
  EXPECT_NEAR(measure(4, 3), 0.8f, 1e-3f);
  // With one word naming both types, phi is set as well, while psi stays at the value already
  // reached.
  rotate({"phi psi"}, "");  // one word naming both types
  EXPECT_NEAR(measure(4, 2), -2.2f, 1e-3f);
  EXPECT_NEAR(measure(4, 3), 0.8f, 1e-3f);
}

TEST_F(Rotate, PreferredValuesOfTheForms) {
  struct Case {
    const char* what;
    int form, modality;
    std::vector<float> prm;
    float want;
    int message;
  };
  const float pi = static_cast<float>(PI);
  // In the multi-Gaussian case, weights 0.5 and 0.5 tie for the heaviest and the earlier
  // component's mean, 2.0, is expected. Forms with no preferred value give 0 and a single message.
  const Case cases[] = {
      {"lower bound", 1, 1, {0.5f, 0.1f}, 0.5f, 0},
      {"multi-Gaussian: mean of the heaviest", 4, 3, {0.2f, 0.5f, 0.5f, 1.0f, 2.0f, 3.0f, 0.1f, 0.1f, 0.1f}, 2.0f, 0},
      {"cosine, positive constant", 7, 3, {0.3f, 2.0f}, -(2 * pi + 0.3f) / 3, 0},
      {"cosine, negative constant", 7, 2, {0.3f, -2.0f}, (pi - 0.3f) / 2, 0},
      {"Lennard-Jones: none", 5, 1, {1.0f, 1.0f}, 0.0f, 202},
      {"unknown form", 12, 1, {1.0f}, 0.0f, 235},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    add_restraint(c.form, c.modality, 3, atoms_of(4, 2), c.prm);
    float v = 0;
    const std::string log = trv_test::logged([&] { v = bigmean(restraint_set, 1); });
    EXPECT_NEAR(v, c.want, 1e-6f);
    // The log must hold exactly the expected message, or no message when c.message is 0.
    EXPECT_EQ(trv_test::message_numbers(log), c.message ? std::vector<int>{c.message} : std::vector<int>{});
  }
}

// Random turns within [-30, 30) degrees in the selected residues only; the
// proline keeps its phi and psi, the cysteine its chi2 but not its chi1.
TEST_F(Rotate, RandomTurnsAndExclusions) {
  select_residues({1, 2, 3});
  // Indexed by type t, and within it by residue i-1; only types 2, 3, 5 and 6 are filled.
  std::vector<float> before[10];
  for (int t : {2, 3, 5, 6})
    for (int i = 1; i <= 5; ++i) before[t].push_back(measure(i, t));
  // The deviation is given as -30, yet turns are expected within [-30, 30) degrees. "Chi1 chi2" is
  // one word naming two types in mixed case.
  const std::string log = rotate({"PSI", "Chi1 chi2"}, "RANDOMIZE", -30.0f);
  // std::remainder wraps the change into [-pi, pi] before it is turned into degrees, so a turn
  // across the branch cut is not read as nearly 360.
  auto turn = [&](int i, int t) {
    return std::remainder(measure(i, t) - before[t][static_cast<size_t>(i - 1)], 2 * static_cast<float>(PI)) * 180 / PI;
  };
  EXPECT_NE(turn(1, 3), 0.0);
  EXPECT_GE(turn(1, 3), -30.0 - 1e-3);
  EXPECT_LT(turn(1, 3), 30.0 + 1e-3);
  EXPECT_NEAR(turn(2, 3), 0.0, 1e-4);  // proline psi
  EXPECT_NE(turn(3, 3), 0.0);
  EXPECT_NEAR(turn(4, 3), 0.0, 1e-4);  // not selected
  EXPECT_NE(turn(3, 5), 0.0);          // cysteine chi1 turns
  EXPECT_NEAR(turn(3, 6), 0.0, 1e-4);  // its chi2 does not
  // 516 counts the turned residues: psi 2 (1 and 3), chi1 1, chi2 0.
  size_t at = 0;
  // One 516 message per type, in the order PSI (t 3), CHI1 (t 5), CHI2 (t 6), with 2, 1 and 0
  // residues turned. Each search starts past the previous match.
  for (const int turned : {2, 1, 0}) {
    at = log.find("setodih", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(at), 516, "setodih",
                                                  Msg().I(1, 5).I(2, turned == 2 ? 3 : turned == 1 ? 5 : 6).I(3, turned)));
    ++at;
  }
  EXPECT_EQ(trv_test::count_message(log, 518), 3);

  const std::vector<float> now = coords();
  // A zero deviation leaves every coordinate as it was and logs only 518 and 519.
  const std::string zero = rotate({"PSI"}, "randomize", 0.0f);
  EXPECT_EQ(trv_test::message_numbers(zero), (std::vector<int>{518, 519}));
  EXPECT_EQ(coords(), now);
}

TEST_F(Rotate, RandomTurnsStayWithinTheDeviation) {
  // Geometry is not reset between reps, so each turn is measured from that rep's own starting psi,
  // with seeds -100 down to -119.
  for (int rep = 0; rep < 20; ++rep) {
    const float b = measure(1, 3);
    rotate({"PSI"}, "RANDOMIZE", 30.0f, -100 - rep);
    const double d = std::remainder(measure(1, 3) - b, 2 * PI) * 180 / PI;
    EXPECT_GE(d, -30.0 - 1e-3);
    EXPECT_LT(d, 30.0 + 1e-3);
  }
}

TEST_F(Rotate, NoRestraintsUnmeasurableAndCoincidentBondAtoms) {
  std::string log = rotate({"PHI"}, "");
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{517, 513}));
  add_restraint(3, 1, 3, atoms_of(4, 3), {1.0f, 0.1f});
  // The bond CA-C of residue 4 collapsed: 512, nothing turned.
  const int ca = model_test::atom_of(4, "CA"), c = model_test::atom_of(4, "C");
  // Placing C of residue 4 on its CA gives the psi axis zero length; the run must report 512 and
  // leave every coordinate unchanged.
  model_atoms.x(c) = model_atoms.x(ca), model_atoms.y(c) = model_atoms.y(ca), model_atoms.z(c) = model_atoms.z(ca);
  const std::vector<float> before = coords();
  log = rotate({"PSI"}, "");
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{517, 512, 515}));
  EXPECT_EQ(coords(), before);
}

TEST_F(Rotate, MovingAtomsOfPsi) {
  std::vector<int> moving;
  using model_test::atom_of;
  moving_atoms(m, atom_of(2, "CA"), atom_of(2, "C"), moving);
  // The proline's O and residues 3 (all of it) and 4 (its N and CA...) within
  // one residue of each atom reached; residue 5 only through residue 4.
  std::vector<int> want = {atom_of(2, "O")};
  // Atoms are numbered along the chain, so every atom from residue 3's N to the last one is
  // expected.
  for (int a = atom_of(3, "N"); a <= model_atoms.natm; ++a) want.push_back(a);
  EXPECT_EQ(moving, want);
  // Residue-distance rule: a bond from residue 3 straight to residue 5 is not crossed.
  bond(atom_of(3, "SG"), atom_of(5, "CB"));
  // Each call refills moving, so the result holds only HG. Residue 5's CB, bonded to SG, is not
  // reached.
  moving_atoms(m, atom_of(3, "CB"), atom_of(3, "SG"), moving);
  EXPECT_EQ(moving, std::vector<int>{atom_of(3, "HG")});
}
