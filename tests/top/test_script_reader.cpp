// The script reader: lines to statements, INCLUDE files, routines.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "shell/run.h"
#include "top/script_reader.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;
using trv_test::has_message;
using interp_test::statement;

namespace {

// Starts the interpreter with the given stop_on_error (99 by default, so reading goes on past
// errors), writes the script as name.top in its own temporary directory, reads it as the program
// and returns what was logged.
std::string read(const std::string& name, const std::string& text, int stop_on_error = 99) {
  interp_test::start(stop_on_error);
  const std::string dir = trv_test::temp_dir("reader_" + name);
  interp_test::read_program(interp_test::write_script(dir, name + ".top", text));
  return interp_test::log();
}

TEST(Reader, ContinuationCommentsAndQuotes) {
  read("cont",
       "NO_OPERATION ANY_INTS = 1 ;  dropped\n"
       "# a comment line between\n"
       "\n"
       "   2 3\n"
       "no_operation output_words = 'a;b#c' 'it\\'s ; x' # comment\n"
       "  NO_OPERATION X=1 'Y=2' Z = 3 A= 4\n"
       "=B\n");
  // The first line ends in ';', so the next line with text continues it; the comment line and the
  // blank line between are skipped. The text after ';' is dropped, and the continuation keeps its
  // own indent: "1 " plus "   2 3" gives "1    2 3" with four blanks.
  ASSERT_EQ(top_program::nstatements, 4);
  EXPECT_EQ(statement(1), "NO_OPERATION ANY_INTS = 1    2 3");
  // The command word is upper-cased. A ';' or '#' inside quotes, and an escaped apostrophe, stay
  // in the text; the unquoted '#' ends the line.
  EXPECT_EQ(statement(2), "NO_OPERATION OUTPUT_WORDS = 'a;b#c' 'it\\'s ; x'");
  // Leading blanks go. A blank is put before an unquoted '=' only where none stands: "X=1" becomes
  // "X =1" and "A= 4" becomes "A = 4", while "Z = 3" and the quoted 'Y=2' stay as they are.
  EXPECT_EQ(statement(3), "NO_OPERATION X =1 'Y=2' Z = 3 A = 4");
  // A '=' at the very start of a line gets no blank before it.
  EXPECT_EQ(statement(4), "=B");
  // Statements are stored padded to 700 characters; statement() gives them back without the
  // padding.
  EXPECT_EQ(top_program::statements(1).size(), 700u);
}

TEST(Reader, TabLinesAreNeitherCommentsNorBlank) {
  read("tabs", "\t# not a comment line\n\t\nNO_OPERATION\tANY_INTS = 2\n");
  // A line that starts with a tab is neither a comment line nor a blank line, so each such line
  // gives an empty statement. A tab inside a statement becomes a blank.
  ASSERT_EQ(top_program::nstatements, 3);
  EXPECT_EQ(statement(1), "");
  EXPECT_EQ(statement(2), "");
  EXPECT_EQ(statement(3), "NO_OPERATION ANY_INTS = 2");
}

TEST(Reader, CommentLineTest) {
  // Blanks may come before the comment character, but a tab or other text may not; a line of
  // blanks alone is not a comment line.
  EXPECT_TRUE(is_comment_line("# x", '#'));
  EXPECT_TRUE(is_comment_line("   # x", '#'));
  EXPECT_FALSE(is_comment_line("\t# x", '#'));
  EXPECT_FALSE(is_comment_line("a # x", '#'));
  EXPECT_FALSE(is_comment_line("   ", '#'));
}

TEST(Reader, EmptyScriptAndContinuedLastStatement) {
  read("empty", "");
  // An empty script still has routine 1, the main program, with first 1 and last 0, which is an
  // empty range.
  EXPECT_EQ(top_program::nstatements, 0);
  EXPECT_EQ(top_program::nroutines, 1);
  EXPECT_EQ(top_program::routine_first(1), 1);
  EXPECT_EQ(top_program::routine_last(1), 0);
  // A ';' on the last statement, followed only by a comment line, still leaves the statement
  // whole.
  read("open_end", "NO_OPERATION ;\n# ends here\n");
  ASSERT_EQ(top_program::nstatements, 1);
  EXPECT_EQ(statement(1), "NO_OPERATION");
}

TEST(Reader, OverlongStatementIsCutAt700) {
  // The joined statement is 28 + 400 + 400 characters, so it is cut at 700 and the log names
  // LEN(ACTION). The statement after it is still read on its own.
  const std::string log = read("long", "NO_OPERATION OUTPUT_WORDS = " + std::string(400, 'x') + " ;\n" +
                                           std::string(400, 'y') + "\nSTOP\n");
  ASSERT_EQ(top_program::nstatements, 2);
  EXPECT_EQ(top_program::statements(1).size(), 700u);
  EXPECT_EQ(statement(2), "STOP");
  EXPECT_NE(log.find("LEN(ACTION)"), std::string::npos);
  // A line longer than 700 characters is cut, and that is reported when
  // something other than blanks is lost.
  const std::string log2 = read("longline", "NO_OPERATION " + std::string(700, 'x') + "\nSTOP" + std::string(800, ' ') + "\n");
  ASSERT_EQ(top_program::nstatements, 2);
  EXPECT_EQ(trv_test::count_message(log2, 223), 1);
}

// A comment line of any length is skipped without a message; a line of
// blanks that goes on with text past the limit is reported.
TEST(Reader, CommentLinesOfAnyLengthAreSkipped) {
  // The two comment lines are far beyond 700 characters and give no message. The line of 800
  // blanks followed by "tail" is cut to blanks, so it adds no statement.
  const std::string log = read("long_comment", "# " + std::string(100000, 'c') + "\n  #" + std::string(5000, ' ') +
                                                   "x\nNO_OPERATION\n" + std::string(800, ' ') + "tail\nSTOP\n");
  ASSERT_EQ(top_program::nstatements, 2);
  EXPECT_EQ(statement(1), "NO_OPERATION");
  EXPECT_EQ(statement(2), "STOP");
  EXPECT_EQ(trv_test::count_message(log, 223), 1) << log;  // the blank line with "tail" past 700 only
}

// INCLUDE of a device or a pipe is refused with an error; nothing is read
// from it (reading /dev/zero would never end).
TEST(Reader, IncludeOfANonRegularFileIsRefused) {
  // Each device gets a fresh interpreter and directory, so the checks for the second device don't
  // see messages left from the first.
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    interp_test::start(99);
    const std::string dir = trv_test::temp_dir("reader_device");
    interp_test::read_program(interp_test::write_script(
        dir, "main.top", std::string("NO_OPERATION\nINCLUDE INCLUDE_FILE = '") + device + "'\nSTOP\n"));
    const std::string log = interp_test::log();
    EXPECT_TRUE(has_message(log, 228)) << device << "\n" << log;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << device;
    EXPECT_GE(trv_test::error_status(), 1) << device;
    // The refused INCLUDE adds no statement, so statement 2 is STOP.
    ASSERT_EQ(top_program::nstatements, 2) << device;
    EXPECT_EQ(statement(2), "STOP");
  }
}

