// Schedule files: reading (dash line, "#" ends a section, missing factors,
// rounding, the step limit, blank and short lines, a failed read changes
// nothing), writing and reading back, the global factors; the sections of
// the schedule library and the cut of MAKE_SCHEDULE.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "energy/schedule.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

// Number of factor groups in each step; factor rows are read at indices 1..G.
constexpr int G = 35;

// The method is passed as a double so that a value such as 2.5 can test rounding; the factors
// follow in group order 1..G.
std::string step_line(int i, double method, int span, const std::vector<double>& f) {
  std::string s = std::to_string(i) + " " + std::to_string(method) + " " + std::to_string(span);
  for (double v : f) s += " " + std::to_string(v);
  return s + "\n";
}

// The numbers of the messages of a log, the opening announcements left out.
std::vector<int> messages(const std::string& log) {
  std::vector<int> v;
  // Numbers stay in log order with duplicates kept, so a test can compare the whole sequence, for
  // example {222, 222}.
  for (int m : trv_test::message_numbers(log))
    if (m != 224) v.push_back(m);
  return v;
}

std::vector<double> factors(double v, int n = G) { return std::vector<double>(static_cast<size_t>(n), v); }

// The dash line is 221 characters long, which is 6 * G + 11, the length write_schedule produces. A
// file without a dash line fails with 221.
std::string header() { return "# MTH NRNG ...\n" + std::string(221, '-') + "\n"; }

struct Read {
  int status;
  OptimizationSchedule s;
  std::string log;
};

// An empty global list leaves the factors as read, as the 0.25 in the first test shows.
Read read_text(const std::string& text, std::vector<float> global = {}) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("schedule");
  trv_test::write_file(dir + "/s.sch", text);
  Read r;
  // These presets must survive a failed read; a successful read replaces them, so method[1]
  // becomes 1 in the first test.
  r.s.nsteps = 7;  // an earlier schedule
  r.s.method[1] = 9;
  // The status and everything read_schedule logs are both kept for the checks.
  r.log = trv_test::logged([&] { r.status = read_schedule(11, dir + "/s.sch", r.s, G, global); });
  return r;
}

}  // namespace

TEST(Schedule, ReadsStepsUpToTheNextHashLine) {
  std::vector<double> f = factors(1.0);
  f[4] = 0.25;
  // Layout: a stray line, the two header lines, step 1, a blank line, step 2, then a # line that
  // ends the section, so step 3 is never read.
  const Read r = read_text("anything before\n" + header() + step_line(1, 1, 4, f) + "\n" + step_line(2, 2.5, 9999, f) +
                           "#SCHEDULE next\n" + step_line(3, 1, 5, f));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.s.nsteps, 2);           // the blank line is skipped, "#" ends the schedule
  EXPECT_EQ(r.s.method[1], 1);
  EXPECT_EQ(r.s.method[2], 3);        // 2.5 rounds away from zero
  // A span is stored as a pair, with 0 first and the file's number second.
  EXPECT_EQ(r.s.span[1][0], 0);
  EXPECT_EQ(r.s.span[1][1], 4);
  EXPECT_EQ(r.s.span[2][1], 9999);
  // Groups are 1-based, so f[4] of the vector lands in group 5.
  EXPECT_FLOAT_EQ(r.s.factor[2][5], 0.25f);
  EXPECT_FLOAT_EQ(r.s.factor[2][35], 1.0f);
  EXPECT_TRUE(messages(r.log).empty()) << r.log;
}

