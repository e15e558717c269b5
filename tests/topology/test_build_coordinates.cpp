// Building from internal coordinates: the atom placement against a NeRF
// written here, the passes, seeding, the sweeps in both directions, the
// completion of the table from the parameters, and the leftover atoms.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "lookups_fixture.h"
#include "model_fixture.h"
#include "structure/dihedrals.h"
#include "topology/build_coordinates.h"

using namespace trv;

namespace {

constexpr double PI = 3.14159265358979323846;

struct Vec {
  double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The textbook natural-extension reference frame placement.
Vec nerf(Vec a, Vec b, Vec c, double r, double theta_deg, double phi_deg) {
  const double th = theta_deg * PI / 180, ph = phi_deg * PI / 180;
  const Vec bc = unit(sub(c, b));
  const Vec n = unit(cross(sub(b, a), bc));
  const Vec m = cross(n, bc);
  const Vec d2 = {-r * std::cos(th), r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph)};
  return {c.x + d2.x * bc.x + d2.y * m.x + d2.z * n.x, c.y + d2.x * bc.y + d2.y * m.y + d2.z * n.y,
          c.z + d2.x * bc.z + d2.y * m.z + d2.z * n.z};
}

Vec at(int a) { return {model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)}; }
double dist(int a, int b) { return std::sqrt(dot(sub(at(a), at(b)), sub(at(a), at(b)))); }
double angle(int a, int b, int c) {
  const Vec u = unit(sub(at(a), at(b))), v = unit(sub(at(c), at(b)));
  return std::acos(std::clamp(dot(u, v), -1.0, 1.0)) * 180 / PI;
}
double dihedral(int a, int b, int c, int d) {
  const float p[4][3] = {{model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)},
                         {model_atoms.x(b), model_atoms.y(b), model_atoms.z(b)},
                         {model_atoms.x(c), model_atoms.y(c), model_atoms.z(c)},
                         {model_atoms.x(d), model_atoms.y(d), model_atoms.z(d)}};
  int status = 0;
  return dihedral_of_points(p[0], p[1], p[2], p[3], status) * 180 / PI;
}

struct Ic {
  int i, j, k, l;
  float b1, t1, p, t2, b2;
  bool improper = false;
};

// A model of n one-atom residues (all of type "CT"), segments as given
// (first residues), and the table.
void set_model(int n, const std::vector<int>& seg_starts, const std::vector<Ic>& ic) {
  model_test::fresh_data();
  lookups_test::set_atom_types({"CT", "OX", "UNDF"});
  for (int a = 1; a <= n; ++a) model_test::add_residue("ALA", {"C" + std::to_string(a)});
  for (int a = 1; a <= n; ++a) model_atoms.iattyp(a) = 1;
  ModelSegments& G = model_segments;
  G.nsegm = static_cast<int>(seg_starts.size());
  for (int s = 1; s <= G.nsegm; ++s) {
    G.first_residue[static_cast<size_t>(s)] = seg_starts[static_cast<size_t>(s - 1)];
    G.last_residue[static_cast<size_t>(s)] = s < G.nsegm ? seg_starts[static_cast<size_t>(s)] - 1 : n;
  }
  InternalCoordinateTable& T = internal_coordinate_table;
  cap::MAXLIC = std::max(cap::MAXLIC, static_cast<int>(ic.size()));
  amaxlic(0);
  T.nic = static_cast<int>(ic.size());
  for (int e = 1; e <= T.nic; ++e) {
    const Ic& c = ic[static_cast<size_t>(e - 1)];
    T.iar(e) = c.i, T.jar(e) = c.j, T.kar(e) = c.k, T.lar(e) = c.l;
    T.b1ic(e) = c.b1, T.t1ic(e) = c.t1, T.pic(e) = c.p, T.t2ic(e) = c.t2, T.b2ic(e) = c.b2;
    T.tar(e) = c.improper;
  }
  parameter_library = ParameterLibrary{};
  allocate_parameter_library(parameter_library);
}

std::string run_build(bool rebuild, int32_t seed = -11) {
  const BuildInput in = model_build_input();
  return trv_test::logged([&] { build(rebuild, seed, in); });
}

// A chain 1-2-3-4-5-6 of bonds 1.5, angles 110 and dihedrals 60, 180, -60.
std::vector<Ic> chain_ic() {
  return {{1, 2, 3, 4, 1.5f, 110, 60, 110, 1.5f}, {2, 3, 4, 5, 1.5f, 110, 180, 110, 1.5f},
          {3, 4, 5, 6, 1.5f, 110, -60, 110, 1.5f}};
}

