// The dendrogram command: the text tree, the cluster listing and the reading
// of the labelled distance matrix file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "aligncmds/dendrogram.h"
#include "aligncmds/distance_matrix_file.h"
#include "data/clustering.h"
#include "shell/formatter.h"
#include "test_support.h"

using namespace trv;
using trv_test::lines_of;

namespace {

// A labelled matrix file from the upper triangle of a symmetric matrix.
std::string matrix_text(const std::vector<std::string>& labels, const std::vector<std::vector<float>>& d) {
  std::string s = std::to_string(labels.size()) + "\n";
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string lab = labels[i];
    lab.resize(10, ' ');
    s += lab;
    for (size_t j = 0; j < labels.size(); ++j) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%10.4f", static_cast<double>(d[i][j]));
      s += buf;
    }
    s += "\n";
  }
  return s;
}

std::string write_matrix(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

// The log without the opening announcements of files.
std::string without_opens(const std::string& log) {
  std::string out;
  for (const std::string& l : lines_of(log))
    if (l.rfind("openf5__224", 0) != 0) out += l + "\n";
  return out;
}

std::string tree_of(int n, const std::vector<int>& ipair2, const std::vector<float>& xlev,
                    const std::vector<std::string>& codes) {
  return trv_test::logged([&] { prndnd(6, ipair2.data(), xlev.data(), n, codes, 10); });
}

}  // namespace

// The three-item tree: merges (1,2) at 1.0 and (1,3) at 3.0; the scale runs
// from 3.08 to 0.92, the first junction in column 58, the second in column 3.
TEST(Prndnd, ThreeItemTreeLaidOutColumnByColumn) {
  trv_test::fresh_status();
  const std::string log = tree_of(3, {1, 2, 1, 3}, {1.0f, 3.0f}, {"alpha", "beta", "gamma"});
  const std::string dash61(61, '-');
  // Codes are written in 10 columns as given, levels in F10.4.
  const std::vector<std::string> expect = {
      std::string(63, ' ') + ".--- alpha          1.0000",
      std::string(63, ' ') + "|",
      "        ." + std::string(58, '-') + " beta           3.0000",
      "        |",
      "      ." + std::string(60, '-') + " gamma     ",
      "",
      "      +----+----+----+----+----+----+----+----+----+----+----+----+",
      "     3.0800    2.7200    2.3600    2.0000    1.6400    1.2800     .9200",
      "          2.9000    2.5400    2.1800    1.8200    1.4600    1.1000",
      "",
      "",
      "",
  };
  EXPECT_EQ(lines_of(log), expect) << log;
}

// Five items: two pairs in the first pass, then the pair clusters join, then
// item 5.  The survivor's merges come in the order made, each followed by the
// subtree of the cluster it absorbed; blank codes show the item number.
TEST(Prndnd, FiveItemTreeFollowsSurvivorThenAbsorbedSubtree) {
  trv_test::fresh_status();
  // d(1,2)=1, d(3,4)=2, pairs {1,2}-{3,4} at 5.5, item 5 at 9.
  const std::vector<std::vector<float>> d = {
      {0, 1, 5.5f, 5.5f, 9}, {1, 0, 5.5f, 5.5f, 9}, {5.5f, 5.5f, 0, 2, 9}, {5.5f, 5.5f, 2, 0, 9}, {9, 9, 9, 9, 0}};
  std::vector<float> m(25);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) m[static_cast<size_t>(i + 5 * j)] = d[static_cast<size_t>(i)][static_cast<size_t>(j)];
  std::vector<int> ipair2(10, 0);
  std::vector<float> xlev(5, 0.0f), xsim(5, 0.0f);
  ASSERT_EQ(pair_group_cluster(m.data(), 5, 5, ipair2.data(), xlev.data(), xsim.data()), 4);
  ASSERT_EQ(std::vector<int>(ipair2.begin(), ipair2.begin() + 8), (std::vector<int>{1, 2, 3, 4, 1, 3, 1, 5}));
  const std::string log = tree_of(5, ipair2, xlev, {"one", "", "three", "four", ""});
  const std::vector<std::string> lines = lines_of(log);
  ASSERT_GE(lines.size(), 12u) << log;
  // Scale: hi 9, lo 1, L = 9.32, R = 0.68, one column 0.144.
  EXPECT_EQ(lines[11], "     9.3200    7.8800    6.4400    5.0000    3.5600    2.1200     .6800");
  const std::vector<std::string> tree(lines.begin(), lines.begin() + 9);
  // Junction columns: 1.0 -> 58, 5.5 -> 27, 2.0 -> 51, 9.0 -> 3; the bars of
  // open junctions run down until a later line's dashes cover them.
  const std::vector<std::string> expect = {
      std::string(63, ' ') + ".--- one            1.0000",
      std::string(63, ' ') + "|",
      std::string(32, ' ') + "." + std::string(34, '-') + "          2     5.5000",
      std::string(32, ' ') + "|",
      std::string(32, ' ') + "|" + std::string(23, ' ') + ".---------- three          2.0000",
      std::string(32, ' ') + "|" + std::string(23, ' ') + "|",
      "        ." + std::string(58, '-') + " four           9.0000",
      "        |",
      "      ." + std::string(60, '-') + "          5",
  };
  EXPECT_EQ(tree, expect) << log;
}

