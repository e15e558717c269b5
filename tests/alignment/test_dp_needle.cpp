// The affine-gap alignment against EMBOSS needle (global, free end gaps) and
// water (local) on all pairs of globins.fasta (emboss-test) and of the
// serine-protease chains of the t-coffee examples, with lib/blosum62.mat here
// and the ncbi-data BLOSUM62 there, at gap penalties 10/0.5 and 11/1.
//
// needle and water charge gapopen + (L-1) * gapextend for a gap of L; the
// program charges intro + L * ext, so intro = -(gapopen - gapextend) and
// ext = -gapextend.  Scores must be equal; alignments equal where they
// differ only when ours, rescored here, has needle's score (co-optimal,
// counted and printed).  Skipped when the tools or the data are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/dp_align.h"
#include "data/residue_types.h"
#include "libfiles/score_matrix.h"
#include "test_support.h"

namespace {

// Fixed install paths: a missing matrix or globins file skips the test, while a missing protease
// archive only drops that set.
const char* kGlobins = "/usr/share/EMBOSS/test/data/globins.fasta";
const char* kProteases = "/usr/share/doc/t-coffee/examples/proteases_chain.fasta.gz";
const char* kBlosum = "/usr/share/ncbi/data/BLOSUM62";

using Seqs = std::vector<std::pair<std::string, std::string>>;

// Keeps each header's name up to its first space or tab and appends only uppercase letters from
// later lines, so lowercase, digits, '*' and '-' are dropped. Sequence lines before any header are
// ignored.
Seqs parse_fasta(const std::string& text) {
  Seqs out;
  for (const std::string& line : trv_test::lines_of(text)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      const size_t e = line.find_first_of(" \t");
      // The length is e - 1 because the name starts after '>'; for ">ab c", e is 3, so the name is
      // "ab".
      out.push_back({line.substr(1, e == std::string::npos ? std::string::npos : e - 1), ""});
    } else if (!out.empty()) {
      for (char c : line)
        if (c >= 'A' && c <= 'Z') out.back().second += c;
    }
  }
  return out;
}

// One tool alignment: the score from its "# Score:" line and the residue pairs it aligns, numbered
// from each row's start column.
struct ToolAln {
  double score = 0;
  std::vector<std::pair<int, int>> pairs;  // aligned residue pairs
};

// Alignments of a srspair report, in order.
std::vector<ToolAln> parse_srspair(const std::string& text) {
  std::vector<ToolAln> out;
  std::string a, b;
  int a0 = 0, b0 = 0, row = 0;
  // Walks the two gapped rows column by column and records a pair only where neither row has '-'.
  // Each index advances only on its own non-gap. For a0=5, b0=1, rows "AC-D"/"A-BD" give (5,1) and
  // (7,3). With no Score header seen yet there is nothing to attach to, so the rows are dropped.
  auto flush = [&] {
    if (out.empty()) return;
    int i = a0, j = b0;
    for (size_t p = 0; p < a.size() && p < b.size(); ++p) {
      const bool ga = a[p] == '-', gb = b[p] == '-';
      if (!ga && !gb) out.back().pairs.push_back({i, j});
      if (!ga) ++i;
      if (!gb) ++j;
    }
    a.clear();
    b.clear();
    // Reset so the next alignment takes its start numbers from its own first rows.
    a0 = b0 = 0;
    row = 0;
  };
  for (const std::string& line : trv_test::lines_of(text)) {
    // A Score header begins a new entry, so the rows read so far are flushed first and attach to
    // the previous entry. The offset 8 skips the "# Score:" prefix.
    if (line.rfind("# Score:", 0) == 0) {
      flush();
      out.push_back({});
      out.back().score = std::strtod(line.c_str() + 8, nullptr);
      continue;
    }
    // Skips blank lines, comments, and lines starting with a space, such as the match-marker line
    // between the two rows.
    if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
    std::istringstream in(line);
    std::string name, seg;
    int start = 0;
    in >> name >> start >> seg;
    // Lines with fewer than three fields carry no sequence segment.
    if (seg.empty()) continue;
    // Rows alternate between the first and second sequence. Only the first block of each sets the
    // start number, since later blocks continue the same index.
    if (row % 2 == 0) {
      if (a.empty()) a0 = start;
      a += seg;
    } else {
      if (b.empty()) b0 = start;
      b += seg;
    }
    ++row;
  }
  flush();
  return out;
}

