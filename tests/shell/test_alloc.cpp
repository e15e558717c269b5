#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/alloc.h"
#include "shell/messages.h"
#include "top/top_vars.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;

namespace {

// The shipped messages and the three bootstrap variables, with STOP_ON_ERROR
// high enough that an error message alone does not end the run.
void setup_messages() {
  trv_test::init_run_once();
  trv_test::make_status_variables(100);
}

// True when the log holds the line of message 215 of `routine` for `array`
// with `code`.
bool has_215(const std::string& log, const std::string& routine, const std::string& array, int code) {
  const std::string line = format_message(215, routine, Msg().S(1, array).I(1, code));
  return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

// Array contents as (index, value) rows for comparison.
std::vector<int> values(const Array<int, 1>& a) {
  std::vector<int> v;
  for (int i = a.lbound(); i <= a.ubound(); ++i) v.push_back(a(i));
  return v;
}

// Values at indices lo..hi: index*10 where `kept` says so, else 0.
std::vector<int> expect(int lo, int hi, int keep_lo, int keep_hi) {
  std::vector<int> v;
  for (int i = lo; i <= hi; ++i) v.push_back(i >= keep_lo && i <= keep_hi ? i * 10 : 0);
  return v;
}

// The 30-character name "V<n>".
std::string var_name(int n) {
  std::string s = std::to_string(n);
  s.insert(s.begin(), 'V');
  s.resize(TOP_NAME_LEN, ' ');
  return s;
}

void fill_index(Array<int, 1>& a) {
  for (int i = a.lbound(); i <= a.ubound(); ++i) a(i) = i * 10;
}

}  // namespace

// One-dimensional integer arrays: old bounds filled with index*10, then new bounds.
TEST(Realloc, OneDimensionalKeepsOverlapAtItsIndices) {
  struct Case {
    const char* what;
    int olo, ohi;  // ohi < olo: no storage before the call
    int nlo, nhi, keep;
    int keep_lo, keep_hi;  // indices expected to keep their values
  };
  const Case cases[] = {
      {"first allocation", 1, 0, 1, 1, 0, 1, 0},
      {"keep flag on an array without storage is ignored", 1, 0, 1, 5, 1, 1, 0},
      {"grow 1..1 to 1..100", 1, 1, 1, 100, 1, 1, 1},
      {"shrink 1..100 to 1..10", 1, 100, 1, 10, 1, 1, 10},
      {"same bounds, keep", 1, 10, 1, 10, 1, 1, 10},
      {"same bounds, discard", 1, 10, 1, 10, 0, 1, 0},
      {"shifted 1..10 to 5..20", 1, 10, 5, 20, 1, 5, 10},
      {"disjoint 1..10 to 20..30", 1, 10, 20, 30, 1, 1, 0},
      {"keep flag -1 keeps", 1, 10, 1, 12, -1, 1, 10},
      {"keep flag 0 discards on growth", 1, 10, 1, 12, 0, 1, 0},
      {"lower bound 0", 0, 5, 0, 8, 1, 0, 5},
      {"negative lower bounds", -3, 3, -5, 0, 1, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Array<int, 1> a;
    if (c.ohi >= c.olo) {
      realloc1(a, c.olo, c.ohi, 0, "test", "a");
      fill_index(a);
    }
    realloc1(a, c.nlo, c.nhi, c.keep, "test", "a");
    ASSERT_TRUE(a.has_storage());
    EXPECT_EQ(a.lbound(), c.nlo);
    EXPECT_EQ(a.ubound(), c.nhi);
    EXPECT_EQ(values(a), expect(c.nlo, c.nhi, c.keep_lo, c.keep_hi));
  }
}

TEST(Realloc, ShrinkThenGrowGivesEmptyValuesBeyondTheShrink) {
  Array<int, 1> a;
  realloc1(a, 1, 100, 0, "test", "a");
  fill_index(a);
  realloc1(a, 1, 10, 1, "test", "a");
  realloc1(a, 1, 100, 1, "test", "a");
  EXPECT_EQ(values(a), expect(1, 100, 1, 10));
}

TEST(Realloc, TwoDimensionalOverlapIsTakenDimensionByDimension) {
  Array<int, 2> a;
  realloc2(a, 1, 3, 1, 4, 0, "test", "a2");
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) a(i, j) = 100 * i + j;
  realloc2(a, 1, 5, 1, 6, 1, "test", "a2");
  ASSERT_EQ(a.ubound(1), 5);
  ASSERT_EQ(a.ubound(2), 6);
  int kept = 0, zeros = 0;
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 5; ++i) {
      if (i <= 3 && j <= 4) {
        EXPECT_EQ(a(i, j), 100 * i + j) << i << "," << j;
        ++kept;
      } else {
        EXPECT_EQ(a(i, j), 0) << i << "," << j;
        ++zeros;
      }
    }
  EXPECT_EQ(kept, 12);
  EXPECT_EQ(zeros, 18);
  // Shrinking the first dimension keeps the eight elements with i <= 2.
  realloc2(a, 1, 2, 1, 6, 1, "test", "a2");
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(a(i, j), j <= 4 ? 100 * i + j : 0) << i << "," << j;
}

