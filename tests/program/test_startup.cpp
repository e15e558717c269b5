// Start-up pieces: the library list, the bootstrap variables, the job name,
// the child-process capture, the banner and the end-of-run report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/formatter.h"
#include "shell/platform.h"
#include "shell/run.h"
#include "program/main_program.h"
#include "program/banner.h"
#include "shell/library_list.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;

namespace {

// Drops trailing blanks only; an all-blank string becomes empty.
std::string trim(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// True when `s` has the form of `pattern`, where "9" stands for a digit and
// "#" for a digit or a blank; every other character stands for itself.
bool like(const std::string& s, const std::string& pattern) {
  // For example, "  3.50" matches "##9.99", while "x3.50 " fails at the first character.
  if (s.size() != pattern.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (pattern[i] == '9' ? !digit : pattern[i] == '#' ? !(digit || s[i] == ' ') : s[i] != pattern[i]) return false;
  }
  return true;
}

TEST(LibraryList, KeysPathsAndTheirEdgeCases) {
  trv_test::init_run_once();
  const std::string dir = trv_test::temp_dir("inienv");
  const std::string long_path = "/" + std::string(200, 'p');
  trv_test::write_file(dir + "/libs.lib",
                       "# a comment\n"
                       "#RR_MAT /commented/out\n"
                       "RR_MAT /first/value\n"
                       "RR_MAT /data/rr.mat extra words here\n"
                       "MESSAGES_LIB\n"                       // a key alone: blank path
                       "radii_lib /lower/case\n"               // not a key
                       "RADII_LIB=/with/equals\n"              // not a key
                       "   KDT_LIB   /leading/blanks  \n"      // leading blanks are fine
                       "   # FEATS_LIB /not/a/comment\n"       // matches no key
                       "PDBENT_LIB " + long_path + "\n"        // cut to 128
                       "LIB_TREVANIX /lib/one\n"
                       "LIB_TREVANIX /lib/two\r\n"             // the later line wins, CR dropped
                       "SCHED_LIB\t/tab/separated\n");
  // Values are blank-padded to 256 characters, so the checks below compare trimmed text.
  inienv_file(dir + "/libs.lib");
  EXPECT_EQ(library_list::RR_MAT.size(), 256u);
  // The later RR_MAT line wins, and only the first word after the key is kept.
  EXPECT_EQ(trim(library_list::RR_MAT), "/data/rr.mat");
  EXPECT_EQ(trim(library_list::MESSAGES_LIB), "");
  EXPECT_EQ(trim(library_list::RADII_LIB), "");
  EXPECT_EQ(trim(library_list::KDT_LIB), "/leading/blanks");
  // A "#" after leading blanks is no comment but also names no key, so FEATS_LIB keeps its blank
  // value.
  EXPECT_EQ(trim(library_list::FEATS_LIB), "");
  EXPECT_EQ(trim(library_list::PDBENT_LIB), long_path.substr(0, 128));
  EXPECT_EQ(trim(library_list::LIB_TREVANIX), "/lib/two");
  // LIB_MACRO takes the value of LIB_TREVANIX.
  EXPECT_EQ(trim(library_list::LIB_MACRO), "/lib/two");
  EXPECT_EQ(trim(library_list::SCHED_LIB), "/tab/separated");
  // A key that no line names stays blank.
  EXPECT_EQ(trim(library_list::BIN_TREVANIX), "");
  // Re-initialises the run state after the test.
  trevanix_init();
}

TEST(LibraryList, MissingListEndsTheRun) {
  trv_test::init_run_once();
  trv_test::capture_log();
  // The end of the run arrives as trv_test::RunEnded, and the log must begin with the library-list
  // error.
  EXPECT_THROW(inienv_file(trv_test::temp_dir("inienv2") + "/none.lib"), trv_test::RunEnded);
  EXPECT_EQ(trv_test::take_log().rfind("inienv______E> Cannot open the library list (LIBS_LIB100): ", 0), 0u);
  trevanix_init();
}

TEST(LibraryList, UnsetOrBlankVariableUsesTheBuildTreeList) {
  // The variable's value is saved and restored at the end, so later tests see the environment as
  // before.
  const char* old = std::getenv("LIBS_LIB100");
  const std::string saved = old ? old : "";
  EXPECT_EQ(libs_lib_variable(), "LIBS_LIB100");
  unsetenv("LIBS_LIB100");
  // Both an unset and an all-blank variable fall back to TRV_LIBS_LIB.
  EXPECT_EQ(libs_lib_file(), TRV_LIBS_LIB);
  setenv("LIBS_LIB100", "   ", 1);
  EXPECT_EQ(libs_lib_file(), TRV_LIBS_LIB);
  setenv("LIBS_LIB100", "/some/where/libs.lib", 1);
  EXPECT_EQ(libs_lib_file(), "/some/where/libs.lib");
  if (old) setenv("LIBS_LIB100", saved.c_str(), 1);
  else unsetenv("LIBS_LIB100");
}

TEST(Startup, BootstrapVariables) {
  trv_test::init_run_once();
  trevanix_init();
  // After init there are 8 integer variables: 1 to 5 hold no values and have no allocated storage.
  ASSERT_EQ(vars::ints.nvars, 8);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(vars::ints.dat(n).nvals, 0) << n;
    EXPECT_FALSE(vars::ints.dat(n).val.allocated) << n;
  }
  // Variable 6 holds five values, all 1.
  const IntVar& oc = vars::ints.dat(6);
  ASSERT_EQ(oc.nvals, 5);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(oc.val(k), 1);
  EXPECT_EQ(ivar(var::STOP_ON_ERROR), 1);
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
  EXPECT_EQ(vars::ints.dat(7).nvals, 1);
  int n = 0;
  // STOP_ON_ERROR is integer variable number 7.
  EXPECT_EQ(find_top_var("STOP_ON_ERROR", n), TOP_INT);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(vars::strs.nvars + vars::reals.nvars + vars::logs.nvars, 0);
  // No string, real or logical variables exist yet, but their tables already have capacity.
  EXPECT_EQ(vars::strs.dat.extent(), 64);
  EXPECT_EQ(vars::logs.mvprm, 120);
  EXPECT_EQ(codep.nvals, 0);  // no database until the first read
  EXPECT_NE(trim(library_list::MESSAGES_LIB).find("messages.lib"), std::string::npos);
  // 24 characters, matching the form "2026/01/02  03:04:05.678".
  EXPECT_EQ(run_context::start_stamp.size(), 24u);
  EXPECT_EQ(run_context::last_mark_cpu, run_context::start_cpu);
}

TEST(Startup, JobNames) {
  struct Case {
    const char* argument;
    const char* job;
  };
  // Only a lowercase ".top" suffix is removed, once, and the directory part stays: "a.top.top"
  // gives "a.top" and ".top" gives "".
  const Case cases[] = {{"x.top", "x"},   {"x", "x"},         {".top", ""},         {"ab", "ab"},
                        {"top", "top"},   {"x.TOP", "x.TOP"}, {"dir/a.top", "dir/a"}, {"a.top.top", "a.top"}};
  for (const Case& c : cases) EXPECT_EQ(job_name_of(c.argument), c.job) << c.argument;
}

TEST(Startup, LibraryDirectoryBlankGivesMessage576) {
  trv_test::init_run_once();
  trevanix_init();
  library_list::LIB_TREVANIX = std::string(256, ' ');
  trv_test::capture_log();
  // At STOP_ON_ERROR 1 the blank directory ends the run with message 576.
  EXPECT_THROW(read_libraries(), trv_test::RunEnded);  // level 4 at STOP_ON_ERROR 1
  EXPECT_EQ(trv_test::take_log().rfind("read_li_576E> ", 0), 0u);
  ivar(var::STOP_ON_ERROR) = 2;
  trv_test::capture_log();
  // With STOP_ON_ERROR at 2, the same blank directory only logs 576 and start-up continues.
  ivar(var::OUTPUT_CONTROL, 1) = 0;  // no banner, no level-1 messages
  // Start-up goes on with the library directory "/", so the vocabulary file is
  // looked for as /top.ini; a run without its vocabulary ends there.
  EXPECT_THROW(read_libraries(), trv_test::RunEnded);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(log.rfind("read_li_576E> Library directory not set\n", 0), 0u);
  EXPECT_NE(log.find("/top.ini"), std::string::npos);
  EXPECT_EQ(run_context::library_dir, "/");
  EXPECT_EQ(run_context::topini_path, "/top.ini");
  trevanix_init();
}

TEST(Platform, SplitArgv) {
  std::vector<std::string> w;
  // Splits on single blanks, so two blanks in a row give an empty word between them.
  ASSERT_TRUE(split_argv("uname -rnsm", w));
  EXPECT_EQ(w, (std::vector<std::string>{"uname", "-rnsm"}));
  ASSERT_TRUE(split_argv("a  b", w));
  EXPECT_EQ(w, (std::vector<std::string>{"a", "", "b"}));
}

TEST(Platform, RunCommandOutputCapturesTheFirstLine) {
  std::string buf;
  // Only the first line is kept, padded with blanks to the requested length.
  EXPECT_EQ(run_command_output("printf ab\\ncd", buf, 10), 0);
  EXPECT_EQ(buf, "ab        ");
  // A carriage return also ends the line, so "ab\rcd" gives "ab".
  EXPECT_EQ(run_command_output("printf ab\\rcd\\nef", buf, 6), 0);
  EXPECT_EQ(buf, "ab    ");
  // Output longer than the buffer is cut to its length.
  EXPECT_EQ(run_command_output("printf abcdef", buf, 3), 0);
  EXPECT_EQ(buf, "abc");
  // A child that writes far more than the buffer holds is read to its end.
  EXPECT_EQ(run_command_output_entry("seq 1 300000", buf, 5), 0);
  EXPECT_EQ(buf, "1    ");
  // A missing program or a failing one returns 4 and leaves the buffer blank.
  EXPECT_EQ(run_command_output("no-such-program-trv", buf, 4), 4);
  EXPECT_EQ(buf, "    ");
  EXPECT_EQ(run_command_output("false", buf, 4), 4);
  int status = 0;
  std::string expect = trv_test::run_capture("uname -rnsm", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(run_command_output("uname -rnsm", buf, 500), 0);
  EXPECT_EQ(trim(buf), expect.substr(0, expect.find('\n')));
}

// The heap of a starting program: a 2 MB-aligned part of it advised for huge
// pages.  The program reads its script from standard input ("-"), so it waits
// there, after its start-up, while its mappings are read.
TEST(Platform, HeapReserveIsAdvisedForHugePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator has no break-based heap";
#endif
  // Skips when the kernel's huge-page mode is "never", since no mapping could then carry the flag.
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  if (!std::getline(mode, modes) || modes.find("[never]") != std::string::npos)
    GTEST_SKIP() << "transparent huge pages are off";
  const std::string program = std::string(TRV_BINARY_DIR) + "/trevanix";
  const std::string dir = trv_test::temp_dir("heap_reserve");
  // The child reads the pipe as its standard input while the test holds the write end, so the
  // child waits for its script.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  // The child closes its copy of the write end, so end of input comes only when the test closes
  // in[1].
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {program, "-"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  const std::string cwd = std::filesystem::current_path();
  // The child inherits the temporary directory as its working directory, and the test's own
  // directory is restored right after the spawn.
  std::filesystem::current_path(dir);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&fa);
  // The parent has no use for the read end once the child owns it.
  close(in[0]);
  ASSERT_EQ(rc, 0);
  // The advised part: a mapping with the huge-page flag, at a 2 MB boundary,
  // at least 2 MB long.
  bool found = false;
  // A wait, not a measure: the loop ends as soon as the mapping is seen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    // A fresh smaps read on each try, since the mapping appears once the child has started up.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    unsigned long lo = 0, hi = 0;
    while (std::getline(maps, line)) {
      unsigned long a = 0, b = 0;
      // A range line with " rw-p " records the current writable private mapping; its VmFlags line
      // follows it.
      if (std::sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2 && line.find(" rw-p ") != std::string::npos) {
        lo = a;
        hi = b;
      } else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) {
        // 2ul << 20 is 2 MB; for example, a range from 0x600000 to 0x800000 is aligned and long
        // enough.
        found = found || (lo % (2ul << 20) == 0 && hi - lo >= (2ul << 20));
      }
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Closing the write end gives the child an empty script, so it ends; waitpid then reaps it.
  close(in[1]);  // an empty script: the run ends
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(found);
}

TEST(Banner, Layout) {
  trv_test::init_run_once();
  trv_test::capture_log();
  head(6, "2026/01/02  03:04:05.678", version_text());
  const std::vector<std::string> l = trv_test::lines_of(trv_test::take_log());
  // The banner is exactly 26 lines.
  ASSERT_EQ(l.size(), 26u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], std::string(25, ' ') + version_text());
  EXPECT_EQ(version_text().size(), 34u);
  EXPECT_EQ(version_text().rfind("TREVANIX 100, ", 0), 0u);
  EXPECT_EQ(l[2], "");
  // The title line is 70 characters: 5 blanks, then uppercase letters and blanks that neither
  // start nor end with a blank.
  ASSERT_EQ(l[3].size(), 70u);
  EXPECT_EQ(l[3].substr(0, 5), "     ");
  EXPECT_EQ(l[3].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 5), std::string::npos);
  EXPECT_NE(l[3][5], ' ');
  EXPECT_NE(l[3][69], ' ');
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(trim(l[5]), "");  // the first credit line is blank
  for (int k = 5; k < 20; ++k) {
    ASSERT_EQ(l[static_cast<size_t>(k)].size(), 67u) << k;
    const std::string text = l[static_cast<size_t>(k)].substr(10);
    const std::string t = trim(text);
    if (t.empty()) continue;
    const size_t left = text.find_first_not_of(' ');
    // t keeps the leading blanks, so len is the text length alone; for example, 17 characters give
    // left = (57 - 17) / 2 = 20.
    const size_t len = t.size() - left;
    EXPECT_EQ(left, (57 - len) / 2) << text;  // centred in the 57 columns
  }
  EXPECT_EQ(l[20], "");
  EXPECT_EQ(l[21], "");
  int status = 0;
  std::string host = trv_test::run_capture("uname -rnsm", &status);
  EXPECT_EQ(l[22], "Kind, OS, HostName, Kernel, Processor: 4, " + host.substr(0, host.find('\n')));
  EXPECT_EQ(l[23], "Date and time of compilation         : " + trim(compile_date()));
  EXPECT_EQ(l[24], "Job starting time (YY/MM/DD HH:MM:SS): 2026/01/02  03:04:05.678");
  EXPECT_EQ(l[25], "");
}

