// Alignment comparison: counts of shifted partners inside and outside the
// reference's core, worked by hand for small alignment pairs.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aligncmds/compare_alignments.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;
using trv_test::lines_of;

namespace {

// An alignment of rows of letters ('-' a gap) with the arrays of its slot.
struct Aln {
  Array<int> nresn;
  Array2<int> irestypn, ialn, invaln;
  AlignmentPairView view;
};

std::unique_ptr<Aln> make(const std::vector<std::string>& rows) {
  auto a = std::make_unique<Aln>();
  const int n = static_cast<int>(rows.size()), len = static_cast<int>(rows[0].size());
  realloc1(a->nresn, 1, n, 0, "test", "nresn");
  realloc2(a->irestypn, 1, len, 1, n, 0, "test", "irestypn");
  realloc2(a->ialn, 1, len, 1, n, 0, "test", "ialn");
  realloc2(a->invaln, 1, len, 1, n, 0, "test", "invaln");
  for (int e = 1; e <= n; ++e) {
    int r = 0;
    for (int p = 1; p <= len; ++p) {
      const char c = rows[static_cast<size_t>(e - 1)][static_cast<size_t>(p - 1)];
      a->ialn(p, e) = c == '-' ? 0 : ++r;
      if (c != '-') {
        a->invaln(r, e) = p;
        a->irestypn(r, e) = c - 'A' + 1;
      }
    }
    a->nresn(e) = r;
  }
  a->view = AlignmentPairView{n, len, &a->nresn, &a->irestypn, &a->ialn, &a->invaln};
  return a;
}

// Counts of the report: P, correct, G, H (ALL CORE NON-CORE each), the
// Delta rows (count per class), and the five closing numbers.
struct Report {
  std::vector<std::vector<int>> pairs;   // 4 rows of 3
  std::vector<std::vector<int>> delta;   // 11 rows of 3 counts
  std::vector<int> closing;              // 5
};

Report parse(const std::string& log) {
  Report r;
  for (const std::string& l : lines_of(log)) {
    if (l.find("pairs (A->A2): ") != std::string::npos) {
      std::istringstream in(l.substr(l.find(": ") + 2));
      std::vector<int> v(3);
      in >> v[0] >> v[1] >> v[2];
      r.pairs.push_back(v);
    } else if (l.size() == 57 && l[7] >= '0' && l[7] <= '9' && r.delta.size() < 11) {
      std::istringstream in(l);
      int d, c1, c2, c3;
      float p1, p2, p3;
      in >> d >> c1 >> p1 >> c2 >> p2 >> c3 >> p3;
      r.delta.push_back({c1, c2, c3});
    } else if (l.rfind("   total", 0) == 0 || l.rfind("   number", 0) == 0) {
      r.closing.push_back(std::stoi(l.substr(l.rfind(':') + 1)));
    }
  }
  return r;
}

}  // namespace

