// The shipped feature tables (lib/kdt_files.lib with the definitions of
// KDT_INI): each prepares without a message above level 2 and has level
// class 2; an independent Python reader of the text form finds the same
// cells; every probability row the derivation can read is non-negative and
// sums to 1; the identity feature matters (identities 0.3 and 0.8 read
// different rows).  Skipped while the library ships no tables.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/checks.h"
#include "data/scalars.h"
#include "libfiles/mainchain.h"
#include "libfiles/restraint_libs.h"
#include "restraints/feature_precalc.h"
#include "restraints/feature_tables.h"
#include "restraints/template_statistics.h"
#include "shell/library_list.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

// Line t of the shipped list: table and bin file (names without a directory
// are beside the list); empty when the list names none.
bool shipped(int t, std::string& table, std::string& bins) {
  // Blank lines and lines starting with '#' are skipped, so t counts entries rather than physical
  // lines.
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(trv_test::lib_file("kdt_files.lib")));
  int k = 0;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == '#') continue;
    if (++k != t) continue;
    std::istringstream w(l);
    std::string a, b;
    // The first two words of an entry are read and ignored; words three and four are the table and
    // its bin file.
    w >> a >> b >> table >> bins;
    // A missing table word, or "-" in either place, means the entry names no table.
    if (table.empty() || table == "-" || bins == "-") return false;
    // Relative names are resolved through lib_file; names starting with '/' are kept as they are.
    if (table[0] != '/') table = trv_test::lib_file(table);
    if (bins[0] != '/') bins = trv_test::lib_file(bins);
    return true;
  }
  // Also reached when t is past the last entry.
  return false;
}

std::string ini_file() {
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(trv_test::lib_file("libs.lib.in")))) {
    std::istringstream w(l);
    std::string key, value;
    w >> key >> value;
    if (key == "KDT_INI") {
      // Only the part after the last '/' of the KDT_INI value is kept, so the table is found
      // through lib_file whatever directory libs.lib.in names.
      const size_t p = value.find_last_of('/');
      return trv_test::lib_file(p == std::string::npos ? value : value.substr(p + 1));
    }
  }
  // No KDT_INI line gives an empty name, and SetUp then skips every test.
  return "";
}

class ShippedTableRows : public ::testing::Test {
 public:
  void SetUp() override {
    trv_test::fresh_status(99);
    trv_test::read_residue_types();
    std::string t, b;
    // Both the first list entry and the INI file are needed; otherwise all tests of this fixture
    // are skipped.
    if (!shipped(1, t, b) || ini_file().empty()) GTEST_SKIP() << "no feature tables shipped";
    trv_test::logged([] {
      rdcorvel(11, trv_test::lib_file("mnchdef.lib"), mainchain_class_maps);
      rdresgrp(11, trv_test::lib_file("resgrp.lib"), residue_group_library);
    });
  }
};

// Reference weights: every bin possible.
const std::vector<float> all_possible(MRNGCORR, 1.0f);

// One probability row of the prepared table for the bins of the independent
// features (by dimension).
std::vector<float> row_of(const std::vector<int>& indep) {
  const FeatureTable& t = feature_table;
  const PreparedTable& p = prepared_table;
  // The bins reach classify through this static because classify must stay captureless. The unary
  // + at the getpdf call turns it into a plain function pointer, which a capturing lambda could
  // not become. Each call of row_of overwrites the static.
  static std::vector<int> fixed;
  fixed = indep;
  PdfTableView v;
  v.ndim = p.nfeat;
  const size_t n = static_cast<size_t>(p.nfeat);
  // The table arrays count from 1, so each view starts at data() + 1 and covers nfeat entries.
  v.start = std::span<const int>(t.start.data() + 1, n);
  v.step = std::span<const int>(t.step.data() + 1, n);
  v.end = std::span<const int>(t.end.data() + 1, n);
  v.stride = std::span<const int>(p.strides.data() + 1, n);
  v.position = std::span<const int>(p.positions.data() + 1, n);
  v.cells = t.values;
  std::vector<int> bins(n, 0);
  // The row is prefilled with -1, so any cell that getpdf leaves unwritten fails the non-negative
  // check.
  std::vector<float> row(static_cast<size_t>(p.ndep_bins), -1.0f);
  auto classify = [](const PdfCase&, const PdfTableView& table, std::span<int> b, bool& out) {
    // The bin of independent dimension e is stored at the slot named by its position. The last
    // dimension is left for getpdf to run over as the row.
    for (int e = 0; e + 1 < table.ndim; ++e) b[static_cast<size_t>(table.position[static_cast<size_t>(e)] - 1)] =
        fixed[static_cast<size_t>(e)];
    out = false;
  };
  getpdf(PdfCase{}, all_possible, v, bins, row, p.ndep_bins, +classify);
  return row;
}