// One way to run the comparison: the label, the tool to call, its extra options, and how rescoring
// treats end gaps.
struct Mode {
  const char* name;
  const char* tool;
  const char* opts;
  bool local;
  bool free_ends;
};

// Score of our lists under the tools' model (the test's own rescoring).
double rescore(const std::vector<int>& l1, const std::vector<int>& l2, const std::vector<float>& S, int m,
               double open, double extend, bool free_ends, bool local) {
  // Residue numbers are 1-based and 0 marks a gap. The first and last columns where both sides
  // hold a residue bound the charged region in local and free-ends mode; global mode scans every
  // column, so end gaps are charged too.
  const int len = static_cast<int>(l1.size());
  int first = -1, last = -1;
  for (int p = 0; p < len; ++p)
    if (l1[static_cast<size_t>(p)] > 0 && l2[static_cast<size_t>(p)] > 0) {
      if (first < 0) first = p;
      last = p;
    }
  double s = 0;
  int p = (local || free_ends) ? first : 0;
  const int end = (local || free_ends) ? last : len - 1;
  // With no aligned pair the score is 0 in every mode.
  if (first < 0) return 0;
  while (p <= end) {
    const int a = l1[static_cast<size_t>(p)], b = l2[static_cast<size_t>(p)];
    if (a > 0 && b > 0) {
      // S is stored column-major by the second sequence, matching how the caller fills it.
      s += S[static_cast<size_t>(a - 1 + m * (b - 1))];
      ++p;
      continue;
    }
    // A run counts consecutive columns gapped on the same side. Adjacent gaps in opposite
    // sequences are therefore two gaps, each paying the open cost: with 10/0.5, a run of L=3 costs
    // 11.
    const bool vert = b == 0;
    int L = 0;
    while (p <= end && (vert ? l2[static_cast<size_t>(p)] == 0 : l1[static_cast<size_t>(p)] == 0)) {
      ++L;
      ++p;
    }
    s -= open + (L - 1) * extend;
  }
  return s;
}

