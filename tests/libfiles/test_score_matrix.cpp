// Residue score matrices and background frequencies.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "data/residue_types.h"
#include "libfiles/score_matrix.h"
#include "libfiles_fixture.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::lib_file;
using trv_test::logged;

namespace {

// Maps a one-letter code to its type number in the loaded residue-type library.
int t(char c) { return restyp_from_code(c); }

}  // namespace

TEST(ScoreMatrix, HeaderKinds) {
  struct Case {
    const char* header;
    float kind;
    int msg267;
  };
  // The header word is matched regardless of case and trailing blanks. Distance gives kind 1 and
  // similarity gives -1. Any other text after the word gives kind 0 and message 267, while 268 is
  // logged on every read.
  const Case cases[] = {{"#distance", 1.0f, 0}, {"#Similarity   ", -1.0f, 0}, {"#DISTANCE matrix", 0.0f, 1}};
  for (const Case& c : cases) {
    fresh_run();
    ResidueScoreMatrix m;
    // Each file is a header, a line of codes, then the values row by row.
    std::string log = logged([&] { rdrrwght(11, scratch("s1.mat", std::string(c.header) + "\nAC\n0 1\n1 0\n"), m); });
    EXPECT_EQ(m.kind, c.kind) << c.header;
    EXPECT_EQ(count_message(log, 267), c.msg267) << c.header;
    EXPECT_EQ(count_message(log, 268), 1) << c.header;
  }
}

TEST(ScoreMatrix, FourCodesAndGapCompletion) {
  fresh_run();
  ResidueScoreMatrix m;
  // Rows over two lines and with commas; values from 0 to 4.
  const std::string text = "#DISTANCE\n# a comment\nACDE\n0 1\n2 3\n1,0,4,2\n2 4 0 1\n3 2 1 0\n";
  logged([&] { rdrrwght(11, scratch("s2.mat", text), m); });
  EXPECT_FLOAT_EQ(m.score(t('A'), t('E')), 3.0f);
  EXPECT_FLOAT_EQ(m.score(t('C'), t('D')), 4.0f);
  EXPECT_FLOAT_EQ(m.score(t('E'), t('A')), 3.0f);
  // F is not among the codes, so its score stays 0.
  EXPECT_FLOAT_EQ(m.score(t('A'), t('F')), 0.0f);
  const int g = residue_type_library.gap_type;
  ASSERT_GT(g, 0);
  // A gap is worst (4) against every type, best (0) against a gap.
  EXPECT_FLOAT_EQ(m.score(g, t('A')), 4.0f);
  EXPECT_FLOAT_EQ(m.score(t('W'), g), 4.0f);
  EXPECT_FLOAT_EQ(m.score(g, g), 0.0f);
  EXPECT_TRUE(m.gap_completed);

  fresh_run();
  // For a similarity matrix the roles swap. The gap scores the minimum (-4) against every type and
  // the maximum (11) against a gap.
  logged([&] { rdrrwght(11, scratch("s3.mat", "#SIMILARITY\nAC\n11 -4\n-4 9\n"), m); });
  EXPECT_FLOAT_EQ(m.score(g, t('A')), -4.0f);
  EXPECT_FLOAT_EQ(m.score(g, g), 11.0f);
  // The gap letter among the codes switches the completion off.
  fresh_run();
  // With the gap letter among the codes, the file's second row becomes the gap row: -2 against A
  // and 7 against the gap.
  std::string codes = std::string("A") + residue_type_library.gap_letter;
  logged([&] { rdrrwght(11, scratch("s4.mat", "#SIMILARITY\n" + codes + "\n5 -1\n-2 7\n"), m); });
  EXPECT_FLOAT_EQ(m.score(g, g), 7.0f);
  EXPECT_FLOAT_EQ(m.score(g, t('A')), -2.0f);
  // C is absent from this file, so it scores 0 against the gap.
  EXPECT_FLOAT_EQ(m.score(g, t('C')), 0.0f);
  // The matrix read before was completed; this one's gap row is the file's.
  EXPECT_FALSE(m.gap_completed);
}

