// Disulfide finder and patches of the model; IUPAC naming of side chains.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "structure/dihedrals.h"
#include "topology/disulfides.h"
#include "topology/iupac.h"
#include "topology_fixture.h"

using namespace trv;
using namespace topo_test;

namespace {

struct P {
  double x, y, z;
};

// The point d with |cd| = bond, angle b-c-d and dihedral a-b-c-d (degrees).
P place(P a, P b, P c, double bond, double angle, double dihedral) {
  const double th = angle * M_PI / 180.0, ph = dihedral * M_PI / 180.0;
  auto sub = [](P u, P v) { return P{u.x - v.x, u.y - v.y, u.z - v.z}; };
  auto cross = [](P u, P v) { return P{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}; };
  auto unit = [](P u) {
    const double n = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    return P{u.x / n, u.y / n, u.z / n};
  };
  const P bc = unit(sub(c, b));
  const P n = unit(cross(sub(b, a), bc));
  const P m = cross(n, bc);
  const double d2[3] = {-bond * std::cos(th), bond * std::sin(th) * std::cos(ph), bond * std::sin(th) * std::sin(ph)};
  return P{c.x + d2[0] * bc.x + d2[1] * m.x + d2[2] * n.x, c.y + d2[0] * bc.y + d2[1] * m.y + d2[2] * n.y,
           c.z + d2[0] * bc.z + d2[1] * m.z + d2[2] * n.z};
}

void set_xyz(int a, P p) {
  model_atoms.x(a) = static_cast<float>(p.x);
  model_atoms.y(a) = static_cast<float>(p.y);
  model_atoms.z(a) = static_cast<float>(p.z);
}

// Every atom of the model at its own distinct point, far from the others.
void spread_atoms() {
  for (int a = 1; a <= model_atoms.natm; ++a) set_xyz(a, {10.0 * a, 3.0 * (a % 7), -2.0 * (a % 5)});
}

float dihedral_deg(int a, int b, int c, int d) {
  int st = 0;
  return dihedral_of_atoms(cspan(model_atoms.x), cspan(model_atoms.y), cspan(model_atoms.z), a, b, c, d, st) *
         57.29578f;
}

// Places the governing dihedral g1-g2-g3-g4 at `angle`, the partner of g4 at
// angle + 180.
void govern(int r, const char* g1, const char* g2, const char* g3, const char* g4, const char* partner,
            double angle) {
  const P a{0, 0, 0}, b{1.5, 0, 0}, c{2.0, 1.4, 0};
  set_xyz(atom(g1, r), a);
  set_xyz(atom(g2, r), b);
  set_xyz(atom(g3, r), c);
  const P d = place(a, b, c, 1.4, 120.0, angle);
  set_xyz(atom(g4, r), d);
  set_xyz(atom(partner, r), place(a, b, c, 1.4, 120.0, angle + 180.0));
}

std::map<std::string, std::array<float, 3>> positions(int r) {
  std::map<std::string, std::array<float, 3>> m;
  for (const auto& n : atoms_of(r)) {
    const int a = atom(n, r);
    m[n] = {model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)};
  }
  return m;
}

}  // namespace

TEST(Fndss, CutOffOrderRangeAndCapacity) {
  trv_test::fresh_status(99);
  // SG atoms of residues 1..5 on the x axis: 0, 2.4, 4.9, 40, 42.5.
  const std::vector<float> x = {0.0f, 2.4f, 4.9f, 40.0f, 42.5f}, y(5, 0.0f), z(5, 0.0f);
  std::vector<int> sg = {1, 2, 3, 4, 5};
  EXPECT_EQ(fndss(50, 5, 5, sg, x, y, z, 2.5f), (std::vector<std::array<int, 2>>{{1, 2}}));
  EXPECT_EQ(fndss(50, 5, 5, sg, x, y, z, 2.6f), (std::vector<std::array<int, 2>>{{1, 2}, {2, 3}, {4, 5}}));
  // A residue without SG takes no part; an SG index beyond the atoms gives 299.
  sg = {1, 0, 9, 4, 5};
  std::vector<std::array<int, 2>> got;
  std::string log = trv_test::logged([&] { got = fndss(50, 5, 5, sg, x, y, z, 2.6f); });
  EXPECT_EQ(got, (std::vector<std::array<int, 2>>{{4, 5}}));
  EXPECT_TRUE(trv_test::has_message(log, 299));
  // Beyond the capacity: 223 once, the first pairs kept.
  sg = {1, 2, 3, 4, 5};
  log = trv_test::logged([&] { got = fndss(1, 5, 5, sg, x, y, z, 2.6f); });
  EXPECT_EQ(got, (std::vector<std::array<int, 2>>{{1, 2}}));
  EXPECT_EQ(trv_test::count_message(log, 223), 1);
}

