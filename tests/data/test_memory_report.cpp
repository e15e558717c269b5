/*
 * Tests the memory report that mem_allocated writes to the log, and the byte counts behind it.
 * Each test calls fresh_store first, so it starts from the store's default arrays. The report
 * helper captures the log around one mem_allocated call. table_lines and name_of then cut that
 * text into table rows and their right-aligned names. line1, line2 and line3 rebuild the expected
 * row of a 1-, 2- or 3-dimensional array with snprintf, so a test can compare whole rows. Tests
 * that compare formatted text skip when formatter_ready finds the record formatter missing, and
 * several check that the total line sums the table's byte column.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <type_traits>
#include <vector>

#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/memory_report.h"
#include "data/model_groups.h"
#include "data_fixture.h"
#include "shell/alloc.h"
#include "shell/formatter.h"

using namespace trv;
using data_test::fresh_store;

namespace {

// An (i4) record of 7 must come out right-aligned in four columns; otherwise the report lines
// cannot match and the tests that call this skip.
bool formatter_ready() { return fmt_string("(i4)", {It(7)}) == "   7"; }

// Returns everything mem_allocated wrote to the log during this one call; a level of 0 or below
// gives an empty string (first test).
std::string report(int level, std::string_view routine) {
  trv_test::capture_log();
  mem_allocated(level, routine);
  return trv_test::take_log();
}

// The table lines: everything between the rule of dashes and the empty line
// before the total.
std::vector<std::string> table_lines(const std::vector<std::string>& v) {
  // Skips to the first rule of 75 dashes, then collects lines up to the first empty one; with no
  // rule, i ends at v.size(), ++i passes it, and the result is empty.
  std::vector<std::string> t;
  size_t i = 0;
  while (i < v.size() && v[i] != std::string(75, '-')) ++i;
  for (++i; i < v.size() && !v[i].empty(); ++i) t.push_back(v[i]);
  return t;
}

// The name column is the first 15 characters, right-aligned by %15s, so leading blanks are
// dropped.
std::string name_of(const std::string& line) {
  std::string n = line.substr(0, 15);
  return n.substr(n.find_first_not_of(' '));
}

// The exact order of the report's rows; the table test wants one row per name in this sequence, so
// any array added to or moved in the report must be edited here too.
const char* const kOrder[] = {
    "iseqdb", "nseqdb", "seqdb", "resoldb", "prottypdb", "codep", "ialn2", "nresn2", "irestypn2", "invaln2",
    "nsegmn2", "iress1n2", "iress2n2", "resol2", "rfactr2", "caln2", "ccaln2", "alnchn2", "prottyp2", "source2",
    "range2", "name2", "segidn2", "codein2", "iattmod", "iatmgrp", "grpatm", "attmod", "var", "pdf", "ientry",
    "jentry", "nentries", "iar", "jar", "kar", "lar", "b1ic", "b2ic", "t1ic", "t2ic", "pic", "tar", "xmin", "ymin",
    "zmin", "ialn", "nresn", "irestypn", "invaln", "nsegmn", "iress1n", "iress2n", "resol", "rfactr", "alnacc",
    "prof", "gapdst", "caln", "ccaln", "alnchn", "prottyp", "source", "range", "name", "segidn", "atmfull",
    "codein", "iresatmn", "natmn", "iatmr1n", "idih", "idihc", "iglbsim", "isstruc", "neigh", "ineigh", "iresol",
    "indats2n", "imnchw", "iacont", "idsta1", "idsta2", "fractglsim", "xn", "yn", "zn", "dih", "acc", "bison",
    "curvn", "atmnamn", "atmelen", "resnumn", "resnamn", "chainn", "accepts", "memrange", "memalnchn",
    "mematmfull", "iatc",
    "natc", "iata", "iatd", "iatb", "iati", "iatmr1", "iattyp", "iresatm", "iatta", "indats", "irestyp", "idihres",
    "natngh", "radii", "charge", "x", "y", "z", "biso", "vx", "vy", "vz", "atmacc", "resnam", "atmnam", "atmele",
    "resnum",
    "chain", "picres", "picatm", "katmr1", "kresatm", "krestyp", "x2", "y2", "z2", "charg2", "biso2", "radii2",
    "atm2nam", "atm2ele", "res2nam", "chain2", "res2num", "dvx", "dvy", "dvz", "pdbfil", "pdblst", "indatm", "itcsr",
    "iatm",
    "ipcsr", "indatt", "itacsr", "iatt", "ipacsr", "iapairs", "iarsr2", "iarsr", "indcsr", "pcsr", "pacsr",
    "iatsym1", "iatsym2", "wghsym", "strs", "ints", "reals", "logs"};

// One-dimensional row, lower bound fixed at 1, with 26 blanks where the other bounds go; the
// widths add up to 75 (15+1+1+1+4+1+7+1+26+8+1+9), and the bytes field starts at column 66.
std::string line1(const char* name, const char* t, int u1, long size, long bytes) {
  char b[128];
  std::snprintf(b, sizeof b, "%15s %s %4d %7d %26s%8ld %9ld", name, t, 1, u1, "", size, bytes);
  return b;
}
// Two-dimensional row with explicit lower bounds; 13 blanks take the third bound's place, so the
// row is again 75 wide.
std::string line2(const char* name, const char* t, int l1, int u1, int l2, int u2, long size, long bytes) {
  char b[128];
  std::snprintf(b, sizeof b, "%15s %s %4d %7d %4d %7d %13s%8ld %9ld", name, t, l1, u1, l2, u2, "", size, bytes);
  return b;
}
// Three-dimensional row; every lower bound is printed as 1.
std::string line3(const char* name, const char* t, int u1, int u2, int u3, long size, long bytes) {
  char b[128];
  std::snprintf(b, sizeof b, "%15s %s %4d %7d %4d %7d %4d %7d %8ld %9ld", name, t, 1, u1, 1, u2, 1, u3, size, bytes);
  return b;
}

}  // namespace

// Zero and negative levels both write nothing at all, not even the total line.
TEST(MemoryReport, LevelZeroWritesNothing) {
  fresh_store();
  EXPECT_EQ(report(0, "finish"), "");
  EXPECT_EQ(report(-3, "finish"), "");
}

// The routine is passed with blanks around it; the header shows it trimmed, and the total line
// shows it right-aligned in 15 columns.
TEST(MemoryReport, TableAfterTheFirstAllocation) {
  if (!formatter_ready()) GTEST_SKIP() << "record formatter not available";
  fresh_store();
  const std::vector<std::string> v = trv_test::lines_of(report(2, "  amaxchn "));
  // Four header lines come before the table: a blank line, the status line, the column headings
  // and the dash rule.
  ASSERT_GE(v.size(), 5u);
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[1], "Status of dynamic memory allocation in routine: amaxchn");
  EXPECT_EQ(v[2], "       Variable T   L1      U1   L2      U2   L3      U3     Size     Bytes");
  EXPECT_EQ(v[3], std::string(75, '-'));
  const std::vector<std::string> t = table_lines(v);
  // Every array in kOrder appears once, so the row count equals the list's length.
  ASSERT_EQ(t.size(), std::size(kOrder));
  long sum = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(name_of(t[i]), kOrder[i]) << "line " << i;
    EXPECT_EQ(t[i].size(), 75u) << t[i];
    // Reads each row's bytes field from column 66 to the end; the sum is checked against the total
    // line below.
    sum += std::stol(t[i].substr(66));
  }
  auto find = [&](const char* name) {
    for (const std::string& l : t)
      if (name_of(l) == name) return l;
    return std::string();
  };
  // Bounds 1..3 by 1..3 give 9 reals at 4 bytes each, 36 bytes.
  EXPECT_EQ(find("gapdst"), line2("gapdst", "R", 1, 3, 1, 3, 9, 36));
  EXPECT_EQ(find("itcsr"), line2("itcsr", "I", 1, 7, 1, 1, 7, 28));
  // 4 x 9 x 1 = 36 integers at 4 bytes each, 144 bytes.
  EXPECT_EQ(find("idihres"), line3("idihres", "I", 4, 9, 1, 36, 144));
  // 2 x 6 = 12 string elements take 60 bytes, 5 each.
  EXPECT_EQ(find("memrange"), line3("memrange", "S", 2, 6, 1, 12, 60));
  EXPECT_EQ(find("seqdb"), line1("seqdb", "I", 1, 1, 1));
  // A single string element counted at 256 bytes.
  EXPECT_EQ(find("atmfull"), line1("atmfull", "S", 1, 1, 256));
  EXPECT_EQ(find("picatm"), line2("picatm", "L", 1, 1, 1, 3, 3, 12));
  EXPECT_EQ(find("iatsym1"), line1("iatsym1", "I", 2, 2, 8));
  EXPECT_EQ(find("codep"), line1("codep", "s", 1, 150, 188));
  // No variables of the string list: 64 empty records.
  EXPECT_EQ(find("strs"), line2("strs", "s", 1, 64, 1, 1, 38, 8 + 64 * 38));
  // Integer variables 6 (five values), 7, 8 and 40.
  EXPECT_EQ(find("ints"), line2("ints", "s", 1, 64, 1, 5, 58, 8 + 64 * 38 + 8 * 4));
  // The total line adds up the table.
  ASSERT_GE(v.size(), t.size() + 6);
  // A blank line separates the table from the total; table_lines relies on that blank to stop.
  EXPECT_EQ(v[v.size() - 2], "");
  // Bytes in 12 columns, then kB = sum/1024 and MB = sum/1048576 with three decimals; for example,
  // 1048576 bytes prints as 1024.000 and 1.000.
  char total[128];
  std::snprintf(total, sizeof total, "Dynamically allocated memory at %15s [B,kB,MB]: %12ld%12.3f%10.3f", "amaxchn",
                sum, static_cast<double>(sum) / 1024.0, static_cast<double>(sum) / 1048576.0);
  EXPECT_EQ(v.back(), total);
}

// Level 1 writes only a blank line and the total. The 59-character prefix runs up to the byte
// count, which begins at column 59 (used again in the wide-total test).
TEST(MemoryReport, LevelOneWritesOnlyTheTotal) {
  if (!formatter_ready()) GTEST_SKIP() << "record formatter not available";
  fresh_store();
  const std::vector<std::string> v = trv_test::lines_of(report(1, "finish"));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[1].substr(0, 59), "Dynamically allocated memory at          finish [B,kB,MB]: ");
}

// After reset_capacities, allocate_all_data(2) produces exactly two full reports, amresdb before
// amaxchn, each with its own total line.
TEST(MemoryReport, StartUpWithVerbosityTwoReportsTheSequenceDatabaseAllocators) {
  if (!formatter_ready()) GTEST_SKIP() << "record formatter not available";
  fresh_store();
  reset_capacities();
  trv_test::capture_log();
  allocate_all_data(2);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(data_test::count_of(log, "Status of dynamic memory allocation in routine: "), 2);
  const size_t a = log.find("routine: amresdb\n"), b = log.find("routine: amaxchn\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_EQ(data_test::count_of(log, "Dynamically allocated memory at "), 2);
}

// gapdst gets bounds 1..5002 in both dimensions: 5002 x 5002 = 25,020,004 reals, x 4 = 100,080,016
// bytes. The row reports these nominal counts although a PhantomArray<2> object is under 64 bytes
// and holds only the bounds.
TEST(MemoryReport, UnusedArraysAreListedWithTheirBoundsButHoldNoStorage) {
  if (!formatter_ready()) GTEST_SKIP() << "record formatter not available";
  fresh_store();
  size_alignment_arrays(0, 3);
  size_model_arrays(0, 5000, 0, 1.0f);
  use_structure_data(0);
  const std::vector<std::string> t = table_lines(trv_test::lines_of(report(2, "test")));
  std::string gap, var;
  for (const std::string& l : t) {
    if (name_of(l) == "gapdst") gap = l;
    if (name_of(l) == "var") var = l;
  }
  EXPECT_EQ(gap, line2("gapdst", "R", 1, 5002, 1, 5002, 25020004, 100080016));
  EXPECT_EQ(var, line2("var", "R", 1, 3, 1, 16, 48, 192));
  static_assert(sizeof(PhantomArray<2>) < 64, "bounds only");
}

// mem_array returns bytes: 2x3x4 = 24 bools at 4 bytes, 10 one-byte ints, 60x2 strings of width 20
// = 2400, and 0 for an array never sized, even at level 2.
TEST(MemoryReport, ByteCountsOfTheLineWriters) {
  fresh_store();
  Array<bool, 3> l3;
  realloc3(l3, 1, 2, 1, 3, 1, 4, 0, "test", "l3");
  EXPECT_EQ(mem_array(l3, "l3", 0), 24 * 4);
  Array<int8_t> b1;
  realloc1(b1, 1, 10, 0, "test", "b1");
  EXPECT_EQ(mem_array(b1, "b1", 0), 10);
  Array<std::string, 2> s2 = text_array<2>(20);
  realloc2(s2, 1, 60, 1, 2, 0, "test", "s2");
  EXPECT_EQ(mem_array(s2, "s2", 0), 60 * 2 * 20);
  Array<float> none;
  EXPECT_EQ(mem_array(none, "none", 2), 0);
}

// Takes the baseline total from the level-1 line at columns 59..70 before gapdst is resized.
TEST(MemoryReport, TotalsBeyond32BitsAreWrittenInFullAndWideColumnsWiden) {
  if (!formatter_ready()) GTEST_SKIP() << "record formatter not available";
  fresh_store();
  const std::vector<std::string> before = trv_test::lines_of(report(1, "x"));
  const int64_t base = std::stoll(before.back().substr(59, 12));
  // 30,001 x 30,001 nominal reals: 3.6 GB that are never allocated.
  realloc_phantom2(alignment_data.gapdst, 0, 30000, 0, 30000, "test", "gapdst");
  const std::vector<std::string> v = trv_test::lines_of(report(2, "x"));
  // Bounds 0..30000 give 30001 per side: 900,060,001 reals, x 4 = 3,600,240,004 bytes, past 32
  // bits. The 36 bytes of the default 3x3 gapdst are taken out of the baseline.
  const int64_t total = base - 36 + INT64_C(30001) * 30001 * 4;
  EXPECT_EQ(std::stoll(v.back().substr(59, 12)), total) << v.back();
  int found = 0;
  for (const std::string& l : table_lines(v)) {
    if (name_of(l) != "gapdst") continue;
    ++found;
    // Both columns too narrow: each number whole after a blank.
    EXPECT_EQ(l.substr(57), " 900060001  3600240004");
  }
  EXPECT_EQ(found, 1);
}

// The element symbols the atoms keep hold two bytes an atom (the model's,
// the second model's and each alignment entry's), as the report counts them,
// in plain storage that the system gives zeroed and that costs nothing until
// an element is written.
TEST(MemoryReport, ElementSymbolsHoldTwoBytesAnAtom) {
  fresh_store();
  constexpr int n = 100000, entries = 3;
  // Returns the change in array_bytes_held across one resize, as a signed long so that a shrink
  // would show as negative.
  auto grown = [](auto& a, auto resize) {
    const size_t before = array_bytes_held;
    resize(a);
    return static_cast<long>(array_bytes_held) - static_cast<long>(before);
  };
  const long model = grown(model_atoms.element, [](auto& a) { realloc1(a, 1, n, 0, "test", "atmele"); });
  const long second = grown(second_model_atoms.element, [](auto& a) { realloc1(a, 1, n, 0, "test", "atm2ele"); });
  const long aligned =
      grown(aligned_structures.elementn, [](auto& a) { realloc2(a, 1, n, 1, entries, 0, "test", "atmelen"); });
  // Less the one element each held before.
  EXPECT_LE(model, 2L * n);
  // The lower bound allows up to 64 bytes for storage the array already held.
  EXPECT_GE(model, 2L * n - 64);
  EXPECT_LE(second, 2L * n);
  EXPECT_LE(aligned, 2L * n * entries);
  // Unlike the held-bytes delta, the report counts exactly 2 bytes per element.
  EXPECT_EQ(mem_array(model_atoms.element, "atmele", 0), 2L * n);
  EXPECT_EQ(mem_array(aligned_structures.elementn, "atmelen", 0), 2L * n * entries);
  EXPECT_TRUE(std::remove_reference_t<decltype(model_atoms.element)>::Store::plain);
  EXPECT_TRUE(std::remove_reference_t<decltype(aligned_structures.elementn)>::Store::plain);
  // Resets again so that the 100,000-atom arrays are not left sized for later tests.
  fresh_store();
}
