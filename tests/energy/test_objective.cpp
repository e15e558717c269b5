// The objective function on a real model: gradient against central
// differences with every dynamic term, group sums, the error stop; the
// preparation's edge values; the symmetry term.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "data/specs.h"
#include "energy/atom_selection.h"
#include "energy/energy_report.h"
#include "energy/objective.h"
#include "libfiles/radii.h"
#include "restraints/restraint_set.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "energy_fixture.h"
#include "test_support.h"

using namespace trv;

namespace {

void all_scales(float f) {
  optimization_schedule.nsteps = 1;
  for (int g = 1; g <= N_RESTRAINT_GROUPS; ++g) optimization_schedule.factor[1][static_cast<size_t>(g)] = f;
}

// 1UBQ with every atom selected, atom types cycling over the first types of
// the radii library, charges alternating, and a small set of restraints of
// every kind on its first residues.
void ubiquitin_with_restraints() {
  coord_test::setup();
  ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  if (radii_library.ntypes == 0) rdvdw(11, trv_test::lib_file("radii.lib"), radii_library);
  const int natm = model_atoms.natm;
  for (int a = 1; a <= natm; ++a) {
    model_atoms.iattyp(a) = 1 + a % 7;
    model_atoms.charge(a) = (a % 3 == 0) ? 0.04f : (a % 3 == 1 ? -0.03f : 0.01f);
    model_atoms.iatta(a) = 0;
  }
  select_all_atoms(natm, natm, model_residues.nres, atom_selection_sets);
  restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
  size_restraint_arrays(0, 100);
  auto add = [](std::vector<int> atoms, std::vector<float> p, int form, int n, int ft, int group) {
    ASSERT_GT(addone(restraint_set, atoms, p, form, n, ft, group), 0);
  };
  add({2, 20}, {5.0f, 0.3f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, GRP_BOND);
  add({1, 2, 3}, {1.5f, 0.2f}, FORM_LOWER_BOUND, 1, FEAT_ANGLE, GRP_ANGLE);
  add({5, 6, 7, 8}, {0.5f, 0.3f, 0.2f, 1.0f, -0.5f, 2.0f, 0.4f, 0.5f, 0.3f}, FORM_MULTI_GAUSSIAN, 3, FEAT_DIHEDRAL,
      GRP_CHI1);
  add({3, 9, 10, 11}, {0.3f, 1.2f}, FORM_COSINE, 3, FEAT_DIHEDRAL, GRP_DIHEDRAL);
  add({1, 2, 3, 9, 2, 3, 9, 10}, {0.6f, 0.4f, -1.0f, 2.0f, 1.0f, -0.5f, 0.5f, 0.6f, 0.7f, 0.4f, 0.3f, -0.5f},
      FORM_BINORMAL, 2, FEAT_DIHEDRAL_PAIR, GRP_PHI_PSI_BINORMAL);
  add({12, 30}, {9.0f, 0.5f}, FORM_UPPER_BOUND, 1, FEAT_DISTANCE, GRP_HBOND);
  add({14}, {model_atoms.z(14) + 0.7f, 0.4f}, FORM_GAUSSIAN, 1, FEAT_Z, GRP_BOND);
  add({15, 25, 16, 26}, {3.0f, 0.4f}, FORM_GAUSSIAN, 1, FEAT_MIN_DISTANCE, GRP_HBOND);
  std::vector<float> spl(6 + 2 * 8);
  spl[0] = 1.0f, spl[1] = 2.0f, spl[2] = 2.0f + 7 * 1.2f, spl[3] = 1.2f, spl[4] = -0.5f, spl[5] = 0.5f;
  for (int i = 0; i < 8; ++i)
    spl[6 + i] = std::cos(0.7f * static_cast<float>(i)), spl[14 + i] = 0.2f * std::sin(1.1f * static_cast<float>(i));
  add({4, 40}, spl, FORM_SPLINE, 8, FEAT_DISTANCE, GRP_HELIX_DISTANCE);
  // Near its current value: a far mean would make the float rounding of the
  // value, times a steep energy, dominate the central differences.
  const int dd[8] = {20, 21, 22, 23, 40, 41, 42, 43};
  AtomView mv;
  mv.x = model_atoms.x.begin_ptr(), mv.y = model_atoms.y.begin_ptr(), mv.z = model_atoms.z.begin_ptr();
  mv.nall = model_atoms.natm;
  float v[2];
  feature(mv, dd, 8, FEAT_DIHEDRAL_DIFFERENCE, v);
  add({dd, dd + 8}, {v[0] + 0.4f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL_DIFFERENCE, GRP_CHI2);
  all_scales(1.0f);
}

EnergySettings dynamic_settings() {
  EnergySettings st;
  st.dynamic_pairs = true;
  st.dynamic_sphere = true;
  st.dynamic_coulomb = true;
  st.dynamic_lennard = false;
  st.contact_shell = 8.0f;
  st.update_dynamic = 1e30f;  // the list stays as first built
  st.span_lo = 2;  // no bonded neighbours among the pairs
  st.span_hi = 99999;
  st.radii_factor = 1.8f;  // some soft-sphere overlaps
  st.coulomb_switch[0] = 4.0f, st.coulomb_switch[1] = 7.0f;
  return st;
}

}  // namespace

TEST(Objective, GradientWithEveryTermAgreesWithCentralDifferences) {
  ubiquitin_with_restraints();
  for (int variant = 0; variant < 2; ++variant) {
    EnergySettings st = dynamic_settings();
    std::vector<float> eps, rad;
    if (variant == 1) {  // Lennard-Jones instead of the soft sphere
      st.dynamic_sphere = false;
      st.dynamic_lennard = true;
      st.lj_switch[0] = 5.0f, st.lj_switch[1] = 7.5f;
      for (int t = 1; t <= 8; ++t)
        eps.push_back(-0.02f - 0.005f * static_cast<float>(t)), rad.push_back(0.6f + 0.02f * static_cast<float>(t));
    }
    EnergySetup es;
    preppdf(st, eps, rad, es);
    double gs[35];
    double esym = 0.0;
    const double e0 = objfunc(1, 1, gs, esym, es);
    ASSERT_GT(dynamic_pair_list.npairs, 100);
    EXPECT_EQ(pair_counters[4], 1);
    double sum = 0.0;
    for (double g : gs) sum += g;
    EXPECT_DOUBLE_EQ(e0, sum + esym);
    EXPECT_NE(gs[GRP_COULOMB - 1], 0.0);
    EXPECT_NE(gs[(variant ? GRP_LENNARD_JONES : GRP_SOFT_SPHERE) - 1], 0.0);
    const int natm = model_atoms.natm;
    std::vector<float> gx(model_atoms.dvx.begin_ptr(), model_atoms.dvx.begin_ptr() + natm);
    std::vector<float> gy(model_atoms.dvy.begin_ptr(), model_atoms.dvy.begin_ptr() + natm);
    std::vector<float> gz(model_atoms.dvz.begin_ptr(), model_atoms.dvz.begin_ptr() + natm);
    // A second evaluation of the same state is bit-identical, with or
    // without groups.
    EXPECT_EQ(objfunc(1, 1, gs, esym, es), e0);
    EXPECT_EQ(objfunc(0, 1, gs, esym, es), e0);
    const double e_plain = objfunc(1, 0, gs, esym, es);
    EXPECT_NEAR(e_plain, e0, 1e-9 * std::fabs(e0));
    EXPECT_EQ(objfunc(0, 0, gs, esym, es), e_plain);
    // Central differences on the model's own coordinates.
    const std::vector<int> atoms = {1, 2, 3, 4, 9, 14, 16, 22, 26, 30, 41, 300};
    double worst = 0.0;
    for (int a : atoms)
      for (int k = 0; k < 3; ++k) {
        float& q = k == 0 ? model_atoms.x(a) : k == 1 ? model_atoms.y(a) : model_atoms.z(a);
        const float q0 = q;
        q = q0 + 1e-3f;
        const float qp = q;
        const double ep = objfunc(0, 0, gs, esym, es);
        q = q0 - 1e-3f;
        const float qm = q;
        const double em = objfunc(0, 0, gs, esym, es);
        q = q0;
        const double num = (ep - em) / (static_cast<double>(qp) - qm);
        const double an = (k == 0 ? gx : k == 1 ? gy : gz)[static_cast<size_t>(a - 1)];
        const double r = std::fabs(num - an) / (1e-3 * std::max(1.0, std::fabs(an)));
        if (r > 1.0) ADD_FAILURE() << "atom " << a << " axis " << k << " numeric " << num << " analytic " << an;
        worst = std::max(worst, r);
      }
    EXPECT_LE(worst, 1.0) << "variant " << variant;
  }
  EXPECT_EQ(trv_test::error_status(), 0);
}

// A run that moves only some atoms evaluates the restraints on them and the
// rest's energy as a constant: the same total (to the rounding of the sum)
// and, bit for bit, the same gradient on every moving atom; a neighbour-count
// restraint on a still atom stays in the subset (its value follows the
// moving atoms).
TEST(Objective, SubsetOfMovingAtomsGivesTheirWholeGradient) {
  ubiquitin_with_restraints();
  ASSERT_GT(addone(restraint_set, std::vector<int>{60}, std::vector<float>{3.0f, 1.0f}, FORM_GAUSSIAN, 1,
                   FEAT_ATOM_INT, GRP_BOND),
            0);
  EnergySettings st = dynamic_settings();
  EnergySetup es;
  preppdf(st, {}, {}, es);
  double gs[35];
  double esym = 0.0;
  const double whole = objfunc(1, 0, gs, esym, es);
  const int natm = model_atoms.natm;
  const std::vector<float> gx(model_atoms.dvx.begin_ptr(), model_atoms.dvx.begin_ptr() + natm);
  const std::vector<float> gy(model_atoms.dvy.begin_ptr(), model_atoms.dvy.begin_ptr() + natm);
  const std::vector<float> gz(model_atoms.dvz.begin_ptr(), model_atoms.dvz.begin_ptr() + natm);
  struct Case {
    std::vector<int> moving;
    std::vector<int> entries;  // positions in the selection expected in the subset
  };
  // Restraints in selection order: 1 {2,20}, 2 {1,2,3}, 3 {5..8}, 4 {3,9,10,11},
  // 5 {1,2,3,9,2,3,9,10}, 6 {12,30}, 7 {14}, 8 {15,25,16,26}, 9 {4,40},
  // 10 the dihedral difference {20..23,40..43}, 11 the neighbour count {60}.
  const std::vector<Case> cases = {
      {{20}, {1, 10, 11}},
      {{9, 10}, {4, 5, 11}},
      {{26, 40}, {8, 9, 10, 11}},
      {{200, 201}, {11}},
  };
  for (const Case& c : cases) {
    const RestraintSubset sub = moving_restraints(c.moving, es);
    EXPECT_EQ(sub.entries, c.entries) << "moving " << c.moving.front();
    EXPECT_NE(sub.rest, 0.0);
    const double part = objfunc_subset(1, esym, es, sub);
    EXPECT_NEAR(part, whole, 1e-12 * std::fabs(whole));
    for (int a : c.moving) {
      EXPECT_EQ(model_atoms.dvx(a), gx[static_cast<size_t>(a - 1)]) << "atom " << a;
      EXPECT_EQ(model_atoms.dvy(a), gy[static_cast<size_t>(a - 1)]) << "atom " << a;
      EXPECT_EQ(model_atoms.dvz(a), gz[static_cast<size_t>(a - 1)]) << "atom " << a;
    }
  }
  // Every atom moving: every restraint is visited and nothing is left over.
  std::vector<int> all(static_cast<size_t>(natm));
  for (int a = 1; a <= natm; ++a) all[static_cast<size_t>(a - 1)] = a;
  const RestraintSubset sub = moving_restraints(all, es);
  EXPECT_EQ(static_cast<int>(sub.entries.size()), restraint_set.nselcsr);
  EXPECT_EQ(sub.rest, 0.0);
  EXPECT_EQ(objfunc_subset(0, esym, es, sub), objfunc(0, 0, gs, esym, es));
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(Objective, RaisedErrorStatusReturnsAtOnceAndLeavesTheGradient) {
  ubiquitin_with_restraints();
  EnergySettings st = dynamic_settings();
  EnergySetup es;
  preppdf(st, {}, {}, es);
  model_atoms.dvx(5) = 123.0f;
  ivar(var::ERROR_STATUS, 1) = 1;  // ERROR_STATUS raised
  double gs[35];
  double esym = 7.0;
  EXPECT_EQ(objfunc(1, 1, gs, esym, es), -999.0);
  EXPECT_EQ(model_atoms.dvx(5), 123.0f);
  EXPECT_EQ(esym, 7.0);
  ivar(var::ERROR_STATUS, 1) = 0;
  // No restraints, no pairs: the total and every gradient are 0.
  restraint_set.nselcsr = 0;
  EnergySettings off;
  EnergySetup e2;
  preppdf(off, {}, {}, e2);
  EXPECT_EQ(shift_since_update, 0.0f);
  EXPECT_EQ(objfunc(1, 0, gs, esym, e2), 0.0);
  EXPECT_EQ(model_atoms.dvx(5), 0.0f);
}

TEST(Objective, PreparationEdgeValues) {
  ubiquitin_with_restraints();
  EnergySettings st;
  st.lj_switch[0] = st.lj_switch[1] = 6.5f;
  st.coulomb_switch[0] = 4.0f, st.coulomb_switch[1] = 4.005f;  // closer than 0.01, not 1e-6
  st.dynamic_sphere = true;
  EnergySetup es;
  const std::string log = trv_test::logged([&] { preppdf(st, {}, {}, es); });
  EXPECT_TRUE(trv_test::has_message(log, 205));
  EXPECT_EQ(trv_test::count_message(log, 205), 1);
  EXPECT_EQ(st.lj_switch[1], 7.0f);
  EXPECT_FLOAT_EQ(es.sw.ljc3, 8.0f);
  EXPECT_FLOAT_EQ(es.sw.ljc6, 48.0f);
  EXPECT_NEAR(es.sw.cc3, 1e6f, 1.0f);
  EXPECT_FLOAT_EQ(es.coulomb_factor, 4170.0444f / 12.566371f);
  // Cut-off: undefined shell with only the soft sphere is the sphere contact.
  EXPECT_EQ(es.cutoff, es.sphere_contact);
  EXPECT_GT(es.cutoff, 1.0f);
  EXPECT_TRUE(es.dynamic_pairs);
  EXPECT_EQ(shift_since_update, 8.5e37f);
  st.dynamic_trevanix = true;  // 457, and the statistical range
  preppdf(st, {}, {}, es);
  EXPECT_GE(es.cutoff, 25.0f);
  // DYNAMIC_PAIRS off but Coulomb on with a positive group-7 scale.
  EnergySettings c;
  c.dynamic_coulomb = true;
  preppdf(c, {}, {}, es);
  EXPECT_TRUE(es.dynamic_pairs);
  optimization_schedule.factor[1][GRP_COULOMB] = 0.0f;
  preppdf(c, {}, {}, es);
  EXPECT_FALSE(es.dynamic_pairs);
  EXPECT_EQ(shift_since_update, 0.0f);
  // A selected restraint without a density is named once.
  all_scales(1.0f);
  addone(restraint_set, std::vector<int>{1, 2}, std::vector<float>{3.0f, 0.0f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1);
  const std::string log2 = trv_test::logged([&] { preppdf(c, {}, {}, es); });
  EXPECT_EQ(trv_test::count_message(log2, 207), 1);
  EXPECT_TRUE(trv_test::log_starts_with_message(log2.substr(trv_test::message_pos(log2, 207)), 207, "preppdf",
                                                Msg().I(1, restraint_set.ncsr).I(2, FORM_GAUSSIAN)));
}

TEST(Symmetry, RigidCopiesGiveNothingAndGradientsAgree) {
  trv_test::fresh_status();
  // Two copies of five atoms; the second is the first rotated and moved.
  energy_test::Coords c = energy_test::random_coords(10, 77, 3.0f);
  const float ca = std::cos(0.7f), sa = std::sin(0.7f);
  for (int i = 1; i <= 5; ++i)
    c.set(i + 5, ca * c.x[i - 1] - sa * c.y[i - 1] + 4.0f, sa * c.x[i - 1] + ca * c.y[i - 1] - 1.0f, c.z[i - 1] + 2.0f);
  const int s1[5] = {1, 2, 3, 4, 5}, s2[5] = {6, 7, 8, 9, 10};
  const float w[5] = {1.0f, 0.5f, 2.0f, 1.0f, 0.0f};
  const int starts[2] = {1, 4};  // segments of pairs 1-3 and 4-5
  std::vector<float> gx(10, 0.0f), gy(10, 0.0f), gz(10, 0.0f);
  const double e = symmetry_energy(1, 2, starts, 5, s1, s2, w, c.view(), gx.data(), gy.data(), gz.data());
  EXPECT_NEAR(e, 0.0, 1e-9);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(std::fabs(gx[i]) + std::fabs(gy[i]) + std::fabs(gz[i]), 0.0, 2e-5);
  // Distorted: central differences.
  c.set(7, c.x[6] + 0.4f, c.y[6] - 0.3f, c.z[6]);
  c.set(2, c.x[1], c.y[1] + 0.5f, c.z[1] - 0.2f);
  std::fill(gx.begin(), gx.end(), 0.0f), std::fill(gy.begin(), gy.end(), 0.0f), std::fill(gz.begin(), gz.end(), 0.0f);
  const double e1 = symmetry_energy(1, 2, starts, 5, s1, s2, w, c.view(), gx.data(), gy.data(), gz.data());
  EXPECT_GT(e1, 0.0);
  auto energy = [&] { return symmetry_energy(0, 2, starts, 5, s1, s2, w, c.view(), nullptr, nullptr, nullptr); };
  EXPECT_LE(energy_test::gradient_error(c, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, gx, gy, gz, energy), 1.0);
  // One pair in a segment contributes nothing.
  const int one[1] = {1};
  EXPECT_EQ(symmetry_energy(0, 1, one, 1, s1, s2, w, c.view(), nullptr, nullptr, nullptr), 0.0);
}

// Ubiquitin with the settings of the contact tests; `make_zinc` turns its
// last residue into a zinc ion (a type above the amino acids), whose first
// atom is `h`; `p` is the chain's first atom.  The residue's type, and the
// atom's name, element and type, are given back at the end.
struct ZincOnUbiquitin {
  EnergySettings st;
  int nres = 0, h = 0, p = 1;
  int saved_type = 0, saved_atom_type = 0;
  std::string saved_name;
  ElementSymbol saved_element{};

  ZincOnUbiquitin() {
    ubiquitin_with_restraints();
    st = dynamic_settings();
    st.radii_factor = 0.8f;
    st.dynamic_coulomb = false;
    nres = model_residues.nres;
    h = model_residues.iatmr1(nres);
    saved_type = model_residues.irestyp(nres);
    saved_atom_type = model_atoms.iattyp(h);
    saved_name = model_atoms.atmnam(h);
    saved_element = model_atoms.element(h);
  }
  ~ZincOnUbiquitin() {
    model_residues.irestyp(nres) = saved_type;
    model_atoms.iattyp(h) = saved_atom_type;
    model_atoms.atmnam(h) = saved_name;
    model_atoms.element(h) = saved_element;
  }
  void make_zinc() { model_residues.irestyp(nres) = 28; }
  // The ion `d` A from atom p along x.
  void place(float d) {
    model_atoms.x(h) = model_atoms.x(p) + d, model_atoms.y(h) = model_atoms.y(p), model_atoms.z(h) = model_atoms.z(p);
  }
};

// The contact term of a hetero group and an amino acid: none in a model of
// amino acids only; a lower bound of at least 2.5 A, in place of the soft
// sphere, for a hetero atom beside an amino acid's atom; for a pair that a
// distance restraint (a template contact) holds closer than that, a stiffer
// bound just below the template distance, which pushes the two apart when
// the model presses them closer.
TEST(Objective, HeteroContactTerm) {
  ZincOnUbiquitin z;
  const int h = z.h, p = z.p;
  EnergySetup es;
  preppdf(z.st, {}, {}, es);
  EXPECT_TRUE(es.hetero_side.empty());
  EXPECT_TRUE(es.template_contacts.empty());
  z.make_zinc();
  z.place(2.0f);
  preppdf(z.st, {}, {}, es);
  ASSERT_EQ(es.hetero_side.size(), static_cast<size_t>(model_atoms.natm));
  EXPECT_EQ(es.hetero_side[static_cast<size_t>(h - 1)], 2);
  EXPECT_EQ(es.hetero_side[static_cast<size_t>(p - 1)], 1);
  EXPECT_TRUE(hetero_protein_pair(h, p, es));
  EXPECT_FALSE(hetero_protein_pair(p, p + 1, es));
  HeteroContact c;
  ASSERT_TRUE(hetero_contact_bound(p, h, es, c));
  EXPECT_GE(c.bound, HETERO_CONTACT_FLOOR);
  EXPECT_EQ(c.held, -1.0f);
  const AtomView m = model_view();
  std::vector<float> gx(model_atoms.natm, 0.0f), gy(gx), gz(gx);
  const double e = hetero_contact_pair(1, p, h, 1.0f, es, m, gx.data(), gy.data(), gz.data());
  EXPECT_GT(e, 0.0);
  EXPECT_LT(gx[static_cast<size_t>(h - 1)], 0.0f);  // pushes the ion away along +x
  double gs[N_RESTRAINT_GROUPS] = {};
  EXPECT_DOUBLE_EQ(pair_energy(0, p, h, 1, gs, es, m, nullptr, nullptr, nullptr), e);
  EXPECT_DOUBLE_EQ(gs[GRP_SOFT_SPHERE - 1], e);
  // A template distance of 2.0 A between the two: the bound sits just below
  // it, so the pair at 2.0 A costs nothing ...
  ASSERT_GT(addone(restraint_set, std::vector<int>{p, h}, std::vector<float>{2.0f, 0.3f}, FORM_GAUSSIAN, 1,
                   FEAT_DISTANCE, 23),
            0);
  preppdf(z.st, {}, {}, es);
  EXPECT_FLOAT_EQ(template_contact(h, p, es), 2.0f);
  ASSERT_TRUE(hetero_contact_bound(h, p, es, c));
  EXPECT_FLOAT_EQ(c.held, 2.0f);
  EXPECT_LT(c.bound, 2.0f);
  EXPECT_GT(c.bound, 2.0f - 0.2f);
  EXPECT_EQ(hetero_contact_pair(0, h, p, 1.0f, es, m, nullptr, nullptr, nullptr), 0.0);
  // ... and pressed 0.05 A below the bound it pushes them apart, four times
  // as hard as the soft sphere the same depth below its own bound (half the
  // deviation).
  const float depth = 0.05f;
  z.place(c.bound - depth);
  std::fill(gx.begin(), gx.end(), 0.0f);
  const double pressed = hetero_contact_pair(1, h, p, 1.0f, es, m, gx.data(), gy.data(), gz.data());
  EXPECT_GT(pressed, 0.0);
  EXPECT_LT(gx[static_cast<size_t>(h - 1)], 0.0f);
  // One farther than the contact and than a coordination's reach: the
  // contact term stays as it was.
  restraint_set.pcsr(restraint_set.ipcsr(restraint_set.ncsr)) = 4.0f;
  preppdf(z.st, {}, {}, es);
  ASSERT_TRUE(hetero_contact_bound(h, p, es, c));
  EXPECT_EQ(c.held, -1.0f);
  EXPECT_GE(c.bound, HETERO_CONTACT_FLOOR);
  z.place(c.bound - depth);
  const double soft = hetero_contact_pair(0, h, p, 1.0f, es, m, nullptr, nullptr, nullptr);
  EXPECT_NEAR(pressed / soft, 4.0, 0.01);
}

// The warnings of the energy report on a hetero atom beside an amino acid's
// atom: 847 for a template contact pressed more than 0.2 A below its
// template distance (naming the atoms and both distances), 846 for an
// overlap under 2.2 A that no template holds; neither for a contact kept or
// a pair held as close.
TEST(Objective, HeteroContactWarnings) {
  trv_test::fresh_status();
  ZincOnUbiquitin z;
  const int h = z.h, p = z.p;
  z.make_zinc();
  ASSERT_GT(addone(restraint_set, std::vector<int>{p, h}, std::vector<float>{2.4f, 0.3f}, FORM_GAUSSIAN, 1,
                   FEAT_DISTANCE, 23),
            0);
  const int k = restraint_set.ncsr;
  EnergySetup es;
  // (distance in the model, template distance, 846 lines, 847 lines)
  struct Case {
    float d, held;
    int overlaps, pressed;
  };
  for (const Case c : {Case{2.30f, 2.4f, 0, 0}, Case{2.15f, 2.4f, 0, 1}, Case{1.90f, 2.4f, 1, 1},
                       Case{2.00f, 2.1f, 0, 0}, Case{2.10f, 4.5f, 1, 0}, Case{2.60f, 4.5f, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "model " << c.d << " A, template " << c.held << " A");
    restraint_set.pcsr(restraint_set.ipcsr(k)) = c.held;
    z.place(c.d);
    preppdf(z.st, {}, {}, es);
    const std::string log = trv_test::logged([&] { hetero_overlaps(es); });
    EXPECT_EQ(trv_test::count_message(log, 846), c.overlaps) << log;
    EXPECT_EQ(trv_test::count_message(log, 847), c.pressed) << log;
    if (c.pressed == 1 && c.overlaps == 0) {
      // The zinc's residue and atom, the amino acid's, both distances.
      auto label = [](int r) {
        return residue_name_label(model_residues.resnam(r), model_residues.resnum(r), model_residues.chain(r));
      };
      const std::string group = label(z.nres), residue = label(model_atoms.iresatm(p));  // Msg keeps views
      const Msg want = Msg()
                           .S(1, group)
                           .S(2, trim(model_atoms.atmnam(h)))
                           .S(3, residue)
                           .S(4, trim(model_atoms.atmnam(p)))
                           .R(1, atom_distance(model_view(), h, p))
                           .R(2, c.held);
      EXPECT_TRUE(trv_test::log_starts_with_message(log, 847, "energy", want)) << log;
    }
  }
}

// A block atom (no atom type) takes the radius of its element's type: the
// element it keeps where it keeps one (a calcium named CA copied from a
// template), otherwise the one its name tells; an ion's type where the
// library names it otherwise (calcium CAL, not the aromatic carbon CA); the
// undefined type's for an element the library has no type of (cadmium, not
// the carbon CD; mercury).
TEST(Objective, BlockAtomRadiusFromTheElementItKeeps) {
  ZincOnUbiquitin z;
  const int h = z.h;
  EnergySetup es;
  z.make_zinc();
  model_atoms.iattyp(h) = undefined_atom_type;
  auto radius = [&](const char* name, const char* element) {
    model_atoms.atmnam(h) = fixed_len(name, 4);
    model_atoms.element(h) = element_symbol(element);
    preppdf(z.st, {}, {}, es);
    return es.hetero_radius.at(static_cast<size_t>(h - 1));
  };
  const float iron = radius("FE", "  "), carbon = radius("C", "  ");
  EXPECT_NE(iron, carbon);
  EXPECT_EQ(radius("CA", "  "), carbon);  // a CA of no calcium residue: carbon
  EXPECT_EQ(radius("CA", "FE"), iron);
  EXPECT_EQ(radius("FE", "C "), carbon);
  // The program takes the undefined type from the radii library (UNDF).
  const int saved_undefined = undefined_atom_type;
  undefined_atom_type = atom_type_index("UNDF");
  model_atoms.iattyp(h) = undefined_atom_type;
  auto type_radius = [&](const char* type) { return es.radius.at(static_cast<size_t>(atom_type_index(type) - 1)); };
  for (const auto& [name, element, type] : {std::tuple{"CA", "CA", "CAL"}, {"NA", "NA", "SOD"}, {"K", " K", "POT"},
                                             {"CL", "CL", "CLA"}, {"ZN", "ZN", "ZN"}, {"MG", "MG", "MG"},
                                             {"CD", "CD", "UNDF"}, {"HG", "HG", "UNDF"}, {"OS", "OS", "UNDF"},
                                             {"CA", "  ", "C"}, {"CD1", "  ", "C"}, {"O1", "  ", "O"}}) {
    SCOPED_TRACE(testing::Message() << name << " element '" << element << "'");
    EXPECT_EQ(radius(name, element), type_radius(type));
  }
  undefined_atom_type = saved_undefined;
}
