#include "top/script_reader.h"

#include <filesystem>
#include <utility>

#include "top/executor.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr size_t LEN = static_cast<size_t>(ACTION_LEN);
constexpr int MAX_INCLUDE_DEPTH = LAST_INCLUDE_UNIT - FIRST_INCLUDE_UNIT + 1;

bool same_file(int unit_a, int unit_b) {
  const std::string a = unit_path(unit_a), b = unit_path(unit_b);
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const bool eq = std::filesystem::equivalent(a, b, ec);
  return !ec && eq;
}

// The state of one reading: the unit being read, the file open on each unit
// (an index into `script_files`) and the lines read from it, where the
// statement being built starts, and the count of statements dropped beyond
// the table.
struct Reader {
  int unit = 5;
  int dropped = 0;
  int file[LAST_INCLUDE_UNIT + 1] = {};
  int line[LAST_INCLUDE_UNIT + 1] = {};
  int start_file = 0, start_line = 0;

  void opened(int u, const std::string& path) {
    file[u] = static_cast<int>(top_program::script_files.size());
    line[u] = 0;
    top_program::script_files.push_back(path);
  }
};

// Opens the file of an INCLUDE statement on the next unit.  Nesting beyond the
// last unit, or a file that is already being read (it would include itself
// without end), ends the run.  A file that is not a regular file (a device
// such as /dev/zero, a pipe) has no end to read to: it is refused (message
// 228, an error) and not included.
void open_include(Reader& rd, const std::string& statement) {
  std::string name = str_value_or_blank(var::INCLUDE_FILE);
  if (trim(name).empty()) wrtmsg(532, "rdactions", Msg().S(1, statement));
  const int next = rd.unit == 5 ? FIRST_INCLUDE_UNIT : rd.unit + 1;
  const int depth = next - FIRST_INCLUDE_UNIT + 1;
  if (next > LAST_INCLUDE_UNIT) {
    wrtmsg(223, "rdactions", Msg().I(1, depth).I(2, MAX_INCLUDE_DEPTH).S(1, "MAXINCLUDE"));
    stop_error();
  }
  open_script_file(next, name);
  if (str_var_defined(var::INCLUDE_FILE)) set_strval(top_var(var::INCLUDE_FILE), 1, name, "rdactions");
  if (!unit_is_open(next)) return;  // refused by open_script_file
  rd.opened(next, name);
  const bool cycle = same_file(next, 5) || [&] {
    for (int u = FIRST_INCLUDE_UNIT; u < next; ++u)
      if (same_file(next, u)) return true;
    return false;
  }();
  if (cycle) {
    // A file that includes itself would nest without end.
    wrtmsg(223, "rdactions", Msg().I(1, MAX_INCLUDE_DEPTH + 1).I(2, MAX_INCLUDE_DEPTH).S(1, "MAXINCLUDE"));
    stop_error();
  }
  rd.unit = next;
}

// A statement whose scan has ended: canonical form, then INCLUDE or stored.
void finish_statement(Reader& rd, std::string& stmt) {
  stmt.resize(LEN, ' ');
  to_upper_unquoted(stmt);
  const size_t lead = stmt.find_first_not_of(' ');
  if (lead != std::string::npos && lead > 0) {
    stmt.erase(0, lead);
    stmt.resize(LEN, ' ');
  }
  normalize_statement(stmt);
  const std::string_view include_word = command_table::name_of(code_of(Command::INCLUDE));
  if (!include_word.empty() && find_word(stmt, include_word) > 0) {
    int error = 0;
    assgn(code_of(Command::INCLUDE), stmt, 1, error, ASSIGN_EXECUTE, run_context::library_prefix,
          run_context::job_name);
    open_include(rd, stmt);
    return;
  }
  using namespace top_program;
  const int n = nstatements + 1;
  if (n > MAXACT) {
    ++rd.dropped;
    wrtmsg(223, "rdactions", Msg().I(1, MAXACT + rd.dropped).I(2, MAXACT).S(1, "MAXACT"));
    return;
  }
  if (n == MAXACT) wrtmsg(223, "rdactions", Msg().I(1, MAXACT).I(2, MAXACT).S(1, "MAXACT"));
  statements(n) = std::move(stmt);
  statement_file(n) = rd.start_file;
  statement_line(n) = rd.start_line;
  nstatements = n;
}

}  // namespace