TEST(Reader, IncludeNestedThreeDeepKeepsTextualOrder) {
  interp_test::start();
  const std::string dir = trv_test::temp_dir("reader_include");
  interp_test::write_script(dir, "c.top", "NO_OPERATION ANY_INTS = 3\n");
  // Nesting is main, then a, then b, then c. The names '/a' and '/c' have no extension and still
  // open the .top files.
  interp_test::write_script(dir, "b.top", "NO_OPERATION ANY_INTS = 2\nINCLUDE INCLUDE_FILE = '" + dir + "/c'\nNO_OPERATION ANY_INTS = 22\n");
  interp_test::write_script(dir, "a.top", "INCLUDE INCLUDE_FILE = '" + dir + "/b.top'\nNO_OPERATION ANY_INTS = 11\n");
  interp_test::read_program(interp_test::write_script(
      dir, "main.top", "NO_OPERATION ANY_INTS = 0\nINCLUDE INCLUDE_FILE = '" + dir + "/a'\nNO_OPERATION ANY_INTS = 99\nINCLUDE INCLUDE_FILE = '" + dir + "/c'\n"));
  const std::string log = interp_test::log();
  ASSERT_EQ(top_program::nstatements, 7);
  const char* order[] = {"0", "2", "3", "22", "11", "99", "3"};
  // The included text replaces each INCLUDE in place, giving the order 0, 2, 3, 22, 11, 99, 3.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(statement(i), std::string("NO_OPERATION ANY_INTS = ") + order[i - 1]);
  // Units 25, 26 and 27 are logged for the three nesting levels. No unit 28 is logged, so the
  // second INCLUDE of c, made from the main script, takes no fourth unit.
  for (const char* unit : {"unit      25", "unit      26", "unit      27"}) EXPECT_NE(log.find(unit), std::string::npos) << unit;
  EXPECT_EQ(log.find("unit      28"), std::string::npos);
  // The script argument becomes the file opened; string 11 the last INCLUDE file.
  EXPECT_EQ(run_context::script_argument, dir + "/main.top");
  // The string value is padded, so only the prefix of the length of dir plus "/c.top" (6
  // characters) is compared.
  EXPECT_EQ(str_value_or_blank(var::INCLUDE_FILE).substr(0, dir.size() + 6), dir + "/c.top");
}

