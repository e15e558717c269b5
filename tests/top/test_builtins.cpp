// The built-in control statements: loops, jumps, calls and returns, user
// files, arithmetic and strings, conditions, program writing, shell commands,
// file tests and time marks.  Scripts run through the statement driver with
// the shipped vocabulary; files they write are read back here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "top/builtins.h"
#include "top/executor.h"
#include "shell/run.h"
#include "program/main_program.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;
using trv_test::count_message;
using trv_test::has_message;
using interp_test::values_of;
using Values = std::vector<std::string>;

namespace {

// Variable numbers of the shipped vocabulary.
constexpr int I_UNIT = 1, I_ID1 = 2, I_ID2 = 3, I_FILE_EXISTS = 5, I_LINE_COUNT = 9, R_OPERANDS = 1,
              S_OPERATION = 7, S_INPUT_LINE = 13, S_USER_FILE = 10;

// The function-local static reads the shipped vocabulary once per test process and hands the same
// string to every start call.
const std::string& shipped_vocabulary() {
  static const std::string v = trv_test::read_file(std::string(TRV_SOURCE_DIR) + "/lib/top.ini");
  return v;
}

// A fresh interpreter with the shipped vocabulary, no user unit open.
void start(int stop_on_error = 99) {
  // Closing every user unit and clearing its open mark keeps a unit opened by an earlier test from
  // being reused. Tests such as NEW on an existing file rely on unit_open being 0 unless this run
  // opened it.
  interp_test::start(stop_on_error, shipped_vocabulary());
  for (int u = FIRST_USER_UNIT; u <= LAST_USER_UNIT; ++u) {
    unit_close(u);
    top_program::unit_open[u] = 0;
  }
}

struct ScriptRun {
  std::string log;
  // The value stays -1 when run_script returns normally. RunEnded is caught only when the run ends
  // inside the script, through STOP or a stop on error.
  int status = -1;  // exit status when the run ended inside the script
};

// Writes `text` as dir/job.top and runs it through the statement driver.
ScriptRun run_script_text(const std::string& dir, const std::string& text, int stop_on_error = 99) {
  // start runs before the script is written, so the scratch directory and the captured log both
  // belong to this run.
  start(stop_on_error);
  run_context::script_argument = interp_test::write_script(dir, "job.top", text);
  ScriptRun r;
  try {
    run_script();
  } catch (const trv_test::RunEnded& e) {
    r.status = e.status;
  }
  // The log is taken after the catch, so it also holds the messages written just before the run
  // ended.
  r.log = interp_test::log();
  return r;
}

// The lines of a file.
Values lines_of(const std::string& path) {
  Values out;
  const std::string text = trv_test::read_file(path);
  // Splits on line feeds: "a\nb\n" and "a\nb" both give {"a","b"}. No empty element follows a
  // final line feed, and an empty file gives {}.
  size_t p = 0;
  while (p < text.size()) {
    const size_t q = text.find('\n', p);
    out.push_back(text.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return out;
}

// A script that writes with WRITE_LINE into dir/out.txt on unit 21.
std::string with_output(const std::string& dir, const std::string& body) {
  // REPLACE lets a rerun in the same directory start out.txt afresh. The body's WRITE_LINE and
  // CLOSE_FILE statements name no unit, so they use FILE_UNIT as this OPEN_FILE left it.
  return "OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = '" + dir + "/out.txt', FILE_STATUS = REPLACE\n" + body +
         "CLOSE_FILE FILE_UNIT = 21\n";
}

// ---- DO loops -----------------------------------------------------------------

struct LoopCase {
  const char* name;
  const char* body;  // between the opening and the closing of out.txt
  Values lines;      // the lines of out.txt
};

class BuiltinLoops : public ::testing::TestWithParam<LoopCase> {};

// The case name gives both the test's parameter name and its scratch directory, so the cases never
// share out.txt.
TEST_P(BuiltinLoops, WriteTheirValues) {
  const LoopCase& c = GetParam();
  const std::string dir = trv_test::temp_dir(std::string("loops_") + c.name);
  const ScriptRun r = run_script_text(dir, with_output(dir, c.body));
  EXPECT_EQ(lines_of(dir + "/out.txt"), c.lines) << r.log;
  // Message 552 must not appear for any loop case, including loops that are skipped or stopped by
  // their body.
  EXPECT_FALSE(has_message(r.log, 552)) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltinLoops,
    ::testing::Values(
        LoopCase{"int_step3",
                 "INTEGER DECLARED_NAMES = I\nDO I = 1, 10, 3\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n",
                 {"1", "4", "7", "10"}},
        LoopCase{"real",
                 "REAL DECLARED_NAMES = X\nDO X = 0.1 0.3 0.1\nWRITE_LINE OUTPUT_WORDS = X\nEND_DO\n",
                 {"0.100", "0.200", "0.300"}},
        // Seven steps of 0.1 add up to more than 0.7 in single precision.
        LoopCase{"real_margin",
                 "REAL DECLARED_NAMES = X\nDO X = 0.1 0.7 0.1\nWRITE_LINE OUTPUT_WORDS = X\nEND_DO\n",
                 {"0.100", "0.200", "0.300", "0.400", "0.500", "0.600", "0.700"}},
        LoopCase{"skipped",
                 "INTEGER DECLARED_NAMES = I\nDO I = 5 1 1\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n"
                 "WRITE_LINE OUTPUT_WORDS = after I\n",
                 {"AFTER 5"}},
        LoopCase{"down",
                 "INTEGER DECLARED_NAMES = I\nDO I = 5 1 -2\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n",
                 {"5", "3", "1"}},
        LoopCase{"nested",
                 "INTEGER DECLARED_NAMES = I J\nDO I = 1 2 1\nDO J = 1 2 1\nWRITE_LINE OUTPUT_WORDS = I J\n"
                 "END_DO\nEND_DO\n",
                 {"1 1", "1 2", "2 1", "2 2"}},
        // The end is read again at every END_DO: the body can end the loop.
        LoopCase{"end_changed",
                 "INTEGER DECLARED_NAMES = I LAST\nNO_OPERATION LAST = 9\nDO I = 1 LAST 1\n"
                 "WRITE_LINE OUTPUT_WORDS = I\nNO_OPERATION LAST = 2\nEND_DO\n",
                 {"1", "2"}},
        // A loop of step 0 is never entered, whatever its bounds.
        LoopCase{"step0",
                 "INTEGER DECLARED_NAMES = I\nDO I = 3 1 0\nWRITE_LINE OUTPUT_WORDS = I\n"
                 "CALCULATE OPERATION = SUM, OPERANDS = I -1, RESULT_VARIABLE = I\nEND_DO\n",
                 {}},
        LoopCase{"step0_up", "INTEGER DECLARED_NAMES = I\nDO I = 1 3 0\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n", {}},
        // A body that sets the step to 0 ends the loop.
        LoopCase{"step_set_0",
                 "INTEGER DECLARED_NAMES = I S\nNO_OPERATION S = 1\nDO I = 1 5 S\nWRITE_LINE OUTPUT_WORDS = I\n"
                 "NO_OPERATION S = 0\nEND_DO\n",
                 {"1"}},
        // Integer counters are exact across 2^24 and up to the 32-bit limit.
        LoopCase{"across_2_24",
                 "INTEGER DECLARED_NAMES = I\nDO I = 16777214 16777218 1\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n",
                 {"16777214", "16777215", "16777216", "16777217", "16777218"}},
        LoopCase{"to_int32_max",
                 "INTEGER DECLARED_NAMES = I\nDO I = 2147483645 2147483647 1\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n"
                 "WRITE_LINE OUTPUT_WORDS = I\n",
                 {"2147483645", "2147483646", "2147483647", "2147483647"}},
        LoopCase{"down_to_int32_min",
                 "INTEGER DECLARED_NAMES = I\nDO I = -2147483647 -2147483648 -1\nWRITE_LINE OUTPUT_WORDS = I\nEND_DO\n",
                 {"-2147483647", "-2147483648"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BuiltinLoops, LoopVariableAfterTheLoopAndStepZeroWarning) {
  const std::string dir = trv_test::temp_dir("loops_after");
  ScriptRun r = run_script_text(dir, "REAL DECLARED_NAMES = X\nINTEGER DECLARED_NAMES = I\n"
                               "DO X = 0.1 0.3 0.1\nEND_DO\nDO I = 5 1 1\nEND_DO\n");
  int n = 0;
  // find_top_var returns the type and sets n to the variable's number, so the number is read only
  // after the type check passes.
  ASSERT_EQ(find_top_var("X", n), TOP_REAL);
  EXPECT_NEAR(rvar(TopVarId<float>{n}), 0.4f, 1e-5f);
  ASSERT_EQ(find_top_var("I", n), TOP_INT);
  EXPECT_EQ(ivar(TopVarId<int>{n}), 5);
  EXPECT_FALSE(has_message(r.log, 549)) << r.log;

  r = run_script_text(dir, "INTEGER DECLARED_NAMES = I\nDO I = 1 3 0\nEND_DO\n");
  EXPECT_EQ(count_message(r.log, 549), 1) << r.log;
}

// Trace: PASS becomes 1, the loop writes "1 1", and PASS < 2 jumps to AGAIN. PASS becomes 2 and
// the DO starts anew from I = 1, writing "2 1" and "2 2". Leaving a loop with GO_TO leaves no
// stale loop that later lines would continue.
TEST(BuiltinLoops, JumpBackBeforeTheDoRestartsTheLoop) {
  const std::string dir = trv_test::temp_dir("loops_restart");
  const ScriptRun r = run_script_text(dir, with_output(dir,
                                                 "INTEGER DECLARED_NAMES = I PASS\n"
                                                 "LABEL AGAIN\n"
                                                 "CALCULATE OPERATION = SUM, OPERANDS = PASS 1, RESULT_VARIABLE = PASS\n"
                                                 "DO I = 1 2 1\nWRITE_LINE OUTPUT_WORDS = PASS I\n"
                                                 "IF_NUMERIC OPERATION = LT, OPERANDS = PASS 2, THEN_STATEMENT = 'GO_TO AGAIN'\n"
                                                 "END_DO\n"));
  EXPECT_EQ(lines_of(dir + "/out.txt"), (Values{"1 1", "2 1", "2 2"})) << r.log;
}

// ---- Jumps, calls and returns ----------------------------------------------------

TEST(BuiltinRoutines, CallsNestAndReturnInOrder) {
  const std::string dir = trv_test::temp_dir("routines");
  const ScriptRun r = run_script_text(dir, with_output(dir,
                                                 "WRITE_LINE OUTPUT_WORDS = main1\n"
                                                 "CALL ROUTINE_NAME = A\n"
                                                 "WRITE_LINE OUTPUT_WORDS = main2\n"
                                                 "SUBROUTINE ROUTINE_NAME = A\n"
                                                 "  WRITE_LINE OUTPUT_WORDS = a1\n"
                                                 "  CALL ROUTINE_NAME = B\n"
                                                 "  WRITE_LINE OUTPUT_WORDS = a2\n"
                                                 "END_SUBROUTINE\n"
                                                 "SUBROUTINE ROUTINE_NAME = B\n"
                                                 "  WRITE_LINE OUTPUT_WORDS = b1\n"
                                                 "  RETURN\n"
                                                 "  WRITE_LINE OUTPUT_WORDS = b2\n"
                                                 "END_SUBROUTINE\n"
                                                 "WRITE_LINE OUTPUT_WORDS = main3\n"));
  // Straight-line flow passes over the SUBROUTINE blocks, so MAIN3 after them still runs. RETURN
  // in B skips b2, and call_depth is back at 1, the top level.
  EXPECT_EQ(lines_of(dir + "/out.txt"), (Values{"MAIN1", "A1", "B1", "A2", "MAIN2", "MAIN3"})) << r.log;
  EXPECT_EQ(top_program::call_depth, 1);
  EXPECT_FALSE(has_message(r.log, 549)) << r.log;
}

TEST(BuiltinRoutines, MissingLabelMissingRoutineAndReturnOutsideACall) {
  const std::string dir = trv_test::temp_dir("routines_missing");
  const ScriptRun r = run_script_text(dir, with_output(dir,
                                                 "GO_TO NOWHERE\n"
                                                 "WRITE_LINE OUTPUT_WORDS = after_goto\n"
                                                 "CALL ROUTINE_NAME = NOBODY\n"
                                                 "WRITE_LINE OUTPUT_WORDS = after_call\n"
                                                 "RETURN\n"
                                                 "END_SUBROUTINE\n"
                                                 "WRITE_LINE OUTPUT_WORDS = after_return\n"
                                                 "GO_TO END\n"
                                                 "WRITE_LINE OUTPUT_WORDS = jumped_over\n"
                                                 "LABEL END\n"));
  // Each failure is reported and the run goes on with the next statement. GO_TO END still jumps
  // over jumped_over, so the missing-label case does not stop later jumps.
  EXPECT_EQ(lines_of(dir + "/out.txt"), (Values{"AFTER_GOTO", "AFTER_CALL", "AFTER_RETURN"})) << r.log;
  EXPECT_EQ(count_message(r.log, 550), 1) << r.log;
  EXPECT_NE(r.log.find("Label not found: NOWHERE"), std::string::npos) << r.log;
  EXPECT_EQ(count_message(r.log, 551), 1) << r.log;
  EXPECT_EQ(count_message(r.log, 549), 2) << r.log;  // RETURN and END_SUBROUTINE at depth 1
  EXPECT_EQ(top_program::call_depth, 1);
}

// Each call of R adds 1 to N before calling again, so N counts the accepted calls.
TEST(BuiltinRoutines, RecursionStopsAtTheCallStackLimit) {
  const std::string dir = trv_test::temp_dir("routines_deep");
  const ScriptRun r = run_script_text(dir, with_output(dir,
                                                 "INTEGER DECLARED_NAMES = N\n"
                                                 "CALL ROUTINE_NAME = R\n"
                                                 "WRITE_LINE OUTPUT_WORDS = N\n"
                                                 "SUBROUTINE ROUTINE_NAME = R\n"
                                                 "  CALCULATE OPERATION = SUM, OPERANDS = N 1, RESULT_VARIABLE = N\n"
                                                 "  CALL ROUTINE_NAME = R\n"
                                                 "END_SUBROUTINE\n"));
  // 20 calls fill the 20 return positions; the 21st is refused.
  EXPECT_EQ(lines_of(dir + "/out.txt"), (Values{"20"})) << r.log;
  EXPECT_EQ(count_message(r.log, 223), 1) << r.log;
  EXPECT_NE(r.log.find("MAXCALL"), std::string::npos) << r.log;
  // The refused call unwinds all 20 accepted calls, so the depth returns to the top level.
  EXPECT_EQ(top_program::call_depth, 1);
}

// STOP ends the run through RunEnded with status 0 and message 529. The wrapper's CLOSE_FILE never
// runs, yet out.txt still holds the line written before STOP.
TEST(BuiltinRoutines, EndOfRunStatementStops) {
  const std::string dir = trv_test::temp_dir("routines_stop");
  const ScriptRun r = run_script_text(dir, with_output(dir, "WRITE_LINE OUTPUT_WORDS = one\nSTOP\nWRITE_LINE OUTPUT_WORDS = two\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has_message(r.log, 529)) << r.log;
  EXPECT_EQ(lines_of(dir + "/out.txt"), (Values{"ONE"}));
}

// ---- User files ---------------------------------------------------------------

TEST(BuiltinUserFiles, OpenCountsLinesAndReadsFromTheFirst) {
  const std::string dir = trv_test::temp_dir("files_read");
  trv_test::write_file(dir + "/in.txt", "first line\nsecond\nthird\nfourth\nfifth\n");
  const ScriptRun r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 33, USER_FILE_NAME = '" + dir +
                                         "/in.txt', FILE_STATUS = OLD\nREAD_LINE\n");
  // With FILE_STATUS = OLD the open counts the file's 5 lines into LINE_COUNT. The first READ_LINE
  // then gives the first line, and the unit is marked open.
  EXPECT_EQ(values_of(TOP_INT, I_LINE_COUNT), Values{"5"});
  EXPECT_EQ(values_of(TOP_STR, S_INPUT_LINE), Values{"first line"});
  EXPECT_EQ(top_program::unit_open[33], 1);
  EXPECT_FALSE(has_message(r.log, 270)) << r.log;
}

// Counting and reading hold no line whole: a very long line without its
// line feed counts as a line and is read as its first characters.
TEST(BuiltinUserFiles, LongLastLineWithoutLineFeed) {
  const std::string dir = trv_test::temp_dir("files_long");
  // The 200000-character line has no final line feed, and the count of 2 shows it still counts as
  // a line.
  trv_test::write_file(dir + "/in.txt", "short\n" + std::string(200000, 'x'));
  const ScriptRun r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 34, USER_FILE_NAME = '" + dir +
                                         "/in.txt', FILE_STATUS = OLD\nREAD_LINE\nREAD_LINE\n");
  EXPECT_EQ(values_of(TOP_INT, I_LINE_COUNT), Values{"2"});
  const Values v = values_of(TOP_STR, S_INPUT_LINE);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].substr(0, 10), std::string(10, 'x'));
  EXPECT_FALSE(has_message(r.log, 270)) << r.log;
}

TEST(BuiltinUserFiles, ReadingPastTheEndIsAnErrorAndGivesABlankLine) {
  const std::string dir = trv_test::temp_dir("files_eof");
  trv_test::write_file(dir + "/in.txt", "only\n");
  const ScriptRun r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 40, USER_FILE_NAME = '" + dir +
                                         "/in.txt', FILE_STATUS = OLD\nREAD_LINE\nREAD_LINE\n");
  // The second READ_LINE goes past the one line, giving message 270 once and a blank INPUT_LINE.
  EXPECT_EQ(count_message(r.log, 270), 1) << r.log;
  EXPECT_EQ(values_of(TOP_STR, S_INPUT_LINE), Values{""});
  // An error like any reader's: the status is raised; the run goes on here
  // since this run stops only at 99.
  EXPECT_EQ(ivar(var::ERROR_STATUS), 1);
  EXPECT_EQ(r.status, -1) << r.log;
  // At STOP_ON_ERROR 1 the run ends there with exit status 1.
  const ScriptRun stopped = run_script_text(dir, "OPEN_FILE FILE_UNIT = 40, USER_FILE_NAME = '" + dir +
                                                     "/in.txt', FILE_STATUS = OLD\nREAD_LINE\nREAD_LINE\n"
                                                     "NO_OPERATION STOP_ON_ERROR = 77\n",
                                            1);
  EXPECT_EQ(stopped.status, 1) << stopped.log;
  EXPECT_EQ(ivar(var::STOP_ON_ERROR), 1);  // the statement after it never ran
}

TEST(BuiltinUserFiles, NewReplaceAndAppend) {
  const std::string dir = trv_test::temp_dir("files_status");
  // NEW on a missing file: opened once, written, closed, read back.
  ScriptRun r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 50, USER_FILE_NAME = '" + dir +
                                   "/new.txt', FILE_STATUS = NEW\nWRITE_LINE OUTPUT_WORDS = 'a b' c\n"
                                   "CLOSE_FILE\n");
  // A quoted word keeps its case and inner blank, so 'a b' c is written as "a b C".
  EXPECT_EQ(lines_of(dir + "/new.txt"), Values{"a b C"}) << r.log;
  EXPECT_FALSE(has_message(r.log, 226)) << r.log;
  // NEW on an existing file fails: no open mark, writing is refused.
  r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 50, USER_FILE_NAME = '" + dir +
                               "/new.txt', FILE_STATUS = NEW\nWRITE_LINE OUTPUT_WORDS = x\n");
  EXPECT_TRUE(has_message(r.log, 226)) << r.log;
  // Message 226 is for the failed open and 553 for the write to the unit that was never marked
  // open. The file keeps its earlier content.
  EXPECT_TRUE(has_message(r.log, 553)) << r.log;
  EXPECT_EQ(top_program::unit_open[50], 0);
  EXPECT_EQ(lines_of(dir + "/new.txt"), Values{"a b C"});
  // APPEND counts the lines and writes after them.
  trv_test::write_file(dir + "/log.txt", "one\ntwo\n");
  r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 51, USER_FILE_NAME = '" + dir +
                               "/log.txt', FILE_ACCESS = APPEND\nWRITE_LINE OUTPUT_WORDS = three\nCLOSE_FILE\n");
  EXPECT_EQ(values_of(TOP_INT, I_LINE_COUNT), Values{"2"});
  EXPECT_EQ(lines_of(dir + "/log.txt"), (Values{"one", "two", "THREE"})) << r.log;
  // The default status UNKNOWN keeps the file for reading; a write starts it anew.
  r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 52, USER_FILE_NAME = '" + dir +
                               "/log.txt'\nWRITE_LINE OUTPUT_WORDS = fresh\nCLOSE_FILE\n");
  // The file held three lines (one, two, THREE) when it was opened, so the count is 3 even though
  // the write then replaces them all.
  EXPECT_EQ(values_of(TOP_INT, I_LINE_COUNT), Values{"3"});
  EXPECT_EQ(lines_of(dir + "/log.txt"), Values{"FRESH"}) << r.log;
}

