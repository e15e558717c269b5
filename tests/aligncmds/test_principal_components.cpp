// Principal coordinates of a labelled distance matrix: the report, the
// coordinates file, the degenerate cases and numpy's classical scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aligncmds/principal_components.h"
#include "test_support.h"

using namespace trv;
using trv_test::lines_of;

namespace {

// Builds the matrix text as a count line, then one row per label: the label cut or padded to ten
// characters, then each distance as " %.6f". For example, label "a" with row {0, 1} gives "a" plus
// nine spaces, then " 0.000000 1.000000". Returns the path the text was written to.
std::string matrix_file(const std::string& dir, const std::string& name, const std::vector<std::string>& labels,
                        const std::vector<std::vector<double>>& d) {
  std::string s = std::to_string(labels.size()) + "\n";
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string lab = labels[i];
    // resize pads short labels with spaces and truncates any label longer than ten characters, so
    // every row's numbers start in the same column.
    lab.resize(10, ' ');
    s += lab;
    // The row's length is taken from d[i] as given and is not checked against the label count, so
    // a caller can write a ragged matrix on purpose.
    for (const double x : d[i]) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.6f", x);
      s += buf;
    }
    s += "\n";
  }
  const std::string path = dir + "/" + name;
  trv_test::write_file(path, s);
  return path;
}

// The lines of the log after the one that equals `title`.
std::vector<std::string> after(const std::string& log, const std::string& title, size_t count) {
  const std::vector<std::string> l = lines_of(log);
  // Only the first line equal to `title` counts. The end is clamped to the log's length, so fewer
  // than `count` lines come back when the log ends early.
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] == title) return std::vector<std::string>(l.begin() + static_cast<long>(i) + 1,
                                                       l.begin() + static_cast<long>(std::min(l.size(), i + 1 + count)));
  // Empty when the title never appears, so the callers' size assertions fail and print the whole
  // log.
  return {};
}

}  // namespace

// Three points on a line (distances 1, 1, 2): one axis carries all the
// variance, the second coordinate is 0 and the distances are recreated.
TEST(PrincipalComponents, CollinearPointsNeedOneAxis) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("pcoord_line");
  // With d(a,b)=1, d(b,c)=1 and d(a,c)=2, b lies exactly between a and c, so the points fit on one
  // line.
  const std::string f = matrix_file(dir, "line.mat", {"a", "b", "c"}, {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}});
  const std::string out = dir + "/line.dat";
  // Starts at -1 so that a lambda that never assigns it fails the assertion.
  int st = -1;
  const std::string log = trv_test::logged([&] { st = principal_components(11, 6, 14, f, out, 2); });
  ASSERT_EQ(st, 0) << log;
  const std::vector<std::string> eig = after(log, "   #        Eigenvalue Fract.of variance  Cumul.fract.var.", 3);
  ASSERT_EQ(eig.size(), 3u) << log;
  // With the points at -1, 0 and 1, the eigenvalue is 1+0+1 = 2. It carries the whole variance, so
  // both the fraction and the cumulative fraction are 1.
  EXPECT_EQ(eig[0], "   1          2.000000          1.000000          1.000000");
  const std::vector<std::string> file = lines_of(trv_test::read_file(out));
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[0], "#COLUMNS N S N N");
  EXPECT_EQ(file[1], "#  # LABEL         COORDINATES");
  // Points at -1, 0, 1 along the axis (its sign is the solver's).
  for (int i = 0; i < 3; ++i) {
    // substr(18) skips the index field and the quoted label: "   1 'a         ' " is 4 + 1 + 12 +
    // 1 = 18 characters.
    std::istringstream in(file[static_cast<size_t>(i + 2)].substr(18));
    // The 99 defaults make a missing coordinate fail both checks instead of reading as 0.
    double x = 99, y = 99;
    in >> x >> y;
    // Only the magnitude is compared, so either sign of the axis passes: the middle point b sits
    // at 0 and the two ends sit at distance 1.
    EXPECT_NEAR(std::fabs(x), i == 1 ? 0.0 : 1.0, 1e-4) << file[static_cast<size_t>(i + 2)];
    // Exact equality: the unused second axis must be printed as zero, not as a tiny residue.
    EXPECT_EQ(y, 0.0);
  }
  EXPECT_EQ(file[2].substr(0, 18), "   1 'a         ' ");
  // The recreated matrix equals the given one: the difference is 0.
  const std::vector<std::string> diff = after(log, "Difference between the two matrices:", 4);
  ASSERT_EQ(diff.size(), 4u) << log;
  // Row 0 is skipped. From row 1 on, substr(4) drops the row number, and only spaces, zeros,
  // points and minus signs may remain, so every entry is some form of 0, including -0.
  for (size_t r = 1; r < 4; ++r)
    for (const char c : diff[r].substr(4)) EXPECT_TRUE(c == ' ' || c == '0' || c == '.' || c == '-') << diff[r];
}