TEST(Schedule, ShortLinesAndTheStepLimit) {
  struct Case {
    std::string name, body;
    int steps;
    std::vector<int> messages;
  };
  std::string fifty, fiftyone;
  // fifty gets steps 1-50 and fiftyone gets step 51. The next line turns fiftyone into the 52-step
  // text, so the reader stops at 50 and logs a single 223.
  for (int i = 1; i <= 51; ++i) (i <= 50 ? fifty : fiftyone) += step_line(i, 1, i, factors(0.5));
  fiftyone = fifty + fiftyone + step_line(52, 1, 52, factors(0.5));
  // A line with a method and span but no factors still becomes a step and is reported with 222. In
  // the two-number case both lines are reported and only one step results.
  const std::vector<Case> cases = {
      {"three numbers", "1 1 10\n", 1, {222}},
      {"two numbers", "1 1\n2 1 20 0.5\n", 1, {222, 222}},
      {"fifty steps", fifty, 50, {}},
      {"fifty-two steps", fiftyone, 50, {223}},
  };
  for (const Case& c : cases) {
    const Read r = read_text(header() + c.body);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.s.nsteps, c.steps) << c.name;
    EXPECT_EQ(messages(r.log), c.messages) << c.name << "\n" << r.log;
  }
  // With global factors of 2.0, a step line that gives no factors ends up with 2.0 in every group.
  const Read three = read_text(header() + "1 3 10\n", std::vector<float>(G, 2.0f));
  for (int g = 1; g <= G; ++g) EXPECT_FLOAT_EQ(three.s.factor[1][static_cast<size_t>(g)], 2.0f) << g;
  EXPECT_EQ(three.s.method[1], 3);
  // Message 222 names the file and the line.
  const Read two = read_text(header() + "1 1\n");
  EXPECT_NE(two.log.find("s.sch"), std::string::npos) << two.log;
  EXPECT_NE(two.log.find("line       3"), std::string::npos) << two.log;
}

TEST(Schedule, AFailedReadChangesNothing) {
  // With no dash line the read logs only 221, returns a nonzero status, and leaves the presets 7
  // and 9 in place.
  const Read nodash = read_text("# header only\n1 1 10 1.0\n");
  EXPECT_NE(nodash.status, 0);
  EXPECT_EQ(messages(nodash.log), std::vector<int>{221});
  EXPECT_EQ(nodash.s.nsteps, 7);
  EXPECT_EQ(nodash.s.method[1], 9);
  trv_test::fresh_status();
  OptimizationSchedule s;
  s.nsteps = 3;
  const std::string log =
      trv_test::logged([&] { EXPECT_NE(read_schedule(11, "/nonexistent/dir/x.sch", s, G, {}), 0); });
  EXPECT_EQ(s.nsteps, 3);
}

TEST(Schedule, WrittenFileReadsBackToThreeDecimals) {
  trv_test::fresh_status();
  OptimizationSchedule s;
  s.nsteps = 3;
  for (int i = 1; i <= 3; ++i) {
    // Step 2 uses method 3 and the others use 1, so the method column is seen to vary.
    s.method[static_cast<size_t>(i)] = i == 2 ? 3 : 1;
    s.span[static_cast<size_t>(i)] = {0, 10 * i};
    // Factors such as 0.12345 carry more than three decimals, so reading them back shows the
    // rounding the writer applies.
    for (int g = 1; g <= G; ++g)
      s.factor[static_cast<size_t>(i)][static_cast<size_t>(g)] =
          0.12345f * static_cast<float>(g) / static_cast<float>(i);
  }
  const std::string dir = trv_test::temp_dir("schedule_write");
  trv_test::logged([&] { ASSERT_EQ(write_schedule(14, dir + "/w.sch", s, G), 0); });
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(dir + "/w.sch"));
  ASSERT_EQ(lines.size(), 5u);
  // The header line is 10 + 6 * 35 = 220 characters, one fewer than the dash line below it.
  EXPECT_EQ(lines[0].size(), static_cast<size_t>(10 + 6 * G));
  EXPECT_EQ(lines[0].substr(0, 16), "# MTH NRNG     1");
  EXPECT_EQ(lines[1], std::string(6 * G + 11, '-'));
  // Step-line columns: the index is 2 wide, the method 3 wide and the span 5 wide, followed by a
  // space.
  EXPECT_EQ(lines[3].substr(0, 11), " 2  3   20 ");
  OptimizationSchedule back;
  std::vector<float> twice(G, 2.0f);
  // Reading back with global factors of 2.0 doubles each rounded factor: 0.12345 is written as
  // 0.123 and read as 0.246.
  trv_test::logged([&] { ASSERT_EQ(read_schedule(11, dir + "/w.sch", back, G, twice), 0); });
  ASSERT_EQ(back.nsteps, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(back.method[static_cast<size_t>(i)], s.method[static_cast<size_t>(i)]);
    EXPECT_EQ(back.span[static_cast<size_t>(i)][1], 10 * i);
    for (int g = 1; g <= G; ++g) {
      const float want = 2.0f * std::round(1000.0f * s.factor[static_cast<size_t>(i)][static_cast<size_t>(g)]) / 1000.0f;
      EXPECT_NEAR(back.factor[static_cast<size_t>(i)][static_cast<size_t>(g)], want, 1e-5) << i << " " << g;
    }
  }
  // The scaled factors are written: reading the new file scales them again.
  trv_test::logged([&] { ASSERT_EQ(write_schedule(14, dir + "/w2.sch", back, G), 0); });
  OptimizationSchedule again;
  trv_test::logged([&] { ASSERT_EQ(read_schedule(11, dir + "/w2.sch", again, G, twice), 0); });
  // On the second round trip, 0.246 is written and doubled again to 0.492, which is four times
  // 0.123.
  EXPECT_NEAR(again.factor[1][1], 4.0f * 0.123f, 1e-5);
}