TEST(PatchSsModel, ClosestPairsFirstAndEachCysteineOnce) {
  setup();
  generate({"CACAC"});
  spread_atoms();
  // SG of residues 1, 3, 5 pairwise within 2.5 A; 3-5 the closest.
  set_xyz(atom("SG", 1), {100, 100, 100});
  set_xyz(atom("SG", 3), {102.2, 100, 100});
  set_xyz(atom("SG", 5), {101.6, 101.4, 100});
  const auto before = positions(2);
  const float cb3 = model_atoms.x(atom("CB", 3));
  const std::string log = trv_test::logged([] { patch_ss_model(DISULFIDE_CUTOFF, MSS, L, 1); });
  expect_sound();
  EXPECT_EQ(trv_test::count_message(log, 523), 3);
  ASSERT_EQ(disulfide_list.nssb, 1);
  EXPECT_EQ(disulfide_list.pair[1], (std::array<int, 2>{3, 5}));
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 522)), 522,
                                                "patch_ss_model", Msg().I(1, 1)));
  // HG1 gone from both; every other atom keeps its coordinates by name.
  EXPECT_EQ(atom("HG1", 3), 0);
  EXPECT_EQ(atom("HG1", 5), 0);
  EXPECT_GT(atom("HG1", 1), 0);
  EXPECT_EQ(positions(2), before);
  EXPECT_EQ(model_atoms.x(atom("CB", 3)), cb3);
  // The dihedral table follows the new atom indices.
  EXPECT_EQ(model_residues.idihres(4, 5, 3), atom("SG", 3));
  // Again: the pair is refused by the patch (481), nothing else changes.
  const int natm = model_atoms.natm;
  const std::string again = trv_test::logged([] { patch_ss_model(DISULFIDE_CUTOFF, MSS, L, 1); });
  EXPECT_EQ(trv_test::count_message(again, 481), 1);
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(disulfide_list.nssb, 1);
}

TEST(Iupac, GoverningAnglesDecideTheExchanges) {
  struct Case {
    char residue;
    int atom_model;
    double angle;
    std::vector<std::pair<const char*, const char*>> swapped;  // empty: residue unchanged
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      {'F', 1, 100.0, {{"CD1", "CD2"}, {"CE1", "CE2"}, {"HD1", "HD2"}, {"HE1", "HE2"}}, {483}},
      {'F', 3, 100.0, {{"CD1", "CD2"}, {"CE1", "CE2"}}, {483, 397}},
      {'Y', 1, 80.0, {}, {}},
      {'Y', 1, -90.0, {}, {}},
      {'D', 3, 120.0, {{"OD1", "OD2"}}, {485}},
      {'D', 1, -150.0, {{"OD1", "OD2"}}, {485}},  // no hydrogen on the oxygens
      {'E', 3, 95.0, {{"OE1", "OE2"}}, {486}},
      {'R', 1, 150.0, {{"NH1", "NH2"}, {"HH11", "HH21"}, {"HH12", "HH22"}}, {487}},
      {'K', 1, 150.0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.residue) + " model " + std::to_string(c.atom_model) + " " + std::to_string(c.angle));
    setup();
    generate({std::string("G") + c.residue + "G"});
    spread_atoms();
    const int r = 2;
    switch (c.residue) {
      case 'F': case 'Y': govern(r, "CA", "CB", "CG", "CD1", "CD2", c.angle); break;
      case 'D': govern(r, "CA", "CB", "CG", "OD1", "OD2", c.angle); break;
      case 'E': govern(r, "CB", "CG", "CD", "OE1", "OE2", c.angle); break;
      case 'R': govern(r, "CD", "NE", "CZ", "NH1", "NH2", c.angle); break;
      default: break;
    }
    const auto before = positions(r);
    const float b_before = model_atoms.biso(1);
    std::string log = trv_test::logged([&] { iupac_model(c.atom_model); });
    EXPECT_EQ(trv_test::message_numbers(log), c.messages);
    auto expect = before;
    for (const auto& [p, q] : c.swapped) std::swap(expect[p], expect[q]);
    EXPECT_EQ(positions(r), expect);
    EXPECT_EQ(model_atoms.biso(1), b_before);
    if (c.residue == 'F') {
      EXPECT_NEAR(dihedral_deg(atom("CA", r), atom("CB", r), atom("CG", r), atom("CD1", r)), c.angle - 180.0, 0.01);
    }
  }
}

TEST(Iupac, SpellingsHydrogensOnOxygensAndMissingAtoms) {
  // ARG hydrogens under the older spelling follow their nitrogens.
  setup();
  generate({"GRG"});
  spread_atoms();
  govern(2, "CD", "NE", "CZ", "NH1", "NH2", 170.0);
  model_atoms.atmnam(atom("HH11", 2)) = "1HH1";
  model_atoms.atmnam(atom("HH21", 2)) = "1HH2";
  auto before = positions(2);
  std::string log = trv_test::logged([] { iupac_model(1); });
  auto expect = before;
  std::swap(expect["NH1"], expect["NH2"]);
  std::swap(expect["1HH1"], expect["1HH2"]);
  std::swap(expect["HH12"], expect["HH22"]);
  EXPECT_EQ(positions(2), expect);

  // An ASP whose oxygen carries a hydrogen keeps its oxygens in a hydrogen model.
  setup();
  generate({"GDG"});
  spread_atoms();
  govern(2, "CA", "CB", "CG", "OD1", "OD2", 120.0);
  model_atoms.atmnam(atom("HB1", 2)) = "HD2 ";
  before = positions(2);
  log = trv_test::logged([] { iupac_model(1); });
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{485, 397, 484}));
  EXPECT_EQ(positions(2), before);

  // A PHE lacking CE2 stays as it is, with a warning.
  setup();
  generate({"GFG"});
  spread_atoms();
  govern(2, "CA", "CB", "CG", "CD1", "CD2", 120.0);
  model_atoms.atmnam(atom("CE2", 2)) = "XE2 ";
  before = positions(2);
  log = trv_test::logged([] { iupac_model(3); });
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{489}));
  EXPECT_EQ(positions(2), before);
}
