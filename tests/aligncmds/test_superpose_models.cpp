// Superposition of two models: symmetric-atom swaps, the correspondence with
// and without an alignment, the fit, the refinement's stop rule and the
// report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "aligncmds/superpose_models.h"
#include "shell/alloc.h"
#include "model_pair_fixture.h"
#include "structure_fixture.h"
#include "test_support.h"

using namespace trv;
using trv_test::count_message;
using trv_test::has_message;
using trv_test::lines_of;
using trv_test::logged;
using trv_test::PairAlignment;
using trv_test::empty_pair_alignment;
using trv_test::pair_alignment;

namespace {

// A structure of residues given as (type, atom names) with coordinates.
struct Mol {
  // Parallel per-atom arrays. `first` holds each residue's 1-based first atom index, and `restyp`
  // holds its residue type code.
  std::vector<float> x, y, z;
  std::vector<std::string> names;
  std::vector<int> first, restyp;
  void add_residue(int type, const std::vector<std::string>& atoms) {
    first.push_back(static_cast<int>(names.size()) + 1);
    restyp.push_back(type);
    for (const std::string& a : atoms) {
      names.push_back(a);
      // k is the new atom's 1-based number. It alone fixes the position, so two Mols built the
      // same way have identical coordinates.
      const float k = static_cast<float>(names.size());
      // Irregular positions: no two atoms coincide, no symmetry.
      x.push_back(std::sin(k * 1.3f) * 4.0f + k * 0.7f);
      y.push_back(std::cos(k * 0.9f) * 3.0f - k * 0.2f);
      z.push_back(std::sin(k * 2.1f + 0.5f) * 2.5f + 0.1f * k * k);
    }
  }
  // The `irestyp` field is filled from `restyp`, so the swap logic can see each residue's type.
  StructureRef side() {
    StructureRef r = trv_test::vector_structure(x, y, z, names, first);
    r.irestyp = restyp;
    return r;
  }
  // Searches residue r's atoms, from first[r-1] up to the atom before the next residue's first, or
  // to the last atom for the final residue. Returns the 1-based atom index, or 0 when no atom has
  // that name.
  int atom(int r, const std::string& name) const {
    const int lo = first[static_cast<size_t>(r - 1)];
    const int hi = r < static_cast<int>(first.size()) ? first[static_cast<size_t>(r)] - 1 : static_cast<int>(names.size());
    for (int a = lo; a <= hi; ++a)
      if (names[static_cast<size_t>(a - 1)] == name) return a;
    return 0;
  }
  // Only the coordinates move and the names stay, which models a structure whose two symmetric
  // atoms are labelled the wrong way round.
  void exchange(int a, int b) {
    std::swap(x[static_cast<size_t>(a - 1)], x[static_cast<size_t>(b - 1)]);
    std::swap(y[static_cast<size_t>(a - 1)], y[static_cast<size_t>(b - 1)]);
    std::swap(z[static_cast<size_t>(a - 1)], z[static_cast<size_t>(b - 1)]);
  }
  // Rotation about z by `deg` degrees, then a shift.
  void move(float deg, float tx, float ty, float tz) {
    // Rotation about the z axis: x' = c·x − s·y + tx and y' = s·x + c·y + ty, while z is only
    // shifted.
    const double c = std::cos(deg * M_PI / 180.0), s = std::sin(deg * M_PI / 180.0);
    for (size_t i = 0; i < x.size(); ++i) {
      const double a = x[i], b = y[i];
      x[i] = static_cast<float>(c * a - s * b + tx);
      y[i] = static_cast<float>(s * a + c * b + ty);
      z[i] = z[i] + tz;
    }
  }
};

// ALA, ASP, LEU, ASN, TYR, GLY.
Mol peptide() {
  Mol m;
  m.add_residue(1, {"N", "CA", "C", "O", "CB"});
  m.add_residue(3, {"N", "CA", "C", "O", "CB", "CG", "OD1", "OD2"});
  m.add_residue(10, {"N", "CA", "C", "O", "CB", "CG", "CD1", "CD2"});
  m.add_residue(12, {"N", "CA", "C", "O", "CB", "CG", "OD1", "ND2"});
  m.add_residue(20, {"N", "CA", "C", "O", "CB", "CG", "CD1", "CD2", "CE1", "CE2", "CZ", "OH"});
  m.add_residue(6, {"N", "CA", "C", "O"});
  return m;
}

// Selection flags of the atoms whose names pass `keep`.
template <class Keep>
std::unique_ptr<bool[]> picks(const Mol& m, Keep keep) {
  // One flag per atom, in the same 0-based order as `names`. The caller owns the array through the
  // unique_ptr.
  std::unique_ptr<bool[]> f(new bool[m.names.size()]);
  for (size_t i = 0; i < m.names.size(); ++i) f[i] = keep(m.names[i]);
  return f;
}
std::unique_ptr<bool[]> all_picked(const Mol& m) {
  return picks(m, [](const std::string&) { return true; });
}

// Largest absolute difference of any coordinate, over a's atoms. b must have at least as many
// atoms as a.
float max_coordinate_difference(const Mol& a, const Mol& b) {
  float d = 0;
  for (size_t i = 0; i < a.x.size(); ++i)
    d = std::max({d, std::fabs(a.x[i] - b.x[i]), std::fabs(a.y[i] - b.y[i]), std::fabs(a.z[i] - b.z[i])});
  return d;
}

class Superpose : public ::testing::Test {
 protected:
  // Each test starts from a fresh status, with the residue types read before any swap or match
  // runs.
  void SetUp() override {
    trv_test::fresh_status();
    trv_test::read_residue_types();
  }
};

}  // namespace

