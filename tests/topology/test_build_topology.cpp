// Building a generated model (the ubiquitin sequence) from its internal
// coordinates with the shipped libraries, and reordering shuffled atoms back
// into library order.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/atom_lookups.h"
#include "libfiles/read_parameters.h"
#include "restraints/spline_setup.h"
#include "shell/numbers.h"
#include "topology/build_coordinates.h"
#include "topology/model_editing.h"
#include "topology_fixture.h"

using namespace trv;

namespace {

const std::string UBIQUITIN = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
constexpr double PI = 3.14159265358979323846;

void read_parameter_library() {
  trv_test::logged([] {
    const std::string path = trv_test::lib_file("parameters.lib");
    AtomTypeRestraintSet& S = atom_type_restraint_set;
    read_parameters(11, path, false, true, parameter_library, S, atom_class_library, setup_spline_restraint);
    size_atom_type_restraint_arrays(0, 0, 0, 0);
    S.nacsr = S.nindatt = S.npacsr = 0;
    read_parameters(11, path, false, false, parameter_library, S, atom_class_library, setup_spline_restraint);
  });
}

std::string build_model(bool rebuild, int32_t seed = -5) {
  const BuildInput in = model_build_input();
  return trv_test::logged([&] { build(rebuild, seed, in); });
}

struct P {
  double x, y, z;
};
P at(int a) { return {model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)}; }
P sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dist(int a, int b) { return std::sqrt(dot(sub(at(a), at(b)), sub(at(a), at(b)))); }
double angle(int a, int b, int c) {
  const P u = sub(at(a), at(b)), v = sub(at(c), at(b));
  return std::acos(std::clamp(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v)), -1.0, 1.0)) * 180 / PI;
}
double dihedral(int a, int b, int c, int d) {
  const P b1 = sub(at(b), at(a)), b2 = sub(at(c), at(b)), b3 = sub(at(d), at(c));
  const P n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double l2 = std::sqrt(dot(b2, b2));
  return std::atan2(l2 * dot(b1, n2), dot(n1, n2)) * 180 / PI;
}
double angle_gap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

std::string type_of(int a) { return std::string(trim(atom_type_name(a, model_atoms.natm, cspan(model_atoms.iattyp)))); }

// The parameter of a bond or angle by atom types (either order, "X" matching any).
float parameter(const std::vector<int>& atoms) {
  const ParameterLibrary& L = parameter_library;
  std::vector<std::string> t;
  for (int a : atoms) t.push_back(type_of(a));
  auto match = [](const std::string& e, const std::string& k) { return trim(e) == "X" || trim(e) == k; };
  if (atoms.size() == 2) {
    for (int e = 1; e <= L.bond_count; ++e)
      if ((match(L.bond_types(1, e), t[0]) && match(L.bond_types(2, e), t[1])) ||
          (match(L.bond_types(1, e), t[1]) && match(L.bond_types(2, e), t[0])))
        return L.bond_b0(e);
  } else {
    for (int e = 1; e <= L.angle_count; ++e)
      if (match(L.angle_types(2, e), t[1]) &&
          ((match(L.angle_types(1, e), t[0]) && match(L.angle_types(3, e), t[2])) ||
           (match(L.angle_types(1, e), t[2]) && match(L.angle_types(3, e), t[0]))))
        return L.angle_theta0(e);
  }
  return -1.0f;
}

// Bonded neighbours from the topology's bond list.
std::vector<std::vector<int>> neighbours() {
  std::vector<std::vector<int>> nb(static_cast<size_t>(model_atoms.natm) + 1);
  for (int b = 1; b <= model_topology.nbnd; ++b) {
    const int i = model_topology.iatb(1, b), j = model_topology.iatb(2, b);
    nb[static_cast<size_t>(i)].push_back(j);
    nb[static_cast<size_t>(j)].push_back(i);
  }
  return nb;
}

// True when the bond i-j lies on a ring: j is reached from i without it.
bool ring_bond(const std::vector<std::vector<int>>& nb, int i, int j) {
  std::vector<char> seen(nb.size(), 0);
  std::queue<int> q;
  q.push(i);
  seen[static_cast<size_t>(i)] = 1;
  while (!q.empty()) {
    const int e = q.front();
    q.pop();
    for (int n : nb[static_cast<size_t>(e)]) {
      if ((e == i && n == j) || seen[static_cast<size_t>(n)]) continue;
      if (n == j) return true;
      seen[static_cast<size_t>(n)] = 1;
      q.push(n);
    }
  }
  return false;
}