// All distances 0: no variance; fractions are 0, not undefined.  One point:
// one dimension.
TEST(PrincipalComponents, DegenerateMatrices) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("pcoord_zero");
  // Two coincident points give a total variance of 0.
  const std::string f = matrix_file(dir, "zero.mat", {"a", "b"}, {{0, 0}, {0, 0}});
  const std::string log = trv_test::logged([&] { EXPECT_EQ(principal_components(11, 6, 14, f, dir + "/z.dat", 2), 0); });
  const std::vector<std::string> eig = after(log, "   #        Eigenvalue Fract.of variance  Cumul.fract.var.", 2);
  ASSERT_EQ(eig.size(), 2u) << log;
  // The fraction would be 0/0, and the report must print 0 rather than nan.
  EXPECT_EQ(eig[0], "   1          0.000000          0.000000          0.000000");
  EXPECT_EQ(eig[1], "   2          0.000000          0.000000          0.000000");
  const std::string f1 = matrix_file(dir, "one.mat", {"solo"}, {{0}});
  const std::string log1 = trv_test::logged([&] { EXPECT_EQ(principal_components(11, 6, 14, f1, dir + "/one.dat", 2), 0); });
  // A single point yields one dimension even though 2 were requested.
  EXPECT_NE(log1.find("Reduced number of dimensions         :      1"), std::string::npos) << log1;
  EXPECT_EQ(lines_of(trv_test::read_file(dir + "/one.dat")).back(), "   1 'solo      '     0.0000");
}

// A faulty matrix file: its message, and no coordinates file.
TEST(PrincipalComponents, BadMatrixWritesNothing) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("pcoord_bad");
  // The header promises 2 rows but only one row with two values follows.
  trv_test::write_file(dir + "/bad.mat", "2\na         0.0 1.0\n");
  int st = -1;
  const std::string log = trv_test::logged([&] { st = principal_components(11, 6, 14, dir + "/bad.mat", dir + "/bad.dat", 2); });
  EXPECT_EQ(st, 1);
  // The status is 1 and message 761 is logged. No report header is printed, and the coordinates
  // file reads back as empty.
  EXPECT_TRUE(trv_test::has_message(log, 761)) << log;
  EXPECT_EQ(log.find("Principal components"), std::string::npos) << log;
  EXPECT_EQ(trv_test::read_file(dir + "/bad.dat"), "");
}