TEST(BuiltinUserFiles, UnitChecks) {
  const std::string dir = trv_test::temp_dir("files_units");
  struct Case {
    std::string script;
    int message;
  };
  // Units 20, 90 and 6 lie outside 21-89 and give message 554. Units 25 and 89, and 21 after its
  // CLOSE_FILE, are in range but not open, and give 553.
  const Case cases[] = {
      {"WRITE_LINE FILE_UNIT = 20, OUTPUT_WORDS = x\n", 554},
      {"READ_LINE FILE_UNIT = 90\n", 554},
      {"OPEN_FILE FILE_UNIT = 90, USER_FILE_NAME = '" + dir + "/x.txt'\n", 554},
      {"CLOSE_FILE FILE_UNIT = 6\n", 554},  // the log is not the script's to close
      {"WRITE_LINE FILE_UNIT = 25, OUTPUT_WORDS = x\n", 553},
      {"READ_LINE FILE_UNIT = 89\n", 553},
      {"OPEN_FILE FILE_UNIT = 21, USER_FILE_NAME = '" + dir + "/y.txt'\nCLOSE_FILE\nREAD_LINE\n", 553},
  };
  for (const Case& c : cases) {
    // The NO_OPERATION added to every script shows that the statement after the refused one still
    // runs.
    const ScriptRun r = run_script_text(dir, c.script + "NO_OPERATION ID1 = 77\n");
    EXPECT_EQ(count_message(r.log, c.message), 1) << c.script << r.log;
    // The run goes on and the log is still written.
    EXPECT_EQ(values_of(TOP_INT, I_ID1), Values{"77"}) << c.script;
  }
  // The open on unit 90 is refused before any file is made.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.txt"));
}

