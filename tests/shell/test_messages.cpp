// Message line layout, the error status and the message-file reader.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "shell/messages.h"
#include "program/main_program.h"
#include "shell/library_list.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;

namespace {

const char* const FIXTURE =
    "# test messages\n"
    "M    5 1 0\n"
    "Five @I1 and @I2 end\n"
    "\n"
    "M 1000 3 0\n"
    "Thousand\n"
    "\n"
    "M   20 2 0\n"
    "R @R1|@R2| S@S1|@S2|@S3| L@L1|@L2| bad@I7|@x9|\n"
    "\n"
    "M   21 2 0\n"
    "ints@i2|reals@r1|texts@s3|logs@l1|none@i1|\n"
    "\n"
    "M   22 1 0\n"
    "first line @I1\n"
    "  second line\n"
    "third@S1\n"
    "\n"
    "M   23 4 0\n"
    "An error@S1\n"
    "\n"
    "M   24 1 0\n"
    "Information\n"
    "\n";

// Loads `text` as the message file of a fresh bootstrap run.
void load_messages(const std::string& text) {
  // Each load writes the text to messages.lib in a temporary folder and reads it. As the reader
  // tests show, the new table fully replaces the one read before.
  std::string dir = trv_test::temp_dir("messages");
  trv_test::write_file(dir + "/messages.lib", text);
  rdmsg(6, 11, dir + "/messages.lib");
}

// SetUp puts back the bootstrap variables and then swaps the shipped messages for FIXTURE. Tests
// change STOP_ON_ERROR, OUTPUT_CONTROL and the table, so TearDown runs trevanix_init again to
// restore both for later tests.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    trv_test::init_run_once();
    trevanix_init();  // bootstrap variables; the shipped message file
    load_messages(FIXTURE);
  }
  void TearDown() override { trevanix_init(); }
};

// One formatting case: message number, routine name, arguments given to format_message, and the
// exact line expected.
struct LayoutCase {
  int number;
  const char* routine;
  Msg args;
  const char* expected;
};

TEST_F(Messages, LineLayout) {
  const std::vector<int> iv{1, -22};
  const std::vector<float> rv{2.5f};
  const std::vector<std::string> sv{"ab  ", "c"};
  const bool lv[] = {true, false};
  auto sp = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
  // The routine name is cut to 7 characters and trailing blanks dropped, then underscores pad name
  // plus number to 11 characters ("abcde"+"_____"+"5"). Level 3 shows W and level 4 shows E. An
  // integer fills 8 columns and a real 13 columns with 4 decimals; unset ones give as many blanks.
  // A string gives a space plus its trimmed text. Arrays give one field per element, or nothing
  // when unset.
  const std::string cases_expected[] = {
      "abcde_____5_> Five" + sp(8) + "7 and" + sp(6) + "123 end",
      "abcdefg___5_> Five" + sp(8) + "7 and" + sp(10) + "end",
      "abcdefg___5_> Five" + sp(10) + "and" + sp(10) + "end",
      "ab________5_> Five" + sp(10) + "and" + sp(7) + "-5 end",
      "rdpdb__1000W> Thousand",
      "r________20_> R" + sp(8) + "1.5000|" + sp(6) + "-2.2500| S xy| || L T| F| bad" + sp(8) + "||",
      "r________20_> R" + sp(14) + "|" + sp(13) + "| S||| L" + sp(2) + "|" + sp(2) + "| bad" + sp(8) + "||",
      "arr______21_> ints" + sp(7) + "1" + sp(5) + "-22|reals" + sp(7) + "2.5000|texts ab c|logs T F|none|",
      "arr______21_> ints|reals|texts|logs|none|",
      "three____22_> first line" + sp(8) + "9\n" + sp(16) + "second line\n" + sp(14) + "third end",
  };
  // In the fourth case "ab  " loses its blanks. The sixth case sets I7, yet @I7 still prints eight
  // blanks and @x9 prints nothing. The tenth case checks that continuation lines are indented 14
  // columns, past the "three____22_> " prefix, keeping their own leading blanks.
  const LayoutCase cases[] = {
      {5, "abcde", Msg().I(1, 7).I(2, 123), cases_expected[0].c_str()},
      {5, "abcdefg", Msg().I(1, 7), cases_expected[1].c_str()},
      {5, "abcdefghi", Msg(), cases_expected[2].c_str()},
      {5, "ab  ", Msg().I(2, -5), cases_expected[3].c_str()},
      {1000, "rdpdb", Msg(), cases_expected[4].c_str()},
      {20, "r", Msg().R(1, 1.5).R(2, -2.25).S(1, "xy  ").S(2, "").L(1, true).L(2, false).I(7, 3),
       cases_expected[5].c_str()},
      {20, "r", Msg(), cases_expected[6].c_str()},
      {21, "arr", Msg().Ia(2, iv).Ra(1, rv).Sa(3, sv).La(1, lv), cases_expected[7].c_str()},
      {21, "arr", Msg(), cases_expected[8].c_str()},
      {22, "three", Msg().I(1, 9).S(1, "end"), cases_expected[9].c_str()},
  };
  // Streaming the number names the failing case in the report.
  for (const LayoutCase& c : cases) EXPECT_EQ(format_message(c.number, c.routine, c.args), c.expected) << c.number;
}