TEST_F(Superpose, SwapAtomCoordsExchangesTheFirstAtomsOfBothNames) {
  std::vector<std::string> names = {"N", "OD1", "OD2", "OD1"};
  std::vector<float> x = {1, 2, 3, 4}, y = {5, 6, 7, 8}, z = {9, 10, 11, 12};
  // The first OD1 (index 1) trades places with the first OD2 (index 2), so x becomes {1, 3, 2, 4}.
  // The second OD1 at index 3 is left alone.
  swap_atom_coords(x.data(), y.data(), z.data(), names.data(), 4, "OD1", "OD2");
  EXPECT_EQ(x, (std::vector<float>{1, 3, 2, 4}));
  EXPECT_EQ(y, (std::vector<float>{5, 7, 6, 8}));
  EXPECT_EQ(z, (std::vector<float>{9, 11, 10, 12}));
  // One name missing: nothing moves.
  swap_atom_coords(x.data(), y.data(), z.data(), names.data(), 4, "OD1", "ND2");
  EXPECT_EQ(x, (std::vector<float>{1, 3, 2, 4}));
}

TEST_F(Superpose, SymmetricPairsOfEveryResidueType) {
  struct Case {
    int type;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // The expected swap pairs for each type. Any type from 1 to 21 that is not listed must leave the
  // coordinates unchanged.
  const std::vector<Case> cases = {
      {3, {{"OD1", "OD2"}}},
      {4, {{"OE1", "OE2"}}},
      {5, {{"CD1", "CD2"}, {"CE1", "CE2"}}},
      {7, {{"ND1", "CD2"}, {"NE2", "CE1"}}},
      {10, {{"CD1", "CD2"}}},
      {12, {{"OD1", "ND2"}}},
      {14, {{"OE1", "NE2"}}},
      {15, {{"NH1", "NH2"}}},
      {18, {{"CG1", "CG2"}}},
      {20, {{"CD1", "CD2"}, {"CE1", "CE2"}}},
  };
  const std::vector<std::string> atoms = {"N",   "CA",  "CB",  "CG",  "CG1", "CG2", "OD1", "OD2", "ND1", "ND2", "CD1",
                                          "CD2", "OE1", "OE2", "NE2", "CE1", "CE2", "NH1", "NH2", "CZ"};
  const int n = static_cast<int>(atoms.size());
  std::vector<float> x0(atoms.size()), y0(atoms.size()), z0(atoms.size());
  for (int i = 0; i < n; ++i) {
    // Each atom gets distinct x, y and z values (i, 10i and 100i), so any exchange shows in every
    // array.
    x0[static_cast<size_t>(i)] = static_cast<float>(i);
    y0[static_cast<size_t>(i)] = static_cast<float>(10 * i);
    z0[static_cast<size_t>(i)] = static_cast<float>(100 * i);
  }
  auto index = [&](const std::string& a) {
    return static_cast<size_t>(std::find(atoms.begin(), atoms.end(), a) - atoms.begin());
  };
  for (int type = 1; type <= 21; ++type) {
    SCOPED_TRACE(type);
    std::vector<float> x = x0, y = y0, z = z0;
    try_symmetric_swaps(x.data(), y.data(), z.data(), atoms.data(), n, type);
    std::vector<float> want = x0;
    // The expected x is built by applying the listed pairs to the untouched copy.
    for (const Case& c : cases)
      if (c.type == type)
        for (const auto& [a, b] : c.pairs) std::swap(want[index(a)], want[index(b)]);
    EXPECT_EQ(x, want);
    // CA is in no pair, so its y never changes.
    EXPECT_EQ(y[index("CA")], y0[index("CA")]);
    // Twice restores.
    try_symmetric_swaps(x.data(), y.data(), z.data(), atoms.data(), n, type);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(z, z0);
  }
}

TEST_F(Superpose, MatchSwapsBackExchangedAtomsAndUndoesWorseSwaps) {
  Mol m = peptide(), m2 = peptide();
  // Only ASP 2's OD1 and OD2 coordinates are exchanged in the second model.
  m2.exchange(m2.atom(2, "OD1"), m2.atom(2, "OD2"));  // ASP 2 exchanged
  StructureRef s = m.side(), s2 = m2.side();
  // The letters "DLNY" name the residue types that are tried. A trial swap in LEU 3, ASN 4 or TYR
  // 5 would raise the RMS and is undone, so exactly one swap (356) survives.
  const std::string log = logged([&] { match(s.view(), s2, "DLNY"); });
  EXPECT_TRUE(has_message(log, 359));
  // ASP 2 swapped back (356); LEU 3, ASN 4, TYR 5 would move away: undone.
  ASSERT_EQ(count_message(log, 356), 1) << log;
  EXPECT_NE(log.find("Residue       2 ( D)"), std::string::npos) << log;
  // Afterwards both models are identical again.
  EXPECT_EQ(max_coordinate_difference(m, m2), 0.0f);
}

TEST_F(Superpose, MatchKeepsAnEqualRmsAndSkipsUnlistedTypes) {
  Mol m, m2;
  for (Mol* p : {&m, &m2}) {
    // With OD2 missing, swapping the pair changes nothing. The RMS stays equal and the swap is
    // still reported once.
    p->add_residue(3, {"N", "CA", "OD1"});  // ASP without OD2: the swap is empty
    p->add_residue(10, {"N", "CA", "CD1", "CD2"});
  }
  m2.exchange(m2.atom(2, "CD1"), m2.atom(2, "CD2"));
  StructureRef s = m.side(), s2 = m2.side();
  const std::string log = logged([&] { match(s.view(), s2, "D"); });
  ASSERT_EQ(count_message(log, 356), 1) << log;  // the empty swap, RMS unchanged
  EXPECT_NE(log.find("Residue       1 ( D)"), std::string::npos) << log;
  // LEU is not listed: its exchanged atoms stay.
  EXPECT_EQ(m2.x[static_cast<size_t>(m2.atom(2, "CD1") - 1)], m.x[static_cast<size_t>(m.atom(2, "CD2") - 1)]);
  // Blank letters: no message at all.
  EXPECT_EQ(logged([&] { match(s.view(), s2, "   "); }), "");
}

TEST_F(Superpose, MatchStopsOnModelsThatDoNotCorrespond) {
  {  // Different sizes: 360, nothing swapped.
    Mol m = peptide(), m2 = peptide();
    // One extra residue makes the residue counts differ, so message 360 is logged and nothing is
    // tried.
    m2.add_residue(6, {"N", "CA"});
    m2.exchange(m2.atom(2, "OD1"), m2.atom(2, "OD2"));
    StructureRef s = m.side(), s2 = m2.side();
    const std::string log = logged([&] { match(s.view(), s2, "D"); });
    EXPECT_TRUE(has_message(log, 360));
    EXPECT_FALSE(has_message(log, 359));
    EXPECT_FALSE(has_message(log, 356));
  }
  {  // A different first atom: 358 and the stage ends.
    Mol m = peptide(), m2 = peptide();
    // Residue 2 now begins one atom later, at its CA, so its first atom name differs from the
    // first model's.
    m2.first[1] += 1;
    m2.first[2] += 1;
    StructureRef s = m.side(), s2 = m2.side();
    const std::string log = logged([&] { match(s.view(), s2, "DL"); });
    EXPECT_EQ(count_message(log, 358), 1);
    EXPECT_FALSE(has_message(log, 356));
  }
  {  // A different atom name: 357; the earlier residue was already done.
    Mol m = peptide(), m2 = peptide();
    m2.exchange(m2.atom(2, "OD1"), m2.atom(2, "OD2"));
    m2.exchange(m2.atom(3, "CD1"), m2.atom(3, "CD2"));
    // Residue 3 fails the name check (357) after residue 2 was already swapped back (356), and its
    // CD1/CD2 exchange stays.
    m2.names[static_cast<size_t>(m2.atom(3, "CG") - 1)] = "CX";
    StructureRef s = m.side(), s2 = m2.side();
    const std::string log = logged([&] { match(s.view(), s2, "DL"); });
    EXPECT_EQ(count_message(log, 357), 1);
    EXPECT_EQ(count_message(log, 356), 1);
    EXPECT_NE(m2.x[static_cast<size_t>(m2.atom(3, "CD1") - 1)], m.x[static_cast<size_t>(m.atom(3, "CD1") - 1)]);
  }
}

TEST_F(Superpose, FitWithoutAlignmentPairsResiduesByIndex) {
  Mol m = peptide(), m2 = peptide();
  // The extra residue makes the atom lists differ in length (245), and the pairing stops at the
  // shorter model's six residues.
  m2.add_residue(6, {"N", "CA", "C", "O"});  // beyond the shorter model: not used
  m2.move(40.0f, 3.0f, -2.0f, 5.0f);
  PairAlignment a = empty_pair_alignment(10);
  // Rows beyond the six written pairs must be left as they were.
  a.ialn(7, 1) = 99;  // stale rows beyond the correspondence stay
  ModelPairAlignment view = a.view(false);
  StructureRef s = m.side(), s2 = m2.side();
  const auto flags = all_picked(m);
  SuperposeResult r;
  const std::string log = logged([&] {
    r = superpose(6, view, s.view(), s2, flags.get(), s.natm, SuperposeOptions{});
  });
  EXPECT_TRUE(has_message(log, 245));  // the atom lists differ in length
  EXPECT_EQ(a.naln, 6);
  for (int i = 1; i <= 6; ++i) {
    // Without an alignment, residue i of one model is paired with residue i of the other.
    EXPECT_EQ(a.ialn(i, 1), i);
    EXPECT_EQ(a.ialn(i, 2), i);
  }
  EXPECT_EQ(a.ialn(7, 1), 99);
  // Every selected atom of the first model is paired.
  EXPECT_EQ(r.npairs, s.natm);
  EXPECT_GT(r.rms_before, 1.0f);
  // Both models have the same shape and differ only by a rigid motion, so the fit brings the RMS
  // to near zero.
  EXPECT_LT(r.rms_after, 1e-4f);
  // The second model is compared only up to the first's atom count, leaving out the extra
  // residue's atoms.
  EXPECT_LT(max_coordinate_difference(m, [&] {
              Mol c = m2;
              c.x.resize(m.x.size());
              c.y.resize(m.y.size());
              c.z.resize(m.z.size());
              return c;
            }()),
            1e-4f);
  // Rotation by -40 degrees about z: row 1 = (cos, sin, 0).
  EXPECT_NEAR(r.r[0], std::cos(40 * M_PI / 180), 1e-5);
  EXPECT_NEAR(r.r[3], std::sin(40 * M_PI / 180), 1e-5);
  EXPECT_NE(log.find("Rotation matrix   : "), std::string::npos);
  EXPECT_NE(log.find("     Numb of aligned equiv positions  :        " + std::to_string(s.natm)), std::string::npos)
      << log;
}

TEST_F(Superpose, AlignmentPositionsAndSelectionChooseThePairs) {
  Mol m = peptide(), m2 = peptide();
  // Entry 1 (model) residues 1..6, entry 2 shifted by one with a gap; a
  // residue index beyond the second model is passed over (340).
  PairAlignment a = pair_alignment({1, 2, 3, 4, 5, 6}, {0, 2, 3, 9, 5, 6}, "ADLNYG", "-DLXYG");
  ModelPairAlignment view = a.view(true);
  StructureRef s = m.side(), s2 = m2.side();
  const auto flags = picks(m, [](const std::string& n) { return n == "CA"; });  // CA atoms only
  SuperposeOptions o;
  o.fit = false;
  SuperposeResult r;
  const std::string log = logged([&] {
    r = superpose(6, view, s.view(), s2, flags.get(), 6, o);
  });
  EXPECT_EQ(count_message(log, 340), 1) << log;
  EXPECT_EQ(count_message(log, 339), 0) << log;
  EXPECT_EQ(r.npairs, 4);  // positions 2, 3, 5, 6
  // The models are identical and each used position pairs equal residue indices, so the RMS is 0
  // even with the fit off.
  EXPECT_EQ(r.rms_before, 0.0f);
  EXPECT_EQ(a.naln, 6);
  EXPECT_NE(log.find("  1  first          \n  2  second"), std::string::npos) << log;
  EXPECT_EQ(log.find("Rotation matrix"), std::string::npos);  // fit off
  EXPECT_NE(log.find("     Superposition done               :         F"), std::string::npos) << log;
}

// The refinement repeats the fit on the pairs within the cut-off until the
// count within the cut-off equals the first pass's (an independent numeric
// replay is in superposition_oracle.py).
TEST_F(Superpose, RefinementStopsWhenTheFirstPassCountReturns) {
  Mol m;
  // Twelve five-atom residues, 60 atoms in all.
  for (int r = 0; r < 12; ++r) m.add_residue(1, {"N", "CA", "C", "O", "CB"});
  Mol m2 = m;
  // Two residues far off, one moderately off.
  for (int a = m2.atom(3, "N"); a <= m2.atom(3, "CB"); ++a) m2.x[static_cast<size_t>(a - 1)] += 6.0f;
  for (int a = m2.atom(9, "N"); a <= m2.atom(9, "CB"); ++a) m2.y[static_cast<size_t>(a - 1)] -= 5.0f;
  for (int a = m2.atom(6, "N"); a <= m2.atom(6, "CB"); ++a) m2.z[static_cast<size_t>(a - 1)] += 1.2f;
  m2.move(25.0f, 1.0f, 2.0f, 3.0f);
  // Each run gets a fresh empty alignment and its own copy of the second model, so runs do not
  // affect each other.
  auto run = [&](const SuperposeOptions& o, Mol& w, std::string* log) {
    PairAlignment a = empty_pair_alignment(20);
    ModelPairAlignment view = a.view(false);
    StructureRef s = m.side(), s2 = w.side();
    const auto flags = all_picked(m);
    SuperposeResult r;
    const std::string text = logged([&] { r = superpose(6, view, s.view(), s2, flags.get(), s.natm, o); });
    if (log) *log = text;
    return r;
  };
  for (float cut : {1.0f, 2.0f, 3.5f}) {
    SCOPED_TRACE(cut);
    SuperposeOptions o;
    o.cutoff = cut;
    Mol w1 = m2;
    const SuperposeResult first = run(o, w1, nullptr);
    o.refine = true;
    Mol w = m2;
    std::string log;
    const SuperposeResult r = run(o, w, &log);
    EXPECT_GE(r.refinement_passes, 1);
    EXPECT_LE(r.refinement_passes, 20);
    // The test allows at most 20 passes. Only when fewer were used does it require that the stop
    // rule was met, that is, the count within the cut-off equals the first pass's.
    if (r.refinement_passes < 20) {
      EXPECT_EQ(r.n_rms_cut, first.n_rms_cut);
    }
    // The last pass fitted only pairs within the cut-off before it: the
    // far residues are left out.
    EXPECT_LE(r.npairs, 60 - 10);
    EXPECT_LT(r.rms_after, first.rms_after);
    EXPECT_EQ(log.find("Rotation matrix"), std::string::npos);
    EXPECT_NE(log.find("     Equivalences refinement          :         T"), std::string::npos);
  }
  {  // Refine with the fit off: no refinement pass, nothing moves.
    SuperposeOptions o;
    o.refine = true;
    o.fit = false;
    Mol w = m2;
    const SuperposeResult r = run(o, w, nullptr);
    // With the fit off, refinement makes no pass and the second model's coordinates stay exactly
    // as given.
    EXPECT_EQ(r.refinement_passes, 0);
    EXPECT_EQ(max_coordinate_difference(w, m2), 0.0f);
  }
}
