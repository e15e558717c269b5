// The search for relatives of a target: the small routines (identity,
// shuffles and their seed, ranking, window statistics), the scores of every
// chain against ssearch36 (skipped without it), the window significances,
// the group expansion into the current alignment and the target alone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "sequences/sequence_db.h"
#include "sequences/sequence_search.h"
#include "seq_fixture.h"
#include "shell/variables.h"
#include "test_support.h"

namespace {

using namespace trv;

int32_t lcg_steps(int32_t s, int k) {
  for (int i = 0; i < k; ++i) s = static_cast<int32_t>((8121LL * s + 28411LL) % 134456LL);
  return s;
}

TEST(SequenceSearch, Identities) {
  EXPECT_FLOAT_EQ(sequence_identity(0, 40, 50, 100), 80.0f);
  EXPECT_FLOAT_EQ(sequence_identity(1, 40, 50, 100), 40.0f);
  EXPECT_FLOAT_EQ(sequence_identity(0, 0, 0, 0), 0.0f);
}

TEST(SequenceSearch, ShuffleCountsAndSeed) {
  // 149 exchanges for 100 residues, 4 for 3: two draws each.
  for (const auto& [n, exchanges] : std::vector<std::pair<int, int>>{{100, 149}, {3, 4}, {1, 1}, {0, 0}}) {
    std::vector<int> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) t[static_cast<size_t>(i)] = i + 1;
    int32_t seed = -1357;  // made non-negative first
    shuffle_sequence(t, n, seed);
    EXPECT_EQ(seed, lcg_steps(1357, 2 * exchanges)) << n;
    std::vector<int> sorted = t;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i + 1);
  }
  // The exchanges themselves: positions b then c from the generator.
  std::vector<int> t = {1, 2, 3};
  int32_t seed = 5;
  int32_t s = 5;
  std::vector<int> want = {1, 2, 3};
  for (int e = 0; e < 4; ++e) {
    s = lcg_steps(s, 1);
    const int b = static_cast<int>(1 + (static_cast<long long>(s) * 3) / 134456);
    s = lcg_steps(s, 1);
    const int c = static_cast<int>(1 + (static_cast<long long>(s) * 3) / 134456);
    std::swap(want[static_cast<size_t>(b - 1)], want[static_cast<size_t>(c - 1)]);
  }
  shuffle_sequence(t, 3, seed);
  EXPECT_EQ(t, want);
}

TEST(SequenceSearch, SortlistAndWindow) {
  trv_test::fresh_status();
  const std::vector<float> a = {1, 5, 3, 5, 2}, zero(5, 0.0f);
  const std::vector<int> len = {1, 2, 3, 4, 5};
  std::vector<int> order;
  sortlist(2, 5, 1, a, zero, zero, zero, len, order);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1, 5}));  // ties keep the first; only two places sorted
  // Equal keys go by the tie values when given: 4 before 2, and among the
  // all-equal keys the greater tie first.
  const std::vector<float> tie = {0, 1, 7, 2, 9};
  sortlist(5, 5, 1, a, zero, zero, zero, len, order, tie);
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 5, 1}));
  sortlist(3, 5, 2, a, zero, zero, zero, len, order, tie);
  EXPECT_EQ(order, (std::vector<int>{5, 3, 4, 2, 1}));
  sortlist(5, 5, 5, zero, zero, zero, zero, len, order);
  EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1}));
  const std::string log = trv_test::logged([&] { sortlist(5, 5, 7, a, zero, zero, zero, len, order); });
  EXPECT_TRUE(trv_test::has_message(log, 235));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  // Mean over 20 values, deviation with divisor 19.
  std::vector<float> v(21);
  for (int i = 0; i < 21; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i + 1);
  float m = 0, s = 0;
  window_statistics(v, 11, 1, 21, m, s);
  EXPECT_FLOAT_EQ(m, 11.0f);
  double ss = 0;
  for (int i = 1; i <= 21; ++i)
    if (i != 11) ss += (i - 11.0) * (i - 11.0);
  EXPECT_FLOAT_EQ(s, static_cast<float>(std::sqrt(ss / 19.0)));
}

// ---- the command on files ---------------------------------------------------

struct Fasta {
  std::vector<std::string> codes, seqs;
};

Fasta parse_fasta(const std::string& text) {
  Fasta f;
  for (const std::string& line : trv_test::lines_of(text)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      std::string c = line.substr(1);
      c = c.substr(0, c.find_first_of(" \t"));
      f.codes.push_back(c);
      f.seqs.emplace_back();
    } else if (!f.seqs.empty()) {
      for (char ch : line)
        if (ch >= 'A' && ch <= 'Z') f.seqs.back() += ch;
    }
  }
  return f;
}