char element_of(const std::string& name);

double bondi_radius(const std::string& name) {
  switch (element_of(name)) {
    case 'H': return 1.1;
    case 'N': return 1.55;
    case 'O': return 1.52;
    case 'S': return 1.80;
    default: return 1.70;
  }
}

char element_of(const std::string& name) {
  const std::string n(lstrip(name));
  return !n.empty() && std::isdigit(static_cast<unsigned char>(n[0])) ? n[1] : n[0];
}

// A hydrogen on N or O and an N or O atom: a hydrogen bond, which clash
// checks do not count as an overlap.
bool hydrogen_bond_pair(const std::vector<std::vector<int>>& nb, int a, int b) {
  auto polar_h = [&](int h) {
    if (element_of(model_atoms.atmnam(h)) != 'H') return false;
    for (int n : nb[static_cast<size_t>(h)]) {
      const char e = element_of(model_atoms.atmnam(n));
      if (e == 'N' || e == 'O') return true;
    }
    return false;
  };
  auto acceptor = [&](int x) {
    const char e = element_of(model_atoms.atmnam(x));
    return e == 'N' || e == 'O';
  };
  return (polar_h(a) && acceptor(b)) || (polar_h(b) && acceptor(a));
}

}  // namespace

class BuildFromIcs : public ::testing::TestWithParam<const char*> {};