// Too few merges or all levels equal: a message, nothing drawn.  Two items
// with any levels: nothing drawn and no message.
TEST(Prndnd, DegenerateTreesDrawNothing) {
  struct Case {
    int n;
    std::vector<int> ipair2;
    std::vector<float> xlev;
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      {1, {0, 0}, {0.0f}, {247}},
      {0, {0, 0}, {0.0f}, {247}},
      {3, {1, 2, 1, 3}, {2.0f, 2.0f}, {353}},
      {2, {1, 2}, {4.0f}, {}},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    const std::string log = tree_of(c.n, c.ipair2, c.xlev, {"a", "b", "c"});
    EXPECT_EQ(trv_test::message_numbers(log), c.messages) << "n=" << c.n << "\n" << log;
    EXPECT_EQ(lines_of(log).size(), c.messages.size()) << log;
  }
}

// The command on a file: the tree, then the clusters below the cut, largest
// first, codes without leading blanks.
TEST(Dendrogram, ListsClustersBelowTheCut) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("dendrogram_cut");
  const std::vector<std::vector<float>> d = {
      {0, 1, 5.5f, 5.5f, 9}, {1, 0, 5.5f, 5.5f, 9}, {5.5f, 5.5f, 0, 2, 9}, {5.5f, 5.5f, 2, 0, 9}, {9, 9, 9, 9, 0}};
  const std::string f = write_matrix(dir, "five.mat", matrix_text({"  1abc", "2abc", "3abc", "4abc", "5abc"}, d));
  struct Case {
    float cut;
    std::vector<std::string> tail;  // the lines after the tree's scale
  };
  const std::vector<Case> cases = {
      {5.5f,  // the merge at 5.5 is not applied
       {"CLUSTER_CUT             :     5.50", "Total number of clusters:      3",
        "Members of all clusters are listed next, from large to small. ", "",
        "Codes of the members of cluster i, its size  :      1     2", "1abc       2abc      ", "",
        "Indices of the members of cluster i, its size:      1     2", "    1    2", "", "",
        "Codes of the members of cluster i, its size  :      2     2", "3abc       4abc      ", "",
        "Indices of the members of cluster i, its size:      2     2", "    3    4", "", "",
        "Codes of the members of cluster i, its size  :      3     1", "5abc      ", "",
        "Indices of the members of cluster i, its size:      3     1", "    5", "", ""}},
      {0.0f, {}},
      {-1.0f, {}},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string log = without_opens(trv_test::logged([&] { status = dendrogram(11, 6, f, c.cut); }));
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = lines_of(log);
    // 2 blank lines, the title, 2 blank lines, 9 tree lines, the scale (4
    // lines) and 3 blank lines.
    ASSERT_GE(lines.size(), 21u) << log;
    EXPECT_EQ(lines[2], "Weighted pair-group average clustering based on a distance matrix:");
    EXPECT_EQ(lines[5].substr(63), ".---   1abc         1.0000") << log;  // the code as read
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 21, lines.end()), c.tail) << log;
  }
}