TEST(Schedule, MakeScheduleCutsMovesAndScales) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("make_schedule");
  // The library has three sections, each a #SCHEDULE line with an optional number, the header and
  // step lines. q picks a section by its position in the file.
  std::string lib = "#SCHEDULE  2 first\n" + header() + step_line(1, 1, 9999, factors(9.0));
  std::string second = "#SCHEDULE  3 second\n" + header();
  // The second section has ten steps with spans 10..100, and every factor equals its step number,
  // so a factor shows which file step it came from.
  for (int i = 1; i <= 10; ++i) second += step_line(i, i == 10 ? 3 : 1, i * 10, factors(i));
  lib += second + "#SCHEDULE    blank count\n" + header() + step_line(1, 1, 5, factors(1.0)) +
         step_line(2, 1, 9999, factors(2.0)) + step_line(3, 1, 9999, factors(3.0));
  trv_test::write_file(dir + "/schedule.lib", lib);
  struct Case {
    std::string name;
    int q, nres;
    std::vector<int> steps_from;  // the file step whose factors each step ends with
    int n;
  };
  // With nres 35 the cut keeps the steps up to span 40, the first span beyond 35. With nres 500
  // all ten steps stay.
  const std::vector<Case> cases = {
      {"cut to 4, T = 3", 2, 35, {1, 2, 9, 10}, 4},  // steps 4, 3 from 10, 9; step 2 keeps its own
      {"nothing beyond the model", 2, 500, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10},
      {"first section", 1, 10, {9}, 1},
      {"blank T moves nothing", 3, 5, {1, 2, 3}, 3},
  };
  for (const Case& c : cases) {
    OptimizationSchedule s;
    std::vector<float> f(G, 1.0f);
    // Group 5 of the global factors is 0.5, so the checks on group 5 show that the library factors
    // are scaled after they are picked.
    f[4] = 0.5f;
    const std::string log = trv_test::logged(
        [&] { EXPECT_EQ(make_schedule(11, dir + "/schedule.lib", c.q, s, G, c.nres, f), 0) << c.name; });
    ASSERT_EQ(s.nsteps, c.n) << c.name << log;
    for (int i = 1; i <= c.n; ++i) {
      float want = static_cast<float>(c.steps_from[static_cast<size_t>(i - 1)]);
      // The first section is a single step with every factor 9.
      EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(i)][1], c.q == 1 ? 9.0f : want) << c.name << " step " << i;
      EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(i)][5], 0.5f * (c.q == 1 ? 9.0f : want)) << c.name;
    }
    if (c.q == 2) {
      // Step n keeps its own span, n * 10, even when its factors come from a later file step.
      EXPECT_EQ(s.span[static_cast<size_t>(c.n)][1], c.n * 10) << c.name;  // spans are not moved
    }
  }
  // A missing section or library: 608, the schedule unchanged.
  for (const std::string& file : {dir + "/schedule.lib", dir + "/none.lib", std::string()}) {
    OptimizationSchedule s;
    s.nsteps = 5;
    const std::string log =
        trv_test::logged([&] { EXPECT_NE(make_schedule(11, file, 4, s, G, 10, {}), 0); });
    EXPECT_EQ(s.nsteps, 5);
    EXPECT_TRUE(trv_test::has_message(log, 608)) << log;
  }
}