std::string to_fasta(const Fasta& f) {
  std::string out;
  for (size_t i = 0; i < f.codes.size(); ++i) out += ">" + f.codes[i] + "\n" + f.seqs[i] + "\n";
  return out;
}

struct Search {
  StrVar codes, files;
  int nseq = 0;
  int deleted = 1;
  int32_t seed = 37;
  SequenceSearchSettings s;
  std::string dir;
  std::string log;

  explicit Search(const std::string& name) : dir(trv_test::temp_dir(name)) {
    seq_test::fresh();
    reset_capacities();
    cap::MAXRES = 3000;
    cap::MAXSEQ = 20;
    allocate_all_data(0);
    alignment_data.naln = 0;
    s.gap_intro = -10;
    s.gap_ext = -1;
    s.local = true;
    s.listed = 9999;
    s.cutoff1 = 4.0f;
    s.cutoff2 = 5.0f;
    s.matrix_file = matrix;
    s.table_file = table;
  }
  std::string matrix = trv_test::lib_file("blosum62.mat");
  std::string table;
  void read_db(const std::string& fasta_text) {
    const std::string p = dir + "/db.fa";
    trv_test::write_file(p, fasta_text);
    SequenceDbSource src;
    src.db_file = p;
    src.format = "FASTA";
    trv_test::logged([&] { read_sequence_db(11, 6, src); });
  }
  void run(const std::string& target_code, const std::string& target_fasta) {
    const std::string tp = dir + "/target.fa";
    trv_test::write_file(tp, target_fasta);
    table = dir + "/seqsearch.dat";
    s.table_file = table;
    s.target_file = tp;
    resize_strvals(codes, 0, "test");
    set_strval(codes, 1, target_code, "test");
    AlignmentSlot slot = slot_view(alignment_data, nseq, codes, files);
    PirReadOptions reader;
    const int n = num_strvals(codep);
    std::vector<std::string> c;
    for (int i = 1; i <= n; ++i) c.push_back(get_strval(codep, i));
    log = trv_test::logged([&] { sequence_search(slot, reader, seed, deleted, s, 3000, sequence_db, n, c); });
  }
  // Rows of the table file: chain length, identical pairs, score, SIGNI, SIGNI2, SIGNI3.
  struct Row {
    std::string code;
    int k, clen, nid;
    double pid_other, pid, score, signi, signi2, signi3;
  };
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const std::string& l : trv_test::lines_of(trv_test::read_file(table))) {
      // The columns after the codes have fixed widths; the code columns
      // widen to the longest code.
      Row r;
      const std::string tail = l.substr(l.size() - 56);
      std::istringstream head(l.substr(0, l.size() - 56));
      std::string target;
      head >> r.k >> target >> r.code;
      r.clen = std::stoi(tail.substr(5, 5));
      r.nid = std::stoi(tail.substr(10, 4));
      r.pid_other = std::stod(tail.substr(14, 6));
      r.pid = std::stod(tail.substr(20, 6));
      r.score = std::stod(tail.substr(26, 9));
      r.signi = std::stod(tail.substr(35, 7));
      r.signi2 = std::stod(tail.substr(42, 7));
      r.signi3 = std::stod(tail.substr(49, 7));
      out.push_back(r);
    }
    return out;
  }
};

// Protease chains without letters outside the twenty amino acids.
Fasta protease_chains() {
  const std::string text =
      trv_test::run_capture("zcat /usr/share/doc/t-coffee/examples/proteases_large.fasta.gz 2>/dev/null");
  Fasta all = parse_fasta(text), f;
  for (size_t i = 0; i < all.codes.size(); ++i) {
    if (all.seqs[i].find_first_not_of("ACDEFGHIKLMNPQRSTVWY") != std::string::npos) continue;
    std::string code = all.codes[i];
    const size_t bar = code.rfind('|');
    if (bar != std::string::npos) code = code.substr(bar + 1);  // the entry name
    f.codes.push_back("s" + std::to_string(f.codes.size() + 1) + "_" + code);  // unique codes
    f.seqs.push_back(all.seqs[i]);
  }
  return f;
}