TEST(Reader, SelfIncludingFileEndsTheRun) {
  interp_test::start();
  const std::string dir = trv_test::temp_dir("reader_self");
  // loop.top includes itself, so reading would never end without the MAXINCLUDE check.
  interp_test::write_script(dir, "loop.top", "NO_OPERATION\nINCLUDE INCLUDE_FILE = '" + dir + "/loop'\n");
  const std::string main = interp_test::write_script(dir, "main.top", "INCLUDE INCLUDE_FILE = '" + dir + "/loop'\n");
  try {
    interp_test::read_program(main);
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string log = interp_test::log();
  EXPECT_TRUE(has_message(log, 223));
  EXPECT_NE(log.find("MAXINCLUDE"), std::string::npos);
  EXPECT_EQ(log.find("unit      27"), std::string::npos);  // stopped at the first repetition
}

TEST(Reader, IncludeNestingBeyondUnit99EndsTheRun) {
  interp_test::start();
  const std::string dir = trv_test::temp_dir("reader_deep");
  // f1 includes f2, f2 includes f3, and so on: f2 opens on unit 25, so f(k+1) opens on unit 24+k
  // and f76 reaches unit 99. The INCLUDE in f76 would need unit 100, so it ends the run and f81 is
  // never read.
  for (int k = 1; k <= 80; ++k)
    interp_test::write_script(dir, "f" + std::to_string(k) + ".top",
                              "INCLUDE INCLUDE_FILE = '" + dir + "/f" + std::to_string(k + 1) + "'\n");
  interp_test::write_script(dir, "f81.top", "NO_OPERATION\n");
  try {
    interp_test::read_program(dir + "/f1.top");
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string log = interp_test::log();
  EXPECT_NE(log.find("unit      99"), std::string::npos);
  EXPECT_NE(log.find("MAXINCLUDE"), std::string::npos);
}

TEST(Reader, StatementLimit) {
  std::string text;
  // 4001 statements: the count stops at MAXACT, and one 223 is logged on reaching the limit and
  // another for the statement past it.
  for (int k = 0; k < 4001; ++k) text += "NO_OPERATION\n";
  const std::string log = read("limit", text);
  EXPECT_EQ(top_program::nstatements, MAXACT);
  EXPECT_EQ(trv_test::count_message(log, 223), 2);  // at 4000 and for 4001
  EXPECT_NE(log.find("MAXACT"), std::string::npos);
  // Each statement line "NO_OPERATION\n" is 13 characters, so removing one leaves exactly 4000.
  // Reaching the limit alone still gives one 223.
  text.resize(text.size() - 13);  // exactly 4000 statements
  EXPECT_EQ(trv_test::count_message(read("limit2", text), 223), 1);
  EXPECT_EQ(top_program::nstatements, MAXACT);
}

TEST(Reader, SubroutineBlocksAndRedefinition) {
  const std::string log = read("subs",
                               "NO_OPERATION ANY_INTS = 1\n"
                               "SUBROUTINE ROUTINE_NAME = 'S'\n"
                               "NO_OPERATION ANY_INTS = 2\n"
                               "END_SUBROUTINE\n"
                               "SUBROUTINE ROUTINE_NAME = 'T'\n"
                               "END_SUBROUTINE\n"
                               "SUBROUTINE ROUTINE_NAME = 'S'\n"
                               "NO_OPERATION ANY_INTS = 3\n"
                               "NO_OPERATION ANY_INTS = 4\n"
                               "END_SUBROUTINE\n"
                               "NO_OPERATION ANY_INTS = 5\n");
  // S is defined twice, which gives one 531. The second block replaces the first, and the first
  // block's three lines leave no statements, so 11 lines give 8 statements.
  EXPECT_EQ(trv_test::count_message(log, 531), 1);
  using namespace top_program;
  ASSERT_EQ(nstatements, 8);
  EXPECT_EQ(statement(2), "SUBROUTINE ROUTINE_NAME = 'T'");
  EXPECT_EQ(statement(5), "NO_OPERATION ANY_INTS = 3");
  // Routine 2 is T, taking statements 2 and 3; routine 3 is the redefined S, taking statements 4
  // to 7; the main routine 1 spans all 8.
  ASSERT_EQ(nroutines, 3);
  EXPECT_EQ(routine_names(2).substr(0, 2), "T ");
  EXPECT_EQ(routine_first(2), 2);
  EXPECT_EQ(routine_last(2), 3);
  EXPECT_EQ(routine_names(3).substr(0, 2), "S ");
  EXPECT_EQ(routine_first(3), 4);
  EXPECT_EQ(routine_last(3), 7);
  EXPECT_EQ(routine_first(1), 1);
  EXPECT_EQ(routine_last(1), 8);
}

TEST(Reader, SubroutineWithoutEndOrName) {
  // SUBROUTINE with no name gives 526. With no END_SUBROUTINE, the routine still exists and runs
  // to the last statement, 2.
  const std::string log = read("subs2", "SUBROUTINE\nNO_OPERATION\n");
  EXPECT_TRUE(has_message(log, 526));
  ASSERT_EQ(top_program::nroutines, 2);
  EXPECT_EQ(top_program::routine_last(2), 2);
}

TEST(Reader, SeventyFirstRoutineEndsTheRun) {
  std::string text;
  // The main program counts as routine 1, so the seventieth SUBROUTINE would be routine 71. The
  // run ends at that point with nroutines equal to MAXROUT.
  for (int k = 1; k <= 70; ++k) text += "SUBROUTINE ROUTINE_NAME = R" + std::to_string(k) + "\nEND_SUBROUTINE\n";
  try {
    read("routines", text);
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string log = interp_test::log();
  EXPECT_NE(log.find("MAXROUT"), std::string::npos);
  EXPECT_EQ(top_program::nroutines, MAXROUT);
}

TEST(Reader, NormalizeInsertsBlanksBeforeUnquotedEquals) {
  interp_test::start();
  std::string s = "A=B 'C=D' E =F G==H";
  // Each unquoted '=' with no blank before it gets one: "A=B" becomes "A =B" and "G==H" becomes "G
  // = =H". Quoted text and "E =F" are unchanged, and the result is padded to 700.
  normalize_statement(s);
  EXPECT_EQ(s.size(), 700u);
  EXPECT_EQ(s.substr(0, 24), "A =B 'C=D' E =F G = =H  ");
  std::string blank;
  // An empty statement becomes 700 blanks.
  normalize_statement(blank);
  EXPECT_EQ(blank, std::string(700, ' '));
}

}  // namespace