// All pairs of both sets with `full`; otherwise all globin pairs and the
// pairs of the first two protease chains.
void compare_with_emboss(bool full) {
  // A nonzero status means at least one of the two commands is not on the PATH.
  if (std::system("command -v needle >/dev/null 2>&1 && command -v water >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "EMBOSS needle/water not available";
  if (trv_test::read_file(kBlosum).empty() || trv_test::read_file(kGlobins).empty())
    GTEST_SKIP() << "ncbi-data BLOSUM62 or emboss-test globins.fasta not available";
  trv_test::fresh_status();
  trv_test::read_residue_types();
  static trv::ResidueScoreMatrix M;
  trv_test::logged([&] { trv::rdrrwght(11, trv_test::lib_file("blosum62.mat"), M); });

  std::vector<Seqs> sets{parse_fasta(trv_test::read_file(kGlobins))};
  const std::string prot = trv_test::run_capture(std::string("gzip -dc ") + kProteases + " 2>/dev/null");
  if (!prot.empty()) sets.push_back(parse_fasta(prot));
  const std::string dir = trv_test::temp_dir("dp_needle");

  const Mode modes[] = {
      {"global", "needle", "-endweight Y", false, false},
      {"free ends", "needle", "-endweight N", false, true},
      {"local", "water", "", true, false},
  };
  const double gaps[][2] = {{10.0, 0.5}, {11.0, 1.0}};
  int compared = 0, cooptimal = 0;
  for (const Seqs& seqs : sets) {
    // The protease set is told apart by address: it is any set other than the first.
    const bool proteases = &seqs != &sets.front();
    // Without full, only the first two protease chains are each aligned against every later chain.
    for (size_t i = 0; i + 1 < seqs.size() && (full || !proteases || i < 2); ++i) {
      // Pairing each sequence only with later ones covers each unordered pair once. All of them go
      // into b.fa, so one tool call per mode and gap aligns a.fa against each.
      Seqs rest(seqs.begin() + static_cast<long>(i) + 1, seqs.end());
      {
        // The inner scope closes both files, flushing them before the tools read them.
        std::ofstream a(dir + "/a.fa"), b(dir + "/b.fa");
        a << '>' << seqs[i].first << '\n' << seqs[i].second << '\n';
        for (const auto& s : rest) b << '>' << s.first << '\n' << s.second << '\n';
      }
      for (const Mode& mode : modes)
        for (const auto& g : gaps) {
          char cmd[1024];
          // Global mode adds -endopen/-endextend with the same penalties, so end gaps cost as much
          // as internal ones. The other modes pass an empty string.
          std::snprintf(cmd, sizeof cmd,
                        "%s -auto -gapopen %g -gapextend %g %s %s -datafile %s -asequence %s/a.fa -bsequence %s/b.fa "
                        "-aformat3 srspair -outfile stdout 2>/dev/null",
                        mode.tool, g[0], g[1], mode.opts,
                        mode.free_ends || mode.local ? "" : (std::string("-endopen ") + std::to_string(g[0]) +
                                                             " -endextend " + std::to_string(g[1])).c_str(),
                        kBlosum, dir.c_str(), dir.c_str());
          const std::vector<ToolAln> tool = parse_srspair(trv_test::run_capture(cmd));
          // Expects exactly one parsed alignment per b sequence, in file order, so tool[k] matches
          // rest[k].
          ASSERT_EQ(tool.size(), rest.size()) << cmd;
          for (size_t k = 0; k < rest.size(); ++k) {
            const std::string& s1 = seqs[i].second;
            const std::string& s2 = rest[k].second;
            const int m = static_cast<int>(s1.size()), n = static_cast<int>(s2.size());
            std::vector<float> S(static_cast<size_t>(m) * static_cast<size_t>(n));
            for (int b = 0; b < n; ++b)
              for (int a = 0; a < m; ++a)
                S[static_cast<size_t>(a + m * b)] =
                    M.score(trv::restyp_from_code(s1[static_cast<size_t>(a)]), trv::restyp_from_code(s2[static_cast<size_t>(b)]));
            float score = 0;
            std::vector<int> l1, l2;
            int len = 0, oh = mode.free_ends ? m + n : 0;
            // For 10/0.5 this gives intro -9.5 and ext -0.5, so a gap of 3 costs -9.5 - 1.5 = -11,
            // the tools' 10 + 2*0.5.
            const float intro = static_cast<float>(-(g[0] - g[1])), ext = static_cast<float>(-g[1]);
            const trv::DpSettings d = trv::dp_settings(intro, ext, m + n + 2, 99999, -1.0f, mode.local, 0.0f);
            trv::align_lingp(S, m, n, d, oh, score, l1, l2, len);
            // Only the first len entries are valid alignment columns.
            l1.resize(static_cast<size_t>(len));
            l2.resize(static_cast<size_t>(len));
            const std::string what = std::string(mode.name) + " " + seqs[i].first + "/" + rest[k].first +
                                     " gaps " + std::to_string(g[0]);
            ++compared;
            EXPECT_NEAR(score, tool[k].score, 0.01) << what;
            std::vector<std::pair<int, int>> ours;
            for (int p = 0; p < len; ++p)
              if (l1[static_cast<size_t>(p)] > 0 && l2[static_cast<size_t>(p)] > 0)
                ours.push_back({l1[static_cast<size_t>(p)], l2[static_cast<size_t>(p)]});
            // Different pairs are accepted as co-optimal only when our alignment, rescored under
            // the tools' model, reaches the tools' score.
            if (ours != tool[k].pairs) {
              ++cooptimal;
              EXPECT_NEAR(rescore(l1, l2, S, m, g[0], g[1], mode.free_ends, mode.local), tool[k].score, 0.01) << what;
            }
          }
        }
    }
  }
  std::printf("compared %d alignments with EMBOSS; %d differ as co-optimal alignments\n", compared, cooptimal);
  // Requiring more than 100 comparisons fails runs where the tools' output parsed to nothing.
  EXPECT_GT(compared, 100);
}

// Default run: all globin pairs plus the limited protease pairs.
TEST(DpNeedle, ScoresAndAlignmentsAgreeWithEmboss) { compare_with_emboss(false); }

// Every pair: about a minute; run by the CTest test alignment_emboss_all
// (label "long"), which sets TRV_LONG_TESTS.
TEST(DpNeedle, AllPairsAgreeWithEmboss) {
  // The all-pairs run happens only when TRV_LONG_TESTS is set to any value.
  if (std::getenv("TRV_LONG_TESTS") == nullptr) GTEST_SKIP() << "long test: set TRV_LONG_TESTS=1";
  compare_with_emboss(true);
}

}  // namespace