void expect_chain_geometry() {
  for (int a = 1; a <= 5; ++a) EXPECT_NEAR(dist(a, a + 1), 1.5, 1e-4) << a;
  for (int a = 1; a <= 4; ++a) EXPECT_NEAR(angle(a, a + 1, a + 2), 110, 1e-3) << a;
  EXPECT_NEAR(dihedral(1, 2, 3, 4), 60, 1e-3);
  EXPECT_NEAR(std::fabs(dihedral(2, 3, 4, 5)), 180, 1e-3);
  EXPECT_NEAR(dihedral(3, 4, 5, 6), -60, 1e-3);
}

}  // namespace

TEST(Cartcv, AgreesWithTheTextbookPlacement) {
  model_test::fresh_data();
  for (int a = 1; a <= 4; ++a) model_test::add_residue("ALA", {"C" + std::to_string(a)});
  const float p[3][3] = {{0.3f, -1.2f, 2.0f}, {1.1f, 0.4f, 2.5f}, {2.6f, 0.2f, 1.1f}};
  for (int a = 1; a <= 3; ++a) {
    model_atoms.x(a) = p[a - 1][0];
    model_atoms.y(a) = p[a - 1][1];
    model_atoms.z(a) = p[a - 1][2];
  }
  for (const float phi : {-179.0f, -60.0f, 0.0f, 35.5f, 120.0f, 180.0f}) {
    for (const float theta : {95.0f, 111.2f, 150.0f}) {
      ASSERT_TRUE(cartcv(model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(), model_atoms.z.begin_ptr(), 4, 1, 2, 3,
                         4, 1.53f, theta, phi));
      const Vec want = nerf(at(1), at(2), at(3), 1.53, theta, phi);
      EXPECT_NEAR(model_atoms.x(4), want.x, 1e-4);
      EXPECT_NEAR(model_atoms.y(4), want.y, 1e-4);
      EXPECT_NEAR(model_atoms.z(4), want.z, 1e-4);
      const double turn = std::remainder(dihedral(1, 2, 3, 4) - phi, 360.0);
      EXPECT_NEAR(turn, 0.0, 1e-3);  // IUPAC sign, as the dihedral routine measures it
      EXPECT_NEAR(angle(2, 3, 4), theta, 1e-3);
    }
  }
  // Collinear references: message 470, nothing placed.
  model_atoms.x(1) = 0, model_atoms.y(1) = 0, model_atoms.z(1) = 0;
  model_atoms.x(2) = 1, model_atoms.y(2) = 1, model_atoms.z(2) = 1;
  model_atoms.x(3) = 2, model_atoms.y(3) = 2, model_atoms.z(3) = 2;
  model_atoms.x(4) = -999;
  bool ok = true;
  const std::string log = trv_test::logged([&] {
    ok = cartcv(model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(), model_atoms.z.begin_ptr(), 4, 1, 2, 3, 4, 1.5f,
                110, 60);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{470});
  EXPECT_EQ(model_atoms.x(4), -999.0f);
}

TEST(Build, WholeChainFromTheTable) {
  set_model(6, {1}, chain_ic());
  const std::string log = run_build(true);
  EXPECT_TRUE(trv_test::message_numbers(log).empty()) << log;
  expect_chain_geometry();
  // The seed triple (J, K, L of the first entry) lies in the plane z = 0, j on +x from i.
  EXPECT_EQ(model_atoms.x(2), 0.0f);
  EXPECT_EQ(model_atoms.y(3), 0.0f);
  EXPECT_NEAR(model_atoms.x(3), 1.5f, 1e-6f);
  EXPECT_EQ(model_atoms.z(4), 0.0f);
}

TEST(Build, NothingOrOneAtomMissing) {
  set_model(6, {1}, chain_ic());
  run_build(true);
  std::vector<float> before(model_atoms.x.begin_ptr(), model_atoms.x.begin_ptr() + 6);
  std::string log = run_build(false);  // every atom placed: nothing changes
  EXPECT_TRUE(trv_test::message_numbers(log).empty());
  EXPECT_EQ(std::vector<float>(model_atoms.x.begin_ptr(), model_atoms.x.begin_ptr() + 6), before);
  const float y6 = model_atoms.y(6);
  model_atoms.x(6) = -999.0f;
  model_atoms.y(6) = 55.0f;
  log = run_build(false);
  EXPECT_TRUE(trv_test::message_numbers(log).empty());
  EXPECT_NEAR(model_atoms.x(6), before[5], 1e-5f);
  EXPECT_NEAR(model_atoms.y(6), y6, 1e-5f);
  for (int a = 1; a <= 5; ++a) EXPECT_EQ(model_atoms.x(a), before[static_cast<size_t>(a - 1)]);

  model_test::fresh_data();  // no atoms at all: complete at once, silent
  EXPECT_TRUE(trv_test::message_numbers(run_build(true)).empty());
}

// Atom 7 is named by no entry: four passes, 467 and 468 in the fourth, 464,
// and the atom lands within 0.5 A of atom 8 (the following atom first).
TEST(Build, LeftoverAtomNextToItsNeighbour) {
  auto ic = chain_ic();
  ic.push_back({4, 5, 6, 8, 1.5f, 110, 60, 110, 1.5f});
  set_model(8, {1}, ic);
  const std::string log = run_build(true);
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{467, 468, 464}));
  EXPECT_LT(std::fabs(model_atoms.x(7) - model_atoms.x(8)), 0.5f);
  EXPECT_LT(std::fabs(model_atoms.y(7) - model_atoms.y(8)), 0.5f);
  EXPECT_LT(std::fabs(model_atoms.z(7) - model_atoms.z(8)), 0.5f);
  expect_chain_geometry();
}

