/*
 * Tests the numbered CPU timers and the run-wide time marks by calling time_init, time_start,
 * time_stop, time_get, time_mark, time_write and time_write_sum, then checking the shared
 * cpu_timers, run_context and run_clocks globals and the captured log. All tests share those
 * globals, so each test resets the timers it uses with reset_timer. Timing tests push stored start
 * times back instead of waiting, and accept results within tolerance windows. Message651 supplies
 * a text for message 651 for the length of a test when none is loaded, so out-of-range timer
 * numbers produce a log line that can be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "shell/messages.h"
#include "shell/platform.h"
#include "shell/run.h"
#include "shell/timers.h"
#include "test_support.h"

using namespace trv;

namespace {

// Uses at least `seconds` of CPU time.
void burn_cpu(float seconds) {
  float t0 = cpu_seconds();
  // volatile keeps the compiler from dropping the arithmetic, so the loop really spends CPU time.
  // The 100000 inner steps keep the clock from being read too often.
  volatile double x = 0.0;
  while (cpu_seconds() - t0 < seconds)
    for (int i = 0; i < 100000; ++i) x = x + 1.0 / (i + 1.0);
}

// Message 651 in the message table when no message file has defined it.
struct Message651 {
  bool added = false;
  size_t pool_size = 0;
  Message651() {
    using namespace message_table;
    // An already defined message is left alone, and added stays false so the destructor restores
    // nothing.
    if (level[651] != 0) return;
    const std::string text = "Timer @I1 outside 1..@I2";
    added = true;
    pool_size = pool.size();
    // Positions in the pool are one-based. For example, with a 100-character pool the 24-character
    // text starts at 101 and has length 24.
    start[651] = static_cast<int>(pool.size()) + 1;
    length[651] = static_cast<int>(text.size());
    pool += text;
    // A nonzero level marks the slot as defined, which is what the check on entry tests.
    level[651] = 3;
  }
  ~Message651() {
    using namespace message_table;
    if (!added) return;
    level[651] = start[651] = length[651] = 0;
    // Cutting the pool back to its saved size drops the appended text, and the zeroed slot reads
    // as undefined again.
    pool.resize(pool_size);
  }
};

void reset_timer(int n) {
  // Blank-padding the tag to full length matches how time_init stores tags, so later equality
  // checks on tags work.
  cpu_timers::tag[n] = std::string(CPU_TIMER_TAG_LEN, ' ');
  cpu_timers::state[n] = 0;
  cpu_timers::start[n] = cpu_timers::stop[n] = cpu_timers::accumulated[n] = 0.0f;
}

}  // namespace

// Every routine given a number outside 1..10 logs exactly one message 651 naming itself and leaves
// each timer's accumulated time and state as they were.
TEST(Timers, OutOfRangeNumberGivesMessage651AndNothingElse) {
  trv_test::init_run_once();
  Message651 message;
  struct Case {
    int n;
    const char* routine;
  };
  // Numbers just outside both ends (0 and 11) and further out (-3 and 12), one for each routine.
  const Case cases[] = {{11, "time_init"}, {0, "time_start"}, {-3, "time_stop"}, {12, "time_get"}};
  float acc[MAX_CPU_TIMERS + 1];
  int32_t st[MAX_CPU_TIMERS + 1];
  // Timers are numbered from 1, so index 0 of the snapshot arrays is never used.
  for (int i = 1; i <= MAX_CPU_TIMERS; ++i) {
    acc[i] = cpu_timers::accumulated[i];
    st[i] = cpu_timers::state[i];
  }
  for (const Case& c : cases) {
    trv_test::capture_log();
    std::string routine = c.routine;
    if (routine == "time_init") time_init(c.n, "x");
    if (routine == "time_start") time_start(c.n);
    if (routine == "time_stop") time_stop(c.n);
    if (routine == "time_get") {
      EXPECT_EQ(time_get(c.n), 0.0f);
    }
    std::string log = trv_test::take_log();
    // The log must equal the formatted message plus one newline, so the routine may write nothing
    // else.
    EXPECT_EQ(log, format_message(651, c.routine, Msg().I(1, c.n).I(2, 10)) + "\n") << c.routine;
    EXPECT_EQ(log.substr(0, 7), std::string(c.routine).substr(0, 7));
    EXPECT_NE(log.find("_651W> "), std::string::npos) << log;
    // The upper bound 10 is printed right-aligned after "1..", which is why the pattern allows
    // blanks.
    EXPECT_TRUE(std::regex_search(log, std::regex("outside 1\\.\\. +10\n$"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(" " + std::to_string(c.n) + " outside"))) << log;
  }
  for (int i = 1; i <= MAX_CPU_TIMERS; ++i) {
    EXPECT_EQ(cpu_timers::accumulated[i], acc[i]);
    EXPECT_EQ(cpu_timers::state[i], st[i]);
  }
}

TEST(Timers, InitSetsTagAndZeroAndNeverStartedReadsZero) {
  reset_timer(3);
  // A leftover accumulated time shows that time_init clears it, so a timer that was never started
  // reads 0.
  cpu_timers::accumulated[3] = 7.0f;
  time_init(3, "profile scoring");
  EXPECT_EQ(cpu_timers::state[3], cpu_timers::INITIALISED);
  // "profile scoring" is 15 characters, so 17 blanks pad it to 32.
  EXPECT_EQ(cpu_timers::tag[3], "profile scoring" + std::string(17, ' '));
  EXPECT_EQ(time_get(3), 0.0f);
  time_init(3, std::string(40, 'A'));  // longer tags are cut to 32 characters
  EXPECT_EQ(cpu_timers::tag[3], std::string(32, 'A'));
  time_init(3);
  EXPECT_EQ(cpu_timers::tag[3], std::string(32, ' '));
}

TEST(Timers, StartStopTransitions) {
  reset_timer(1);
  time_init(1, "t");
  time_start(1);
  EXPECT_EQ(cpu_timers::state[1], cpu_timers::RUNNING);
  // Starting a running timer keeps its start time.
  float now = cpu_seconds();
  // Instead of sleeping, the start time is moved 2 s into the past. The second time_start must not
  // overwrite it, and the following stop adds about 2 s.
  cpu_timers::start[1] = now - 2.0f;
  time_start(1);
  EXPECT_EQ(cpu_timers::start[1], now - 2.0f);
  time_stop(1);
  EXPECT_EQ(cpu_timers::state[1], cpu_timers::STOPPED);
  float acc = cpu_timers::accumulated[1];
  EXPECT_GE(acc, 2.0f);
  // The 0.5 s slack covers the CPU time the test itself uses between the clock reads.
  EXPECT_LT(acc, 2.5f);
  float stopped_at = cpu_timers::stop[1];
  // Stopping a stopped timer adds nothing.
  time_stop(1);
  EXPECT_EQ(cpu_timers::accumulated[1], acc);
  EXPECT_EQ(cpu_timers::stop[1], stopped_at);
  EXPECT_EQ(time_get(1), acc);
  // A restart accumulates on top.
  time_start(1);
  cpu_timers::start[1] = cpu_seconds() - 1.0f;
  time_stop(1);
  EXPECT_GE(cpu_timers::accumulated[1], acc + 1.0f);
  EXPECT_LT(cpu_timers::accumulated[1], acc + 1.5f);
  // Initialising a running timer zeroes it, leaves its start time and state 1.
  time_start(1);
  float started = cpu_timers::start[1];
  time_init(1, "again");
  EXPECT_EQ(cpu_timers::state[1], cpu_timers::INITIALISED);
  EXPECT_EQ(cpu_timers::accumulated[1], 0.0f);
  EXPECT_EQ(cpu_timers::start[1], started);
}

// Reading a running timer adds the time since its start to the accumulated time without stopping
// it or changing its stored total.
TEST(Timers, GetOfRunningTimerCountsUpToNowAndKeepsRunning) {
  reset_timer(2);
  time_init(2, "run");
  time_start(2);
  burn_cpu(0.05f);
  float t1 = time_get(2);
  // The 0.04 s threshold leaves slack below the 0.05 s actually burned.
  EXPECT_GE(t1, 0.04f);
  EXPECT_EQ(cpu_timers::state[2], cpu_timers::RUNNING);
  burn_cpu(0.05f);
  float t2 = time_get(2);
  EXPECT_GE(t2, t1 + 0.04f);
  // The time is neither lost nor counted twice across readings.
  time_stop(2);
  float t3 = time_get(2);
  EXPECT_GE(t3, t2);
  // After the stop, the reading grows only by the CPU time the stop call takes, well under 0.05 s.
  EXPECT_LT(t3, t2 + 0.05f);
}

// Each mark writes a CPU line, a date line and a blank line, and a tagged mark first writes a Tag
// line, so two marks give 7 lines. The tag keeps its leading blanks and loses its trailing ones.
TEST(Timers, TimeMarkLines) {
  trv_test::init_run_once();
  float saved_cpu = run_context::start_cpu;
  std::string saved_stamp = run_context::start_stamp;
  // The run appears to have started 10 CPU seconds ago, and the last mark is set to that start, so
  // the first increment equals the total.
  run_context::start_cpu = cpu_seconds() - 10.0f;
  run_context::start_stamp = "2024/01/02  03:04:05.678";
  run_clocks::last_mark_cpu = run_context::start_cpu;

  trv_test::capture_log();
  time_mark();
  burn_cpu(0.1f);
  time_mark("  phase A  ");
  std::string log = trv_test::take_log();
  // Restoring before any ASSERT below ensures a failed assertion cannot leave the shared run start
  // changed.
  run_context::start_cpu = saved_cpu;
  run_context::start_stamp = saved_stamp;

  std::vector<std::string> lines = trv_test::lines_of(log);
  ASSERT_EQ(lines.size(), 7u) << log;
  const std::string cpu_label = "time_mark___> Total, incremental CPU time [sec]: ";
  const std::string date_label = "time_mark___> Starting, current date and time  : ";
  const std::regex stamp(R"(\d{4}/\d\d/\d\d  \d\d:\d\d:\d\d\.\d{3})");
  auto times_of = [&](const std::string& line, float& total, float& inc) {
    // Two 10-character fields follow the label, each with its decimal point at offset 7: six
    // digits, a point, three digits.
    ASSERT_EQ(line.size(), cpu_label.size() + 20) << line;
    ASSERT_EQ(line.substr(0, cpu_label.size()), cpu_label);
    total = std::strtof(line.substr(cpu_label.size(), 10).c_str(), nullptr);
    inc = std::strtof(line.substr(cpu_label.size() + 10, 10).c_str(), nullptr);
    EXPECT_EQ(line[cpu_label.size() + 7], '.');
    EXPECT_EQ(line[cpu_label.size() + 17], '.');
  };
  auto check_dates = [&](const std::string& line) {
    // The line holds the 24-character start stamp, a blank and the 24-character current stamp, 49
    // characters in all.
    ASSERT_EQ(line.size(), date_label.size() + 49) << line;
    EXPECT_EQ(line.substr(0, date_label.size() + 25), date_label + "2024/01/02  03:04:05.678 ");
    EXPECT_TRUE(std::regex_match(line.substr(date_label.size() + 25), stamp)) << line;
  };
  float total1, inc1, total2, inc2;
  times_of(lines[0], total1, inc1);
  check_dates(lines[1]);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "time_mark___> Tag:   phase A");
  times_of(lines[4], total2, inc2);
  check_dates(lines[5]);
  EXPECT_EQ(lines[6], "");
  // The first mark measures both times from the start; the second its
  // increment from the first.
  EXPECT_EQ(total1, inc1);
  EXPECT_NEAR(total1, 10.0f, 0.2f);
  EXPECT_GE(total2, total1 + 0.09f);
  // The 0.02 s tolerance absorbs rounding to three decimals and the time between the clock reads.
  EXPECT_NEAR(inc2, total2 - total1, 0.02f);
  EXPECT_LT(inc2, 1.0f);
}

TEST(Timers, TimeMarkWithoutStartUpMarkMeasuresFromStart) {
  float saved_cpu = run_context::start_cpu;
  run_context::start_cpu = cpu_seconds() - 5.0f;
  run_clocks::last_mark_cpu = -1.0f;  // no mark yet: the start of the run
  trv_test::capture_log();
  time_mark();
  std::vector<std::string> lines = trv_test::lines_of(trv_test::take_log());
  run_context::start_cpu = saved_cpu;
  ASSERT_GE(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 20u);
  // The last 20 characters are the two time fields, so equal fields mean the total equals the
  // increment.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 20, 10), lines[0].substr(lines[0].size() - 10, 10));
  EXPECT_NEAR(std::strtof(lines[0].substr(lines[0].size() - 10).c_str(), nullptr), 5.0f, 0.2f);
}

TEST(Timers, WriteLines) {
  trv_test::init_run_once();
  Message651 message;
  reset_timer(4);
  reset_timer(5);
  time_init(4, "alpha");
  time_init(5, "beta");
  cpu_timers::accumulated[4] = 1.25f;
  cpu_timers::accumulated[5] = 2.5f;
  // Stopped timers with set totals make time_get return exactly these values without reading the
  // clock.
  cpu_timers::state[4] = cpu_timers::state[5] = cpu_timers::STOPPED;
  trv_test::capture_log();
  time_write(4);
  const int list[] = {4, 5};
  time_write_sum(list);
  std::vector<std::string> lines = trv_test::lines_of(trv_test::take_log());
  ASSERT_EQ(lines.size(), 3u);
  // label, 1x, i2, 1x, a32, 1x, f10.3
  EXPECT_EQ(lines[0], std::string("time_write__> Counter, tag, CPU time [sec]: ") + " " + " 4" + " " + "alpha" +
                          std::string(27, ' ') + " " + "     1.250");
  // label, 1x, 99i2 / label, 1x, f10.3
  EXPECT_EQ(lines[1], std::string("time_writeS_> Counters                    : ") + " " + " 4" + " 5");
  // The sum 1.25 + 2.5 = 3.75, printed in a 10-character field with three decimals.
  EXPECT_EQ(lines[2], std::string("time_writeS_> Sum CPU time [sec]          : ") + " " + "     3.750");

  // A number out of range: message 651 from the reading routine, then the
  // line with a blank tag and no time.
  trv_test::capture_log();
  // time_write reads the time through time_get, so the 651 message names time_get. The line is
  // still written, with a blank 32-character tag and 0.000.
  time_write(11);
  lines = trv_test::lines_of(trv_test::take_log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], format_message(651, "time_get", Msg().I(1, 11).I(2, 10)));
  EXPECT_EQ(lines[1], std::string("time_write__> Counter, tag, CPU time [sec]: ") + " " + "11" + " " +
                          std::string(32, ' ') + " " + "     0.000");
}