// wrtmsg puts each text line of a multi-line message on its own log line.
TEST_F(Messages, WrtmsgWritesContinuationLinesOnTheLog) {
  trv_test::capture_log();
  wrtmsg(22, "three", Msg().I(1, 9).S(1, "end"));
  EXPECT_EQ(trv_test::take_log(),
            "three____22_> first line        9\n                second line\n              third end\n");
}

// Setting OUTPUT_CONTROL slot 2 to 0 silences level-2 message 20 but not level-1 message 24.
// Levels 0 and 6 also answer off while 5 answers on. Neither message is an error, so ERROR_STATUS
// stays 0.
TEST_F(Messages, SwitchedOffLevelWritesNothing) {
  ivar(var::OUTPUT_CONTROL, 2) = 0;
  EXPECT_FALSE(msg_on(20));
  EXPECT_TRUE(msg_on(24));
  EXPECT_FALSE(msglevel_on(0));
  EXPECT_FALSE(msglevel_on(6));
  EXPECT_TRUE(msglevel_on(5));
  trv_test::capture_log();
  wrtmsg(20, "r", Msg().I(1, 1));
  wrtmsg(24, "info");
  EXPECT_EQ(trv_test::take_log(), "info_____24_> Information\n");
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
}

// Level-4 message 23 raises ERROR_STATUS to 1. That meets the STOP_ON_ERROR in force after
// start-up, so recover logs the status and limit and the finishing report follows. The run then
// ends with status 1.
TEST_F(Messages, ErrorStopsTheRunAtStopOnErrorOne) {
  trv_test::capture_log();
  try {
    wrtmsg(23, "thing", Msg().S(1, "here"));
    FAIL() << "the run did not end";
  } catch (const trv_test::RunEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string log = trv_test::take_log();
  // rfind from position 0 can only match at the start, so this checks that the log begins with
  // this text.
  EXPECT_EQ(log.rfind("thing____23E> An error here\n"
                      "recover____E> ERROR_STATUS >= STOP_ON_ERROR:        1       1\n"
                      "\nDynamically allocated memory at          finish [B,kB,MB]: ",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("\nTotal CPU time [seconds]                                 : "), std::string::npos);
}

// With the limit at 2, one error leaves status 1 below it. recover(0) then answers true and the
// run goes on. A second error is written but leaves the status at 1.
TEST_F(Messages, StopOnErrorTwoLetsTheRunGoOn) {
  ivar(var::STOP_ON_ERROR) = 2;
  EXPECT_FALSE(recover(0));
  trv_test::capture_log();
  wrtmsg(23, "thing", Msg().S(1, "once"));
  EXPECT_EQ(ivar(var::ERROR_STATUS), 1);
  EXPECT_TRUE(recover(0));  // routines that ask now give up their work
  wrtmsg(23, "thing", Msg().S(1, "twice"));
  EXPECT_EQ(ivar(var::ERROR_STATUS), 1);
  EXPECT_EQ(trv_test::take_log(), "thing____23E> An error once\nthing____23E> An error twice\n");
  // A severity of 2 reaches the limit.
  trv_test::capture_log();
  // recover(2) brings the status to 2, which meets the limit and ends the run.
  EXPECT_THROW(recover(2), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("recover____E> ERROR_STATUS >= STOP_ON_ERROR:        2       2\n", 0), 0u);
}

// sev(0) prints the error line without raising ERROR_STATUS. With level 4 switched off the line is
// not written, yet the status still rises and ends the run.
TEST_F(Messages, SeverityZeroReportsWithoutRaisingAndOffErrorsStillRaise) {
  trv_test::capture_log();
  wrtmsg(23, "thing", Msg().sev(0).S(1, "mild"));
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
  EXPECT_EQ(trv_test::take_log(), "thing____23E> An error mild\n");
  ivar(var::OUTPUT_CONTROL, 4) = 0;  // level 4 off: nothing written, but the status rises
  trv_test::capture_log();
  EXPECT_THROW(wrtmsg(23, "thing", Msg().S(1, "quiet")), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("recover____E> ERROR_STATUS", 0), 0u);
}

// A limit of 0 is already met by status 0, so even an informational message is printed and then
// ends the run.
TEST_F(Messages, LoweredStopOnErrorEndsTheRunAtTheNextMessage) {
  ivar(var::STOP_ON_ERROR) = 0;
  trv_test::capture_log();
  EXPECT_THROW(wrtmsg(24, "info"), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("info_____24_> Information\n"
                                       "recover____E> ERROR_STATUS >= STOP_ON_ERROR:        0       0\n",
                                       0),
            0u);
}

// Message 6 is absent from FIXTURE, so its level reads 0 and draws the hint about messages.lib.
// Numbers 0 and 1001 fall outside the table, of which 1000 is the last defined. Each case ends the
// run with status 1 and goes straight to the finishing report.
TEST_F(Messages, UndefinedOrOutOfRangeNumberEndsTheRun) {
  struct Case {
    int number;
    const char* lines;
  };
  const Case cases[] = {
      {6, "wrtmsg____E> msg_level out of range:      0\n"
          "             possibly because the message is undefined in messages.lib\n"},
      {0, "wrtmsg____E> msg_index out of range      0\n"},
      {1001, "wrtmsg____E> msg_index out of range   1001\n"},
  };
  for (const Case& c : cases) {
    trv_test::capture_log();
    int status = -1;
    try {
      wrtmsg(c.number, "x");
    } catch (const trv_test::RunEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1) << c.number;
    const std::string log = trv_test::take_log();
    EXPECT_EQ(log.rfind(std::string(c.lines) + "\nDynamically allocated memory at          finish", 0), 0u) << log;
  }
}

// --- the message-file reader -------------------------------------------------

std::string text_of(int number) {
  // start holds a 1-based offset into pool, with 0 marking an undefined number. length gives the
  // character count, and '\r' joins the lines of one text.
  if (message_table::start[number] == 0) return "<undefined>";
  return message_table::pool.substr(static_cast<size_t>(message_table::start[number] - 1),
                                    static_cast<size_t>(message_table::length[number]));
}

// A final message still counts when the file ends without a blank line. Trailing blanks of a text
// line are cut but leading ones kept.
TEST_F(Messages, ReaderKeepsTheLastMessageWithOrWithoutClosingBlankLine) {
  load_messages("M 7 2 1\nlast one\n  indented   \n");
  EXPECT_EQ(message_table::level[7], 2);
  EXPECT_EQ(message_table::stop_flag[7], 1);
  EXPECT_EQ(text_of(7), "last one\r  indented");
  load_messages("M 7 2 0\nlast one\n\n");
  EXPECT_EQ(text_of(7), "last one");
  EXPECT_EQ(message_table::level[5], 0);  // the earlier table is gone
}

// Lines outside a message, such as comments or "anything between messages", are skipped. Message
// 11 never gets a level because its header was taken as text of the first message 10.
TEST_F(Messages, ReaderRules) {
  load_messages(
      "# comment\n"
      "anything between messages\n"
      "M 10 1 0\n"
      "ten\n"
      "M 11 3 0\n"      // a header inside a text is one more text line
      "# also text\n"
      "\n"
      "M 12 4 1\n"
      "twelve\n"
      "\n"
      "M 13\n"          // missing values keep those of the previous header
      "thirteen\n"
      "\n"
      "M 10 2 0\n"      // a number defined twice takes the later definition
      "ten again\n"
      "\n");
  EXPECT_EQ(text_of(10), "ten again");
  EXPECT_EQ(message_table::level[10], 2);
  EXPECT_EQ(message_table::level[11], 0);
  EXPECT_EQ(text_of(12), "twelve");
  EXPECT_EQ(message_table::level[13], 4);
  EXPECT_EQ(message_table::stop_flag[13], 1);
  EXPECT_EQ(text_of(13), "thirteen");
  // Without the later redefinition, the swallowed header and comment stay inside message 10's
  // text.
  load_messages("M 10 1 0\nten\nM 11 3 0\n# also text\n\n");
  EXPECT_EQ(text_of(10), "ten\rM 11 3 0\r# also text");
}

// Each bad header ends the run, and the log line names the number and the offending value.
TEST_F(Messages, ReaderErrorsEndTheRun) {
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"M 1001 1 0\nx\n", "rdmsg_______E> Message index out of range:   1001\n"},
      {"M 5 5 0\nx\n", "rdmsg_______E> Message level out of range:      5     5\n"},
      {"M 5 1 2\nx\n", "rdmsg_______E> Message ISTOP out of range:      5     2\n"},
      {"M 5\nx\n", "rdmsg_______E> Message level out of range:      5     0\n"},  // no previous header
  };
  for (const Case& c : cases) {
    trv_test::capture_log();
    EXPECT_THROW(load_messages(c.file), trv_test::RunEnded) << c.file;
    EXPECT_EQ(trv_test::take_log().rfind(c.line, 0), 0u) << c.file;
  }
  trv_test::capture_log();
  EXPECT_THROW(rdmsg(6, 11, trv_test::temp_dir("nomsg") + "/missing.lib"), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("rdmsg_______E> Cannot open the message file: ", 0), 0u);
  // No file of data (read as one, a device never ends and a pipe waits for
  // a writer), directly or through a link, and a folder: refused, named.
  const std::string dir = trv_test::temp_dir("devmsg");
  const std::string link = dir + "/zero.lib", fifo = dir + "/fifo.lib";
  std::remove(link.c_str());
  std::remove(fifo.c_str());
  ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), link, fifo, dir}) {
    trv_test::capture_log();
    EXPECT_THROW(rdmsg(6, 11, path), trv_test::RunEnded) << path;
    // The first log line must name the path and give the reason.
    EXPECT_EQ(trv_test::lines_of(trv_test::take_log()).at(0),
              "rdmsg_______E> Cannot open the message file: " + path + " (not a regular file)");
  }
}