TEST_F(ShippedTableRows, PrepareCleanlyAndRowsAreDistributions) {
  for (int type = 1; type <= 9; ++type) {
    std::string table, bins;
    ASSERT_TRUE(shipped(type, table, bins)) << type;
    int st = 1;
    const std::string log =
        trv_test::logged([&] { st = initusekdt(11, table, bins, ini_file(), "CA", "CA", 1); });
    ASSERT_EQ(st, 0) << table << "\n" << log;
    EXPECT_EQ(log.find("W> "), std::string::npos) << table << "\n" << log;
    EXPECT_EQ(log.find("E> "), std::string::npos) << table << "\n" << log;
    EXPECT_EQ(feature_table_definitions().level_class, 2) << table;
    EXPECT_LE(prepared_table.ncells, MAXELEMS);
    // Every row over the used ranges of the independent features.
    const PreparedTable& p = prepared_table;
    const int n = p.nindep;
    // tuple walks every combination of independent bins, from each feature's start to its end in
    // steps of its step.
    std::vector<int> tuple(static_cast<size_t>(n)), starts(tuple.size()), limits(tuple.size()), steps(tuple.size());
    for (int e = 1; e <= n; ++e) {
      const size_t u = static_cast<size_t>(e - 1);
      tuple[u] = starts[u] = feature_table.start[static_cast<size_t>(e)];
      limits[u] = feature_table.end[static_cast<size_t>(e)];
      steps[u] = feature_table.step[static_cast<size_t>(e)];
    }
    int rows = 0, bad = 0;
    const std::string rows_log = trv_test::logged([&] {
      // A do-while loop checks the first tuple before advancing. next_index_tuple returning true
      // ends the walk.
      do {
        const std::vector<float> r = row_of(tuple);
        double sum = 0.0;
        bool negative = false;
        for (float x : r) {
          sum += x;
          negative = negative || x < 0.0f;
        }
        // A row is bad if any value is negative or its double sum is more than 1e-5 away from 1.
        if (negative || std::fabs(sum - 1.0) > 1e-5) ++bad;
        ++rows;
      } while (!next_index_tuple(tuple, starts, limits, steps, n));
    });
    EXPECT_EQ(rows_log.find("W> "), std::string::npos) << table;
    EXPECT_EQ(bad, 0) << table << ": " << bad << " of " << rows << " rows";
    // The number of rows visited must equal the cells divided by the stored bins of the last
    // dimension, so each row is read once.
    EXPECT_EQ(rows, prepared_table.ncells / prepared_table.stored_bins[static_cast<size_t>(p.nfeat)]) << table;
  }
}

TEST_F(ShippedTableRows, PythonReaderFindsTheSameCells) {
  for (int type : {1, 4, 9}) {
    std::string table, bins;
    ASSERT_TRUE(shipped(type, table, bins));
    FeatureTable t;
    // rdkdt fills a local FeatureTable from the text form, separately from the prepared global
    // table.
    trv_test::logged([&] { ASSERT_EQ(rdkdt(11, table, "FORMATTED", t), 0); });
    // The cells as Python reads them: the lines after the start marker.
    const std::string py =
        "import sys\n"
        "lines=open(sys.argv[1]).read().split('\\n')\n"
        "k=[i for i,l in enumerate(lines) if 'KDT TABLE START:' in l][0]\n"
        "n=int(lines[k][16:25])\n"
        "print(n, repr(sum(float(x) for x in lines[k+1:k+1+n])), *lines[k+1:k+1+n])\n";
    const std::string dir = trv_test::temp_dir("shipped_py");
    trv_test::write_file(dir + "/r.py", py);
    // The script takes the cell count from columns 16..24 of the marker line and prints the count,
    // a sum and then the cells themselves.
    std::istringstream out(trv_test::run_capture("/usr/bin/python3 " + dir + "/r.py " + table));
    int n = 0;
    double sum = 0.0;
    out >> n >> sum;
    ASSERT_EQ(n, t.nelems) << table;
    ASSERT_EQ(static_cast<int>(t.values.size()), n);
    for (int c = 0; c < n; ++c) {
      float v = 0.0f;
      out >> v;
      // Equality is exact because both readers parse the same decimal text into a float.
      ASSERT_EQ(t.values[static_cast<size_t>(c)], v) << table << " cell " << c + 1;
    }
  }
}

TEST_F(ShippedTableRows, IdentityChangesTheRow) {
  std::string table, bins;
  ASSERT_TRUE(shipped(1, table, bins));
  trv_test::logged([&] { ASSERT_EQ(initusekdt(11, table, bins, ini_file(), "CA", "CA", 1), 0); });
  const FeatureDefinitions& d = feature_table_definitions();
  const PreparedTable& p = prepared_table;
  int id = 0;
  for (int e = 1; e <= p.nindep; ++e)
    if (p.features[static_cast<size_t>(e)] == 15) id = e;
  ASSERT_GT(id, 0) << "the phi table has an identity feature";
  // bin_of places an identity value in its bin using the lower and upper limits that the
  // definitions give for feature 15.
  auto bin_of = [&](float s) {
    return iclsbin(s, std::span<const float>(d.lower[15].data() + 1, MAXRNG),
                   std::span<const float>(d.upper[15].data() + 1, MAXRNG), d.nbins[15] - 1);
  };
  // Alanine on both sides, template class 1.
  std::vector<int> low, high;
  for (int e = 1; e <= p.nindep; ++e) {
    const int f = p.features[static_cast<size_t>(e)];
    // Every feature other than identity is fixed at bin 1; only the identity bin differs between
    // low and high.
    const int b = f == 15 ? 0 : f == 1 || f == 2 ? 1 : 1;
    low.push_back(f == 15 ? bin_of(0.3f) : b);
    high.push_back(f == 15 ? bin_of(0.8f) : b);
  }
  // If 0.3 and 0.8 fell into the same bin, the two rows would be equal for a trivial reason, so
  // the test stops here.
  ASSERT_NE(low[static_cast<size_t>(id - 1)], high[static_cast<size_t>(id - 1)]);
  std::vector<float> a, b;
  trv_test::logged([&] {
    a = row_of(low);
    b = row_of(high);
  });
  double diff = 0.0;
  // diff is the sum of absolute differences between the two rows.
  for (size_t k = 0; k < a.size(); ++k) diff += std::fabs(a[k] - b[k]);
  EXPECT_GT(diff, 1e-3);
  // The higher identity trusts the template's class more.
  EXPECT_GT(b[0], a[0]);
}

}  // namespace