TEST(SequenceSearchCommand, LocalScoresEqualSsearch36) {
  if (trv_test::run_capture("command -v ssearch36").empty()) GTEST_SKIP() << "ssearch36 not installed";
  const Fasta db = protease_chains();
  if (db.codes.size() < 30) GTEST_SKIP() << "t-coffee examples not installed";
  Search S("seqsearch_ssearch");
  S.read_db(to_fasta(db));
  ASSERT_EQ(num_strvals(codep), static_cast<int>(db.codes.size()));
  const std::string target = ">query\n" + db.seqs[3] + "\n";
  S.s.write_table = true;
  S.run("query", target);
  EXPECT_EQ(trv_test::error_status(), 0);
  const auto rows = S.rows();
  ASSERT_EQ(rows.size(), db.codes.size());
  // ssearch36's Smith-Waterman scores of every library sequence.
  trv_test::write_file(S.dir + "/q.fa", target);
  const std::string out = trv_test::run_capture("ssearch36 -q -H -f -10 -g -1 -s BL62 -d 0 -b 10000 " + S.dir +
                                                "/q.fa " + S.dir + "/db.fa 2>/dev/null");
  std::map<std::string, int> sw;
  bool in_list = false;
  for (const std::string& l : trv_test::lines_of(out)) {
    if (l.find("The best scores are:") != std::string::npos) {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    if (l.empty()) break;
    std::istringstream is(l.substr(l.find(')') + 1));
    int score = 0;
    is >> score;
    sw[l.substr(0, l.find(' '))] = score;
  }
  ASSERT_EQ(sw.size(), db.codes.size());
  // With the window off and no randomisations every key is equal: the rows
  // go by score, codes whole.
  std::map<std::string, size_t> index;
  for (size_t c = 0; c < db.codes.size(); ++c) index[db.codes[c]] = c;
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_TRUE(index.count(rows[r].code)) << rows[r].code;
    const size_t c = index[rows[r].code];
    EXPECT_EQ(rows[r].k, static_cast<int>(r) + 1);
    EXPECT_EQ(rows[r].clen, static_cast<int>(db.seqs[c].size()));
    EXPECT_EQ(rows[r].score, sw.at(db.codes[c])) << db.codes[c];
    EXPECT_EQ(rows[r].signi2, -999.0);
    if (r > 0) {
      EXPECT_GE(rows[r - 1].score, rows[r].score) << r;
    }
  }
  // The target's own chain comes first and aligns whole.
  EXPECT_EQ(rows[0].code, db.codes[3]);
  EXPECT_EQ(rows[0].nid, static_cast<int>(db.seqs[3].size()));
}

// A database of related chains, for the window and the expansion.
Fasta family_db(int n) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> res(0, 19), u(0, 99);
  const std::string a = "ACDEFGHIKLMNPQRSTVWY";
  std::string parent;
  for (int i = 0; i < 80; ++i) parent += a[static_cast<size_t>(res(rng))];
  Fasta f;
  for (int c = 0; c < n; ++c) {
    std::string s;
    const int rate = u(rng);
    for (char ch : parent) s += u(rng) < rate ? a[static_cast<size_t>(res(rng))] : ch;
    f.codes.push_back("ch" + std::to_string(c + 1));
    f.seqs.push_back(s);
  }
  return f;
}

// Identities are counted only for the listed chains and their window
// neighbours when the randomisation z-score ranks: the first rows of a short
// list equal those of the whole list (same seed), local and global.
TEST(SequenceSearchCommand, ShortListEqualsTheHeadOfTheWholeList) {
  const Fasta db = family_db(30);
  for (const bool local : {true, false}) {
    std::vector<std::string> tables;
    for (const int listed : {30, 5}) {
      Search S(std::string("seqsearch_short_") + (local ? "local" : "global") + std::to_string(listed));
      S.read_db(to_fasta(db));
      S.s.write_table = true;
      S.s.window = true;
      S.s.local = local;
      S.s.diagonal = 99999;
      S.s.randomizations = 6;
      S.s.randomize_threshold = 0.5f;
      S.s.listed = listed;
      S.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
      const auto rows = S.rows();
      ASSERT_EQ(rows.size(), static_cast<size_t>(listed));
      tables.push_back(trv_test::read_file(S.table));
      // Some listed chain has its window identity z-score and a
      // randomisation z-score.
      bool z2 = false, z1 = false;
      for (const auto& r : rows) {
        z2 = z2 || r.signi2 != -999.0;
        z1 = z1 || r.signi != 0.0;
      }
      EXPECT_TRUE(z2 && z1) << listed;
    }
    const auto whole = trv_test::lines_of(tables[0]), head = trv_test::lines_of(tables[1]);
    ASSERT_GE(whole.size(), 5u);
    ASSERT_EQ(head.size(), 5u);
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(head[r], whole[r]) << (local ? "local" : "global") << " row " << r;
  }
}