// Random points in 2 and 4 dimensions: eigenvalues and coordinates as
// numpy's classical scaling gives them.
TEST(PrincipalComponents, AgreesWithNumpyClassicalScaling) {
  // The reference values come from a Python script, so the test is skipped when the interpreter
  // cannot import numpy.
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy missing";
  const std::string oracle = std::string(TRV_SOURCE_DIR) + "/tests/aligncmds/mds_oracle.py";
  const std::string dir = trv_test::temp_dir("pcoord_numpy");
  // A fixed seed keeps the random points, and so every tolerance below, reproducible.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  for (const auto& [dim, n] : {std::pair{2, 5}, std::pair{4, 12}}) {
    {
      trv_test::fresh_status();
      std::vector<std::vector<double>> p(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(dim)));
      for (auto& q : p)
        for (double& x : q) x = u(rng);
      std::vector<std::vector<double>> d(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
      std::vector<std::string> labels;
      for (int i = 0; i < n; ++i) {
        labels.push_back("pt" + std::to_string(i + 1));
        for (int j = 0; j < n; ++j) {
          double s = 0;
          // Exact Euclidean distances, so the matrix embeds in `dim` dimensions and classical
          // scaling recovers it.
          for (int k = 0; k < dim; ++k) s += std::pow(p[static_cast<size_t>(i)][static_cast<size_t>(k)] - p[static_cast<size_t>(j)][static_cast<size_t>(k)], 2);
          d[static_cast<size_t>(i)][static_cast<size_t>(j)] = std::sqrt(s);
        }
      }
      const std::string name = "r" + std::to_string(dim) + "_" + std::to_string(n);
      const std::string f = matrix_file(dir, name + ".mat", labels, d);
      const std::string out = dir + "/" + name + ".dat";
      const std::string log = trv_test::logged([&] { ASSERT_EQ(principal_components(11, 6, 14, f, out, 2), 0); });
      int status = 0;
      const std::vector<std::string> ref = lines_of(trv_test::run_capture("/usr/bin/python3 " + oracle + " " + f, &status));
      ASSERT_EQ(status, 0);
      // The oracle prints one line of eigenvalues, then one coordinate line per point.
      ASSERT_EQ(ref.size(), static_cast<size_t>(n + 1));
      std::vector<double> w;
      {
        std::istringstream in(ref[0]);
        double x;
        while (in >> x) w.push_back(x);
      }
      const std::vector<std::string> eig = after(log, "   #        Eigenvalue Fract.of variance  Cumul.fract.var.", static_cast<size_t>(n));
      ASSERT_EQ(eig.size(), static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        // Columns 4 to 21 hold the eigenvalue field of a row such as "   1          2.000000".
        const double e = std::stod(eig[static_cast<size_t>(i)].substr(4, 18));
        // The tolerance scales with the largest eigenvalue. With 12 points in 4 dimensions the
        // trailing eigenvalues are near zero, and an absolute relative bound on them would be
        // meaningless.
        EXPECT_NEAR(e, w[static_cast<size_t>(i)], 1e-4 * w[0]) << name << " eigenvalue " << i + 1;
      }
      // Coordinates, each axis up to its sign.
      const std::vector<std::string> file = lines_of(trv_test::read_file(out));
      ASSERT_EQ(file.size(), static_cast<size_t>(n + 2));
      // Both arrays hold the first two coordinates of each point, interleaved as point i, axis k
      // at 2*i+k.
      std::vector<double> a(static_cast<size_t>(2 * n)), b(static_cast<size_t>(2 * n));
      for (int i = 0; i < n; ++i) {
        std::istringstream mine(file[static_cast<size_t>(i + 2)].substr(18)), theirs(ref[static_cast<size_t>(i + 1)]);
        for (int k = 0; k < 2; ++k) {
          mine >> a[static_cast<size_t>(2 * i + k)];
          theirs >> b[static_cast<size_t>(2 * i + k)];
        }
      }
      for (int k = 0; k < 2; ++k) {
        // Starts from point 1's entry on axis k, then moves to whichever reference coordinate has
        // the largest magnitude.
        size_t big = static_cast<size_t>(k);
        for (int i = 0; i < n; ++i)
          if (std::fabs(b[static_cast<size_t>(2 * i + k)]) > std::fabs(b[big])) big = static_cast<size_t>(2 * i + k);
        // The sign is taken where the reference value is largest, so a near-zero coordinate cannot
        // decide whether the axis is flipped.
        const double sign = a[big] * b[big] < 0 ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i)
          EXPECT_NEAR(a[static_cast<size_t>(2 * i + k)], sign * b[static_cast<size_t>(2 * i + k)], 1e-3)
              << name << " point " << i + 1 << " axis " << k + 1;
      }
    }
  }
}