bool is_comment_line(std::string_view line, char comment) {
  const size_t p = line.find(comment);
  if (p == std::string_view::npos) return false;
  for (size_t k = 0; k < p; ++k)
    if (line[k] != ' ') return false;
  return true;
}

void normalize_statement(std::string& statement) {
  const int last = len_trim(statement);
  std::string out;
  out.reserve(static_cast<size_t>(last) + 16);
  bool quoted = false;
  for (int k = 1; k <= last; ++k) {
    if (unescaped_quote_at(statement, k)) quoted = !quoted;
    const char c = statement[static_cast<size_t>(k - 1)];
    if (c == '=' && !quoted && k > 1 && statement[static_cast<size_t>(k - 2)] != ' ') out += ' ';
    out += c;
  }
  if (out.size() > LEN) {
    wrtmsg(223, "rdactions", Msg().I(1, static_cast<int>(out.size())).I(2, ACTION_LEN).S(1, "LEN(ACTION)"));
    out.resize(LEN);
  }
  out.resize(LEN, ' ');
  statement = std::move(out);
}

void open_script_file(int unit, std::string& name) {
  std::string full = fixed_len(name, 256);
  gennam2(str_value_or_blank(var::FILE_NAME_ROOT), str_value_or_blank(var::FILE_IDENTIFIER), ".top",
          int_value_or(var::ID1, 1, 0), int_value_or(var::ID2, 1, 0), full, str_value_or_blank(var::FILE_EXTENSION));
  std::string dirs(trim(str_value_or_blank(var::INPUT_DIRECTORIES)));
  dirs += ':';
  dirs += trim(run_context::binary_dir);
  int not_found = 0, compressed = 0;
  std::string with_top(trim(full));
  with_top += ".top";
  std::string found = fullfn(dirs, with_top, " ", not_found, compressed, 0, 0);
  if (not_found != 0) found = fullfn(dirs, trim(full), ".top:", not_found, compressed, 1, 0);
  name = std::string(trim(found));
  if (unit != 5) {
    // An included file must be a regular file: a device or a pipe has no end
    // (and opening a pipe would wait for a writer).
    std::error_code ec;
    const std::string path = expand_env(name);
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
      wrtmsg(228, "rdactions", Msg().S(1, path).S(2, "not a regular file"));
      return;
    }
  }
  openfz(unit, name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed);
}

void rdactions() {
  Reader rd;
  std::string& argument = run_context::script_argument;
  if (trim(argument) == "(stdin)") {
    unit_attach_stdin(5);
  } else {
    std::string name(trim(argument));
    // A script that cannot be found or opened is said on standard error as
    // well: the log of a misspelt name is not where one would look.
    const bool to_stderr = errors_to_stderr;
    errors_to_stderr = true;
    open_script_file(5, name);
    errors_to_stderr = to_stderr;
    argument = name;
  }
  rd.opened(5, std::string(trim(argument)));
  std::string stmt;      // the statement being built
  bool cut = false;      // its text was cut at 700 characters
  std::string rec;
  for (;;) {
    // Lines are read up to the statement length: the rest of a longer line
    // (a comment of any length, or a device without line ends) is dropped as
    // it is read, never held.
    bool dropped = false;
    size_t length = 0;
    const int status = unit_read_record_bounded(rd.unit, rec, LEN, dropped, &length);
    if (status == 0) ++rd.line[rd.unit];
    if (status != 0) {
      unit_close(rd.unit);
      if (rd.unit != 5) {
        rd.unit = rd.unit == FIRST_INCLUDE_UNIT ? 5 : rd.unit - 1;
        continue;
      }
      // The end of the script: a statement still continued is finished.
      if (stmt.empty()) break;
      finish_statement(rd, stmt);
      stmt.clear();
      cut = false;
      if (rd.unit == 5) break;
      continue;
    }
    const size_t last = static_cast<size_t>(len_trim(rec));  // a TAB is not a space here
    // A comment line is skipped whatever its length.
    if (is_comment_line(rec, '#') || (last == 0 && !dropped)) continue;
    // Longer lines are cut; losing more than blanks is reported.
    if (dropped) {
      const int shown = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length);
      wrtmsg(223, "rdactions", Msg().I(1, shown).I(2, ACTION_LEN).S(1, "LEN(ACTION)"));
    }
    if (last == 0) continue;
    if (stmt.empty()) {
      rd.start_file = rd.file[rd.unit];
      rd.start_line = rd.line[rd.unit];
    }
    tabs_to_blanks(rec);
    bool quoted = false, continued = false;
    for (size_t k = 1; k <= last; ++k) {
      if (unescaped_quote_at(rec, static_cast<int>(k))) quoted = !quoted;
      const char c = rec[k - 1];
      if (!quoted && c == ';') { continued = true; break; }
      if (!quoted && c == '#') break;
      if (stmt.size() < LEN) {
        stmt += c;
      } else if (!cut) {
        cut = true;
        wrtmsg(223, "rdactions", Msg().I(1, ACTION_LEN + 1).I(2, ACTION_LEN).S(1, "LEN(ACTION)"));
      }
    }
    if (continued || stmt.empty()) continue;
    finish_statement(rd, stmt);
    stmt.clear();
    cut = false;
  }
}