TEST(Schedule, ShippedLibrarySections) {
  trv_test::fresh_status();
  OptimizationSchedule s;
  trv_test::logged(
      [&] { ASSERT_EQ(make_schedule(11, trv_test::lib_file("schedule.lib"), 1, s, G, 76, {}), 0); });
  // Spans grow to the first one beyond 76 residues; the soft spheres come
  // in over the last three steps.
  ASSERT_GE(s.nsteps, 4);
  EXPECT_GT(s.span[static_cast<size_t>(s.nsteps)][1], 76);
  EXPECT_LE(s.span[static_cast<size_t>(s.nsteps - 1)][1], 76);
  EXPECT_FLOAT_EQ(s.factor[1][5], 0.01f);
  EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(s.nsteps - 2)][5], 0.1f);
  EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(s.nsteps)][5], 1.0f);
  EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(s.nsteps)][1], 1.0f);
  // The main-chain template distances (CA-CA 9, N-O 10) weigh three times
  // in every step; the side-chain ones (23) once.
  for (int k = 1; k <= s.nsteps; ++k) {
    EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(k)][9], 3.0f) << k;
    EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(k)][10], 3.0f) << k;
    EXPECT_FLOAT_EQ(s.factor[static_cast<size_t>(k)][23], 1.0f) << k;
  }
  OptimizationSchedule r;
  trv_test::logged(
      [&] { ASSERT_EQ(make_schedule(11, trv_test::lib_file("schedule.lib"), 2, r, G, 76, {}), 0); });
  // Section 2 of the shipped library has two steps, method 3 then method 1, and the first has span
  // 9999.
  ASSERT_EQ(r.nsteps, 2);
  EXPECT_EQ(r.method[1], 3);
  EXPECT_EQ(r.method[2], 1);
  EXPECT_EQ(r.span[1][1], 9999);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_FLOAT_EQ(r.factor[static_cast<size_t>(k)][9], 3.0f) << k;
    EXPECT_FLOAT_EQ(r.factor[static_cast<size_t>(k)][10], 3.0f) << k;
    EXPECT_FLOAT_EQ(r.factor[static_cast<size_t>(k)][2], 1.0f) << k;
  }
  // The road's last pass: conjugate gradients with the chain's
  // stereochemistry (bonds, angles, impropers, omega) weighed four times,
  // everything else (the template distances too) once.
  OptimizationSchedule f;
  trv_test::logged(
      [&] { ASSERT_EQ(make_schedule(11, trv_test::lib_file("schedule.lib"), 3, f, G, 76, {}), 0); });
  ASSERT_EQ(f.nsteps, 1);
  EXPECT_EQ(f.method[1], 1);
  EXPECT_EQ(f.span[1][1], 9999);
  for (int g = 1; g <= G; ++g)
    EXPECT_FLOAT_EQ(f.factor[1][static_cast<size_t>(g)], g == 1 || g == 2 || g == 4 || g == 13 ? 4.0f : 1.0f) << g;
}

