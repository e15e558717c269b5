// The TOP variable store: creation, growth, accessors, name lookup and the
// value-count check.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "shell/alloc.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;

namespace {

// A fresh store with no variables (messages still judged by their defaults);
// the test vocabulary is read again afterwards for the tests that follow.
class TopVars : public ::testing::Test {
 protected:
  // init_var_store empties the store after start, so each test begins with no variables. TearDown
  // starts again to bring the test vocabulary back.
  void SetUp() override {
    interp_test::start();
    init_var_store();
  }
  void TearDown() override { interp_test::start(); }
};

TEST_F(TopVars, CreationNumbersAndGaps) {
  for (int k = 1; k <= 7; ++k) {
    // Passing a number defines exactly that record; n = 0 asks for the next free number, here 8.
    int n = k;
    new_intvar(vars::ints, n, 0);
  }
  int n = 0;
  new_intvar(vars::ints, n, 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(vars::ints.nvars, 8);
  // Defining number 40 leaves 9 to 39 as a gap: no values, no storage and blank names. A count of
  // 3 marks the variable fixed; a count of 0 leaves it free with one zero value.
  n = 40;
  new_intvar(vars::ints, n, 3);
  EXPECT_EQ(vars::ints.nvars, 40);
  for (int k = 9; k <= 39; ++k) {
    EXPECT_EQ(vars::ints.dat(k).nvals, 0) << k;
    EXPECT_FALSE(vars::ints.dat(k).val.allocated) << k;
    EXPECT_EQ(vars::ints.dat(k).name, std::string(TOP_NAME_LEN, ' ')) << k;
  }
  EXPECT_EQ(vars::ints.dat(40).fixed, 1);
  EXPECT_EQ(vars::ints.dat(40).nvals, 3);
  EXPECT_EQ(vars::ints.dat(8).fixed, 0);
  EXPECT_EQ(vars::ints.dat(8).nvals, 1);
  EXPECT_EQ(vars::ints.dat(8).val(1), 0);
  int m = 0;
  // A string variable made with count 0 gets one value of TOP_STR_LEN blanks.
  new_strvar(vars::strs, m, 0);
  EXPECT_EQ(vars::strs.dat(m).val(1), std::string(TOP_STR_LEN, ' '));
}

TEST_F(TopVars, ResetKeepsNameAndDropsValues) {
  int n = 0;
  new_realvar(vars::reals, n, 2);
  set_var_name(vars::reals, n, "X");
  set_realval(vars::reals.dat(n), 2, 4.5f, "test");
  // n now holds the number of the existing record, so this call redefines it. The name stays, but
  // the values reset to a single zero and the fixed flag is cleared.
  new_realvar(vars::reals, n, 0);
  EXPECT_EQ(vars::reals.dat(n).name.substr(0, 2), "X ");
  EXPECT_EQ(vars::reals.dat(n).nvals, 1);
  EXPECT_EQ(vars::reals.dat(n).val(1), 0.0f);
  EXPECT_EQ(vars::reals.dat(n).fixed, 0);
}

TEST_F(TopVars, SetBeyondTheCountExposesOldOrEmptyValues) {
  int n = 0;
  new_intvar(vars::ints, n, 2);
  IntVar& v = vars::ints.dat(n);
  // Setting value 5 of a variable holding 2 raises the count to 5; values 3 and 4, never set, read
  // as zero.
  set_intval(v, 5, 9, "test");
  EXPECT_EQ(v.nvals, 5);
  EXPECT_EQ(v.val(3), 0);
  EXPECT_EQ(v.val(4), 0);
  // Shrinking keeps the old values in the capacity; growing shows them again.
  set_intval(v, 4, 8, "test");
  resize_intvals(v, 2, "test");
  set_intval(v, 5, 1, "test");
  EXPECT_EQ(v.val(4), 8);
  // A range whose first index (3) is above its last (2) gives an empty array; the range 4 to 5
  // gives the old 8 and the new 1.
  Array<float> none = get_realvals(vars::reals.dat(1), 3, 2);
  EXPECT_EQ(none.extent(), 0);
  Array<int> some = get_intvals(v, 4, 5);
  ASSERT_EQ(some.extent(), 2);
  EXPECT_EQ(some(1), 8);
  EXPECT_EQ(some(2), 1);
}

TEST_F(TopVars, GrowthRule) {
  // Worked numbers: 64 records grown to hold 65 become 76. A variable of 100 values set at 101
  // gets room for 120, while one of 3 values set at 4 gets exactly 4.
  EXPECT_EQ(vars::ints.dat.extent(), 64);
  grow_intvars(vars::ints, 65, "test");
  EXPECT_EQ(vars::ints.dat.extent(), 76);
  int n = 1;
  new_realvar(vars::reals, n, 100);
  set_realval(vars::reals.dat(1), 101, 1.0f, "test");
  EXPECT_EQ(vars::reals.dat(1).val.extent(), 120);
  n = 2;
  new_realvar(vars::reals, n, 3);
  set_realval(vars::reals.dat(2), 4, 1.0f, "test");
  EXPECT_EQ(vars::reals.dat(2).val.extent(), 4);
  EXPECT_EQ(codep.nvals, 0);  // no database until the first read
}

TEST_F(TopVars, LookupOrderAndIndex) {
  auto make = [](int type, const char* name) {
    int n = 0;
    switch (type) {
      case TOP_REAL: new_realvar(vars::reals, n, 0); set_var_name(vars::reals, n, name); break;
      case TOP_INT: new_intvar(vars::ints, n, 0); set_var_name(vars::ints, n, name); break;
      case TOP_STR: new_strvar(vars::strs, n, 0); set_var_name(vars::strs, n, name); break;
      default: new_logvar(vars::logs, n, 0); set_var_name(vars::logs, n, name); break;
    }
    return n;
  };
  make(TOP_LOG, "BOTH");
  const int i_both = make(TOP_INT, "BOTH");
  int n = -1;
  // With a logical and an integer of the same name, the integer is found, so integers are searched
  // before logicals.
  EXPECT_EQ(find_top_var("BOTH", n), TOP_INT);
  EXPECT_EQ(n, i_both);
  // A real of the same name, created later, still comes first in the order.
  const int r_both = make(TOP_REAL, "BOTH");
  // Trailing blanks in the name asked for are ignored.
  EXPECT_EQ(find_top_var("BOTH   ", n), TOP_REAL);
  EXPECT_EQ(n, r_both);
  // The lowest number wins within a list, also after renames.
  const int second = make(TOP_REAL, "BOTH");
  EXPECT_EQ(find_top_var("BOTH", n), TOP_REAL);
  EXPECT_EQ(n, r_both);
  set_var_name(vars::reals, r_both, "OTHER");
  EXPECT_EQ(find_top_var("BOTH", n), TOP_REAL);
  EXPECT_EQ(n, second);
  EXPECT_EQ(find_top_var("OTHER", n), TOP_REAL);
  EXPECT_EQ(n, r_both);
  // Case-sensitive, at most 30 significant characters.
  n = 77;
  // A name that is not found returns TOP_NONE and leaves n as it was.
  EXPECT_EQ(find_top_var("both", n), TOP_NONE);
  EXPECT_EQ(n, 77);
  make(TOP_STR, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  EXPECT_EQ(find_top_var("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234    ", n), TOP_STR);
  // A 30-character name matches, but the 31-character name does not match it.
  EXPECT_EQ(find_top_var("ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", n), TOP_NONE);
  // Emptied lists find nothing; records defined again by number do not bring
  // back the names of a gap.
  reset_var_lists();
  EXPECT_EQ(find_top_var("OTHER", n), TOP_NONE);
  n = 3;
  new_realvar(vars::reals, n, 0);
  set_var_name(vars::reals, n, "NEW");
  EXPECT_EQ(find_top_var("BOTH", n), TOP_NONE);
  EXPECT_EQ(find_top_var("NEW", n), TOP_REAL);
  EXPECT_EQ(n, 3);
}

TEST(TopVarsCheck, ValueCountCheck) {
  interp_test::start();
  interp_test::log();
  // A value of 119 against 120 passes; 120 gives 223 naming MVPRM.
  chk_top_var(0, 0, 119, "TEXT", 120, 1);
  EXPECT_FALSE(trv_test::has_message(interp_test::log(), 223));
  chk_top_var(0, 0, 120, "TEXT", 120, 1);
  std::string log = interp_test::log();
  EXPECT_TRUE(trv_test::has_message(log, 223));
  EXPECT_NE(log.find("MVPRM"), std::string::npos);
  // These calls differ only in the second and last arguments: 540 is logged only when both are
  // nonzero.
  chk_top_var(3, 1, 2, "TEXT", 120, 1);
  log = interp_test::log();
  EXPECT_TRUE(trv_test::has_message(log, 540));
  chk_top_var(3, 1, 2, "TEXT", 120, 0);
  chk_top_var(3, 0, 2, "TEXT", 120, 1);
  EXPECT_FALSE(trv_test::has_message(interp_test::log(), 540));
}

TEST(TopVarsCheck, DefvarAppendsUpToItsLimit) {
  interp_test::start();
  Array<std::string> names;
  Array<int> a, b;
  set_text_length(names, 10);
  realloc1(names, 1, 2, 0, "test", "names");
  realloc1(a, 1, 2, 0, "test", "a");
  realloc1(b, 1, 2, 0, "test", "b");
  int n = 0;
  // With a limit of 2, "C" is refused with 223. n stays 2, and names are padded to the set text
  // length of 10.
  defvar(names, "A", a, b, n, 2);
  defvar(names, "B", a, b, n, 2);
  defvar(names, "C", a, b, n, 2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(names(2), "B         ");
  EXPECT_TRUE(trv_test::has_message(interp_test::log(), 223));
}

}  // namespace
