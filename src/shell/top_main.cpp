// Program entry, start-up and the statement driver.
#include "shell/top_main.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/platform.h"
#include "shell/run.h"
#include "shell/top_trv.h"
#include "shell/top_vars.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr size_t ARGUMENT_LEN = 256;
constexpr size_t STATEMENT_LEN = 700;

std::string_view trimmed(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string with_slash(std::string_view dir) { return std::string(trimmed(dir)) + "/"; }

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Interim script reading.  Until the script reader, the vocabulary and the
// compiler exist, the script is only read and its statements counted (lines
// that are neither blank nor comments, ";" joining a line to the next); every
// statement is then reported as a command this build does not know, and
// nothing is executed.  The interpreter replaces all of this with
// getprog / compile and the statement loop.
int interim_read_statements(std::vector<std::string>& statements) {
  statements.clear();
  int unit = 5;
  if (run_context::script_argument == "(stdin)") {
    unit_attach_stdin(5);
  } else {
    std::string name(trimmed(run_context::script_argument));
    std::string found = is_file(name + ".top") ? name + ".top" : is_file(name) ? name : std::string();
    if (found.empty()) {
      wrtmsg(230, "fullfn", Msg().S(1, name).S(2, ".").S(3, ".top:"));
      stop_error();
    }
    if (unit_open(unit, found, UnitStatus::Old, UnitAccess::Sequential, true) != 0) {
      wrtmsg(228, "openf5", Msg().sev(1).S(1, found));
      stop_error();
    }
    run_context::script_argument = found;
  }
  std::string rec, current;
  bool continued = false;
  while (unit_read_record(unit, rec) == 0) {
    if (rec.size() > STATEMENT_LEN) rec.resize(STATEMENT_LEN);
    size_t first = rec.find_first_not_of(' ');
    if (first == std::string::npos || rec[first] == '#') continue;
    std::replace(rec.begin(), rec.end(), '\t', ' ');
    bool quoted = false, cont = false;
    for (size_t i = 0; i < rec.size(); ++i) {
      char c = rec[i];
      if (c == '\'' && (i == 0 || rec[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && c == '#') break;
      if (!quoted && c == ';') { cont = true; break; }
      current += c;
    }
    continued = cont;
    if (!continued && !trimmed(current).empty()) {
      size_t a = current.find_first_not_of(' ');
      statements.emplace_back(trimmed(current.substr(a)));
      current.clear();
    }
  }
  if (!trimmed(current).empty()) {
    size_t a = current.find_first_not_of(' ');
    statements.emplace_back(trimmed(current.substr(a)));
  }
  unit_close(unit);
  return static_cast<int>(statements.size());
}
// ---------------------------------------------------------------------------

}  // namespace

std::string job_name_of(std::string_view argument) {
  std::string_view a = trimmed(argument);
  const size_t n = a.size();
  const size_t from = n >= 4 ? n - 4 : 0;  // characters max(n-3, 1) to n, 0-based
  if (a.substr(from) == ".top") return std::string(a.substr(0, n >= 4 ? n - 4 : 0));
  return std::string(argument);
}

[[noreturn]] void usage() {
  unit_write_record(6, std::string("usage: ") + PROGRAM_SHORT_NAME + RELEASE_TAG + " script[.top]");
  unit_write_record(6, "");
  exit_status(1);
}

void trevanix_init() {
  run_context::start_cpu = cpu_seconds();
  run_context::last_mark_cpu = run_context::start_cpu;
  run_context::start_stamp = dattim();
  inienv();
  rdmsg(6, 11, std::string(trimmed(library_list::MESSAGES_LIB)));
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
  // reset_capacities();   -- every capacity of the shared data to 1: wired in with the data groups.
}

void set_job(std::string_view argument) {
  std::string arg(argument.substr(0, std::min(argument.size(), ARGUMENT_LEN)));
  if (arg == "-") {
    run_context::script_argument = "(stdin)";
    run_context::job_name = "(stdin)";
    return;
  }
  run_context::script_argument = arg;
  run_context::job_name = job_name_of(arg);
  const std::string log = std::string(trimmed(run_context::job_name)) + ".log";
  // The file services' opener takes this over (status REPLACE, level 2, severity 1).
  if (unit_open(6, log, UnitStatus::Replace, UnitAccess::Sequential, true) != 0)
    wrtmsg(228, "openf5", Msg().sev(1).S(1, log));
}

void read_libraries() {
  if (trimmed(library_list::LIB_TREVANIX).empty()) wrtmsg(576, "read_libraries");
  run_context::library_dir = with_slash(library_list::LIB_TREVANIX);
  run_context::binary_dir = with_slash(library_list::BIN_TREVANIX);
  run_context::library_prefix = with_slash(library_list::LIB_MACRO);
  run_context::topini_path = run_context::library_dir + "top.ini";
  // rditop(11, ..., run_context::topini_path, ...);   -- the vocabulary: wired in with its reader.
  wrtmsg(577, "read_libraries");
  if (msglevel_on(1)) head(6, run_context::start_stamp, version_text());
  // The open marks of the user units 21-89 are cleared here once the
  // interpreter's unit table exists.
  wrtmsg(578, "read_libraries", Msg().S(1, PROGRAM_SHORT_NAME));
  // topini();   -- start-up loading of the library data: wired in with the library readers.
}

void run_script() {
  wrtmsg(579, PROGRAM_SHORT_NAME, Msg().S(1, run_context::script_argument));
  std::vector<std::string> statements;
  const int nstatements = interim_read_statements(statements);
  wrtmsg(526, PROGRAM_SHORT_NAME, Msg().I(1, nstatements).I(2, 1));
  wrtmsg(527, PROGRAM_SHORT_NAME);
  for (const std::string& s : statements) wrtmsg(534, "rdactions", Msg().S(1, s));
  wrtmsg(528, PROGRAM_SHORT_NAME);
}

[[noreturn]] void finish_run() { stop_normal(); }

[[noreturn]] void main_program(int argc, char** argv) {
  trevanix_init();
  if (argc != 2) usage();
  set_job(argv[1]);
  read_libraries();
  run_script();
  finish_run();
}

}  // namespace trv