TEST(SequenceSearchCommand, WindowSignificances) {
  const Fasta db = family_db(30);
  Search S("seqsearch_window");
  S.read_db(to_fasta(db));
  S.s.write_table = true;
  S.s.window = true;
  S.s.listed = 30;
  S.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
  const auto rows = S.rows();
  ASSERT_EQ(rows.size(), 30u);
  // Ranked by SIGNI2 (descending); both values recomputed from the printed
  // identities and scores of the 20 neighbours in database order.
  for (size_t k = 1; k < rows.size(); ++k) EXPECT_GE(rows[k - 1].signi2, rows[k].signi2);
  std::vector<double> pid(31), score(31), s2(31), s3(31);
  for (const auto& r : rows) {
    const int c = std::stoi(r.code.substr(2));
    pid[c] = r.pid;
    score[c] = r.score;
    s2[c] = r.signi2;
    s3[c] = r.signi3;
  }
  auto window = [&](const std::vector<double>& v, int c) {
    const int lo = c > 10 ? c - 10 : 1, hi = std::min(c + 10, 30);
    const int first = lo + hi - c - 10, last = lo + hi - c + 10;
    double sum = 0, ss = 0;
    for (int k = first; k <= last; ++k)
      if (k != c) sum += v[k];
    const double m = sum / 20;
    for (int k = first; k <= last; ++k)
      if (k != c) ss += (v[k] - m) * (v[k] - m);
    return (v[c] - m) / std::sqrt(ss / 19);
  };
  for (int c = 1; c <= 30; ++c) {
    EXPECT_NEAR(s2[c], window(pid, c), 0.15) << c;
    EXPECT_NEAR(s3[c], window(score, c), 0.15) << c;
  }
  EXPECT_EQ(trv_test::count_message(S.log, 369), 0);
  // Fewer than 21 chains: the window cannot be placed; message 369 for every
  // chain with a positive score, significances stay -999.0.
  Search T("seqsearch_window_small");
  T.read_db(to_fasta(family_db(8)));
  T.s.write_table = true;
  T.s.window = true;
  T.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
  EXPECT_EQ(trv_test::count_message(T.log, 369), 8);
  for (const auto& r : T.rows()) EXPECT_EQ(r.signi2, -999.0);
}

TEST(SequenceSearchCommand, GroupExpansionAndTargetAlone) {
  const Fasta db = family_db(6);
  Search S("seqsearch_groups");
  S.read_db(to_fasta(db));
  // The two listed chains: the target's own and the next best score.
  S.s.write_table = true;
  S.s.listed = 2;
  S.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
  const auto listed = S.rows();
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_EQ(listed[0].code, "ch1");
  const std::string x = listed[1].code, y = x == "ch3" ? "ch4" : "ch3";
  const std::string groups = S.dir + "/groups.list";
  trv_test::write_file(groups, "ch1 : ch1 " + y + " ch9\n" + x + " : " + x + " " + y + "\nch5 : ch5\n");
  S.s.group_file = groups;
  const std::string dbfile = S.dir + "/db.fa";
  S.s.database_file = dbfile;
  // Keys are all -999.0 (no window, no randomisations): a first cut-off
  // below that accepts the listed chains.
  S.s.cutoff1 = -1000.0f;
  S.s.cutoff2 = 1.0f;
  S.s.listed = 2;
  S.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
  EXPECT_EQ(trv_test::error_status(), 0);
  // ch1's group, then x's without the repeated y; ch9 is not in the file.
  ASSERT_EQ(num_strvals(S.codes), 3);
  EXPECT_EQ(std::string(trim(get_strval(S.codes, 1))), "ch1");
  EXPECT_EQ(std::string(trim(get_strval(S.codes, 2))), y);
  EXPECT_EQ(std::string(trim(get_strval(S.codes, 3))), x);
  EXPECT_EQ(S.nseq, 3);
  EXPECT_EQ(trv_test::count_message(S.log, 371), 1);
  EXPECT_EQ(trv_test::count_message(S.log, 370), 2);
  EXPECT_EQ(S.deleted, 0);
  for (int e = 1; e <= 3; ++e) {
    const int idx = std::stoi(std::string(trim(get_strval(S.codes, e))).substr(2)) - 1;
    std::string letters;
    for (int j = 1; j <= alignment_data.naln; ++j)
      if (alignment_data.ialn(j, e) > 0) letters += alignment_data.caln(j, e);
    EXPECT_EQ(letters, db.seqs[static_cast<size_t>(idx)]) << e;
  }
  // No chain passes: the target alone, with its letters.
  S.s.cutoff1 = 4.0f;
  S.run("tgt", ">tgt\nAC-DEF\n");
  ASSERT_EQ(num_strvals(S.codes), 1);
  EXPECT_EQ(std::string(trim(get_strval(S.codes, 1))), "tgt");
  EXPECT_EQ(alignment_data.naln, 5);
  EXPECT_EQ(std::string(alignment_data.caln.column(1), 5), "ACDEF");
  EXPECT_EQ(alignment_data.nresn(1), 5);
}