// 1280 lines of 99 characters plus returns make 128,000. The stored text keeps 1279 separators, so
// its length is 127,999. One more line makes 128,099, over the 128,000 limit. The error prints the
// count and the limit side by side.
TEST_F(Messages, ReaderTextPoolLimit) {
  const std::string line(99, 'x');
  std::string file = "M 1 1 0\n";
  for (int k = 0; k < 1280; ++k) file += line + "\n";  // exactly 128,000 characters with the returns
  load_messages(file);
  EXPECT_EQ(message_table::length[1], 127999);
  file += line + "\n";
  trv_test::capture_log();
  EXPECT_THROW(load_messages(file), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("rdmsg_______E> Too many characters in the message lib: 128099128000\n", 0), 0u);
}

// The shipped file must load silently and define every start-up message listed, each at level 1 or
// higher.
TEST(ShippedMessages, LoadWithoutErrorAndDefineTheStartUpMessages) {
  trv_test::init_run_once();
  trv_test::capture_log();
  trevanix_init();
  EXPECT_EQ(trv_test::take_log(), "");
  for (int n : {526, 527, 528, 576, 577, 578, 579, 223, 215, 230}) EXPECT_GE(message_table::level[n], 1) << n;
}

}  // namespace

// The reader expands ${NAME} in the file name. The variable is removed right after the load so no
// other test sees it. "r" plus 9 underscores plus "7" fills the 11-character field.
TEST_F(Messages, ReaderExpandsEnvironmentReferencesInTheFileName) {
  std::string dir = trv_test::temp_dir("messages_env");
  trv_test::write_file(dir + "/m.lib", "M 7 1 0\nFrom the expanded name\n");
  setenv("TRV_TEST_MESSAGE_DIR", dir.c_str(), 1);
  rdmsg(6, 11, "${TRV_TEST_MESSAGE_DIR}/m.lib");
  unsetenv("TRV_TEST_MESSAGE_DIR");
  EXPECT_EQ(format_message(7, "r", Msg()), "r_________7_> From the expanded name");
}