// Whatever a schedule holds is written so that it reads back; a negative
// factor is refused where it enters (the file, or GROUP_SCALE_FACTORS).
TEST(Schedule, ExtremeValuesReadBackOrAreRefusedOnReading) {
  struct Case {
    std::string name;
    int method, span;
    float factor;
  };
  const std::vector<Case> written = {
      {"factor ten", 1, 4, 10.0f},      {"factor 99.999", 1, 4, 99.999f}, {"factor 12345.678", 3, 9999, 12345.678f},
      {"factor 99999", 1, 4, 99999.0f}, {"span 99999", 1, 99999, 1.0f},   {"span 123456", 1, 123456, 0.5f},
      {"method 100", 100, 20, 2.0f},    {"factor 0", 1, 4, 0.0f},
  };
  for (const Case& c : written) {
    trv_test::fresh_status();
    OptimizationSchedule s;
    s.nsteps = 2;
    for (int i = 1; i <= 2; ++i) {
      s.method[static_cast<size_t>(i)] = c.method;
      s.span[static_cast<size_t>(i)] = {0, c.span};
      // Odd groups take the case's factor and even groups 1.0, so groups 1 and 35 carry it and
      // group 2 does not.
      for (int g = 1; g <= G; ++g) s.factor[static_cast<size_t>(i)][static_cast<size_t>(g)] = g % 2 ? c.factor : 1.0f;
    }
    const std::string dir = trv_test::temp_dir("schedule_extremes");
    trv_test::logged([&] { ASSERT_EQ(write_schedule(14, dir + "/x.sch", s, G), 0); });
    const std::string text = trv_test::read_file(dir + "/x.sch");
    // The written text must contain no '*' for any of these values.
    EXPECT_EQ(text.find('*'), std::string::npos) << c.name << "\n" << text;
    OptimizationSchedule back;
    int st = -1;
    const std::string log = trv_test::logged([&] { st = read_schedule(11, dir + "/x.sch", back, G, {}); });
    ASSERT_EQ(st, 0) << c.name << "\n" << text << log;
    ASSERT_EQ(back.nsteps, 2) << c.name;
    EXPECT_EQ(back.method[2], c.method) << c.name;
    EXPECT_EQ(back.span[2][1], c.span) << c.name;
    // The tolerance is 1e-3 or one part in a million, whichever is larger; for 12345.678 that is
    // about 0.0123.
    EXPECT_NEAR(back.factor[2][1], c.factor, std::max(1e-3, 1e-6 * c.factor)) << c.name;
    EXPECT_FLOAT_EQ(back.factor[2][2], 1.0f) << c.name;
    EXPECT_FLOAT_EQ(back.factor[2][G], c.factor) << c.name;
  }

  // Negative factors and factors too large for a step line: refused on reading, in a schedule file and in the
  // library; the schedule stays as it was.
  const std::vector<std::pair<std::string, double>> refused = {
      {"-1", -1.0}, {"-1e30", -1e30}, {"-0.001", -0.001}, {"1e30", 1e30}, {"100000", 100000.0}};
  for (const auto& [name, v] : refused) {
    std::vector<double> f = factors(1.0);
    f[6] = v;
    const Read r = read_text(header() + step_line(1, 1, 4, factors(1.0)) + step_line(2, 1, 4, f));
    // The refusal returns 854 as the status itself, logs only that message, and keeps the presets.
    EXPECT_EQ(r.status, 854) << name;
    EXPECT_EQ(messages(r.log), std::vector<int>{854}) << name << r.log;
    EXPECT_NE(r.log.find("line       4"), std::string::npos) << r.log;
    EXPECT_EQ(r.s.nsteps, 7) << name;
    EXPECT_EQ(r.s.method[1], 9) << name;

    trv_test::fresh_status();
    const std::string dir = trv_test::temp_dir("schedule_negative_lib");
    // The same factor in a one-step library section must make make_schedule return 854 as well.
    trv_test::write_file(dir + "/lib.sch", "#SCHEDULE  0\n" + header() + step_line(1, 1, 9999, f));
    OptimizationSchedule s;
    s.nsteps = 5;
    int st = 0;
    const std::string log = trv_test::logged([&] { st = make_schedule(11, dir + "/lib.sch", 1, s, G, 100, {}); });
    EXPECT_EQ(st, 854) << name << log;
    EXPECT_EQ(s.nsteps, 5) << name;
  }
  // A negative global factor, and one whose product is too large.
  std::vector<float> global(G, 1.0f);
  global[2] = -1.0f;
  // Global group 3 is negative, giving 855 with the schedule left untouched.
  const Read neg = read_text(header() + step_line(1, 1, 4, factors(1.0)), global);
  EXPECT_EQ(neg.status, 855);
  EXPECT_EQ(messages(neg.log), std::vector<int>{855}) << neg.log;
  EXPECT_EQ(neg.s.nsteps, 7);
  global[2] = 1000.0f;
  // A step factor of 1000 times a global factor of 1000 gives 1e6 in group 3. That is ten times
  // the 100000 already refused on a step line, and it is reported with 856.
  const Read inf = read_text(header() + step_line(1, 1, 4, factors(1000.0)), global);
  EXPECT_EQ(inf.status, 856);
  EXPECT_EQ(messages(inf.log), std::vector<int>{856}) << inf.log;
  EXPECT_EQ(inf.s.nsteps, 7);
}
