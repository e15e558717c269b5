/*
 * Tests define_symmetry, which stores pairs of atoms taken from two lists, each with a weight, and
 * groups the pairs into segments recorded in isegsym. With append false, storage restarts at pair
 * 1. With append true, pairs are added after the existing ones, and the same flag decides whether
 * they continue the last segment or open a new one. The helper fresh sizes the three pair arrays
 * to 2 * maxatm, which is the pair limit the tests exceed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "restraints/symmetry.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;
using trv_test::message_numbers;

namespace {

SymmetryDefinitions fresh(int maxatm) {
  SymmetryDefinitions s;
  reallocate(s.iatsym1, {1}, {2 * maxatm}, 0, "test", "iatsym1");
  reallocate(s.iatsym2, {1}, {2 * maxatm}, 0, "test", "iatsym2");
  reallocate(s.wghsym, {1}, {2 * maxatm}, 0, "test", "wghsym");
  return s;
}

std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(Symmetry, SegmentsFromAppendedCalls) {
  trv_test::fresh_status();
  SymmetryDefinitions s = fresh(100);
  auto call = [&](bool append, bool same) {
    return message_numbers(trv_test::logged(
        [&] { define_symmetry(range(1, 10), range(11, 20), append, same, 0.5f, s, 100); }));
  };
  // A first, non-appending call of ten pairs logs 645.
  EXPECT_EQ(call(false, false), std::vector<int>{645});
  call(true, false);
  EXPECT_EQ(s.nsym, 20);
  EXPECT_EQ(s.nsegsym, 2);
  EXPECT_EQ(s.isegsym[1], 1);
  // The appended call opens segment 2 at pair 11.
  EXPECT_EQ(s.isegsym[2], 11);
  // Pair 11 holds the first atoms of the second call, 1 and 11.
  EXPECT_EQ(s.iatsym1(11), 1);
  EXPECT_EQ(s.iatsym2(20), 20);
  EXPECT_EQ(s.wghsym(20), 0.5f);
  // The same with the second call continuing the segment.
  call(false, false);
  // With the same flag set, the appended pairs continue segment 1, and nsym still reaches 20.
  call(true, true);
  EXPECT_EQ(s.nsym, 20);
  EXPECT_EQ(s.nsegsym, 1);
  // A first call with the same-segment flag still opens segment 1.
  call(false, true);
  EXPECT_EQ(s.nsegsym, 1);
  EXPECT_EQ(s.isegsym[1], 1);
  // A non-appending call restarts at pair 1 even when the same flag is set.
  EXPECT_EQ(s.nsym, 10);
}

TEST(Symmetry, UnequalListsAndLimits) {
  trv_test::fresh_status();
  SymmetryDefinitions s = fresh(6);
  std::vector<int> msgs = message_numbers(trv_test::logged(
      [&] { define_symmetry(range(1, 5), range(6, 8), false, false, 1.0f, s, 6); }));
  // Lists of 5 and 3 atoms log 595 and store only 3 pairs.
  EXPECT_EQ(msgs, (std::vector<int>{595, 645}));
  EXPECT_EQ(s.nsym, 3);
  // Adding 12 pairs to 3 would exceed 2 * 6 = 12, so 223 is logged and nsym stops at 12.
  msgs = message_numbers(trv_test::logged([&] { define_symmetry(range(1, 12), range(1, 12), true, true, 1.0f, s, 6); }));
  EXPECT_EQ(msgs, (std::vector<int>{223, 645}));
  EXPECT_EQ(s.nsym, 12);
  // With the segment count at MSEGSYM, no new segment can open: 223 is logged and no pairs are
  // added.
  s.nsegsym = MSEGSYM;
  msgs = message_numbers(trv_test::logged([&] { define_symmetry(range(1, 2), range(1, 2), true, false, 1.0f, s, 6); }));
  EXPECT_EQ(msgs, std::vector<int>{223});
  EXPECT_EQ(s.nsym, 12);
}