TEST(Realloc, ThreeDimensionalWithShiftedLowerBounds) {
  Array<float, 3> a;
  realloc3(a, 0, 2, 1, 3, -1, 1, 0, "test", "a3");
  for (int k = -1; k <= 1; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 0; i <= 2; ++i) a(i, j, k) = static_cast<float>(100 * i + 10 * j + k);
  realloc3(a, 1, 4, 0, 2, 0, 2, 1, "test", "a3");
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 1; i <= 4; ++i) {
        bool inside = i <= 2 && j >= 1 && k <= 1;
        EXPECT_EQ(a(i, j, k), inside ? static_cast<float>(100 * i + 10 * j + k) : 0.0f) << i << j << k;
      }
}

// Arrays whose leading dimensions stay whole are copied in blocks that span
// several columns: every kept element must still land at its own indices, for
// growth and shrinkage in the last dimension, in a middle one, and in both.
TEST(Realloc, KeptElementsOfWholeLeadingDimensionsStayAtTheirIndices) {
  struct Case {
    const char* what;
    int o[3], n[3];  // upper bounds before and after (lower bounds 1)
  };
  const Case cases[] = {
      {"last dimension grows", {7, 3, 10}, {7, 3, 20}},
      {"last dimension shrinks", {7, 3, 10}, {7, 3, 4}},
      {"middle dimension grows", {2, 3, 4}, {2, 5, 4}},
      {"middle dimension shrinks, last grows", {2, 5, 4}, {2, 2, 6}},
      {"first dimension grows", {2, 3, 4}, {3, 3, 4}},
      {"one column to many", {5, 1, 1}, {5, 1, 9}},
  };
  auto code = [](int i, int j, int k) { return 10000 * i + 100 * j + k; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Array<int, 3> a;
    realloc3(a, 1, c.o[0], 1, c.o[1], 1, c.o[2], 0, "test", "a3");
    for (int k = 1; k <= c.o[2]; ++k)
      for (int j = 1; j <= c.o[1]; ++j)
        for (int i = 1; i <= c.o[0]; ++i) a(i, j, k) = code(i, j, k);
    realloc3(a, 1, c.n[0], 1, c.n[1], 1, c.n[2], 1, "test", "a3");
    ASSERT_EQ(a.size(), static_cast<size_t>(c.n[0] * c.n[1] * c.n[2]));
    for (int k = 1; k <= c.n[2]; ++k)
      for (int j = 1; j <= c.n[1]; ++j)
        for (int i = 1; i <= c.n[0]; ++i) {
          const bool kept = i <= c.o[0] && j <= c.o[1] && k <= c.o[2];
          ASSERT_EQ(a(i, j, k), kept ? code(i, j, k) : 0) << i << "," << j << "," << k;
        }
    // The same in two dimensions (the first and the last of the case), with
    // float elements.
    Array<float, 2> b;
    realloc2(b, 1, c.o[0], 1, c.o[2], 0, "test", "b");
    for (int k = 1; k <= c.o[2]; ++k)
      for (int i = 1; i <= c.o[0]; ++i) b(i, k) = static_cast<float>(code(i, 0, k));
    realloc2(b, 1, c.n[0], 1, c.n[2], 1, "test", "b");
    for (int k = 1; k <= c.n[2]; ++k)
      for (int i = 1; i <= c.n[0]; ++i)
        ASSERT_EQ(b(i, k), i <= c.o[0] && k <= c.o[2] ? static_cast<float>(code(i, 0, k)) : 0.0f) << i << "," << k;
  }
}

