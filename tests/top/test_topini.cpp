// Reading the vocabulary file "top.ini".
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "top/topini_reader.h"
#include "test_support.h"

using namespace trv;
using trv_test::has_message;
using interp_test::values_of;
using Values = std::vector<std::string>;

namespace {

// The bootstrap variables every test vocabulary needs.
const std::string BOOT =
    "   6INTEGER OUTPUT_CONTROL          5 1 1 1 1 1\n"
    "   7INTEGER STOP_ON_ERROR           1 99\n"
    "   8INTEGER ERROR_STATUS            1 0\n";

// Reads a vocabulary made of a command section and keyword lines.
std::string load(const std::string& commands, const std::string& keywords) {
  // Empties the log first, so only messages from this read are returned. The file holds a header
  // line, then commands, the "    KEYWORDS:" line, BOOT, the keywords and the end line.
  interp_test::start();
  interp_test::log();
  const std::string dir = trv_test::temp_dir("topini");
  trv_test::write_file(dir + "/top.ini", "header\n" + commands + "    KEYWORDS:\n" + BOOT + keywords + "    END OF FILE\n");
  rditop(11, dir + "/top.ini", 0, "/L", "job");
  return interp_test::log();
}

TEST(Topini, CommandSectionLeavesGapsUndefined) {
  const std::string log = load("  31READ_RESTRAINTS\n  35SUPERPOSE\n", "");
  // ncom is the highest command number read, here 35. Every number up to 150 that was not given is
  // named "undefinedC".
  EXPECT_EQ(command_table::ncom, 35);
  EXPECT_EQ(command_table::name_of(31), "READ_RESTRAINTS");
  EXPECT_EQ(command_table::name_of(35), "SUPERPOSE");
  for (int n : {1, 30, 32, 34, 36, 150}) EXPECT_EQ(command_table::name_of(n), "undefinedC") << n;
  // The summary line carries 35, the highest command, and 8, the highest integer from BOOT, with
  // zeros for the rest.
  EXPECT_NE(log.find("      35       0       8       0       0"), std::string::npos) << log;
}

TEST(Topini, CommandNumberAbove150IsReportedAndNotStored) {
  // Number 151 is above the table and is reported naming mtypcom. Zero is not counted either, so
  // ncom ends at 5.
  const std::string log = load(" 151TOO_FAR\n   0ZERO\n   5GO_TO\n", "");
  EXPECT_TRUE(has_message(log, 223));
  EXPECT_NE(log.find("mtypcom"), std::string::npos);
  EXPECT_EQ(command_table::ncom, 5);
}

TEST(Topini, CountsDefaultsAndFixedFlags) {
  const std::string log = load("",
                               "  20REAL    NO_COUNT_NO_DEFAULT\n"
                               "  21REAL    FREE_THREE              0 1.0 2.0 3.0\n"
                               "  20INTEGER THREE_ONE               3 4\n"
                               "  21INTEGER ONE_THREE               1 4 5 6\n"
                               "  22INTEGER HALF                    1 2.5\n"
                               "  23INTEGER EXACT                   1 123456789\n"
                               "    INTEGER NEXT_FREE               1 9\n"
                               "   1LOGICAL LOGS                    0 ON off OFF\n"
                               "   1STRING  QUOTED                  2 'a b' c\n");
  // No count and no default give one zero value, not fixed.
  EXPECT_EQ(values_of(TOP_REAL, 20), Values{"0"});
  EXPECT_EQ(vars::reals.dat(20).fixed, 0);
  EXPECT_EQ(values_of(TOP_REAL, 21), (Values{"1", "2", "3"}));
  EXPECT_EQ(vars::reals.dat(21).fixed, 0);
  // A count of 3 with one default gives 4, 0, 0, fixed, plus a 540. A count of 1 with three
  // defaults keeps all three, plus the second 540.
  EXPECT_EQ(values_of(TOP_INT, 20), (Values{"4", "0", "0"}));
  EXPECT_EQ(vars::ints.dat(20).fixed, 1);
  EXPECT_EQ(values_of(TOP_INT, 21), (Values{"4", "5", "6"}));
  // The integer default 2.5 is stored as 3.
  EXPECT_EQ(values_of(TOP_INT, 22), Values{"3"});
  EXPECT_EQ(values_of(TOP_INT, 23), Values{"123456789"});
  // A line with no number takes the next one after the last integer, 23, so it becomes 24.
  EXPECT_EQ(values_of(TOP_INT, 24), Values{"9"});
  int n = 0;
  EXPECT_EQ(find_top_var("NEXT_FREE", n), TOP_INT);
  EXPECT_EQ(n, 24);
  // Logical words are stored upper-cased; a quoted string may hold a blank.
  EXPECT_EQ(values_of(TOP_LOG, 1), (Values{"ON", "OFF", "OFF"}));
  EXPECT_EQ(values_of(TOP_STR, 1), (Values{"a b", "c"}));
  // 540 for 3 values given 1 default and for 1 value given 3.
  EXPECT_NE(log.find("Expected       3 values, got       1"), std::string::npos) << log;
  EXPECT_EQ(trv_test::count_message(log, 540), 2);
  // Numbers 9..19 of the integers lie in a gap.
  EXPECT_EQ(vars::ints.dat(15).nvals, 0);
  EXPECT_EQ(vars::ints.nvars, 24);
}

TEST(Topini, NameColumnsCommentsAndTypeWords) {
  load("",
       "   1INTEGER A_NAME_OF_TWENTY_FIVE_CH 7 8\n"   // count column past 37: 0, and "7" is skipped as the count
       "   2INTEGER  LEADING_BLANK          1 3\n"   // a name after column 13 is never found
       "   3INTEGER WITH_COMMENT            2 1 # 2\n"
       "     STRING ONE_RIGHT               1 x\n");    // type word one column off: ignored
  EXPECT_EQ(vars::ints.dat(1).fixed, 0);
  // The first line gets one value, 8.
  EXPECT_EQ(values_of(TOP_INT, 1), Values{"8"});
  int n = 0;
  EXPECT_EQ(find_top_var("LEADING_BLANK", n), TOP_NONE);
  // The '#' cuts the line, so count 2 with only the default 1 gives 1, 0.
  EXPECT_EQ(values_of(TOP_INT, 3), (Values{"1", "0"}));
  EXPECT_EQ(find_top_var("ONE_RIGHT", n), TOP_NONE);
}

TEST(Topini, HashInsideQuotesCutsTheLine) {
  // The comment cut leaves an odd number of apostrophes: the word splitter
  // ends the run.
  EXPECT_THROW(load("", "   4STRING  HASH_IN_QUOTES          1 'a#b'\n"), trv_test::RunEnded);
  // Drains the log the ended run left behind.
  interp_test::log();
}

TEST(Topini, StringDefaultsAbove17GetMacros) {
  load("",
       "   4STRING  ROOT                    1 r\n"
       "   5STRING  DIRS                    1 /d\n"
       "   6STRING  ID                      1 DEFAULT\n"
       "  17STRING  EXT                     1 .x\n"
       "  16STRING  LOW                     1 ${LIB}/a\n"
       "  18STRING  HIGH                    2 ${LIB}/a $(DIR)/b\n");
  // String 16 keeps its macro text. From 18 on, ${LIB} becomes "/L", the fourth argument of
  // rditop, and $(DIR) becomes "/d", the default given to string 5.
  EXPECT_EQ(values_of(TOP_STR, 16), Values{"${LIB}/a"});
  EXPECT_EQ(values_of(TOP_STR, 18), (Values{"/L/a", "/d/b"}));
}

TEST(Topini, MissingFileOrEarlyEndEndsTheRun) {
  interp_test::start();
  const std::string dir = trv_test::temp_dir("topini_bad");
  try {
    // A file that cannot be opened ends the run with status 1, and the log says "cannot open".
    rditop(11, dir + "/none.ini", 0, "/L", "job");
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(interp_test::log().find("cannot open"), std::string::npos);
  // A file with no "END OF FILE" line also ends the run, and the log names the missing line.
  trv_test::write_file(dir + "/short.ini", "header\n   1A\n    KEYWORDS:\n" + BOOT);
  try {
    rditop(11, dir + "/short.ini", 0, "/L", "job");
    ADD_FAILURE() << "the run should have ended";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(interp_test::log().find("END OF FILE"), std::string::npos);
}

TEST(Topini, ShippedVocabularyLoadsCleanly) {
  const std::string path = std::string(TRV_SOURCE_DIR) + "/lib/top.ini";
  // Skipped when the shipped vocabulary file is absent or empty.
  if (trv_test::read_file(path).empty()) GTEST_SKIP() << "no lib/top.ini";
  interp_test::start();
  interp_test::log();
  rditop(11, path, 0, "/L", "job");
  const std::string log = interp_test::log();
  // Loading the shipped file logs 541 and no warnings or errors, and the SUBROUTINE command keeps
  // its name.
  EXPECT_TRUE(has_message(log, 541));
  EXPECT_EQ(log.find("W> "), std::string::npos) << log;
  EXPECT_EQ(log.find("E> "), std::string::npos) << log;
  EXPECT_EQ(command_table::name_of(code_of(Command::SUBROUTINE)), "SUBROUTINE");
  // The variables read before any string keyword above FILE_EXTENSION.
  for (TopVarId<std::string> s : {var::ROUTINE_NAME, var::FILE_NAME_ROOT, var::INPUT_DIRECTORIES, var::FILE_IDENTIFIER,
                                  var::RESULT_VARIABLE, var::INCLUDE_FILE, var::FILE_EXTENSION}) {
    EXPECT_TRUE(str_var_defined(s)) << s.n;
  }
  for (TopVarId<int> i :
       {var::ID1, var::ID2, var::NUMBER_TEXT_FORMAT, var::OUTPUT_CONTROL, var::STOP_ON_ERROR, var::ERROR_STATUS,
        var::SCHEDULE_STEP, var::N_SCHEDULE, var::RESIDUE_SPAN_RANGE, var::ENTRY_CAPACITY}) {
    EXPECT_TRUE(int_var_defined(i)) << i.n;
  }
}

// The shipped vocabulary with one definition line damaged: the run ends at
// start-up naming the variable, instead of a command later reading a record
// without values.
TEST(Topini, AVariableTheCommandsReadMustBeDefined) {
  const std::string path = std::string(TRV_SOURCE_DIR) + "/lib/top.ini";
  const std::string shipped = trv_test::read_file(path);
  if (shipped.empty()) GTEST_SKIP() << "no lib/top.ini";
  interp_test::start();
  rditop(11, path, 0, "/L", "job");
  require_vocabulary_variables(path);  // the shipped file defines every one
  interp_test::log();
  struct Case {
    const char* line;         // the definition line as shipped
    const char* replacement;  // what the damaged file holds instead
    const char* missing;
  };
  const Case cases[] = {
      // A type word split: the line defines nothing, the record is a gap.
      {"  89LOGICAL CLOSE_ALIGNMENT_FILE    1 ON\n", "  89L ; OGICAL CLOSE_ALIGNMENT_FILE    1 ON\n",
       "CLOSE_ALIGNMENT_FILE"},
      // Another type: the variable lands in another list, the last logical
      // is never reached.
      {"  97LOGICAL APPEND_FROM_PROFILE     1 OFF\n", "  97REAL    APPEND_FROM_PROFILE     1 0.0\n",
       "APPEND_FROM_PROFILE"},
  };
  const std::string dir = trv_test::temp_dir("topini_damaged");
  for (const Case& c : cases) {
    // Each case line must appear word for word in the shipped file; otherwise the case would test
    // nothing.
    const size_t at = shipped.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.line;
    std::string damaged = shipped;
    damaged.replace(at, std::string(c.line).size(), c.replacement);
    trv_test::write_file(dir + "/top.ini", damaged);
    // Each damaged file is read into a fresh start, so no variable from the previous read can
    // satisfy the check.
    interp_test::start();
    rditop(11, dir + "/top.ini", 0, "/L", "job");
    try {
      require_vocabulary_variables(dir + "/top.ini");
      ADD_FAILURE() << "the run should have ended: " << c.missing;
    } catch (const trv_test::RunEnded& e) {
      EXPECT_EQ(e.status, 1);
    }
    const std::string log = interp_test::log();
    // The run ends at the check, with a log that says "defines no variable" and names the missing
    // variable.
    EXPECT_NE(log.find("defines no variable"), std::string::npos) << log;
    EXPECT_NE(log.find(c.missing), std::string::npos) << log;
  }
}

}  // namespace
