// Program entry, start-up and the statement driver.
#include "program/main_program.h"

#include <algorithm>
#include <cstdio>

#include "commands/command_table.h"
#include "data/allocators.h"
#include "data/memory_report.h"
#include "program/banner.h"
#include "top/compiler.h"
#include "top/executor.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/platform.h"
#include "shell/run.h"
#include "top/script_reader.h"
#include "shell/strings.h"
#include "top/top_program.h"
#include "shell/library_list.h"
#include "program/load_libraries.h"
#include "top/top_vars.h"
#include "top/topini_reader.h"
#include "shell/units.h"

namespace trv {

namespace {

// The most characters of the script argument that set_job keeps.
constexpr size_t ARGUMENT_LEN = 256;

// Trims dir and appends "/", so the library paths built from it can be joined to file names
// directly.
std::string with_slash(std::string_view dir) { return std::string(trim(dir)) + "/"; }

std::string usage_line() { return std::string("usage: ") + PROGRAM_SHORT_NAME + RELEASE_TAG + " script[.top]"; }

// An argument that asks something of the program instead of naming a script:
// it starts with "-" and is not "-" alone (the script on standard input).
bool is_option(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

}  // namespace

// Removes a trailing ".top" from the trimmed argument: "fam.top" becomes "fam" and ".top" becomes
// "". Without the suffix, the argument is returned untrimmed.
std::string job_name_of(std::string_view argument) {
  std::string_view a = trim(argument);
  const size_t n = a.size();
  const size_t from = n >= 4 ? n - 4 : 0;  // characters max(n-3, 1) to n, 0-based
  if (a.substr(from) == ".top") return std::string(a.substr(0, n >= 4 ? n - 4 : 0));
  return std::string(argument);
}

// Writes the usage line and a blank line on unit 6, then ends the run with status 1.
[[noreturn]] void usage() {
  unit_write_record(6, usage_line());
  unit_write_record(6, "");
  exit_status(1);
}

// Starts a driver program. With exactly one argument, "--help" or "-h" prints the full usage text
// to standard output and exits with 0. Any other argument count prints the text's first line to
// standard error and exits with 1.
void start_driver(int argc, char** argv, std::string_view usage_text) {
  trevanix_init();
  const std::string_view arg = argc == 2 ? std::string_view(argv[1]) : std::string_view();
  if (arg == "--help" || arg == "-h") {
    std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
    std::fflush(stdout);
    exit_status(0);
  }
  if (argc != 2) {
    const std::string first(usage_text.substr(0, usage_text.find('\n')));
    std::fprintf(stderr, "%s\n(--help lists the settings)\n", first.c_str());
    exit_status(1);
  }
  errors_to_stderr = true;
  set_job(arg);
}

void connect_layers() {
  connect_command_table();
  set_memory_total_report(&mem_allocated);
}

// The initialisation order matters: allocation handlers and the heap come before anything
// allocates, and the message library is read before the variable store. That store then gets
// OUTPUT_CONTROL (five values of 1), STOP_ON_ERROR (1) and ERROR_STATUS (0) at slots 6, 7 and 8.
void trevanix_init() {
  handle_allocation_failures();
  prepare_heap();
  connect_layers();
  run_context::start_cpu = cpu_seconds();
  run_context::last_mark_cpu = run_context::start_cpu;
  run_context::start_stamp = dattim();
  inienv();
  rdmsg(6, 11, std::string(trim(library_list::MESSAGES_LIB)));
  init_var_store();
  int n = 6;
  new_intvar(vars::ints, n, 5);
  set_var_name(vars::ints, 6, "OUTPUT_CONTROL");
  for (int k = 1; k <= 5; ++k) set_intval(vars::ints.dat(6), k, 1, "trevanix_init");
  n = 7;
  new_intvar(vars::ints, n, 1);
  set_var_name(vars::ints, 7, "STOP_ON_ERROR");
  set_intval(vars::ints.dat(7), 1, 1, "trevanix_init");
  n = 8;
  new_intvar(vars::ints, n, 1);
  set_var_name(vars::ints, 8, "ERROR_STATUS");
  set_intval(vars::ints.dat(8), 1, 0, "trevanix_init");
  reset_capacities();
}

// "-" names the script on standard input and opens no log; any other argument opens "<job>.log" on
// unit 6, replacing an old one.
void set_job(std::string_view argument) {
  std::string arg(argument.substr(0, std::min(argument.size(), ARGUMENT_LEN)));
  if (arg == "-") {
    run_context::script_argument = "(stdin)";
    run_context::job_name = "(stdin)";
    return;
  }
  run_context::script_argument = arg;
  run_context::job_name = job_name_of(arg);
  const std::string log = std::string(trim(run_context::job_name)) + ".log";
  // The file services' opener takes this over (status REPLACE, level 2, severity 1).
  if (unit_open(6, log, UnitStatus::Replace, UnitAccess::Sequential, true) != 0)
    wrtmsg(228, "openf5", Msg().sev(1).S(1, log));
  // Temporaries that runs killed while writing left here: gone at the next start.
  for (const std::string& path : unit_remove_stale_temporaries("", STALE_TEMPORARY_AGE))
    wrtmsg(829, "set_job", Msg().S(1, path));
}

// Directory paths are set before top.ini is read, because top.ini is found in the library
// directory. The banner and topini come only after top.ini's variables exist.
void read_libraries() {
  if (trim(library_list::LIB_TREVANIX).empty()) wrtmsg(576, "read_libraries");
  run_context::library_dir = with_slash(library_list::LIB_TREVANIX);
  run_context::binary_dir = with_slash(library_list::BIN_TREVANIX);
  run_context::library_prefix = with_slash(library_list::LIB_MACRO);
  run_context::topini_path = run_context::library_dir + "top.ini";
  rditop(11, run_context::topini_path, 0, run_context::library_prefix, run_context::job_name);
  require_vocabulary_variables(run_context::topini_path);
  wrtmsg(577, "read_libraries");
  // The banner is written only when message level 1 is on.
  if (msglevel_on(1)) head(6, run_context::start_stamp, version_text());
  // Marks every user unit as not open before the script runs.
  for (int u = FIRST_USER_UNIT; u <= LAST_USER_UNIT; ++u) top_program::unit_open[u] = 0;
  wrtmsg(578, "read_libraries", Msg().S(1, PROGRAM_SHORT_NAME));
  topini();
}

// Reads and compiles the whole script, then runs the statements in order until the counter passes
// the last one; commands move control by changing program_counter.
void run_script() {
  using namespace top_program;
  wrtmsg(579, PROGRAM_SHORT_NAME, Msg().S(1, run_context::script_argument));
  getprog();
  wrtmsg(526, PROGRAM_SHORT_NAME, Msg().I(1, nstatements).I(2, nroutines));
  wrtmsg(527, PROGRAM_SHORT_NAME);
  compile();
  wrtmsg(528, PROGRAM_SHORT_NAME);
  call_depth = 1;
  program_counter = 0;
  int count = 0;
  for (;;) {
    // A jump sets the counter to the statement before the next one to run.
    program_counter = std::max(program_counter, 0) + 1;
    if (program_counter > nstatements) return;
    const int pc = program_counter;
    ++count;
    const std::string& text = statements(pc);
    // count is the number of statements run so far and differs from pc once jumps occur;
    // SUBROUTINE lines are not traced.
    if (msglevel_on(2) && text.compare(0, 10, "SUBROUTINE") != 0) wract(6, count, pc, text);
    cmdexec(codes(pc), text);
  }
}

[[noreturn]] void finish_run() { stop_normal(); }

// Unlike start_driver, "--help" here writes only the usage line, on unit 6, and an option never
// creates a log file.
[[noreturn]] void main_program(int argc, char** argv) {
  trevanix_init();
  if (argc != 2) usage();
  const std::string_view argument = argv[1];
  // Options name no script: they make no log file.  "--help" and "-h" ask for
  // the usage line; any other option is a wrong command line.
  if (argument == "--help" || argument == "-h") {
    unit_write_record(6, usage_line());
    exit_status(0);
  }
  if (is_option(argument)) {
    std::fprintf(stderr, "%s\n", usage_line().c_str());
    exit_status(1);
  }
  set_job(argument);
  read_libraries();
  run_script();
  finish_run();
}

}  // namespace trv