TEST(Realloc, EmptyValuesOfEveryElementKind) {
  Array<bool, 1> b;
  Array<int8_t, 1> i8;
  Array<int16_t, 2> i16;
  Array<double, 1> d;
  Array<bool, 3> b3;
  realloc1(b, 1, 2, 0, "test", "b");
  b(1) = true;
  realloc1(b, 1, 4, 1, "test", "b");
  EXPECT_TRUE(b(1));
  EXPECT_FALSE(b(2));
  EXPECT_FALSE(b(4));
  realloc1(i8, 1, 3, 0, "test", "i8");
  i8(3) = -7;
  realloc1(i8, 2, 5, 1, "test", "i8");
  EXPECT_EQ(i8(3), -7);
  EXPECT_EQ(i8(5), 0);
  realloc2(i16, 1, 2, 1, 2, 0, "test", "i16");
  i16(2, 2) = 300;
  realloc2(i16, 1, 3, 1, 3, 1, "test", "i16");
  EXPECT_EQ(i16(2, 2), 300);
  EXPECT_EQ(i16(3, 3), 0);
  realloc1(d, 1, 2, 0, "test", "d");
  d(2) = 2.5;
  realloc1(d, 1, 3, 1, "test", "d");
  EXPECT_EQ(d(2), 2.5);
  EXPECT_EQ(d(3), 0.0);
  realloc3(b3, 1, 2, 1, 2, 1, 2, 0, "test", "b3");
  b3(2, 2, 2) = true;
  realloc3(b3, 1, 2, 1, 2, 1, 2, 0, "test", "b3");
  EXPECT_FALSE(b3(2, 2, 2));  // keep flag 0 on the same bounds resets
}

TEST(Realloc, TextArraysKeepTheirElementLength) {
  Array<std::string, 1> t;
  set_text_length(t, 150);
  realloc1(t, 1, 2, 0, "test", "t");
  EXPECT_EQ(t(1), std::string(150, ' '));
  t(1) = "alpha" + std::string(145, ' ');
  t(2) = "beta gamma" + std::string(140, ' ');
  realloc1(t, 1, 5, 1, "test", "t");
  EXPECT_EQ(t.text_len, 150);
  EXPECT_EQ(t(1), "alpha" + std::string(145, ' '));
  EXPECT_EQ(t(2), "beta gamma" + std::string(140, ' '));
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(t(i), std::string(150, ' '));
  Array<std::string, 2> t2;
  set_text_length(t2, 4);
  realloc2(t2, 1, 1, 1, 1, 0, "test", "t2");
  t2(1, 1) = "CA  ";
  realloc2(t2, 1, 2, 1, 2, 1, "test", "t2");
  EXPECT_EQ(t2(1, 1), "CA  ");
  EXPECT_EQ(t2(2, 2), "    ");
}

TEST(Realloc, TopVariableRecordsKeepTheirValueLists) {
  Array<IntVar, 1> recs;
  realloc1(recs, 1, 64, 0, "test", "vars%dat");
  for (int n = 1; n <= 64; ++n) {
    IntVar& r = recs(n);
    r.name = var_name(n);
    r.fixed = n % 2;
    r.nvals = n % 5 + 1;
    realloc1(r.val, 1, r.nvals, 0, "test", "val");
    for (int k = 1; k <= r.nvals; ++k) r.val(k) = n * 100 + k;
  }
  const int* list10 = recs(10).val.begin_ptr();
  realloc1(recs, 1, 76, 1, "test", "vars%dat");
  for (int n = 1; n <= 64; ++n) {
    const IntVar& r = recs(n);
    EXPECT_EQ(r.name, var_name(n));
    EXPECT_EQ(r.fixed, n % 2);
    ASSERT_EQ(r.nvals, n % 5 + 1);
    for (int k = 1; k <= r.nvals; ++k) EXPECT_EQ(r.val(k), n * 100 + k);
  }
  // The value list moved with its record: neither copied nor released.
  EXPECT_EQ(recs(10).val.begin_ptr(), list10);
  for (int n = 65; n <= 76; ++n) {
    const IntVar& r = recs(n);
    EXPECT_FALSE(r.val.has_storage());
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.nvals, 0);
    EXPECT_EQ(r.name, std::string(TOP_NAME_LEN, ' '));
  }
}