TEST(ScoreMatrix, Problems) {
  fresh_run();
  ResidueScoreMatrix m;
  // An unknown code (269) is read and not stored; a short file ends with 270
  // and no gap completion.
  std::string log = logged([&] { rdrrwght(11, scratch("s5.mat", "#SIMILARITY\nA1C\n1 2 3\n4 5 6\n"), m); });
  EXPECT_EQ(count_message(log, 269), 1);
  EXPECT_EQ(count_message(log, 270), 1);
  // The '1' column still consumes values, so A-C is the third value of the first row, 3. Only six
  // of the nine values are given, hence 270.
  EXPECT_FLOAT_EQ(m.score(t('A'), t('C')), 3.0f);
  EXPECT_FLOAT_EQ(m.score(residue_type_library.gap_type, t('A')), 0.0f);
  // More codes than the capacity: 223.
  fresh_run();
  // The trailing argument caps the codes at 2, below the three given.
  log = logged([&] { rdrrwght(11, scratch("s6.mat", "#SIMILARITY\nACD\n1 2 3\n4 5 6\n7 8 9\n"), m, 2); });
  EXPECT_GE(count_message(log, 223), 1);
}

// BLOSUM62 as shipped gives the values of its source.
TEST(ScoreMatrix, Blosum62) {
  fresh_run();
  ResidueScoreMatrix m;
  logged([&] { rdrrwght(11, lib_file("blosum62.mat"), m); });
  EXPECT_EQ(m.kind, -1.0f);
  EXPECT_FLOAT_EQ(m.score(t('A'), t('A')), 4.0f);
  EXPECT_FLOAT_EQ(m.score(t('W'), t('W')), 11.0f);
  EXPECT_FLOAT_EQ(m.score(t('C'), t('E')), -4.0f);
  EXPECT_FLOAT_EQ(m.score(t('R'), t('K')), 2.0f);
  // When this reference file is present, the shipped matrix is compared with it cell by cell.
  const std::string source = "/usr/share/ncbi/data/BLOSUM62";
  std::ifstream in(source);
  if (!in) GTEST_SKIP() << "ncbi-data is not installed";
  std::string line, cols;
  std::map<char, std::vector<int>> rows;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    if (cols.empty()) {
      std::string w;
      while (ss >> w) cols += w[0];
      continue;
    }
    std::string r;
    ss >> r;
    int v;
    while (ss >> v) rows[r[0]].push_back(v);
  }
  const std::string amino = "ACDEFGHIKLMNPQRSTVWY";
  int compared = 0;
  for (char a : amino)
    for (char b : amino) {
      // cols.find gives the 0-based column of b, which matches the order of values in each row.
      const int expect = rows[a][cols.find(b)];
      EXPECT_FLOAT_EQ(m.score(t(a), t(b)), static_cast<float>(expect)) << a << b;
      ++compared;
    }
  EXPECT_EQ(compared, 400);
}

TEST(ScoreMatrix, Generalized) {
  fresh_run();
  ResidueScoreMatrix m;
  // Accepted in form only: nothing fills the label list.
  std::string log = logged([&] { rdrrwght_as(11, scratch("s7.mat", "#GENERALIZED RESIDUE DISTANCE\nline\nR1 R2 /\nC1 /\n0 1\n1 0\n"), m, 2); });
  EXPECT_EQ(m.kind, 1.0f);
  EXPECT_EQ(count_message(log, 267), 0);
  log = logged([&] { rdrrwght(11, scratch("s8.mat", "#GENERALIZED RESIDUE DISTANCE\nAC\n0 1\n1 0\n"), m); });
  // rdrrwght does not accept that header and logs 267.
  EXPECT_EQ(count_message(log, 267), 1);
}

TEST(ScoreMatrix, Background) {
  fresh_run();
  std::vector<float> f(30, -1.0f);
  // The code line AC1 holds '1', which is not a type, so its value 0.3 is not stored. D is absent,
  // so its slot keeps -1.
  logged([&] { rdbkgrnd(11, scratch("b1.frq", "title\nAC1\n0.1 0.2\n0.3\n"), f); });
  // f is indexed by type number minus one.
  EXPECT_FLOAT_EQ(f[static_cast<size_t>(t('A') - 1)], 0.1f);
  EXPECT_FLOAT_EQ(f[static_cast<size_t>(t('C') - 1)], 0.2f);
  EXPECT_FLOAT_EQ(f[static_cast<size_t>(t('D') - 1)], -1.0f);
}