// Every atom from the internal coordinates alone: no building warnings; each
// atom where an entry of the table puts it; bonds off rings equal their
// parameters; only ring-closing bonds may differ (one per ring at most); no
// atoms four or more bonds apart overlap by more than 0.4 A (hydrogen bonds
// apart), but a residue and the proline after it: the residue's strand psi
// and the force field's short peptide to proline put its HA 2.2 A from the
// proline's CD (0.59 A), bounded by 0.6 A.
TEST_P(BuildFromIcs, UbiquitinSequence) {
  topo_test::setup(GetParam());
  read_parameter_library();
  topo_test::generate({UBIQUITIN});
  ASSERT_EQ(model_residues.nres, 76);
  const std::string log = build_model(true);
  for (int m = 464; m <= 475; ++m) EXPECT_FALSE(trv_test::has_message(log, m)) << m << "\n" << log.substr(0, 2000);
  const int natm = model_atoms.natm;
  for (int a = 1; a <= natm; ++a) ASSERT_TRUE(is_defined_real(model_atoms.x(a))) << a;

  const auto nb = neighbours();
  std::set<std::pair<int, int>> closing;
  int ring_bonds = 0;
  for (int b = 1; b <= model_topology.nbnd; ++b) {
    const int i = model_topology.iatb(1, b), j = model_topology.iatb(2, b);
    const float b0 = parameter({i, j});
    ASSERT_GT(b0, 0.0f) << type_of(i) << " " << type_of(j);
    const double d = std::fabs(dist(i, j) - b0);
    if (ring_bond(nb, i, j)) {
      ++ring_bonds;
      // The force field's proline ring angles add up to more than a flat
      // pentagon's, so its closing bond (CG-CD) stays 0.03 A long.
      EXPECT_LT(d, 0.1) << "ring bond " << trim(model_atoms.atmnam(i)) << "-" << trim(model_atoms.atmnam(j)) << " of "
                        << trim(model_residues.resnam(model_atoms.iresatm(i)));
      if (d >= 0.001) closing.insert({std::min(i, j), std::max(i, j)});
    } else {
      EXPECT_LT(d, 0.001) << "bond " << trim(model_atoms.atmnam(i)) << "-" << trim(model_atoms.atmnam(j)) << " "
                          << dist(i, j) << " vs " << b0;
    }
  }
  // Rings: PHE, TYR, HIS and PRO rings of the sequence (five-, six-membered).
  int rings = 0;
  for (char c : UBIQUITIN) rings += (c == 'F' || c == 'Y' || c == 'H' || c == 'P') ? 1 : 0;
  EXPECT_LE(static_cast<int>(closing.size()), rings);
  EXPECT_GT(ring_bonds, 0);
  // Every atom but the three seed atoms sits where one entry of the table
  // puts it: its bond, angle and dihedral there within 0.001 A and 0.01 deg.
  const InternalCoordinateTable& T = internal_coordinate_table;
  std::vector<char> explained(static_cast<size_t>(natm) + 1, 0);
  int dihedrals_met = 0;
  for (int e = 1; e <= T.nic; ++e) {
    const int I = T.iar(e), J = T.jar(e), K = T.kar(e), L = T.lar(e);
    if (I < 1 || J < 1 || K < 1 || L < 1) continue;
    const bool dih_ok = angle_gap(dihedral(I, J, K, L), T.pic(e)) < 0.01;
    dihedrals_met += dih_ok ? 1 : 0;
    if (dih_ok && std::fabs(dist(K, L) - T.b2ic(e)) < 0.001 && std::fabs(angle(J, K, L) - T.t2ic(e)) < 0.01)
      explained[static_cast<size_t>(L)] = 1;
    const int c = T.tar(e) ? K : J, o = T.tar(e) ? J : K;
    if (dih_ok && std::fabs(dist(I, c) - T.b1ic(e)) < 0.001 && std::fabs(angle(I, c, o) - T.t1ic(e)) < 0.01)
      explained[static_cast<size_t>(I)] = 1;
  }
  int unexplained = 0;
  for (int a = 1; a <= natm; ++a) unexplained += explained[static_cast<size_t>(a)] ? 0 : 1;
  EXPECT_LE(unexplained, 3);
  EXPECT_GT(dihedrals_met, T.nic * 9 / 10);

  // Overlaps of atoms four or more bonds apart.
  std::vector<int> depth(static_cast<size_t>(natm) + 1);
  int worst_a = 0, worst_b = 0, pro_a = 0, pro_b = 0;
  double worst = -1e9, before_proline = -1e9;
  for (int a = 1; a <= natm; ++a) {
    std::fill(depth.begin(), depth.end(), -1);
    std::queue<int> q;
    q.push(a);
    depth[static_cast<size_t>(a)] = 0;
    while (!q.empty()) {
      const int e = q.front();
      q.pop();
      if (depth[static_cast<size_t>(e)] == 3) continue;
      for (int n : nb[static_cast<size_t>(e)])
        if (depth[static_cast<size_t>(n)] < 0) {
          depth[static_cast<size_t>(n)] = depth[static_cast<size_t>(e)] + 1;
          q.push(n);
        }
    }
    for (int b = a + 1; b <= natm; ++b) {
      if (depth[static_cast<size_t>(b)] >= 0) continue;
      if (hydrogen_bond_pair(nb, a, b)) continue;
      const double ov = bondi_radius(model_atoms.atmnam(a)) + bondi_radius(model_atoms.atmnam(b)) - dist(a, b);
      const int ra = model_atoms.iresatm(a), rb = model_atoms.iresatm(b);
      const int second = std::max(ra, rb);
      const bool proline_after = std::abs(ra - rb) == 1 && trim(model_residues.resnam(second)) == "PRO";
      if (proline_after) {
        if (ov > before_proline) before_proline = ov, pro_a = a, pro_b = b;
      } else if (ov > worst) {
        worst = ov, worst_a = a, worst_b = b;
      }
    }
  }
  auto pair = [](int a, int b) {
    return std::string(trim(model_atoms.atmnam(a))) + ":" + std::to_string(model_atoms.iresatm(a)) + " " +
           std::string(trim(model_atoms.atmnam(b))) + ":" + std::to_string(model_atoms.iresatm(b));
  };
  EXPECT_LE(worst, 0.4) << pair(worst_a, worst_b);
  EXPECT_LE(before_proline, 0.6) << pair(pro_a, pro_b);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BuildFromIcs, ::testing::Values("topology_full.lib", "topology_heavy_atoms.lib"));