TEST(BuiltinUserFiles, DefaultNameIsBuiltAndWrittenBack) {
  const std::string dir = trv_test::temp_dir("files_default");
  const ScriptRun r = run_script_text(dir, "OPEN_FILE FILE_UNIT = 60, USER_FILE_NAME = DEFAULT, FILE_NAME_ROOT = t, "
                                     "ID1 = 1, ID2 = 2, FILE_EXTENSION = '.dat', OUTPUT_DIRECTORY = '" +
                                         dir + "', FILE_STATUS = REPLACE\nCLOSE_FILE\n");
  // The built name is traced from the keywords: root t upper-cased to T, then TOP, then ID1 and
  // ID2 as four digits each (0001, 0002), then the extension, all under OUTPUT_DIRECTORY. The
  // built name is also stored back in USER_FILE_NAME.
  EXPECT_EQ(values_of(TOP_STR, S_USER_FILE), Values{dir + "/TTOP00010002.dat"}) << r.log;
  EXPECT_TRUE(std::filesystem::exists(dir + "/TTOP00010002.dat")) << r.log;
}

// ---- Arithmetic and strings -------------------------------------------------------

struct ArithmeticCase {
  const char* statement;  // pairs of CALCULATE after OPERANDS =
  int type;               // of the result variable ID1 (integer) or OPERANDS (real, value 1)
  Values values;
  int message;            // expected message, 0 for none
};

class BuiltinArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

// ID1 and A_REAL both start at -5, so a failing operation shows up as -5 left unchanged.
TEST_P(BuiltinArithmetic, StoresOrReports) {
  const ArithmeticCase& c = GetParam();
  start();
  const std::string result = c.type == TOP_INT ? "ID1" : "A_REAL";
  run_statement_text("NO_OPERATION ID1 = -5");
  int n = 0;
  // A real result variable of the script's own.
  if (find_top_var("A_REAL", n) == TOP_NONE) {
    new_realvar(vars::reals, n, 0);
    set_var_name(vars::reals, n, "A_REAL");
  }
  rvar(TopVarId<float>{n}) = -5.0f;
  run_statement_text(std::string("CALCULATE OPERANDS = ") + c.statement + ", RESULT_VARIABLE = " + result);
  const std::string log = interp_test::log();
  EXPECT_EQ(values_of(c.type, c.type == TOP_INT ? I_ID1 : n), c.values) << c.statement << "\n" << log;
  if (c.message != 0) EXPECT_TRUE(has_message(log, c.message)) << c.statement << "\n" << log;
  else EXPECT_EQ(log.find("E> "), std::string::npos) << c.statement << "\n" << log;
}

// Integer results round half away from zero (7/2 = 3.5 gives 4, -3.5 gives -4), and MOD takes the
// sign of the dividend (-7 mod 2 = -1, 7 mod -2 = 1). 46341 × 46340 = 2147441940 still fits in 32
// bits, while 65536 × 32768 = 2^31 does not and gives 547. A divisor of 1e-21 or 3e-39 is treated
// as zero (561), and an unknown operation such as SUBTRACT gives 235.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltinArithmetic,
    ::testing::Values(
        ArithmeticCase{"7 2, OPERATION = DIVIDE", TOP_INT, {"4"}, 0},  // 3.5 half away from zero
        ArithmeticCase{"-7 2, OPERATION = DIVIDE", TOP_INT, {"-4"}, 0},
        ArithmeticCase{"-7 2, OPERATION = MOD", TOP_INT, {"-1"}, 0},
        ArithmeticCase{"7 -2, OPERATION = mod", TOP_INT, {"1"}, 0},
        ArithmeticCase{"7.6 2.4, OPERATION = MOD", TOP_INT, {"0"}, 0},  // 8 mod 2
        ArithmeticCase{"1 2 3.5, OPERATION = SUM", TOP_REAL, {"6.5"}, 0},
        ArithmeticCase{"2 3 4, OPERATION = MULTIPLY", TOP_REAL, {"24"}, 0},
        ArithmeticCase{"2.5, OPERATION = MULTIPLY", TOP_REAL, {"2.5"}, 0},
        ArithmeticCase{"2 10, OPERATION = POWER", TOP_INT, {"1024"}, 0},
        ArithmeticCase{"-2 3, OPERATION = POWER", TOP_REAL, {"-8"}, 0},
        ArithmeticCase{"4 0.5, OPERATION = POWER", TOP_REAL, {"2"}, 0},
        ArithmeticCase{"8 2 9, OPERATION = DIVIDE", TOP_INT, {"4"}, 560},  // first two used
        // Failures leave the result as it was.
        ArithmeticCase{"-8 0.5, OPERATION = POWER", TOP_REAL, {"-5"}, 202},
        ArithmeticCase{"0 -1, OPERATION = POWER", TOP_REAL, {"-5"}, 561},
        ArithmeticCase{"3, OPERATION = POWER", TOP_REAL, {"-5"}, 564},
        ArithmeticCase{"5 0, OPERATION = MOD", TOP_INT, {"-5"}, 561},
        ArithmeticCase{"5 0.4, OPERATION = MOD", TOP_INT, {"-5"}, 561},  // rounds to 0
        ArithmeticCase{"5, OPERATION = MOD", TOP_INT, {"-5"}, 562},
        ArithmeticCase{"1 0, OPERATION = DIVIDE", TOP_INT, {"-5"}, 561},
        ArithmeticCase{"1 1e-21, OPERATION = DIVIDE", TOP_REAL, {"-5"}, 561},
        ArithmeticCase{"1, OPERATION = DIVIDE", TOP_INT, {"-5"}, 560},
        ArithmeticCase{"1 2, OPERATION = SUBTRACT", TOP_INT, {"-5"}, 235},
        // Integer results are exact (no single-precision step) and must fit 32 bits.
        ArithmeticCase{"16777216 1, OPERATION = SUM", TOP_INT, {"16777217"}, 0},
        ArithmeticCase{"-2147483647 -1, OPERATION = SUM", TOP_INT, {"-2147483648"}, 0},
        ArithmeticCase{"46341 46340, OPERATION = MULTIPLY", TOP_INT, {"2147441940"}, 0},
        ArithmeticCase{"2147483647 1, OPERATION = SUM", TOP_INT, {"-5"}, 547},
        ArithmeticCase{"65536 32768, OPERATION = MULTIPLY", TOP_INT, {"-5"}, 547},
        ArithmeticCase{"2 31, OPERATION = POWER", TOP_INT, {"-5"}, 547},
        ArithmeticCase{"1e10 1, OPERATION = SUM", TOP_INT, {"-5"}, 547},
        ArithmeticCase{"1 3e-39, OPERATION = DIVIDE", TOP_INT, {"-5"}, 561}));

