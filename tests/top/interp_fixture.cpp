/*
 * Sets up each interpreter test and reads results back out of the interpreter's state. start reads
 * a vocabulary file from a scratch directory, resets the program and captures the log, so it must
 * run before the other helpers. write_script and read_program then load a script through getprog,
 * with an optional compile. statement, values_of and log return what the run left behind as plain
 * text, ready for EXPECT_EQ comparisons.
 */
#include "interp_fixture.h"

#include <cstdio>

#include "top/script_reader.h"
#include "top/compiler.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "top/topini_reader.h"
#include "test_support.h"

namespace interp_test {

// Keyword lines are grouped by type under "# integers", "# reals", "# strings" and "# logicals".
// The group decides which of values_of's cases a keyword's number belongs to, since the numbering
// restarts in each group.
const char* const TEST_VOCABULARY =
    "test vocabulary\n"
    "   1NOT_A_COMMAND\n"
    "   2NO_OPERATION\n"
    "   3STOP\n"
    "   4LABEL\n"
    "   5GO_TO\n"
    "   6INTEGER\n"
    "   7REAL\n"
    "   8END_DO\n"
    "   9DO\n"
    "  10CALL\n"
    "  11RELOAD_DEFINITIONS\n"
    "  13CALCULATE\n"
    "  14BUILD_STRING\n"
    "  15STRING\n"
    "  16LOGICAL\n"
    "  17SUBROUTINE\n"
    "  18END_SUBROUTINE\n"
    "  19INCLUDE\n"
    "  20RETURN\n"
    "  31READ_RESTRAINTS\n"
    "    KEYWORDS:\n"
    "# integers\n"
    "   1INTEGER FILE_UNIT               1 21\n"
    "   2INTEGER ID1                     1 1\n"
    "   3INTEGER ID2                     1 1\n"
    "   4INTEGER NUMBER_TEXT_FORMAT      2 6 3\n"
    "   5INTEGER FILE_EXISTS             1 0\n"
    "   6INTEGER OUTPUT_CONTROL          5 1 1 1 1 1\n"
    "   7INTEGER STOP_ON_ERROR           1 1\n"
    "   8INTEGER ERROR_STATUS            1 0\n"
    "   9INTEGER COUNT3                  3 1 2 3\n"
    "  10INTEGER ANY_INTS                0 5\n"
    "  31INTEGER SCHEDULE_STEP           1 1\n"
    "  37INTEGER RAND_SEED               1 123456789\n"
    "  42INTEGER N_SCHEDULE              1 1\n"
    "  45INTEGER RESIDUE_SPAN_RANGE      2 -999 -999\n"
    "  87INTEGER ALIGNMENT_REQUEST       1 0\n"
    "# reals\n"
    "   1REAL    OPERANDS                0 0.0\n"
    "   2REAL    FIXED3                  3 1.0 2.0 3.0\n"
    "   3REAL    A_REAL                  1 1.5\n"
    "# strings\n"
    "   1STRING  OUTPUT_WORDS            0 ''\n"
    "   2STRING  DECLARED_NAMES          0 ''\n"
    "   3STRING  ROUTINE_NAME            1 ''\n"
    "   4STRING  FILE_NAME_ROOT          1 model\n"
    "   5STRING  INPUT_DIRECTORIES       1 .\n"
    "   6STRING  FILE_IDENTIFIER         1 DEFAULT\n"
    "   7STRING  OPERATION               1 ''\n"
    "   8STRING  RESULT_VARIABLE         1 ''\n"
    "   9STRING  TEXT_PARTS              0 ''\n"
    "  10STRING  STR3                    3 a b c\n"
    "  11STRING  INCLUDE_FILE            1 ''\n"
    "  17STRING  FILE_EXTENSION          1 ''\n"
    "  18STRING  LIB_FILE                1 '${LIB}/x.lib'\n"
    "# logicals\n"
    "   1LOGICAL A_LOGICAL               1 OFF\n"
    "   2LOGICAL FLAGS                   0 ON OFF\n"
    "    END OF FILE\n";

void start(int stop_on_error, const std::string& vocabulary) {
  trv_test::init_run_once();  // also the shipped messages again after a test's own
  trv_test::capture_log();
  // The vocabulary must exist as a file, because rditop reads it from a path rather than from a
  // string.
  const std::string dir = trv_test::temp_dir("vocabulary");
  trv_test::write_file(dir + "/top.ini", vocabulary);
  // The run context is set before rditop so the reader sees the same library prefix and job name
  // that are also passed to it as arguments.
  trv::run_context::library_prefix = "/L";
  trv::run_context::job_name = "job";
  trv::run_context::binary_dir = "";
  trv::run_context::topini_path = dir + "/top.ini";
  trv::rditop(11, dir + "/top.ini", 0, "/L", "job");
  // A vocabulary without STOP_ON_ERROR is still accepted, and the stop level is then left as read.
  // The assignment comes after rditop, so it overrides the value read from the file.
  if (trv::int_var_defined(trv::var::STOP_ON_ERROR)) trv::ivar(trv::var::STOP_ON_ERROR) = stop_on_error;
  // Clears any program left by an earlier test, so statements and labels never carry over between
  // tests.
  trv::top_program::reset();
}

std::string log() {
  // take_log hands over the captured text and ends the capture, so capturing starts again right
  // away. Each call therefore returns only what was written since the previous call or since
  // start, which lets tests count a message once per step.
  std::string text = trv_test::take_log();
  // Keep capturing, appending after what was taken.
  trv_test::capture_log();
  return text;
}

std::string write_script(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

void read_program(const std::string& path, bool compile_too) {
  // getprog takes no argument and finds the script through this run-context field, so the field
  // must be set first.
  trv::run_context::script_argument = path;
  trv::getprog();
  if (compile_too) trv::compile();
}

std::string statement(int i) {
  // Trailing blanks are cut so tests can compare with literal text regardless of the stored width.
  std::string s = trv::top_program::statements(i);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> values_of(int type, int number) {
  using namespace trv;
  std::vector<std::string> out;
  // Values are numbered from 1 up to nvals, and an empty variable gives an empty vector. Every
  // type other than real, integer and string falls to the logical case.
  switch (type) {
    case TOP_REAL:
      for (int k = 1; k <= vars::reals.dat(number).nvals; ++k) {
        char b[64];
        // %g prints no trailing zeros, so 24.0f gives "24" and 6.5f gives "6.5", not the 3-decimal
        // form WRITE_LINE uses.
        std::snprintf(b, sizeof b, "%g", static_cast<double>(vars::reals.dat(number).val(k)));
        out.push_back(b);
      }
      break;
    case TOP_INT:
      for (int k = 1; k <= vars::ints.dat(number).nvals; ++k) out.push_back(std::to_string(vars::ints.dat(number).val(k)));
      break;
    case TOP_STR:
      for (int k = 1; k <= vars::strs.dat(number).nvals; ++k) {
        // Only trailing blanks go; leading and inner blanks stay, for example "x.     1 y".
        std::string s = vars::strs.dat(number).val(k);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
      }
      break;
    default:
      // Logicals are shown with the vocabulary's own words, so expected values read like script
      // text.
      for (int k = 1; k <= vars::logs.dat(number).nvals; ++k) out.push_back(vars::logs.dat(number).val(k) ? "ON" : "OFF");
      break;
  }
  return out;
}

}  // namespace interp_test
