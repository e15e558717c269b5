// The statement executor: keyword assignments, value words, macros, the trace
// line, the dispatch of codes and the reading of "top.ini" by code 11.
#include <gtest/gtest.h>

#include "commands/command_table.h"

#include <string>
#include <vector>

#include "data/allocators.h"
#include "energy/schedule.h"
#include "interp_fixture.h"
#include "top/executor.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;
using trv_test::has_message;
using interp_test::values_of;
using Values = std::vector<std::string>;

namespace {

// Variable numbers of the test vocabulary.
constexpr int I_COUNT3 = 9, I_ANY = 10, I_SEED = 37, R_OPERANDS = 1, R_FIXED3 = 2, R_A = 3, S_WORDS = 1,
              S_RESULT = 8, S_STR3 = 10, S_LIBFILE = 18, L_A = 1, L_FLAGS = 2;

// The fourth argument to assgn is 1 only in execute mode. "/L" and "job" are what ${LIB} and
// $(JOB) expand to. error starts at -1, so the result shows whether assgn set the flag: 0 when
// every pair was stored, 1 on a refusal.
int run_assgn(int code, const std::string& text, int mode = ASSIGN_EXECUTE) {
  int error = -1;
  assgn(code, text, mode == ASSIGN_EXECUTE ? 1 : 0, error, mode, "/L", "job");
  return error;
}

// One row per statement fed to run_assgn under code 2, with the variable to inspect and the
// messages expected.
struct AssignCase {
  const char* text;          // statement of code 2 (NO_OPERATION), canonical form
  int type, number;          // variable looked at afterwards
  Values values;             // its values
  std::vector<int> messages; // messages expected, in this order
  std::vector<int> absent;   // messages that must not appear
  int error;                 // the error flag
};

class AssignTable : public ::testing::TestWithParam<AssignCase> {};

// Each case starts a fresh interpreter, so the vocabulary defaults are in place before the
// statement runs.
TEST_P(AssignTable, StoresAndReports) {
  const AssignCase& c = GetParam();
  interp_test::start();
  EXPECT_EQ(run_assgn(2, c.text), c.error) << c.text;
  const std::string log = interp_test::log();
  EXPECT_EQ(values_of(c.type, c.number), c.values) << c.text << "\n" << log;
  size_t last = 0;
  for (int m : c.messages) {
    // Each search starts one character past the previous hit, so {545, 525} requires 525 to come
    // after 545.
    const size_t p = trv_test::message_pos(log.substr(last), m);
    ASSERT_NE(p, std::string::npos) << "message " << m << " missing for " << c.text << "\n" << log;
    last += p + 1;
  }
  for (int m : c.absent) EXPECT_FALSE(has_message(log, m)) << "message " << m << " for " << c.text << "\n" << log;
}

// The defaults these rows rely on: ANY_INTS holds 5, A_REAL 1.5, A_LOGICAL OFF, COUNT3 1 2 3, STR3
// a b c, and FIXED3 1 2 3. A row whose values equal a default shows that the refused pair stored
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignTable,
    ::testing::Values(
        // Reals into an integer keyword: nearest integer, halves away from zero.
        AssignCase{"NO_OPERATION ANY_INTS = 2.5", TOP_INT, I_ANY, {"3"}, {}, {525}, 0},
        AssignCase{"NO_OPERATION ANY_INTS = -2.5", TOP_INT, I_ANY, {"-3"}, {}, {525}, 0},
        AssignCase{"NO_OPERATION ANY_INTS = 1E3", TOP_INT, I_ANY, {"1000"}, {}, {525}, 0},
        AssignCase{"NO_OPERATION ANY_INTS = 12.0 4", TOP_INT, I_ANY, {"12", "4"}, {}, {}, 0},
        // Integer literals are exact, not read through a single-precision real.
        AssignCase{"NO_OPERATION RAND_SEED = 123456789", TOP_INT, I_SEED, {"123456789"}, {}, {}, 0},
        AssignCase{"NO_OPERATION RAND_SEED = -2147483648", TOP_INT, I_SEED, {"-2147483648"}, {}, {}, 0},
        // A literal into a string keyword is kept as written.
        AssignCase{"NO_OPERATION OUTPUT_WORDS = 007 1E3 ON", TOP_STR, S_WORDS, {"007", "1E3", "ON"}, {}, {}, 0},
        // A fixed count of 3 given one value: reals get 540, strings are padded with blanks.
        AssignCase{"NO_OPERATION FIXED3 = 7", TOP_REAL, R_FIXED3, {"7"}, {540}, {525}, 0},
        AssignCase{"NO_OPERATION STR3 = x", TOP_STR, S_STR3, {"x", "", ""}, {}, {540}, 0},
        // The "=" is optional, and several may stand between keyword and value.
        AssignCase{"NO_OPERATION ANY_INTS 4", TOP_INT, I_ANY, {"4"}, {}, {}, 0},
        AssignCase{"NO_OPERATION ANY_INTS = = 4", TOP_INT, I_ANY, {"4"}, {}, {}, 0},
        // No value: 545 then 525, nothing stored from that keyword on.
        AssignCase{"NO_OPERATION ANY_INTS = ,", TOP_INT, I_ANY, {"5"}, {545, 525}, {}, 1},
        AssignCase{"NO_OPERATION ANY_INTS =", TOP_INT, I_ANY, {"5"}, {545, 525}, {}, 1},
        // A value of the wrong kind: 547 then 525.
        AssignCase{"NO_OPERATION A_LOGICAL = 1", TOP_LOG, L_A, {"OFF"}, {547, 525}, {}, 1},
        AssignCase{"NO_OPERATION A_REAL = ON", TOP_REAL, R_A, {"1.5"}, {547, 525}, {}, 1},
        AssignCase{"NO_OPERATION ANY_INTS = E3", TOP_INT, I_ANY, {"5"}, {547, 525}, {}, 1},
        // An unknown keyword: 544 then 525; pairs before it stay stored.
        AssignCase{"NO_OPERATION ANY_INTS = 9, NOT_A_KEYWORD = 1, A_REAL = 8", TOP_INT, I_ANY, {"9"}, {544, 525}, {}, 1},
        AssignCase{"NO_OPERATION ANY_INTS = 9, NOT_A_KEYWORD = 1, A_REAL = 8", TOP_REAL, R_A, {"1.5"}, {544}, {}, 1},
        // Several pairs; a comma inside quotes does not end a value list.
        AssignCase{"NO_OPERATION ANY_INTS = 1 2, A_REAL = 4", TOP_INT, I_ANY, {"1", "2"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = 'a,b' c, ANY_INTS = 3", TOP_STR, S_WORDS, {"a,b", "c"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = 'it\\'s'", TOP_STR, S_WORDS, {"it's"}, {}, {}, 0},
        // Words naming variables: negated reals and integers, strings unchanged.
        AssignCase{"NO_OPERATION OPERANDS = -A_REAL A_REAL COUNT3", TOP_REAL, R_OPERANDS, {"-1.5", "1.5", "1", "2", "3"}, {}, {}, 0},
        AssignCase{"NO_OPERATION ANY_INTS = -COUNT3", TOP_INT, I_ANY, {"-1", "-2", "-3"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = -STR3", TOP_STR, S_WORDS, {"a", "b", "c"}, {}, {}, 0},
        // Numbers and logicals into strings: integers in 6 columns, reals with the
        // point in column 6 and 3 decimals.
        AssignCase{"NO_OPERATION OUTPUT_WORDS = COUNT3", TOP_STR, S_WORDS, {"     1", "     2", "     3"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = A_REAL", TOP_STR, S_WORDS, {"    1.500"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = FLAGS", TOP_STR, S_WORDS, {"ON", "OFF"}, {}, {}, 0},
        AssignCase{"NO_OPERATION FLAGS = OFF on", TOP_LOG, L_FLAGS, {"OFF", "ON"}, {}, {}, 0},
        // Macros in string values.
        AssignCase{"NO_OPERATION OUTPUT_WORDS = ${LIB}/a.lib $(JOB).x", TOP_STR, S_WORDS, {"/L/a.lib", "job.x"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = ${DIR}/f", TOP_STR, S_WORDS, {"./f"}, {}, {}, 0},
        AssignCase{"NO_OPERATION OUTPUT_WORDS = ${DEFAULT}", TOP_STR, S_WORDS, {"modelX00010001"}, {}, {}, 0}));

// For CALCULATE, RESULT_VARIABLE takes the name of a variable and stores that name as a string.
TEST(Assign, ResultKeywordTakesTheNameOfAVariable) {
  interp_test::start();
  EXPECT_EQ(run_assgn(code_of(Command::CALCULATE), "CALCULATE RESULT_VARIABLE = ANY_INTS"), 0);
  EXPECT_EQ(values_of(TOP_STR, S_RESULT), Values{"ANY_INTS"});
  // A literal there is refused (548, 525); for another code it is a plain string.
  EXPECT_EQ(run_assgn(code_of(Command::BUILD_STRING), "BUILD_STRING RESULT_VARIABLE = 12"), 1);
  std::string log = interp_test::log();
  // 548 must come before 525, and the refused value leaves the earlier name in place.
  EXPECT_LT(trv_test::message_pos(log, 548), trv_test::message_pos(log, 525));
  EXPECT_EQ(values_of(TOP_STR, S_RESULT), Values{"ANY_INTS"});
  // Under code 2 the same literal 12 is stored as an ordinary string.
  EXPECT_EQ(run_assgn(2, "NO_OPERATION RESULT_VARIABLE = 12"), 0);
  EXPECT_EQ(values_of(TOP_STR, S_RESULT), Values{"12"});
}

// In check mode FIXED3 keeps its three defaults, ANY_INTS keeps 5, and no 540 appears for the
// short list. A value of the wrong kind still gives 547 and error 1.
TEST(Assign, CheckModeStoresNothingAndGivesNo540) {
  interp_test::start();
  EXPECT_EQ(run_assgn(2, "NO_OPERATION FIXED3 = 7, ANY_INTS = 1 2 3", ASSIGN_CHECK), 0);
  EXPECT_EQ(values_of(TOP_REAL, R_FIXED3), (Values{"1", "2", "3"}));
  EXPECT_EQ(values_of(TOP_INT, I_ANY), Values{"5"});
  EXPECT_EQ(run_assgn(2, "NO_OPERATION A_LOGICAL = 1", ASSIGN_CHECK), 1);
  const std::string log = interp_test::log();
  EXPECT_FALSE(has_message(log, 540));
  EXPECT_TRUE(has_message(log, 547));
  // Check mode passes severity 0 with 525: the error status stays 0.
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
}

// The listed codes take no keyword pairs and return 0 untouched.
TEST(Assign, StatementsWithoutPairsStoreNothing) {
  interp_test::start();
  for (int code : {3, 4, 5, 6, 7, 8, 9, 15, 16, 18}) EXPECT_EQ(run_assgn(code, "X ANY_INTS = 1"), 0) << code;
  EXPECT_EQ(run_assgn(2, "NO_OPERATION"), 0);
  // Without a blank, the whole text is one word, so no pair follows the command word. Nothing is
  // stored, and nothing logged mentions assgn.
  EXPECT_EQ(run_assgn(2, "ANY_INTS=1"), 0);  // no blank: no pairs
  EXPECT_EQ(values_of(TOP_INT, I_ANY), Values{"5"});
  EXPECT_EQ(interp_test::log().find("assgn"), std::string::npos);
}

// With stop_on_error 1, a refusal in execute mode raises the error status and ends the run with
// status 1. 545 and 525 are already in the log by then.
TEST(Assign, RefusalRaisesTheErrorStatusWhenExecuted) {
  interp_test::start(1);
  try {
    run_assgn(2, "NO_OPERATION ANY_INTS = ,");
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string log = interp_test::log();
  EXPECT_TRUE(has_message(log, 545));
  EXPECT_TRUE(has_message(log, 525));
}

// COUNT3 is given mvprm+10 sevens. Copying it into ANY_INTS stores only mvprm values, and the 223
// message names MVPRM.
TEST(Assign, WordNamingAVariableWithMoreValuesThanTheWorkListHolds) {
  interp_test::start();
  const int many = vars::ints.mvprm + 10;
  std::vector<int> v(static_cast<size_t>(many), 7);
  set_intvals(vars::ints.dat(I_COUNT3), 1, many, v.data(), "test");
  EXPECT_EQ(run_assgn(2, "NO_OPERATION ANY_INTS = COUNT3"), 0);
  EXPECT_EQ(vars::ints.dat(I_ANY).nvals, vars::ints.mvprm);
  const std::string log = interp_test::log();
  EXPECT_GE(trv_test::count_message(log, 223), 1);
  EXPECT_NE(log.find("MVPRM"), std::string::npos);
}

// With limit L, "below" lists 1..L-1 and "at" adds L. Only the list of exactly L values logs 223,
// and it still stores all L values.
TEST(Assign, ValueCountAtTheLimitGives223AndOneFewerDoesNot) {
  interp_test::start();
  const int limit = vars::ints.mvprm;
  std::string below = "NO_OPERATION ANY_INTS =", at;
  for (int k = 1; k < limit; ++k) below += " " + std::to_string(k);
  at = below + " " + std::to_string(limit);
  run_assgn(2, below);
  EXPECT_FALSE(has_message(interp_test::log(), 223));
  EXPECT_EQ(vars::ints.dat(I_ANY).nvals, limit - 1);
  run_assgn(2, at);
  EXPECT_TRUE(has_message(interp_test::log(), 223));
  EXPECT_EQ(vars::ints.dat(I_ANY).nvals, limit);
}

struct WordCase {
  const char* word;
  int kind;
  const char* value;  // the first value as text
};

// A point makes a real ("12.0" prints "12" through %g). An exponent without a point stays integer
// (1E3 is 1000). ON/off are logicals in any case. "E3", lacking digits before the exponent, is a
// string. 16777217, which a float cannot hold exactly, stays an integer. 99999999999 is beyond int
// range and becomes a real.
TEST(Etype, LiteralKinds) {
  interp_test::start();
  const WordCase cases[] = {
      {"12", TOP_INT, "12"},      {"12.0", TOP_REAL, "12"},    {"12.5", TOP_REAL, "12.5"},
      {"1E3", TOP_INT, "1000"},   {"1e-1", TOP_REAL, "0.1"},   {"ON", TOP_LOG, "1"},
      {"off", TOP_LOG, "0"},      {"E3", TOP_STR, "E3"},       {"INFO", TOP_STR, "INFO"},
      {"-", TOP_STR, "-"},        {"", TOP_STR, ""},           {"16777217", TOP_INT, "16777217"},
      {"-5", TOP_INT, "-5"},      {"99999999999", TOP_REAL, "1e+11"},
  };
  WordValue w;
  for (const WordCase& c : cases) {
    etype(c.word, w);
    EXPECT_EQ(w.kind, c.kind) << c.word;
    // Literals name no variable, so number is 0, and each literal yields one value.
    EXPECT_EQ(w.number, 0) << c.word;
    EXPECT_EQ(w.count, 1) << c.word;
    std::string got;
    switch (w.kind) {
      case TOP_INT: got = std::to_string(w.ints[0]); break;
      case TOP_REAL: {
        char b[32];
        std::snprintf(b, sizeof b, "%g", static_cast<double>(w.reals[0]));
        got = b;
        break;
      }
      case TOP_LOG: got = w.logs[0] ? "1" : "0"; break;
      default: got = w.strs[0]; break;
    }
    EXPECT_EQ(got, c.value) << c.word;
  }
  // A leading minus on a variable name gives that variable's number (A_REAL is 3) and its negated
  // values, and w.name holds the name.
  etype("-A_REAL", w);
  EXPECT_EQ(w.kind, TOP_REAL);
  EXPECT_EQ(w.number, R_A);
  EXPECT_FLOAT_EQ(w.reals[0], -1.5f);
  EXPECT_EQ(w.name.substr(0, 6), "A_REAL");
}

// ${X} and $(X) expand alike; "d", "/lib" and "j" are substituted for DIR, LIB and JOB. Results
// are blank-padded, hence the trimming.
TEST(Macros, ExpansionOrderAndBlankValues) {
  std::string v = "${LIB}/a $(LIB)/b ${DIR}x $(JOB)";
  expand_macros(v, "d", "/lib", "j", "root", 1, 2, ".e", "DEFAULT");
  EXPECT_EQ(v.substr(0, v.find_last_not_of(' ') + 1), "/lib/a /lib/b dx j");
  // A blank library value leaves just "/name".
  std::string w = "${LIB}/name";
  expand_macros(w, "", "", "", "", 0, 0, "", "");
  EXPECT_EQ(w.substr(0, w.find_last_not_of(' ') + 1), "/name");
  // $(DEFAULT) joins the root, "X", the two numbers in four digits each and the extension: "r",
  // 9999, 1, ".pdb" give "rX99990001.pdb".
  std::string d = "$(DEFAULT)";
  expand_macros(d, "", "", "", "r", 9999, 1, ".pdb", "DEFAULT");
  EXPECT_EQ(d.substr(0, d.find_last_not_of(' ') + 1), "rX99990001.pdb");
}

// 120 A's padded to 700 columns are trimmed of trailing blanks and printed in pieces of 57. A ";"
// ends each full piece, and later pieces are indented 22 blanks: 57 + 57 + 6 = 120.
TEST(Trace, PiecesOf57Characters) {
  interp_test::start();
  std::string text(120, 'A');
  text.resize(700, ' ');
  interp_test::log();
  wract(6, 12, 3, text);
  const std::string got = interp_test::log();
  const std::string expected = "TOP_________>    12    3 " + std::string(57, 'A') + ";\n" + std::string(22, ' ') +
                               std::string(57, 'A') + ";\n" + std::string(22, ' ') + std::string(6, 'A') + " \n\n";
  EXPECT_EQ(got, expected);
  // An all-blank text prints only the header and the blank line.
  wract(6, 1, 1, std::string(700, ' '));
  EXPECT_EQ(interp_test::log(), "TOP_________>     1    1   \n\n");
}

// dispatch_routine covers only some codes up to 30. Codes 31, 52, 90 and 122 instead have entries
// in command_action, which is empty at 30 and 123.
TEST(Dispatch, TableOf122Codes) {
  for (int code : {1, 2, 4, 6, 7, 15, 16, 19}) EXPECT_EQ(dispatch_routine(code), nullptr) << code;
  for (int code : {3, 5, 8, 9, 10, 11, 12, 13, 14, 17, 18, 20, 21, 30})
    EXPECT_NE(dispatch_routine(code), nullptr) << code;
  // The command codes are the actions' own table.
  for (int code : {31, 52, 90, 122}) {
    EXPECT_EQ(dispatch_routine(code), nullptr) << code;
    EXPECT_NE(command_action(code), nullptr) << code;
  }
  EXPECT_EQ(dispatch_routine(0), nullptr);
  EXPECT_EQ(command_action(30), nullptr);
  EXPECT_EQ(command_action(123), nullptr);
}

// cmdexec marks each code it runs as used, even code 52, whose action is empty.
TEST(Cmdexec, MarksAndUnknownCodes) {
  interp_test::start();
  cmdexec(2, "NO_OPERATION ANY_INTS = 4");
  EXPECT_EQ(command_table::used(2), 1);
  EXPECT_EQ(values_of(TOP_INT, I_ANY), Values{"4"});
  cmdexec(52, "X");  // a code whose action stays empty
  EXPECT_EQ(command_table::used(52), 1);
  // 123..150: message 235, nothing runs, the mark is set; beyond 150 no mark.
  cmdexec(140, "X");
  EXPECT_EQ(command_table::used(140), 1);
  cmdexec(151, "X");
  cmdexec(0, "X");
  // Codes 140, 151 and 0 each log 235 once.
  EXPECT_EQ(trv_test::count_message(interp_test::log(), 235), 3);
}

// Storing the sixteen words overwrites the value the statement text was taken from, yet all
// sixteen must arrive.
TEST(Cmdexec, StatementHeldInTheVariableItChanges) {
  interp_test::start();
  set_strval(vars::strs.dat(S_WORDS), 1, "NO_OPERATION OUTPUT_WORDS = a b c d e f g h i j k l m n o p", "test");
  cmdexec(2, vars::strs.dat(S_WORDS).val(1));
  const Values v = values_of(TOP_STR, S_WORDS);
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[0], "a");
  EXPECT_EQ(v[15], "p");
}

// RESIDUE_SPAN_RANGE given directly sets current_residue_span as written.
TEST(Cmdexec, ResidueSpanFromVariableOrSchedule) {
  interp_test::start();
  cmdexec(2, "NO_OPERATION RESIDUE_SPAN_RANGE = 3 40");
  EXPECT_EQ(current_residue_span.first, 3);
  EXPECT_EQ(current_residue_span.last, 40);
  // Undefined: the span of the current schedule step, the step clamped to the
  // number of steps.
  optimization_schedule.nsteps = 1;
  // The span is set at step 1 because the requested step 7 is clamped to the single step.
  optimization_schedule.span[1] = {5, 77};
  cmdexec(2, "NO_OPERATION RESIDUE_SPAN_RANGE = -999 -999, SCHEDULE_STEP = 7");
  EXPECT_EQ(current_residue_span.first, 5);
  EXPECT_EQ(current_residue_span.last, 77);
  // The clamp is written back into SCHEDULE_STEP and reported with 451.
  EXPECT_EQ(ivar(var::SCHEDULE_STEP), 1);
  EXPECT_TRUE(has_message(interp_test::log(), 451));
}

// After reset_capacities, ID1 = 1 sizes MAXSEQ and the alignment entries to 2 and the string value
// limit to 120. ALIGNMENT_REQUEST = 300 raises all three to 300.
TEST(Cmdexec, PreStepSizesTheAlignmentEntries) {
  interp_test::start();
  reset_capacities();
  cmdexec(2, "NO_OPERATION ID1 = 1");
  EXPECT_EQ(cap::MAXSEQ, 2);
  EXPECT_EQ(vars::strs.mvprm, 120);
  EXPECT_EQ(alignment_data.nresn.extent(), 2);
  cmdexec(2, "NO_OPERATION ALIGNMENT_REQUEST = 300");
  EXPECT_EQ(cap::MAXSEQ, 300);
  EXPECT_EQ(vars::strs.mvprm, 300);
  EXPECT_EQ(alignment_data.nresn.extent(), 300);
  // At memory verbosity 1 (output-control value 5) each change writes the total.
  const std::string text = interp_test::log();
  size_t n = 0;
  for (size_t p = text.find("Dynamically allocated memory at         amaxseq"); p != std::string::npos;
       p = text.find("Dynamically allocated memory at         amaxseq", p + 1))
    ++n;
  EXPECT_EQ(n, 2u) << text;
  // An unchanged entry capacity writes nothing.
  cmdexec(2, "NO_OPERATION ID1 = 2");
  EXPECT_EQ(interp_test::log().find("Dynamically allocated memory"), std::string::npos);
}

// Code 11 restores the vocabulary defaults (ANY_INTS 5, STR3 a b c) and removes variables created
// since.
TEST(Cmdexec, Code11RestoresDefaultsAndLeavesOnlyItsMark) {
  interp_test::start();
  cmdexec(2, "NO_OPERATION ANY_INTS = 42, STR3 = q");
  int n = 0;
  // new_intvar returns the number of the new variable in n, which set_var_name then names.
  new_intvar(vars::ints, n, 0);
  set_var_name(vars::ints, n, "DECLARED_LATER");
  EXPECT_EQ(find_top_var("DECLARED_LATER", n), TOP_INT);
  cmdexec(code_of(Command::RELOAD_DEFINITIONS), "RELOAD_DEFINITIONS");
  EXPECT_EQ(values_of(TOP_INT, I_ANY), Values{"5"});
  EXPECT_EQ(values_of(TOP_STR, S_STR3), (Values{"a", "b", "c"}));
  EXPECT_EQ(find_top_var("DECLARED_LATER", n), TOP_NONE);
  // Every used mark is cleared except that of code 11 itself, which cmdexec sets.
  for (int code = 1; code <= MTYPCOM; ++code) EXPECT_EQ(command_table::used(code), code == 11 ? 1 : 0) << code;
  // LIBFILE takes its value from the reading of top.ini, with ${LIB} expanded to "/L".
  EXPECT_EQ(values_of(TOP_STR, S_LIBFILE), Values{"/L/x.lib"});
  const std::string log = interp_test::log();
  EXPECT_TRUE(has_message(log, 224));  // the reading announces its opening
  EXPECT_TRUE(has_message(log, 541));
}

}  // namespace