// Segment 1: atoms 1-6 (its first entries improper or reaching outside);
// segment 2: atoms 7-10 without any usable entry.
TEST(Build, SeedsOfTwoSegments) {
  std::vector<Ic> ic = {{1, 2, 3, 4, 1.5f, 110, 60, 110, 1.5f, true},  // improper
                        {5, 6, 7, 8, 1.5f, 110, 60, 110, 1.5f}};        // reaches into segment 2
  for (const Ic& c : chain_ic()) ic.push_back(c);
  set_model(10, {1, 7}, ic);
  const std::string log = run_build(true);
  const std::vector<int> m = trv_test::message_numbers(log);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m[0], 465);  // segment 2 has no seed
  expect_chain_geometry();  // the first ordinary entry inside segment 1 seeded it: (2, 3, 4)
  EXPECT_EQ(model_atoms.x(2), 0.0f);
  for (int d = 0; d < 4; ++d) {  // segment 2: on the diagonal, 2 A further along each axis
    EXPECT_EQ(model_atoms.x(7 + d), 2.0f + static_cast<float>(d));
    EXPECT_EQ(model_atoms.z(7 + d), 2.0f + static_cast<float>(d));
  }
}

TEST(Build, ImproperAndOrdinaryEntriesPlaceBackwards) {
  for (const bool improper : {false, true}) {
    SCOPED_TRACE(improper);
    // Atoms 3, 4, 5 seed the segment, 2 and 6 follow; atom 1 is reached only
    // backwards through the last entry (its forward bond is zero).
    std::vector<Ic> ic = {{2, 3, 4, 5, 1.5f, 110, 180, 110, 1.5f},
                          {3, 4, 5, 6, 1.5f, 110, 60, 110, 1.5f},
                          {1, 3, 4, 5, 1.4f, 105, 70, 110, 0.0f, improper}};
    set_model(6, {1}, ic);
    run_build(true);
    EXPECT_NEAR(dihedral(1, 3, 4, 5), 70, 1e-3);
    if (improper) {
      EXPECT_NEAR(dist(1, 4), 1.4, 1e-4);  // |I-K|
      EXPECT_NEAR(angle(1, 4, 3), 105, 1e-3);
    } else {
      EXPECT_NEAR(dist(1, 3), 1.4, 1e-4);  // |I-J|
      EXPECT_NEAR(angle(1, 3, 4), 105, 1e-3);
    }
  }
}

TEST(Fillic, ValuesFromTheParametersWithWildcards) {
  set_model(6, {1}, chain_ic());
  InternalCoordinateTable& T = internal_coordinate_table;
  T.b1ic(1) = 0.0f;  // atoms 1-2: CT-OX
  T.t2ic(2) = 0.0f;  // atoms 3-4-5: CT-CT-CT
  T.b2ic(3) = 0.0f;  // atoms 5-6: CT-CT, no entry
  model_atoms.iattyp(1) = 2;
  ParameterLibrary& P = parameter_library;
  P.bond_count = 2;
  P.bond_types(1, 1) = "X   ", P.bond_types(2, 1) = "OX  ", P.bond_b0(1) = 1.23f;  // X matches CT
  P.bond_types(1, 2) = "OX  ", P.bond_types(2, 2) = "OX  ", P.bond_b0(2) = 9.0f;
  P.angle_count = 1;
  P.angle_types(1, 1) = "CT  ", P.angle_types(2, 1) = "CT  ", P.angle_types(3, 1) = "CT  ";
  P.angle_theta0(1) = 109.5f;
  const std::string log = trv_test::logged([] { fillic(T, parameter_library, cspan(model_atoms.iattyp), 6); });
  EXPECT_FLOAT_EQ(T.b1ic(1), 1.23f);  // (CT, OX) found reversed as (X, OX)... X only in the entry
  EXPECT_FLOAT_EQ(T.t2ic(2), 109.5f);
  EXPECT_EQ(T.b2ic(3), 0.0f);
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{475});
}
