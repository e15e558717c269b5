// The program as a user runs it: command line, log file, standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

// The built program sits in the binary tree.
const std::string PROGRAM = std::string(TRV_BINARY_DIR) + "/trevanix";

// status is the exit code, or -1 when the child did not exit normally; out holds standard output
// and standard error together.
struct Outcome {
  int status;
  std::string out;
};

// Runs the program from dir, with optional environment assignments placed before it. Standard
// error goes into the captured output, and the status is decoded with WIFEXITED and WEXITSTATUS.
Outcome run_in(const std::string& dir, const std::string& args, const std::string& env = "") {
  int st = 0;
  std::string out = trv_test::run_capture("cd '" + dir + "' && " + env + " '" + PROGRAM + "' " + args + " 2>&1", &st);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Looks for the last "Starting time" line and requires both the closing-time and CPU-time lines
// after it, so an earlier report cannot satisfy the check.
bool ends_with_report(const std::string& log) {
  const size_t p = log.rfind("\nStarting time                                            : ");
  return p != std::string::npos && log.find("\nClosing time ", p) != std::string::npos &&
         log.find("\nTotal CPU time [seconds]                                 : ", p) != std::string::npos;
}

TEST(Program, WrongArgumentCountWritesTheUsageLine) {
  const std::string dir = trv_test::temp_dir("prog_usage");
  // Both no argument and two arguments give status 1 and only the usage line.
  for (const char* args : {"", "a.top b.top"}) {
    Outcome r = run_in(dir, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "usage: trv100 script[.top]\n\n") << args;
  }
}

TEST(Program, EmptyScriptWritesItsLogAndEndsWithStatusZero) {
  const std::string dir = trv_test::temp_dir("prog_empty");
  trv_test::write_file(dir + "/empty.top", "");
  Outcome r = run_in(dir, "empty.top");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string log = trv_test::read_file(dir + "/empty.log");
  size_t p = 0;
  // Each search starts at the previous match, so these lines must appear in this order.
  for (const char* line : {"read_li_577_> ", "\nKind, OS, HostName, Kernel, Processor: 4, ", "\nread_li_578_> Program trv: ",
                           "\ntrv_____579_> Script: empty.top", "\ntrv_____526_> ", "\ntrv_____527_> ",
                           "\ntrv_____528_> "}) {
    size_t q = log.find(line, p);
    EXPECT_NE(q, std::string::npos) << line;
    if (q != std::string::npos) p = q;
  }
  EXPECT_TRUE(ends_with_report(log)) << log;
}

TEST(Program, JobNameAndLogFile) {
  struct Case {
    const char* file;
    const char* argument;
    const char* log;
  };
  // A lowercase ".top" suffix is dropped from the log name whether or not it is given, and a bare
  // ".top" gives ".log". The uppercase ".TOP" is kept, giving "x.TOP.log".
  const Case cases[] = {{"x.top", "x", "x.log"},
                        {"x.top", "x.top", "x.log"},
                        {".top", ".top", ".log"},
                        {"x.TOP", "x.TOP", "x.TOP.log"}};
  for (const Case& c : cases) {
    const std::string dir = trv_test::temp_dir("prog_job");
    trv_test::write_file(dir + "/" + c.file, "# nothing\n");
    // The argument is quoted so that ".top" reaches the program as typed.
    Outcome r = run_in(dir, std::string("'") + c.argument + "'");
    EXPECT_EQ(r.status, 0) << c.argument;
    EXPECT_TRUE(ends_with_report(trv_test::read_file(dir + "/" + c.log))) << c.argument;
  }
}

TEST(Program, StandardInputWritesOnStandardOutputAndNoLog) {
  const std::string dir = trv_test::temp_dir("prog_stdin");
  trv_test::write_file(dir + "/s.top", "# a comment only\n");
  // "-" makes the program read its script from standard input.
  Outcome r = run_in(dir, "- < s.top");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\ntrv_____579_> Script: (stdin)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Job starting time (YY/MM/DD HH:MM:SS): "), std::string::npos);
  EXPECT_TRUE(ends_with_report(r.out));
  // A run from standard input leaves no .log file in the directory.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".log") << e.path();
}

TEST(Program, FailuresEndWithStatusOne) {
  const std::string dir = trv_test::temp_dir("prog_fail");
  // A missing script still writes the log, with message 230 and the closing report.
  Outcome r = run_in(dir, "missing");
  EXPECT_EQ(r.status, 1);
  const std::string log = trv_test::read_file(dir + "/missing.log");
  EXPECT_NE(log.find("fullfn__230E> "), std::string::npos) << log;
  EXPECT_TRUE(ends_with_report(log));
  r = run_in(dir, "missing", "LIBS_LIB100=" + dir + "/no-such-list");
  EXPECT_EQ(r.status, 1);
  // rfind at position 0 checks that the output starts with the library-list error, so nothing was
  // written before it.
  EXPECT_EQ(r.out.rfind("inienv______E> Cannot open the library list (LIBS_LIB100): " + dir + "/no-such-list\n", 0), 0u)
      << r.out;
}

}  // namespace
