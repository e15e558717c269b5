// The compiler: command codes, declarations, labels, DO loops, the check pass.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "top/compiler.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;
using trv_test::has_message;
using interp_test::values_of;
using Values = std::vector<std::string>;

namespace {

std::string compile_text(const std::string& name, const std::string& text, int stop_on_error = 99) {
  interp_test::start(stop_on_error);
  const std::string dir = trv_test::temp_dir("compiler_" + name);
  interp_test::read_program(interp_test::write_script(dir, name + ".top", text), true);
  return interp_test::log();
}

std::string loop_letters(int k) {
  std::string s;
  for (int i = 1; i <= 4; ++i) s += top_program::loop_types(i, k);
  return s;
}

// Statements 1 to 4 each get a code; FROBNICATE and INCLUDE_FILE are not commands in the test
// vocabulary, and READ_RESTRAINTS stands there as code 31.
TEST(Compiler, CommandCodes) {
  const std::string log = compile_text("codes", "STOP\nFROBNICATE X\nINCLUDE_FILE\nREAD_RESTRAINTS\n");
  EXPECT_EQ(top_program::codes(1), code_of(Command::STOP));
  EXPECT_EQ(top_program::codes(2), code_of(Command::NOT_A_COMMAND));
  EXPECT_EQ(top_program::codes(3), code_of(Command::NOT_A_COMMAND));
  EXPECT_EQ(top_program::codes(4), 31);
  // Two 534 messages are logged, one for each statement whose first word is not a command.
  EXPECT_EQ(trv_test::count_message(log, 534), 2);
  // The word "undefined" (lower case, as an IF branch holds it) is silent.
  EXPECT_EQ(find_command("undefined"), code_of(Command::NOT_A_COMMAND));
  EXPECT_EQ(find_command("UNDEFINEDC"), code_of(Command::NOT_A_COMMAND));
  // compile_text already emptied the log, so this count sees only the two find_command calls, and
  // only UNDEFINEDC reports.
  EXPECT_EQ(trv_test::count_message(interp_test::log(), 534), 1);
}

// Replacing the 19-character entry (two blanks, the number 31, a 15-column name) with STOP under
// the same number leaves STOP in the vocabulary twice.
TEST(Compiler, DuplicateCommandNamesFindTheLowerNumber) {
  std::string vocabulary = interp_test::TEST_VOCABULARY;
  vocabulary.replace(vocabulary.find("  31READ_RESTRAINTS"), 19, "  31STOP           ");
  interp_test::start(99, vocabulary);
  EXPECT_EQ(find_command("STOP"), code_of(Command::STOP));
}

TEST(Compiler, DeclarationsCreateVariablesInScriptOrder) {
  compile_text("decl",
               "DO I = 1 2 1\n"
               "END_DO\n"
               "INTEGER DECLARED_NAMES = I J I\n"
               "REAL DECLARED_NAMES = X\n"
               "STRING DECLARED_NAMES = S\n"
               "LOGICAL DECLARED_NAMES = B\n");
  int n = 0;
  EXPECT_EQ(find_top_var("I", n), TOP_INT);
  const int first_i = n;
  EXPECT_EQ(find_top_var("J", n), TOP_INT);
  EXPECT_EQ(n, first_i + 1);
  EXPECT_EQ(vars::ints.dat(first_i + 2).name.substr(0, 2), "I ");
  EXPECT_EQ(find_top_var("X", n), TOP_REAL);
  // A declared real is created with fixed 0.
  EXPECT_EQ(vars::reals.dat(n).fixed, 0);
  EXPECT_EQ(find_top_var("S", n), TOP_STR);
  EXPECT_EQ(find_top_var("B", n), TOP_LOG);
  // The loop uses I although it is declared further down.
  EXPECT_EQ(top_program::loop_vars(1, 1), first_i);
  EXPECT_EQ(loop_letters(1), "IIII");
}

// "LABEL" with no name gets an all-blank 30-column name and message 536. "LABEL  L3 rest" skips
// the extra blanks, drops the trailing word and records statement 4.
TEST(Compiler, Labels) {
  const std::string log = compile_text("labels", "LABEL L1\nSTOP\nLABEL\nLABEL  L3 rest\n");
  using namespace top_program;
  ASSERT_EQ(nlabels, 3);
  EXPECT_EQ(label_names(1).substr(0, 3), "L1 ");
  EXPECT_EQ(label_statements(1), 1);
  EXPECT_EQ(label_names(2), std::string(30, ' '));
  EXPECT_EQ(label_names(3).substr(0, 3), "L3 ");
  EXPECT_EQ(label_statements(3), 4);
  EXPECT_EQ(trv_test::count_message(log, 536), 1);
}

// The overflowing label ends the run inside compile_text with status 1. The log names MAXLBL, and
// nlabels stays at MAXLBL, so the refused label is not counted.
TEST(Compiler, ThirtyFirstLabelEndsTheRun) {
  std::string text;
  for (int k = 1; k <= 31; ++k) text += "LABEL L" + std::to_string(k) + "\n";
  try {
    compile_text("labels31", text);
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(interp_test::log().find("MAXLBL"), std::string::npos);
  EXPECT_EQ(top_program::nlabels, MAXLBL);
}

// Commas separate bounds like blanks, as the canonical statement text shows. Literal bounds become
// new fixed integer variables named "doloopvar", while named bounds keep the numbers of their
// variables (ANY_INTS 10, A_REAL 3).
TEST(Compiler, DoLoopBoundsBecomeVariables) {
  const std::string log = compile_text("bounds",
                                       "INTEGER DECLARED_NAMES = I\n"
                                       "REAL DECLARED_NAMES = X\n"
                                       "DO I = 1,10,1\n"
                                       "END_DO\n"
                                       "DO X = 1 2.0 0.5\n"
                                       "END_DO\n"
                                       "DO I = ANY_INTS A_REAL -3\n"
                                       "END_DO\n");
  using namespace top_program;
  ASSERT_EQ(nloops, 3);
  EXPECT_EQ(interp_test::statement(3), "DO I = 1 10 1");
  EXPECT_EQ(loop_letters(1), "IIII");
  for (int item = 2; item <= 4; ++item) {
    const int n = loop_vars(item, 1);
    EXPECT_EQ(vars::ints.dat(n).name.substr(0, 10), "doloopvar ");
    EXPECT_EQ(vars::ints.dat(n).fixed, 1);
  }
  EXPECT_EQ(ivar(TopVarId<int>{loop_vars(2, 1)}), 1);
  EXPECT_EQ(ivar(TopVarId<int>{loop_vars(3, 1)}), 10);
  // Loop 2 has a real variable X and a real step 0.5, but its end 2.0 is stored as the integer 2,
  // which gives the letters RIIR.
  EXPECT_EQ(loop_letters(2), "RIIR");
  EXPECT_FLOAT_EQ(rvar(TopVarId<float>{loop_vars(4, 2)}), 0.5f);
  EXPECT_EQ(ivar(TopVarId<int>{loop_vars(3, 2)}), 2);
  // Variables as bounds; a real end with an integer loop variable is allowed.
  EXPECT_EQ(loop_letters(3), "IIRI");
  EXPECT_EQ(loop_vars(2, 3), 10);
  EXPECT_EQ(loop_vars(3, 3), 3);
  EXPECT_EQ(ivar(TopVarId<int>{loop_vars(4, 3)}), -3);
  EXPECT_FALSE(has_message(log, 538));
  // loop_do and loop_enddo hold statement numbers: loop 2 runs from its DO at statement 5 to its
  // END_DO at 6.
  EXPECT_EQ(loop_do(2), 5);
  EXPECT_EQ(loop_enddo(2), 6);
}

// An integer loop variable with a real start or step reports 538. The third loop's real end 2.5 is
// the same case that the bounds test accepts without 538.
TEST(Compiler, IntegerLoopWithRealStartOrStep) {
  const std::string log = compile_text("mixed",
                                       "INTEGER DECLARED_NAMES = I\n"
                                       "DO I = 0.5 3 1\n"
                                       "END_DO\n"
                                       "DO I = 1 3 0.5\n"
                                       "END_DO\n"
                                       "DO I = 1 2.5 1\n"
                                       "END_DO\n");
  EXPECT_EQ(trv_test::count_message(log, 538), 4);  // three for the start, one for the step
}

// Refused loop statements log 535, 536 or 537, and refused entries stay empty.
TEST(Compiler, BadLoopStatements) {
  const std::string log = compile_text("bad",
                                       "DO OUTPUT_WORDS = 1 2 1\n"
                                       "END_DO\n"
                                       "DO ANY_INTS 1 2 1\n"
                                       "END_DO\n"
                                       "DO ANY_INTS = 1 2\n"
                                       "END_DO\n"
                                       "DO ANY_INTS =\n"
                                       "END_DO\n");
  EXPECT_EQ(trv_test::count_message(log, 535), 1);
  EXPECT_GE(trv_test::count_message(log, 536), 2);
  EXPECT_GE(trv_test::count_message(log, 537), 2);
  // Loop 1's type letter stays blank.
  EXPECT_EQ(top_program::loop_types(1, 1), ' ');
  // Loop 3's step variable stays 0.
  EXPECT_EQ(top_program::loop_vars(4, 3), 0);
}

// COUNT3 (integer number 9) is left with the single value 0 and fixed 0 after being used as a loop
// variable.
TEST(Compiler, LoopVariableIsResetToOneValue) {
  compile_text("reset", "NO_OPERATION\nDO COUNT3 = 1 2 1\nEND_DO\n");
  EXPECT_EQ(values_of(TOP_INT, 9), Values{"0"});
  EXPECT_EQ(vars::ints.dat(9).fixed, 0);
}

// Each END_DO closes the innermost loop still open, so the inner loop 2 closes at statement 4
// before loop 1 at 5.
TEST(Compiler, NestedLoopsAndStrayEnddo) {
  compile_text("nest",
               "DO ANY_INTS = 1 2 1\n"    // 1
               "DO COUNT3 = 1 2 1\n"     // 2
               "NO_OPERATION\n"          // 3
               "END_DO\n"                // 4 closes loop 2
               "END_DO\n"                // 5 closes loop 1
               "END_DO\n"                // 6 closes nothing
               "DO ANY_INTS = 1 2 1\n"   // 7
               "END_DO\n");              // 8 closes loop 3
  using namespace top_program;
  EXPECT_EQ(loop_enddo(1), 5);
  EXPECT_EQ(loop_enddo(2), 4);
  EXPECT_EQ(loop_enddo(3), 8);
  // count_do_statements(n) counts the DO statements up to statement n: 3 by statement 7, 2 by
  // statement 2, none for 0.
  EXPECT_EQ(count_do_statements(7), 3);
  EXPECT_EQ(count_do_statements(2), 2);
  EXPECT_EQ(count_do_statements(0), 0);
  // indenddo(s) gives the number of the loop that the END_DO at statement s closes.
  EXPECT_EQ(indenddo(4), 2);
  EXPECT_EQ(indenddo(5), 1);
  EXPECT_EQ(indenddo(8), 3);
  // Emptying the log here ties the 552 below to the stray END_DO at statement 6, for which
  // indenddo gives 0.
  interp_test::log();
  EXPECT_EQ(indenddo(6), 0);
  EXPECT_TRUE(has_message(interp_test::log(), 552));
}

// With stop_on_error 1, a DO left open at the end of the script ends the run with status 1.
TEST(Compiler, DoWithoutEnddoIsACompileTimeError) {
  try {
    compile_text("noend", "DO ANY_INTS = 1 2 1\nNO_OPERATION\n", 1);
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_TRUE(has_message(interp_test::log(), MSG_DO_WITHOUT_ENDDO));
}

// Thirty-one DO/END_DO pairs overflow the loop table; the run ends with status 1, and nloops stays
// at MAXLOOP.
TEST(Compiler, ThirtyFirstLoopEndsTheRun) {
  std::string text;
  for (int k = 1; k <= 31; ++k) text += "DO ANY_INTS = 1 2 1\nEND_DO\n";
  try {
    compile_text("loops31", text);
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(interp_test::log().find("MAXLOOP"), std::string::npos);
  EXPECT_EQ(top_program::nloops, MAXLOOP);
}

// 544 is logged for the unknown keyword NO_SUCH, and ANY_INTS keeps its default 5, so the check
// pass stores no values.
TEST(Compiler, CheckPassReportsRefusedPairsWithoutStoring) {
  const std::string log = compile_text("check", "NO_OPERATION ANY_INTS = 7\nNO_OPERATION NO_SUCH = 1\n");
  EXPECT_TRUE(has_message(log, 544));
  EXPECT_TRUE(has_message(log, 563));
  EXPECT_EQ(values_of(TOP_INT, 10), Values{"5"});
}

}  // namespace