TEST(Finish, EndOfRunReport) {
  trv_test::init_run_once();
  run_context::start_stamp = "2026/01/02  03:04:05.678";
  run_context::start_cpu = cpu_seconds();
  trv_test::capture_log();
  int status = -1;
  try {
    // finish ends the run, which arrives as RunEnded carrying its status.
    finish(0);
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  std::vector<std::string> l = trv_test::lines_of(trv_test::take_log());
  // The memory total first: an empty line and the total at "finish".
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1].substr(0, 59), "Dynamically allocated memory at          finish [B,kB,MB]: ") << l[1];
  // After the memory lines, the three report lines follow.
  l.erase(l.begin(), l.begin() + 2);
  EXPECT_EQ(l[0], "Starting time                                            : 2026/01/02  03:04:05.678");
  EXPECT_TRUE(like(l[1], "Closing time" + std::string(45, ' ') + ": 9999/99/99  99:99:99.999")) << l[1];
  // The CPU time is right-aligned in either of two widths.
  EXPECT_TRUE(like(l[2], "Total CPU time [seconds]" + std::string(33, ' ') + ": ######9.99") ||
              like(l[2], "Total CPU time [seconds]" + std::string(33, ' ') + ": #######.99"))
      << l[2];
  // Every report line has " : " at column 56.
  for (const std::string& s : l) EXPECT_EQ(s.substr(56, 3), " : ") << s;
  // After finish, start_stamp holds the closing time stamp.
  EXPECT_EQ(run_context::start_stamp, l[1].substr(59));
  // A failure ends with status 1.
  trv_test::capture_log();
  EXPECT_THROW(stop_error(), trv_test::RunEnded);
  trv_test::take_log();
}

}  // namespace