TEST(Realloc, UpperBoundBelowLowerGivesCode3AndChangesNothing) {
  setup_messages();
  struct Case {
    bool with_storage;
    int nlo, nhi;
  };
  const Case cases[] = {{true, 1, 0}, {true, 5, 3}, {false, 1, 0}, {false, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nlo) + ".." + std::to_string(c.nhi));
    Array<int, 1> a;
    if (c.with_storage) {
      realloc1(a, 1, 4, 0, "test", "a");
      fill_index(a);
    }
    trv_test::capture_log();
    realloc1(a, c.nlo, c.nhi, 1, "amaxres", "iresatm");
    std::string log = trv_test::take_log();
    EXPECT_TRUE(has_215(log, "amaxres", "iresatm", 3)) << log;
    EXPECT_EQ(a.has_storage(), c.with_storage);
    if (c.with_storage) {
      EXPECT_EQ(values(a), expect(1, 4, 1, 4));
    }
  }
  // The second dimension is checked as well.
  Array<int, 2> b;
  realloc2(b, 1, 2, 1, 2, 0, "test", "b");
  b(2, 2) = 9;
  trv_test::capture_log();
  realloc2(b, 1, 3, 4, 3, 1, "amaxres", "b");
  std::string log = trv_test::take_log();
  EXPECT_TRUE(has_215(log, "amaxres", "b", 3)) << log;
  EXPECT_EQ(b.ubound(1), 2);
  EXPECT_EQ(b(2, 2), 9);
}

// Bounds whose element count cannot be allocated (or would overflow the size
// computation) are an allocation failure: message 215 with code 2 and the end
// of the run with status 1, never an array with too little storage.
TEST(Realloc, UnallocatableBoundsEndTheRunWithCode2) {
  setup_messages();
  struct Case {
    const char* what;
    int r;
    int lo, hi;
  };
  const Case cases[] = {
      {"extent 2**32 in one dimension", 1, INT_MIN, INT_MAX},
      {"2**66 elements in three dimensions", 3, 1, 1 << 22},
      {"2**62 elements in two dimensions", 2, 1, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Array<int, 1> a1;
    Array<int, 2> a2;
    Array<int, 3> a3;
    trv_test::capture_log();
    int status = -1;
    try {
      if (c.r == 1) realloc1(a1, c.lo, c.hi, 1, "amaxatm", "huge");
      else if (c.r == 2) realloc2(a2, c.lo, c.hi, c.lo, c.hi, 1, "amaxatm", "huge");
      else realloc3(a3, c.lo, c.hi, c.lo, c.hi, c.lo, c.hi, 1, "amaxatm", "huge");
    } catch (const trv_test::RunEnded& e) {
      status = e.status;
    }
    std::string log = trv_test::take_log();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(has_215(log, "amaxatm", "huge", 2)) << log;
    EXPECT_FALSE(a1.has_storage());
    EXPECT_FALSE(a2.has_storage());
    EXPECT_FALSE(a3.has_storage());
  }
}

// Storage beyond the arrays' byte limit fails as a refused allocation (215,
// code 2, the run ends) before anything is filled; long texts count with
// their own blocks; released storage is counted out again.
TEST(Realloc, StorageBeyondTheByteLimitEndsTheRunWithCode2) {
  setup_messages();
  const size_t saved_limit = array_bytes_limit;
  const size_t base = array_bytes_held;
  array_bytes_limit = base + (1u << 20);  // 1 MiB more than the arrays hold now
  {
    Array<int, 1> fits;
    realloc1(fits, 1, 100000, 0, "amaxres", "fits");  // 400 kB
    EXPECT_EQ(array_bytes_held, base + 400000);
  }
  EXPECT_EQ(array_bytes_held, base);
  struct Case {
    const char* what;
    int text_len;  // 0: integers
    int n;
  };
  const Case cases[] = {
      {"integers, 4 MB", 0, 1000000},
      // 640 kB of strings, within the limit but for the 820 kB of their blocks.
      {"texts of 40 characters, 20,000 of them", 40, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Array<int, 1> ints;
    Array<std::string, 1> texts;
    texts.text_len = c.text_len;
    trv_test::capture_log();
    int status = -1;
    try {
      if (c.text_len == 0) realloc1(ints, 1, c.n, 0, "amaxres", "big");
      else realloc1(texts, 1, c.n, 0, "amaxres", "big");
    } catch (const trv_test::RunEnded& e) {
      status = e.status;
    }
    const std::string log = trv_test::take_log();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(has_215(log, "amaxres", "big", 2)) << log;
    EXPECT_FALSE(ints.has_storage());
    EXPECT_FALSE(texts.has_storage());
  }
  EXPECT_EQ(array_bytes_held, base);
  array_bytes_limit = saved_limit;
}
