// The identity table: counts, percentages of the shorter sequence, the
// distance file and the labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aligncmds/id_table.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;
using trv_test::lines_of;

namespace {

// Positions are the first index and entries the second, as in caln; every row must be at least as
// long as the first one.
Array2<char> alignment_text(const std::vector<std::string>& rows) {
  Array2<char> a;
  const int n = static_cast<int>(rows.size()), len = static_cast<int>(rows[0].size());
  realloc2(a, 1, len, 1, n, 0, "test", "caln");
  for (int e = 1; e <= n; ++e)
    for (int p = 1; p <= len; ++p) a(p, e) = rows[static_cast<size_t>(e - 1)][static_cast<size_t>(p - 1)];
  return a;
}

}  // namespace

TEST(IdTable, CountsPercentagesAndDistances) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("id_table");
  // a and b: 8 residues, 7 identical (87.5 -> 88); a and c: c has 3
  // residues, 2 identical at aligned positions (66.7 -> 67); b and d: 1 of
  // 8 (12.5 -> 13, halves away from zero); c and d: 1 of 3; a gap never
  // counts.
  const std::vector<std::string> rows = {"ACDEFGHI", "ACDEFGHK", "A-D--W--", "WWWWWWWK"};
  const Array2<char> caln = alignment_text(rows);
  Array2<int> work;
  // An n by n work matrix; id_table leaves the distances in it, which the checks at the end read
  // back.
  realloc2(work, 1, 4, 1, 4, 0, "test", "work");
  // Each label is the code padded or cut to six characters, an '@' and the value; 12.0 shows as
  // 9.9 and -1.0 as 1.0, the same in the table and the file.
  const std::vector<std::string> labels = {id_table_label("a", 1.8f), id_table_label("b", -1.0f),
                                           id_table_label("c", 12.0f), id_table_label("d", 2.0f)};
  const std::string file = dir + "/ids.mat";
  int st = -1;
  const std::string log = trv_test::logged([&] { st = id_table(14, 6, caln, 8, labels, 4, file, work); });
  ASSERT_EQ(st, 0) << log;
  const std::vector<std::string> l = lines_of(log);
  // The diagonal holds each entry's residue count (8 for a, 3 for c). Above it are the raw
  // identical counts (a,b 7) and below it the percentages of the shorter sequence (b,a 88). The
  // table shows only the first eight characters of each label.
  const std::vector<std::string> expect = {
      "         a     @1b     @1c     @9d     @2",
      "a     @1        8       7       2       0",
      "b     @1       88       8       2       1",
      "c     @9       67      67       3       1",
      "d     @2        0      13      33       8",
  };
  // The table: its header line and the rows (label, "@" in column 7).
  std::vector<std::string> got;
  // Keeps the header, which opens with nine blanks and "a", and the rows, which have the label's
  // '@' at index 6.
  for (const std::string& s : l)
    if (s.rfind("         a", 0) == 0 || (s.size() > 8 && s[6] == '@')) got.push_back(s);
  EXPECT_EQ(got, expect) << log;
  // The file holds the count in four columns, then the full ten-character label and 100 minus the
  // rounded percentage for each entry, in four columns each. For example b,d gives 100 - 13 = 87
  // and a,b gives 100 - 88 = 12, with 0 on the diagonal.
  EXPECT_EQ(lines_of(trv_test::read_file(file)),
            (std::vector<std::string>{"   4", "a     @1.8   0  12  33 100", "b     @1.0  12   0  33  87",
                                      "c     @9.9  33  33   0  67", "d     @2.0 100  87  67   0"}));
  // The work matrix is symmetric and holds the same distances as the file.
  EXPECT_EQ(work(2, 4), 87);
  EXPECT_EQ(work(4, 2), 87);
}

TEST(IdTable, OneEntryAndIdenticalPair) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("id_table_one");
  const Array2<char> caln = alignment_text({"MKV-L", "MKV-L"});
  Array2<int> work;
  realloc2(work, 1, 2, 1, 2, 0, "test", "work");
  // A single entry still writes its count and one 0 distance. Two identical entries are 0 apart.
  trv_test::logged([&] { EXPECT_EQ(id_table(14, 6, caln, 5, std::vector<std::string>{"x"}, 1, dir + "/one.mat", work), 0); });
  EXPECT_EQ(trv_test::read_file(dir + "/one.mat"), "   1\nx            0\n");
  trv_test::logged([&] { EXPECT_EQ(id_table(14, 6, caln, 5, std::vector<std::string>{"x", "y"}, 2, dir + "/two.mat", work), 0); });
  EXPECT_EQ(trv_test::read_file(dir + "/two.mat"), "   2\nx            0   0\ny            0   0\n");
}

// Rows stay one record each beyond 999 entries.
TEST(IdTable, WideTableRowsAreOneRecord) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("id_table_wide");
  const int n = 1001;
  std::vector<std::string> rows(static_cast<size_t>(n), "AC"), labels(static_cast<size_t>(n), "s");
  const Array2<char> caln = alignment_text(rows);
  Array2<int> work;
  realloc2(work, 1, n, 1, n, 0, "test", "work");
  // Each row must stay one line: a 10-character label plus four characters for each of the 1001
  // entries gives 4014 characters.
  const std::string log = trv_test::logged([&] { EXPECT_EQ(id_table(14, 6, caln, 2, labels, n, dir + "/wide.mat", work), 0); });
  const std::vector<std::string> file = lines_of(trv_test::read_file(dir + "/wide.mat"));
  ASSERT_EQ(file.size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(file[1].size(), static_cast<size_t>(10 + 4 * n));
}

TEST(IdTable, Labels) {
  EXPECT_EQ(id_table_label("longcode1", 2.5f), "longco@2.5");
  EXPECT_EQ(id_table_label("ab", 12.0f), "ab    @9.9");
  EXPECT_EQ(id_table_label("ab", -1.0f), "ab    @1.0");
}