TEST(BuiltinArithmetic, OperationsOnTheOperandList) {
  RealVar v;
  resize_realvals(v, 0, "test");
  start();
  // An empty operand list gives no value for either sum or product, and each call logs message 559
  // once, two in all.
  EXPECT_FALSE(sumf(v).has_value());
  EXPECT_FALSE(prodf(v).has_value());
  EXPECT_EQ(count_message(interp_test::log(), 559), 2);
  resize_realvals(v, 2, "test");
  v.val(1) = -7.0f;
  v.val(2) = 2.0f;
  // With -7 and 2: sum -5, product -14, quotient -3.5, -7 raised to 2 gives 49, and -7 mod 2 gives
  // -1.
  EXPECT_EQ(sumf(v), -5.0f);
  EXPECT_EQ(prodf(v), -14.0f);
  EXPECT_EQ(divf(v), -3.5f);
  EXPECT_EQ(expf(v), 49.0f);
  EXPECT_EQ(modf(v), -1.0f);
  v.val(1) = -2147483648.0f;
  v.val(2) = -1.0f;
  EXPECT_EQ(modf(v), 0.0f);  // the quotient would overflow
}

TEST(BuiltinArithmetic, ResultVariableMustBeNumeric) {
  start();
  // INPUT_LINE is a string variable, so CALCULATE refuses it with message 556.
  run_statement_text("CALCULATE OPERATION = SUM, OPERANDS = 1 2, RESULT_VARIABLE = INPUT_LINE");
  EXPECT_TRUE(has_message(interp_test::log(), 556));
  // A literal is refused by the assignment; the statement then finds no variable.
  run_statement_text("NO_OPERATION RESULT_VARIABLE = 5");
  run_statement_text("CALCULATE OPERATION = SUM, OPERANDS = 1 2");
  EXPECT_TRUE(has_message(interp_test::log(), 556));
}