TEST(SequenceSearchCommand, BadInputs) {
  const Fasta db = family_db(3);
  Search S("seqsearch_bad");
  S.read_db(to_fasta(db));
  // A missing matrix: nothing changes.
  S.matrix = S.dir + "/missing.mat";
  S.s.matrix_file = S.matrix;
  S.s.write_table = true;
  S.run("ch1", ">ch1\n" + db.seqs[0] + "\n");
  EXPECT_GE(trv_test::error_status(), 1);
  EXPECT_EQ(trv_test::read_file(S.table), "");
  // An empty target: message 366, the search goes on (no positive cell anywhere).
  Search T("seqsearch_empty_target");
  T.read_db(to_fasta(db));
  T.s.write_table = true;
  T.run("tgt", ">tgt\n-\n");
  EXPECT_TRUE(trv_test::has_message(T.log, 366));
  EXPECT_EQ(T.rows().size(), 3u);
  EXPECT_EQ(trv_test::error_status(), 0);
}

// Every row of the table (the log's and "seqsearch.dat") reads back as its
// twelve fields: chains of 1,000 residues and more keep a blank between the
// second length and the identical pairs; shorter ones keep their columns.
TEST(SequenceSearchCommand, TableRowsReadBackAsFields) {
  struct Case {
    int length;
    bool same_columns;  // the rows of the former layout
  };
  for (const Case& c : {Case{999, true}, Case{1024, false}, Case{2500, false}}) {
    SCOPED_TRACE(c.length);
    const std::string seq = seq_test::letters(c.length);
    Search S("seqsearch_fields");
    S.read_db(">same\n" + seq + "\n>short\n" + seq.substr(0, 60) + "\n");
    S.s.write_table = true;
    S.run("tgt", ">tgt\n" + seq + "\n");
    const auto lines = trv_test::lines_of(trv_test::read_file(S.table));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
      std::istringstream in(l);
      std::vector<std::string> f;
      for (std::string w; in >> w;) f.push_back(w);
      ASSERT_EQ(f.size(), 12u) << l;
      EXPECT_EQ(f[1], "tgt");
      EXPECT_EQ(std::stoi(f[3]), c.length) << l;
      if (f[2] == "same") {
        EXPECT_EQ(std::stoi(f[4]), c.length) << l;
        EXPECT_EQ(std::stoi(f[5]), c.length) << l;
        EXPECT_EQ(f[7], "100.0") << l;
      }
      // The log holds the same rows.
      EXPECT_NE(S.log.find(l), std::string::npos) << l;
    }
    if (c.same_columns) {
      EXPECT_EQ(lines[0].substr(0, 43), "   1 tgt        same     999  999 999 100.0") << lines[0];
    }
  }
}

}  // namespace

// The residue capacity of the search must hold the target whatever the
// database holds: its positions are counted before anything is sized.
TEST(SequenceSearchCommand, TargetPositionsAreCountedBeforeSizing) {
  seq_test::fresh();
  seq_test::Dir d("seqsearch_target_positions");
  const std::string fa = d.file("t.fa", ">other\nACD\n>tgt\n" + seq_test::letters(130) + "\n");
  const std::string pir = d.file("t.pir", ">P1;tgt\nsequence:tgt:::::::-1.00:-1.00\n" + seq_test::letters(40) +
                                              "--" + seq_test::letters(7) + "*\n");
  int a = -1, b = -1, c = -1;
  trv_test::logged([&] {
    a = target_positions(11, 13, fa, "tgt", PirReadOptions{});
    b = target_positions(11, 13, pir, "tgt", PirReadOptions{});
    c = target_positions(11, 13, fa, "missing", PirReadOptions{});
  });
  EXPECT_EQ(a, 130);
  EXPECT_EQ(b, 49);
  EXPECT_EQ(c, 0);
}
