/*
 * Exercises the restraint set's append routine and its capacity limits, the force-constant
 * conversions, list compaction, selected-atom counting, mean-component lookups and the form and
 * feature code tables. Tests that use the global restraint_set begin with
 * rsr_test::fresh_restraints, so record numbers and pool counts start from zero. The others reset
 * only the status with fresh_status. Messages are captured with trv_test::logged and reduced to
 * their numbers by message_numbers, so each check compares exact message lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rsr_fixture.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;
using rsr_test::atoms_of;
using rsr_test::params_of;
using rsr_test::record_of;
using rsr_test::selection;
using trv_test::message_numbers;

TEST(RestraintSet, AddoneAppendsAndSelects) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  const std::vector<int> a1{12, 57};
  const std::vector<float> p1{5.4f, 0.2f};
  // addone returns the index of the new record, so the first record of an empty set is 1.
  EXPECT_EQ(addone(R, a1, p1, FORM_GAUSSIAN, 1, FEAT_DISTANCE, GRP_HBOND), 1);
  // No atoms and no parameters: still a record, selected; its runs point
  // one past the used part of the pools.
  EXPECT_EQ(addone(R, {}, {}, FORM_NONE, 1, FEAT_X, 0), 2);
  const std::vector<int> a3{1, 2, 3, 4};
  const std::vector<float> p3{0.5f, 0.5f, 1.0f, 2.0f, 0.1f, 0.2f};
  EXPECT_EQ(addone(R, a3, p3, FORM_MULTI_GAUSSIAN, 2, FEAT_DIHEDRAL, GRP_PHI), 3);
  // Pool counts add up over all three records: atoms 2 + 0 + 4 = 6 and parameters 2 + 0 + 6 = 8.
  EXPECT_EQ(R.ncsr, 3);
  EXPECT_EQ(R.natmcsr, 6);
  EXPECT_EQ(R.nprmcsr, 8);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 3}));
  // The last two counted entries, 2 and 2, match this restraint's two atoms and two parameters;
  // record 2 below has 0 and 0 in the same places.
  EXPECT_EQ(record_of(1), (std::vector<int>{3, 1, 1, 8, 2, 2, 0}));
  EXPECT_EQ(record_of(2), (std::vector<int>{8, 1, 9, 0, 0, 0, 0}));
  EXPECT_EQ(R.iatm(2), 3);
  EXPECT_EQ(R.ipcsr(2), 3);
  EXPECT_EQ(atoms_of(3), a3);
  EXPECT_EQ(params_of(3), p3);
  // Record 2 used no pool places, so record 3 starts at the same place 3 that record 2 points to.
  EXPECT_EQ(R.iatm(3), 3);
  EXPECT_EQ(R.ipcsr(3), 3);
}

TEST(RestraintSet, AddoneBeyondCapacityStoresNothing) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  // Fill the parameter pool up to one place before its end.
  R.nprmcsr = R.pcsr.ubound() - 1;
  const std::vector<int> at{1, 2};
  const std::vector<float> two{1.0f, 2.0f};
  // Two parameters need places nprmcsr+1 and nprmcsr+2, but only one is left, so addone returns 0,
  // logs 223 and leaves every counter as it was.
  std::vector<int> msgs = message_numbers(trv_test::logged([&] {
    EXPECT_EQ(addone(R, at, two, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1), 0);
  }));
  EXPECT_EQ(msgs, std::vector<int>{223});
  EXPECT_EQ(R.ncsr, 0);
  EXPECT_EQ(R.nselcsr, 0);
  EXPECT_EQ(R.natmcsr, 0);
  EXPECT_EQ(R.nprmcsr, R.pcsr.ubound() - 1);
  // Records: the last place is usable, one more is not.
  R.nprmcsr = 0;
  // One record short of the second bound of itcsr: the next addone takes the last column and
  // returns that bound.
  R.ncsr = R.itcsr.ubound(2) - 1;
  R.nselcsr = 0;
  EXPECT_EQ(addone(R, at, two, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1), R.itcsr.ubound(2));
  msgs = message_numbers(trv_test::logged([&] {
    EXPECT_EQ(addone(R, at, two, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1), 0);
  }));
  EXPECT_EQ(msgs, std::vector<int>{223});
  EXPECT_EQ(R.ncsr, R.itcsr.ubound(2));
}

TEST(RestraintSet, ForceConstantConversions) {
  trv_test::fresh_status();
  // st2for(s) is (0.54318464 / s) squared, so s = 0.5 gives 1.08636928 squared, about 1.1802.
  EXPECT_FLOAT_EQ(st2for(0.5f), (0.54318464f / 0.5f) * (0.54318464f / 0.5f));
  // for2st undoes st2for, so the round trip returns the input.
  EXPECT_FLOAT_EQ(for2st(st2for(0.25f)), 0.25f);
  std::vector<int> msgs;
  // 1e-6 is still accepted without a message and gives a force constant above 1e10.
  msgs = message_numbers(trv_test::logged([] { EXPECT_GT(st2for(1e-6f), 1e10f); }));
  EXPECT_TRUE(msgs.empty());
  // Just below 1e-6 the input is rejected with 437 and the result is 1e-10.
  msgs = message_numbers(trv_test::logged([] { EXPECT_FLOAT_EQ(st2for(9.9e-7f), 1e-10f); }));
  EXPECT_EQ(msgs, std::vector<int>{437});
  // A zero force constant logs 438 and returns 1e10 instead of dividing by zero.
  msgs = message_numbers(trv_test::logged([] { EXPECT_FLOAT_EQ(for2st(0.0f), 1e10f); }));
  EXPECT_EQ(msgs, std::vector<int>{438});
}

TEST(RestraintSet, CompactListAndSelectedAtoms) {
  trv_test::fresh_status();
  Array<int> list;
  reallocate(list, {1}, {6}, 0, "test", "list");
  const int vals[6] = {0, 4, -1, 5, 0, 9};
  for (int i = 1; i <= 6; ++i) list(i) = vals[i - 1];
  int n = 6;
  // Non-positive entries are dropped and the rest keep their order: 0, 4, -1, 5, 0, 9 becomes 4,
  // 5, 9, and n becomes 3.
  compact_list(list, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list(1), 4);
  EXPECT_EQ(list(2), 5);
  EXPECT_EQ(list(3), 9);
  for (int i = 1; i <= 6; ++i) list(i) = 0;
  n = 6;
  // A list of all zeros compacts to length 0.
  compact_list(list, n);
  EXPECT_EQ(n, 0);

  const bool flags[4] = {true, false, true, true};
  const std::vector<int> atoms{1, 2, 3, 7, 0};
  int got = 0;
  const std::vector<int> msgs =
      message_numbers(trv_test::logged([&] { got = nselat(atoms, std::span<const bool>(flags, 4), 4); }));
  EXPECT_EQ(got, 2);
  EXPECT_EQ(msgs, (std::vector<int>{596, 596}));
}

TEST(RestraintSet, MeanComponents) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  const std::vector<int> at{1, 2};
  // weights, means (3, 1, 1, 5, 5), sds
  const std::vector<float> p{.2f, .2f, .2f, .2f, .2f, 3, 1, 1, 5, 5, .1f, .2f, .3f, .4f, .5f};
  const int k = addone(R, at, p, FORM_MULTI_GAUSSIAN, 5, FEAT_DISTANCE, 9);
  // The means sit at parameters 6..10. The lowest value, 1, appears at components 2 and 3, and the
  // first is reported. The highest, 5, appears at 4 and 5, and again the first is reported.
  EXPECT_EQ(lowest_mean_component(R, k), 2);
  EXPECT_EQ(highest_mean_component(R, k), 4);
  EXPECT_FLOAT_EQ(component_mean(R, k, 4), 5.0f);
  EXPECT_FLOAT_EQ(component_sd(R, k, 3), 0.3f);
  // rsr_parameter counts from 1 over the whole run, so place 6 is the first mean, 3.
  EXPECT_FLOAT_EQ(rsr_parameter(R, k, 6), 3.0f);
  EXPECT_EQ(lowest_mean_index(p, 5), 2);
  EXPECT_EQ(highest_mean_index(p, 5), 4);
  EXPECT_FLOAT_EQ(lowest_mean_value(p, 5), 1.0f);
  EXPECT_FLOAT_EQ(highest_mean_value(p, 5), 5.0f);
  const std::vector<float> same{.5f, .5f, 2, 2, 1, 1};
  // With equal means 2 and 2, both the lowest and the highest lookups return component 1.
  const int k2 = addone(R, at, same, FORM_MULTI_GAUSSIAN, 2, FEAT_DISTANCE, 9);
  EXPECT_EQ(lowest_mean_component(R, k2), 1);
  EXPECT_EQ(highest_mean_component(R, k2), 1);
}

TEST(RestraintSet, CodeTables) {
  struct Case { int form, n, count; };
  // Forms 8 and 11 report -1. Form 10 with 40 gives 86 = 2 * 40 + 6, the same value spl_second(40,
  // 40) returns below.
  for (const Case c : {Case{1, 1, 2}, Case{3, 1, 2}, Case{4, 3, 9}, Case{5, 1, 2}, Case{7, 3, 2}, Case{8, 1, -1},
                       Case{9, 2, 12}, Case{10, 40, 86}, Case{11, 1, -1}})
    EXPECT_EQ(form_parameter_count(c.form, c.n), c.count) << c.form;
  EXPECT_TRUE(feature_atoms_fit(FEAT_DIHEDRAL_PAIR, 8));
  EXPECT_TRUE(feature_atoms_fit(FEAT_MIN_DISTANCE, 6));
  // FEAT_MIN_DISTANCE fits 6 atoms but not 3.
  EXPECT_FALSE(feature_atoms_fit(FEAT_MIN_DISTANCE, 3));
  EXPECT_FALSE(feature_atoms_fit(FEAT_UNSUPPORTED, 2));
  EXPECT_FALSE(feature_atoms_fit(FEAT_ANGLE, 2));
  EXPECT_EQ(feature_value_count(FEAT_DIHEDRAL_PAIR), 2);
  EXPECT_EQ(feature_value_count(FEAT_DIHEDRAL_DIFFERENCE), 1);
  EXPECT_EQ(bn_rho(2, 2), 12);
  EXPECT_EQ(bn_sd2(2, 1), 8);
  EXPECT_EQ(spl_second(40, 40), 86);
}