TEST(BuiltinStrings, ConcatenateJoinsAndTurnsAtSignsIntoBlanks) {
  start();
  // The @ inside the parts becomes a blank, so "A @ B" joins to "A B".
  run_statement_text("BUILD_STRING OPERATION = CONCATENATE, TEXT_PARTS = A @ B, RESULT_VARIABLE = INPUT_LINE");
  EXPECT_EQ(values_of(TOP_STR, S_INPUT_LINE), Values{"A B"});
  run_statement_text("BUILD_STRING OPERATION = CONCATENATE, TEXT_PARTS = 'x.' ID1 '@y', RESULT_VARIABLE = INPUT_LINE");
  // A variable's values are formatted (width 6 for integers); the parts lose
  // only their trailing blanks.
  EXPECT_EQ(values_of(TOP_STR, S_INPUT_LINE), Values{"x.     1 y"});
  std::string log = interp_test::log();
  EXPECT_EQ(log.find("E> "), std::string::npos) << log;
  // The operation word is compared as written.
  run_statement_text("BUILD_STRING OPERATION = 'concatenate', TEXT_PARTS = q, RESULT_VARIABLE = INPUT_LINE");
  run_statement_text("BUILD_STRING OPERATION = CONCATENATE, TEXT_PARTS = q, RESULT_VARIABLE = ID1");
  log = interp_test::log();
  // Quoted 'concatenate' keeps its lower case and matches no operation (235). An integer result
  // variable gives 557, and INPUT_LINE keeps its earlier value.
  EXPECT_TRUE(has_message(log, 235)) << log;
  EXPECT_TRUE(has_message(log, 557)) << log;
  EXPECT_EQ(values_of(TOP_STR, S_INPUT_LINE), Values{"x.     1 y"});
}

