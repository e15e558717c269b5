// The derivative check on 1UBQ with restraints of every form, a pseudo atom
// and the dynamic soft-sphere and Coulomb terms: nothing reported at the
// default cut-offs; one corrupted gradient component gives exactly its line
// and, restraint by restraint, the lines of that atom's restraints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/allocators.h"
#include "energy/atom_selection.h"
#include "energy/debug_function.h"
#include "energy/pick_atoms.h"
#include "energy/pseudo_atom_ops.h"
#include "libfiles/radii.h"
#include "restraints/restraint_set.h"
#include "test_support.h"

using namespace trv;

namespace {

constexpr int NMOVE = 40;
constexpr int CORRUPT_ATOM = 5;

// Half as large again and one more: wrong beyond both cut-offs whatever its size.
void corrupt(float*, float* dvy, float*) { dvy[CORRUPT_ATOM - 1] = 1.5f * dvy[CORRUPT_ATOM - 1] + 1.0f; }

// Atoms 1..40 of 1UBQ move; pseudo atom 1 (the centre of atoms 1, 2, 3)
// follows them.  Returns the restraints that hold atom 5.
std::vector<int> model_with_every_form() {
  coord_test::setup();
  EXPECT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  if (radii_library.ntypes == 0) rdvdw(11, trv_test::lib_file("radii.lib"), radii_library);
  const int natm = model_atoms.natm;
  for (int a = 1; a <= natm; ++a) {
    model_atoms.iattyp(a) = 1 + a % 7;
    model_atoms.charge(a) = (a % 3 == 0) ? 0.04f : (a % 3 == 1 ? -0.03f : 0.01f);
  }
  PseudoAtomList& P = pseudo_atom_list;
  P = PseudoAtomList{};
  P.npsd = 1, P.ipsdtyp[1] = 1, P.npsdatm[1] = 3, P.ipsdatm[1] = 1, P.nindpsd = 3;
  P.indpsd[1] = 1, P.indpsd[2] = 2, P.indpsd[3] = 3;
  EXPECT_GE(model_atoms.x.ubound(), natm + 1);
  add_pseudo_atoms(P, natm, span_of(model_atoms.iresatm), span_of(model_atoms.atmnam), span_of(model_atoms.iattyp));
  select_all_atoms(natm, natm + 1, model_residues.nres, atom_selection_sets);
  AtomSelectionSets& S = atom_selection_sets;
  for (int a = NMOVE + 1; a <= natm + 1; ++a) S.picatm(a, 1) = false;
  S.nselatm[1] = NMOVE;
  select_pseudo_atoms(natm, P.npsd, P.npsdatm.data() + 1, P.ipsdatm.data() + 1, P.indpsd.data() + 1);
  EXPECT_EQ(S.nselatm_psd, NMOVE + 1);
  restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
  size_restraint_arrays(0, 100);
  std::vector<int> with_atom;
  auto add = [&](std::vector<int> atoms, std::vector<float> p, int form, int n, int ft, int group) {
    const int k = addone(restraint_set, atoms, p, form, n, ft, group);
    ASSERT_GT(k, 0);
    for (int a : atoms)
      if (a == CORRUPT_ATOM) {
        with_atom.push_back(k);
        break;
      }
  };
  const int psd = natm + 1;
  add({2, 20}, {5.0f, 0.3f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, GRP_BOND);
  add({1, 2, 3}, {1.5f, 0.2f}, FORM_LOWER_BOUND, 1, FEAT_ANGLE, GRP_ANGLE);
  add({5, 6, 7, 8}, {0.5f, 0.3f, 0.2f, 1.0f, -0.5f, 2.0f, 0.4f, 0.5f, 0.3f}, FORM_MULTI_GAUSSIAN, 3, FEAT_DIHEDRAL,
      GRP_CHI1);
  add({3, 9, 10, 11}, {0.3f, 1.2f}, FORM_COSINE, 3, FEAT_DIHEDRAL, GRP_DIHEDRAL);
  add({1, 2, 3, 9, 2, 3, 9, 10}, {0.6f, 0.4f, -1.0f, 2.0f, 1.0f, -0.5f, 0.5f, 0.6f, 0.7f, 0.4f, 0.3f, -0.5f},
      FORM_BINORMAL, 2, FEAT_DIHEDRAL_PAIR, GRP_PHI_PSI_BINORMAL);
  add({12, 30}, {9.0f, 0.5f}, FORM_UPPER_BOUND, 1, FEAT_DISTANCE, GRP_HBOND);
  add({5, 33}, {0.5f, 0.6f}, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, GRP_LENNARD_JONES);
  add({5, 25}, {0.3f, -0.2f}, FORM_COULOMB, 1, FEAT_DISTANCE, GRP_COULOMB);
  add({14}, {model_atoms.z(14) + 0.7f, 0.4f}, FORM_GAUSSIAN, 1, FEAT_Z, GRP_BOND);
  add({psd, 26}, {4.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, GRP_BOND);
  add({5, 30}, {}, FORM_NONE, 1, FEAT_DISTANCE, GRP_BOND);
  std::vector<float> spl(6 + 2 * 8);
  spl[0] = 1.0f, spl[1] = 2.0f, spl[2] = 2.0f + 7 * 1.2f, spl[3] = 1.2f, spl[4] = -0.5f, spl[5] = 0.5f;
  for (int i = 0; i < 8; ++i)
    spl[6 + i] = std::cos(0.7f * static_cast<float>(i)), spl[14 + i] = 0.2f * std::sin(1.1f * static_cast<float>(i));
  add({4, 40}, spl, FORM_SPLINE, 8, FEAT_DISTANCE, GRP_HELIX_DISTANCE);
  optimization_schedule.nsteps = 1;
  for (int g = 1; g <= N_RESTRAINT_GROUPS; ++g) optimization_schedule.factor[1][static_cast<size_t>(g)] = 1.0f;
  return with_atom;
}

EnergySettings dynamic_settings() {
  EnergySettings st;
  st.dynamic_pairs = true;
  st.dynamic_sphere = true;
  st.dynamic_coulomb = true;
  st.contact_shell = 6.0f;
  st.span_lo = 1;
  // 1.5: no pair of moving atoms lies within the step of its contact distance,
  // where the soft sphere's second derivative jumps and a numerical
  // derivative is off by about 1 %.
  st.radii_factor = 1.5f;
  st.coulomb_switch[0] = 4.0f, st.coulomb_switch[1] = 6.0f;
  st.nonbonded_sel_atoms = 1;
  return st;
}

std::vector<int> reported(const std::string& log, int lo, int hi) {
  std::vector<int> v;
  for (int m : trv_test::message_numbers(log))
    if (m >= lo && m <= hi) v.push_back(m);
  return v;
}

}  // namespace

TEST(DerivativeCheck, EveryFormPseudoAtomAndDynamicTerms) {
  trv_test::fresh_status();
  const std::vector<int> with_atom = model_with_every_form();
  ASSERT_EQ(with_atom.size(), 4u);
  const std::vector<float> x0(model_atoms.x.begin_ptr(), model_atoms.x.begin_ptr() + model_atoms.natm);
  DerivativeCheck d;
  EnergySettings st = dynamic_settings();
  std::string log = trv_test::logged([&] { debug_function(d, st, {}, {}); });
  EXPECT_EQ(reported(log, 617, 626), (std::vector<int>{621, 617})) << log;
  // The pool entry of the pseudo atom lies after the real atoms, in range.
  EXPECT_TRUE(reported(log, 596, 596).empty()) << log;
  EXPECT_EQ(trv_test::error_status(), 0) << log;
  EXPECT_GT(dynamic_pair_list.npairs, 50);
  EXPECT_TRUE(energy_setup.dynamic_pairs);  // the switch is back
  for (int a = 1; a <= model_atoms.natm; ++a) ASSERT_EQ(model_atoms.x(a), x0[static_cast<size_t>(a - 1)]) << a;

  // One corrupted component: its line only; restraint by restraint, the
  // lines of the restraints on that atom.
  derivative_check_hook = corrupt;
  st = dynamic_settings();
  log = trv_test::logged([&] { debug_function(d, st, {}, {}); });
  EXPECT_EQ(reported(log, 617, 626), (std::vector<int>{621, 619, 617})) << log;
  EXPECT_NE(log.find("Atom       5 dE/dy"), std::string::npos) << log;
  d.each_restraint = true;
  st = dynamic_settings();
  log = trv_test::logged([&] { debug_function(d, st, {}, {}); });
  derivative_check_hook = nullptr;
  std::vector<int> lines = reported(log, 624, 626);
  EXPECT_EQ(lines, std::vector<int>(with_atom.size(), 625)) << log;
  for (int k : with_atom)
    EXPECT_NE(log.find("Restraint" + std::string(8 - std::to_string(k).size(), ' ') + std::to_string(k) + " ("),
              std::string::npos)
        << k << "\n" << log;
}

TEST(DerivativeCheck, RiddersStepsAndRelativeDifference) {
  trv_test::fresh_status();
  EXPECT_EQ(relative_difference(0.0f, 1e-16f), -999.0f);
  EXPECT_FLOAT_EQ(relative_difference(2.0f, -2.0f), 2.0f);
  EXPECT_FLOAT_EQ(relative_difference(1.0f, 0.5f), 0.5f);
  model_with_every_form();
  EnergySettings st = dynamic_settings();
  preppdf(st, {}, {}, energy_setup);
  float err = 0.0f;
  std::string log = trv_test::logged([&] { EXPECT_EQ(dfridr(1, 2, 0.0f, err, energy_setup), 0.0); });
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{622});
  log = trv_test::logged([&] { EXPECT_EQ(dfridr(4, 2, 0.01f, err, energy_setup), 0.0); });
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{623});
  float v[3] = {1, 2, 3};
  log = trv_test::logged([&] { EXPECT_EQ(getval(0, 1, v, v + 1, v + 2), 0.0f); });
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{235});
  setval(7.0f, 3, 1, v, v + 1, v + 2);
  EXPECT_EQ(v[2], 7.0f);
}