void getprog() {
  using namespace top_program;
  reset();
  rdactions();
  nroutines = 1;
  routine_names(1) = fixed_len(run_context::script_argument, ROUTINE_NAME_LEN);
  const std::string_view start_word = command_table::name_of(code_of(Command::SUBROUTINE));
  const std::string_view end_word = command_table::name_of(code_of(Command::END_SUBROUTINE));
  int i = 1;
  while (!start_word.empty() && i <= nstatements) {
    if (find_word(statements(i), start_word) == 0) {
      ++i;
      continue;
    }
    int error = 0;
    assgn(code_of(Command::SUBROUTINE), statements(i), 1, error, ASSIGN_EXECUTE, run_context::library_prefix,
          run_context::job_name);
    const std::string name = str_value_or_blank(var::ROUTINE_NAME);
    if (trim(name).empty()) wrtmsg(526, "getprog", Msg().S(1, statements(i)));
    // A block without its end statement would take in the rest of the script:
    // it is recorded to the last statement, and the compiler refuses it.
    int last = 0;
    if (!end_word.empty())
      for (int j = i + 1; j <= nstatements; ++j)
        if (find_word(statements(j), end_word) > 0) {
          last = j;
          break;
        }
    const bool closed = last > 0;
    if (!closed) last = nstatements;
    if (nroutines >= MAXROUT) {
      wrtmsg(223, "getprog", Msg().I(1, MAXROUT).I(2, MAXROUT).S(1, "MAXROUT"));
      stop_error();
    }
    // A later definition of a name replaces the earlier block.
    for (int r = 2; r <= nroutines; ++r) {
      if (trim(routine_names(r)) != trim(name)) continue;
      wrtmsg(531, "getprog", Msg().S(1, name));
      const int f = routine_first(r), l = routine_last(r), len = l - f + 1;
      for (int s = l + 1; s <= nstatements; ++s) {
        statements(s - len) = std::move(statements(s));
        statement_file(s - len) = statement_file(s);
        statement_line(s - len) = statement_line(s);
      }
      for (int s = nstatements - len + 1; s <= nstatements; ++s) {
        statements(s).clear();
        statement_file(s) = statement_line(s) = 0;
      }
      nstatements -= len;
      for (int q = r + 1; q <= nroutines; ++q) {
        routine_names(q - 1) = routine_names(q);
        routine_first(q - 1) = routine_first(q) - len;
        routine_last(q - 1) = routine_last(q) - len;
      }
      routine_names(nroutines) = std::string(ROUTINE_NAME_LEN, ' ');
      routine_first(nroutines) = routine_last(nroutines) = 0;
      --nroutines;
      i -= len;
      last -= len;
      break;
    }
    ++nroutines;
    routine_names(nroutines) = fixed_len(name, ROUTINE_NAME_LEN);
    routine_first(nroutines) = i;
    routine_last(nroutines) = last;
    if (!closed) unterminated_routine = nroutines;
    i = last + 1;
  }
  routine_first(1) = 1;
  routine_last(1) = nstatements;
}

}  // namespace trv