// ---- Conditions -------------------------------------------------------------

struct IfCase {
  const char* statement;
  bool then_ran;  // THEN sets ID2 to 1, ELSE to 2
};

class BuiltinConditions : public ::testing::TestWithParam<IfCase> {};

TEST_P(BuiltinConditions, RunTheChosenStatement) {
  start();
  run_statement_text("NO_OPERATION ID2 = 0");
  run_statement_text(std::string(GetParam().statement) +
                     ", THEN_STATEMENT = 'NO_OPERATION ID2 = 1', ELSE_STATEMENT = 'NO_OPERATION ID2 = 2'");
  EXPECT_EQ(values_of(TOP_INT, I_ID2), Values{GetParam().then_ran ? "1" : "2"}) << GetParam().statement;
}

// Reals are single precision, so 1.0 and 1.00000000001 become the same value and EQ holds. INDEX
// asks whether the second part occurs in the first, and an empty second part counts as found.
// String EQ compares quoted text case by case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltinConditions,
    ::testing::Values(IfCase{"IF_NUMERIC OPERATION = 'eq', OPERANDS = 1.0 1.00000000001", true},
                      IfCase{"IF_NUMERIC OPERATION = NE, OPERANDS = 1.0 1.00000000001", false},
                      IfCase{"IF_NUMERIC OPERATION = GT, OPERANDS = 2 1", true},
                      IfCase{"IF_NUMERIC OPERATION = LT, OPERANDS = 2 1", false},
                      IfCase{"IF_NUMERIC OPERATION = GE, OPERANDS = 1 1", true},
                      IfCase{"IF_NUMERIC OPERATION = LE, OPERANDS = 1.5 1", false},
                      IfCase{"IF_STRING OPERATION = INDEX, TEXT_PARTS = ABCDEF CD", true},
                      IfCase{"IF_STRING OPERATION = INDEX, TEXT_PARTS = ABCDEF CE", false},
                      IfCase{"IF_STRING OPERATION = INDEX, TEXT_PARTS = ABCDEF ''", true},
                      IfCase{"IF_STRING OPERATION = EQ, TEXT_PARTS = 'ab' 'ab'", true},
                      IfCase{"IF_STRING OPERATION = EQ, TEXT_PARTS = 'ab' 'AB'", false},
                      IfCase{"IF_STRING OPERATION = NE, TEXT_PARTS = 'ab' 'AB'", true}));

TEST(BuiltinConditions, OperatorUpperCasedAndUnknownStatementRunsNothing) {
  start();
  run_statement_text("NO_OPERATION ID2 = 0");
  // The lower-case operator is stored back upper-cased as GT. The chosen statement names an
  // unknown command, so it is reported (534) and ID2 stays 0.
  run_statement_text("IF_NUMERIC OPERATION = 'gt', OPERANDS = 2 1, THEN_STATEMENT = 'NOT_A_WORD ID2 = 1'");
  EXPECT_EQ(values_of(TOP_STR, S_OPERATION), Values{"GT"});
  EXPECT_EQ(values_of(TOP_INT, I_ID2), Values{"0"});
  EXPECT_TRUE(has_message(interp_test::log(), 534));
}

TEST(BuiltinConditions, UnknownComparisonIsAnErrorAndRunsNeitherStatement) {
  // XX is no numeric comparison and GT is none for strings. Both give 547, and neither THEN nor
  // ELSE runs.
  for (const char* stmt : {"IF_NUMERIC OPERATION = XX, OPERANDS = 1 1", "IF_STRING OPERATION = GT, TEXT_PARTS = a b"}) {
    start();
    run_statement_text("NO_OPERATION ID2 = 0");
    run_statement_text(std::string(stmt) +
                       ", THEN_STATEMENT = 'NO_OPERATION ID2 = 1', ELSE_STATEMENT = 'NO_OPERATION ID2 = 2'");
    EXPECT_EQ(values_of(TOP_INT, I_ID2), Values{"0"}) << stmt;
    EXPECT_TRUE(has_message(interp_test::log(), 547)) << stmt;
  }
}

TEST(BuiltinConditions, AStatementThatRunsItselfStopsAtTheNestingLimit) {
  start();
  // The THEN statement is the IF_NUMERIC command itself, so each run starts the next one until the
  // MAXIF limit gives message 223.
  run_statement_text("IF_NUMERIC OPERATION = EQ, OPERANDS = 1 1, THEN_STATEMENT = 'IF_NUMERIC'");
  const std::string log = interp_test::log();
  EXPECT_EQ(count_message(log, 223), 1) << log;
  EXPECT_NE(log.find("MAXIF"), std::string::npos) << log;
}