// Faults of the matrix file: one message naming file and line, nothing else
// written, the command fails.
TEST(Dendrogram, BadMatrixFilesStopBeforeAnyOutput) {
  const std::string dir = trv_test::temp_dir("dendrogram_bad");
  struct Case {
    const char* name;
    std::string text;  // "" : no such file
    int line;
  };
  const std::string row3 = "c         2.0 1.0 0.0\n";
  const std::vector<Case> cases = {
      {"missing", "", 0},
      {"nosize", "abc\n", 1},
      {"empty", "", 1},
      {"zero", "0\n", 1},
      {"norow", "3\na         0.0 1.0 2.0\nb         1.0 0.0 1.0\n", 4},
      {"short", "3\na         0.0 1.0 2.0\nb         1.0 0.0\n" + row3, 3},
      {"word", "3\na         0.0 1.0 2.0\nb         1.0 x.y 1.0\n" + row3, 3},
      {"nan", "3\na         0.0 1.0 nan\nb         1.0 0.0 1.0\n" + row3, 2},
      {"inf", "3\na         0.0 1.0 2.0\nb         1.0 0.0 1e39\n" + row3, 3},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    const std::string path = dir + "/" + c.name + ".mat";
    if (std::string(c.name) != "missing") trv_test::write_file(path, c.text);
    int status = -1;
    const std::string log = without_opens(trv_test::logged([&] { status = dendrogram(11, 6, path, 1.0f); }));
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_GE(trv_test::error_status(), 1) << c.name;
    const int msg = c.line == 0 ? 225 : 761;
    EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{msg}) << c.name << "\n" << log;
    EXPECT_EQ(lines_of(log).size(), 1u) << c.name << "\n" << log;
    if (c.line > 0) {
      EXPECT_NE(log.find("line" + fmt_string("(i8)", {It(c.line)}) + ":"), std::string::npos) << log;
    }
  }
}

// Records are read whole: longer than any fixed record buffer, and with more
// numbers than any word list holds.
TEST(Dendrogram, ReadsLongRowsWhole) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("dendrogram_long");
  {
    const std::string pad(20000, ' ');
    const std::string f = write_matrix(dir, "wide.mat", "2\na" + std::string(9, ' ') + pad + "0.0 1.5\nb" +
                                                            std::string(9, ' ') + "1.5" + pad + "0.0\n");
    DistanceMatrixFile m;
    ASSERT_EQ(read_distance_matrix(11, f, "test", m), 0);
    EXPECT_FLOAT_EQ(m.value(1, 2), 1.5f);
    EXPECT_FLOAT_EQ(m.value(2, 1), 1.5f);
    EXPECT_FLOAT_EQ(m.value(2, 2), 0.0f);
  }
  const int n = 1030;
  std::string text = std::to_string(n) + "\n";
  for (int i = 1; i <= n; ++i) {
    char lab[16];
    std::snprintf(lab, sizeof lab, "%-10s", ("it" + std::to_string(i)).c_str());
    text += lab;
    for (int j = 1; j <= n; ++j) text += " " + std::to_string(std::abs(i - j));
    text += "\n";
  }
  const std::string f = write_matrix(dir, "long.mat", text);
  DistanceMatrixFile m;
  ASSERT_EQ(read_distance_matrix(11, f, "test", m), 0);
  ASSERT_EQ(m.n, n);
  EXPECT_EQ(m.labels[1029], "it1030    ");
  EXPECT_FLOAT_EQ(m.value(1030, 1), 1029.0f);
  EXPECT_FLOAT_EQ(m.value(3, 1030), 1027.0f);
}