// A shuffled ubiquitin comes back in library order: each atom with its
// coordinates, class and bonds by name.
TEST(ReorderAtoms, ShuffledModelComesBackInLibraryOrder) {
  topo_test::setup("topology_full.lib");
  topo_test::generate({UBIQUITIN});
  const int natm = model_atoms.natm;
  for (int a = 1; a <= natm; ++a) {
    model_atoms.x(a) = static_cast<float>(a);
    model_atoms.iatta(a) = 1000 + a;
  }
  auto key = [](int a) { return std::to_string(model_atoms.iresatm(a)) + ":" + std::string(trim(model_atoms.atmnam(a))); };
  std::map<std::string, float> x;
  std::map<std::string, int> cls;
  std::set<std::pair<std::string, std::string>> bonds;
  std::vector<std::string> order;
  for (int a = 1; a <= natm; ++a) {
    x[key(a)] = model_atoms.x(a);
    cls[key(a)] = model_atoms.iatta(a);
    order.push_back(key(a));
  }
  auto bond_names = [&] {
    std::set<std::pair<std::string, std::string>> s;
    for (int b = 1; b <= model_topology.nbnd; ++b) {
      std::string p = key(model_topology.iatb(1, b)), q = key(model_topology.iatb(2, b));
      if (q < p) std::swap(p, q);
      s.insert({p, q});
    }
    return s;
  };
  bonds = bond_names();
  // Shuffle the atoms within every residue.
  std::mt19937 rng(7);
  std::vector<int> map(static_cast<size_t>(natm) + 1);
  for (int i = 1; i <= model_residues.nres; ++i) {
    const int f = model_residues.iatmr1(i), l = i < model_residues.nres ? model_residues.iatmr1(i + 1) - 1 : natm;
    std::vector<int> p;
    for (int a = f; a <= l; ++a) p.push_back(a);
    std::shuffle(p.begin(), p.end(), rng);
    for (int a = f; a <= l; ++a) map[static_cast<size_t>(a)] = p[static_cast<size_t>(a - f)];
  }
  trv_test::logged([&] { renumber_atoms(map, natm, natm, natm); });
  std::vector<std::string> shuffled;
  for (int a = 1; a <= natm; ++a) shuffled.push_back(key(a));
  ASSERT_NE(shuffled, order);

  const std::string log = trv_test::logged([] { reorder_atoms(topo_test::L); });
  std::vector<std::string> now;
  for (int a = 1; a <= natm; ++a) {
    now.push_back(key(a));
    EXPECT_EQ(model_atoms.x(a), x[key(a)]) << key(a);
    EXPECT_EQ(model_atoms.iatta(a), cls[key(a)]) << key(a);
  }
  // Residues 2-75 come back exactly in the generated (library) order.  The
  // termini, patched away from their entries (HT1-3 for HN, OT1-2 for O),
  // have their library atoms first in library order, the others behind.
  const int first2 = model_residues.iatmr1(2), first76 = model_residues.iatmr1(76);
  EXPECT_EQ(std::vector<std::string>(now.begin() + first2 - 1, now.begin() + first76 - 1),
            std::vector<std::string>(order.begin() + first2 - 1, order.begin() + first76 - 1));
  // MET: N, HN (missing: its slot keeps what the exchanges leave), CA, HA, CB.
  EXPECT_EQ(now[0], "1:N");
  EXPECT_EQ(std::vector<std::string>(now.begin() + 2, now.begin() + 5), (std::vector<std::string>{"1:CA", "1:HA", "1:CB"}));
  EXPECT_EQ(bond_names(), bonds);
  std::set<int> numbers;
  for (int m : trv_test::message_numbers(log)) numbers.insert(m);
  EXPECT_EQ(numbers, (std::set<int>{488, 489, 490}));  // HN of residue 1, O of residue 76, their atom counts
  // The dihedral table follows: phi of residue 2 is C1-N2-CA2-C2 by name.
  const Array3<int>& D = model_residues.idihres;
  EXPECT_EQ(key(D(1, 2, 2)), "1:C");
  EXPECT_EQ(key(D(4, 2, 2)), "2:C");
}

TEST(ReorderAtoms, MissingAtomsAndUnknownTypes) {
  topo_test::setup("topology_full.lib");
  topo_test::generate({"AG"});
  // Residue 1 loses its CB name; the last residue's O is OT1 after its patch.
  const int cb = topo_test::atom("CB", 1);
  ASSERT_GT(cb, 0);
  ASSERT_EQ(topo_test::atom("O", 2), 0);
  model_atoms.atmnam(cb) = "XB  ";
  std::string log = trv_test::logged([] { reorder_atoms(topo_test::L); });
  EXPECT_TRUE(trv_test::has_message(log, 489));
  EXPECT_TRUE(trv_test::has_message(log, 488));
  model_residues.irestyp(1) = 0;
  log = trv_test::logged([] { reorder_atoms(topo_test::L); });
  EXPECT_TRUE(trv_test::has_message(log, 255));
}