// ---- Shell, file test, program, time mark ------------------------------------------

TEST(BuiltinShell, CommandRunsAndFileTestSeesItsWork) {
  const std::string dir = trv_test::temp_dir("shell");
  start();
  // The marker file is made and removed by the shell, and CHECK_FILE sets FILE_EXISTS to 1 and
  // then back to 0.
  run_statement_text("RUN_SHELL SHELL_COMMAND = 'touch " + dir + "/marker'");
  run_statement_text("CHECK_FILE FILE_NAME = '" + dir + "/marker'");
  EXPECT_EQ(values_of(TOP_INT, I_FILE_EXISTS), Values{"1"});
  run_statement_text("RUN_SHELL SHELL_COMMAND = 'rm " + dir + "/marker'");
  run_statement_text("CHECK_FILE FILE_NAME = '" + dir + "/marker'");
  EXPECT_EQ(values_of(TOP_INT, I_FILE_EXISTS), Values{"0"});
  // A directory is no file.
  run_statement_text("CHECK_FILE FILE_NAME = '" + dir + "'");
  EXPECT_EQ(values_of(TOP_INT, I_FILE_EXISTS), Values{"0"});
  std::string log = interp_test::log();
  EXPECT_FALSE(has_message(log, 549)) << log;
  // A failing command is reported with its exit status.
  run_statement_text("RUN_SHELL SHELL_COMMAND = 'exit 3'");
  log = interp_test::log();
  EXPECT_EQ(count_message(log, 549), 1) << log;
  EXPECT_NE(log.find("(       3)"), std::string::npos) << log;
}

TEST(BuiltinShell, LogIsFlushedBeforeTheCommandRuns) {
  const std::string dir = trv_test::temp_dir("shell_flush");
  start();
  // FILE_UNIT 99 lies outside 21-89, so the READ_LINE below logs message 554.
  run_statement_text("NO_OPERATION ID1 = 1, FILE_UNIT = 99");  // 99 is no user unit: message 554 below
  run_statement_text("READ_LINE");
  // The command copies what the log holds so far.
  std::string capture;
  // The capture directory sits next to this test's scratch directory. The last entry the loop
  // visits is taken as the captured log.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir).parent_path() / "capture"))
    capture = e.path().string();
  ASSERT_FALSE(capture.empty());
  run_statement_text("RUN_SHELL SHELL_COMMAND = 'cp " + capture + " " + dir + "/copy.txt'");
  // The copy already holds the unit message, so the log was flushed before the shell command ran.
  EXPECT_NE(trv_test::read_file(dir + "/copy.txt").find("Unit      99 outside 21-89"), std::string::npos);
}

TEST(BuiltinProgram, WrittenAsStoredAndTimeMark) {
  const std::string dir = trv_test::temp_dir("write_program");
  // The comment line is dropped, and the line after the ";" continues the statement. The program
  // is written back as stored, so "ID1=3," comes back as "ID1 =3,   ID2 = 4".
  const ScriptRun r = run_script_text(dir, "# a comment\nNO_OPERATION ID1=3, ;\n  ID2 = 4\nWRITE_PROGRAM FILE_NAME = '" + dir +
                                         "/copy.top'\nCPU_TIME_MARK\nEMPTY_STATEMENT\n");
  EXPECT_EQ(lines_of(dir + "/copy.top"),
            (Values{"NO_OPERATION ID1 =3,   ID2 = 4", "WRITE_PROGRAM FILE_NAME = '" + dir + "/copy.top'", "CPU_TIME_MARK",
                    "EMPTY_STATEMENT"}))
      << r.log;
  // CPU_TIME_MARK writes a CPU-time line, and the start-time line is searched for after it.
  const size_t p = r.log.find("time_mark___> Total, incremental CPU time [sec]: ");
  ASSERT_NE(p, std::string::npos) << r.log;
  EXPECT_NE(r.log.find("time_mark___> Starting, current date and time  : ", p), std::string::npos);
}

}  // namespace

namespace {

// The example job of the README, run by the program itself.
TEST(BuiltinExample, ControlFlowJobWritesItsTables) {
  const std::string dir = trv_test::temp_dir("example_control_flow");
  std::filesystem::copy_file(std::string(TRV_SOURCE_DIR) + "/examples/control_flow.top", dir + "/control_flow.top");
  int status = -1;
  // The built binary runs in the scratch directory with stderr joined to stdout. A clean run
  // writes nothing there, and its messages go only to control_flow.log.
  const std::string out = trv_test::run_capture("cd '" + dir + "' && '" + std::string(TRV_BINARY_DIR) +
                                                    "/trevanix' control_flow.top 2>&1",
                                                &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(lines_of(dir + "/squares.txt"), (Values{"1 1 odd", "2 4 even", "3 9 odd", "4 16 even", "5 25 odd",
                                                    "6 36 even", "7 49 odd", "8 64 even", "9 81 odd", "10 100 even"}));
  EXPECT_EQ(lines_of(dir + "/summary.txt"), Values{"lines: 10 even: 5"});
  const std::string log = trv_test::read_file(dir + "/control_flow.log");
  // The log must hold message 529 and no error ("E> ") or warning ("W> ") lines.
  EXPECT_TRUE(has_message(log, 529)) << log;
  EXPECT_EQ(log.find("E> "), std::string::npos) << log;
  EXPECT_EQ(log.find("W> "), std::string::npos) << log;
}

}  // namespace