TEST(CompareAlignments, HandWorkedPairs) {
  struct Case {
    const char* what;
    std::vector<std::string> a, a2;
    std::vector<std::vector<int>> pairs;  // P, correct, G, H
    std::vector<std::pair<int, std::vector<int>>> delta;  // non-zero Delta rows
    std::vector<int> closing;
  };
  const std::vector<Case> cases = {
      {"identical", {"ACDEFG", "ACDEFG"}, {"ACDEFG", "ACDEFG"},
       {{6, 6, 0}, {6, 6, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, {6, 6, 0}}}, {6, 6, 6, 6, 0}},
      // Residue r of SEQ1 with r+1 of SEQ2 in A, with r in A2; residue 6
      // aligned in A2 only.
      {"shift 1", {"-ACDEFG", "ACDEFG-"}, {"ACDEFG", "ACDEFG"},
       {{6, 6, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}}, {{1, {5, 5, 0}}}, {6, 6, 0, 5, 6}},
      // Shifts of 25 go to the last bin.
      {"shift 25", {std::string(25, '-') + std::string(30, 'A'), std::string(30, 'W') + std::string(25, '-')},
       {std::string(30, 'A'), std::string(30, 'W')}, {}, {}, {}},
      // A2 aligns runs of two (A B) and three (D E F); C faces a gap.  A
      // equals A2: only D E F are core.
      {"runs", {"AB-CDEF", "ABX-DEF"}, {"AB-CDEF", "ABX-DEF"},
       {{5, 3, 2}, {5, 3, 2}, {0, 0, 0}, {0, 0, 0}}, {{0, {5, 3, 2}}}, {3, 3, 3, 3, 0}},
      // A aligns C with X as well: one res-res -> res-gap pair outside the core.
      {"extra pair", {"ABCDEF", "ABXDEF"}, {"AB-CDEF", "ABX-DEF"},
       {{5, 3, 2}, {5, 3, 2}, {1, 0, 1}, {0, 0, 0}}, {{0, {5, 3, 2}}}, {3, 3, 3, 6, 0}},
      // Two aligned positions between gaps make no core.
      {"no core", {"AB-C", "ABX-"}, {"AB-C", "ABX-"},
       {{2, 0, 2}, {2, 0, 2}, {0, 0, 0}, {0, 0, 0}}, {{0, {2, 0, 2}}}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    auto a = make(c.a), a2 = make(c.a2);
    const std::string log = trv_test::logged([&] { compare_alignments(6, a->view, a2->view); });
    const Report r = parse(log);
    ASSERT_EQ(r.delta.size(), 11u) << c.what << "\n" << log;
    ASSERT_EQ(r.closing.size(), 5u) << c.what << "\n" << log;
    if (std::string(c.what) == "shift 25") {
      // Residues 1..5 shifted by 25; 6..30 aligned in A2 only.
      EXPECT_EQ(r.pairs[0], (std::vector<int>{30, 30, 0})) << log;
      EXPECT_EQ(r.pairs[3], (std::vector<int>{25, 25, 0})) << log;
      EXPECT_EQ(r.delta[10], (std::vector<int>{5, 5, 0})) << log;
      EXPECT_EQ(r.delta[0], (std::vector<int>{0, 0, 0})) << log;
      continue;
    }
    EXPECT_EQ(r.pairs, c.pairs) << c.what << "\n" << log;
    for (int d = 0; d <= 10; ++d) {
      std::vector<int> want = {0, 0, 0};
      for (const auto& [k, v] : c.delta)
        if (k == d) want = v;
      EXPECT_EQ(r.delta[static_cast<size_t>(d)], want) << c.what << " Delta " << d;
    }
    EXPECT_EQ(r.closing, c.closing) << c.what << "\n" << log;
    EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{}) << c.what;
  }
}

TEST(CompareAlignments, PercentagesOfEachClass) {
  trv_test::fresh_status();
  auto a = make({"-ACDEFG", "ACDEFG-"}), a2 = make({"ACDEFG", "ACDEFG"});
  const std::string log = trv_test::logged([&] { compare_alignments(6, a->view, a2->view); });
  // Delta 1: 5 of 6 pairs in ALL and CORE, none of 0 outside (divided by 1).
  EXPECT_NE(log.find("       1       5     83.3      5     83.3      0      0.0"), std::string::npos) << log;
}

// Entry-count faults: reported; with fewer than two entries no evaluation.
// A residue of SEQ1 beyond the reference's count is unaligned there.
TEST(CompareAlignments, ConsistencyMessages) {
  trv_test::fresh_status();
  {
    auto a = make({"ACD"}), a2 = make({"ACD", "ACD"});
    const std::string log = trv_test::logged([&] { compare_alignments(6, a->view, a2->view); });
    EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{352, 315})) << log;
    EXPECT_EQ(log.find("COMPARE_ALIGNMENTS"), std::string::npos) << log;
  }
  trv_test::fresh_status();
  {
    auto a = make({"ACD", "ACD", "ACD"}), a2 = make({"ACD", "ACD"});
    const std::string log = trv_test::logged([&] { compare_alignments(6, a->view, a2->view); });
    EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{352, 315})) << log;
    EXPECT_NE(log.find("COMPARE_ALIGNMENTS"), std::string::npos) << log;
    EXPECT_EQ(trv_test::error_status(), 0);
  }
  trv_test::fresh_status();
  {
    auto a = make({"ACDE", "ACDE"}), a2 = make({"ACD", "ACW"});
    const std::string log = trv_test::logged([&] { compare_alignments(6, a->view, a2->view); });
    EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{351, 351, 350})) << log;
    const Report r = parse(log);
    ASSERT_EQ(r.pairs.size(), 4u) << log;
    EXPECT_EQ(r.pairs[0], (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(r.pairs[2], (std::vector<int>{1, 0, 1}));  // E: aligned in A, beyond A2
  }
}
