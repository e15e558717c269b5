// The built-in control statements.
//
// Every operand comes from TOP variables with fixed numbers (filled by the
// statement's own keyword pairs); results go back into TOP variables.  The
// variables are read through the guarded accessors of the store, so a
// vocabulary that lacks one of them leaves the statement without effect
// instead of reading outside the store.
#include "top/builtins.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "top/compiler.h"
#include "top/executor.h"
#include "shell/files.h"
#include "shell/output_files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/timers.h"
#include "top/top_program.h"
#include "shell/units.h"

namespace trv {

namespace {

// Margins of the loop and IF comparisons (single-precision values).
constexpr float LOOP_MARGIN = 1.0e-5f;
constexpr float IF_MARGIN = 1.0e-10f;
constexpr float DIVISOR_FLOOR = 1.0e-20f;
// The unit on which the program is written.
constexpr int PROGRAM_UNIT = 14;

bool int_exists(int n) { return n >= 1 && n <= vars::ints.nvars; }
bool real_exists(int n) { return n >= 1 && n <= vars::reals.nvars; }

// Value 1 of a string variable (blank when it does not exist).
std::string str1(TopVarId<std::string> v) { return str_value_or_blank(v, 1); }
void put_str1(TopVarId<std::string> v, std::string_view value, std::string_view routine) {
  if (var_exists(v)) set_strval(top_var(v), 1, value, routine);
}
void put_int1(TopVarId<int> v, int value, std::string_view routine) {
  if (var_exists(v)) set_intval(top_var(v), 1, value, routine);
}

// The whole-list searches over the first n entries of a 1-based table.
std::span<const std::string> first_n(const Array<std::string>& a, int n) {
  if (n < 1) return {};
  return std::span<const std::string>(&a(1), static_cast<size_t>(n));
}

// The routine of a name (ROUTINE_NAME), 0 when there is none.
int routine_of(std::string_view name) {
  using namespace top_program;
  return find_word_in_list(trim(name), first_n(routine_names, nroutines));
}

// The user unit of FILE_UNIT when it lies within 21..89 (message
// 554 otherwise); with `must_be_open`, also marked open (message 553).
bool user_unit(std::string_view routine, bool must_be_open, int& unit) {
  unit = int_value_or(var::FILE_UNIT, 1, 0);
  if (unit < FIRST_USER_UNIT || unit > LAST_USER_UNIT) {
    wrtmsg(554, routine, Msg().I(1, unit));
    return false;
  }
  if (must_be_open && top_program::unit_open[unit] == 0) {
    wrtmsg(553, routine, Msg().I(1, unit));
    return false;
  }
  return true;
}

// A file name of a file statement completed from its parts: `gennam2` with the
// root, id, numbers and extension, then the directory; written back into the
// name's variable.
std::string completed_name(TopVarId<std::string> name_var, std::string_view default_id, std::string_view routine) {
  std::string name = fixed_len(str1(name_var), FNAME_LEN);
  gennam2(str1(var::FILE_NAME_ROOT), str1(var::FILE_IDENTIFIER), default_id, int_value_or(var::ID1, 1, 0),
          int_value_or(var::ID2, 1, 0), name, str1(var::FILE_EXTENSION));
  addpath(str1(var::OUTPUT_DIRECTORY), name);
  put_str1(name_var, trim(name), routine);
  return std::string(trim(name));
}

// Stores a real into value 1 of an integer (nearest integer) or real variable.
void store_number(char letter, int n, float x, std::string_view routine) {
  if (letter == 'I') {
    if (int_exists(n)) set_intval(vars::ints.dat(n), 1, nearest_int(x), routine);
  } else if (real_exists(n)) {
    set_realval(vars::reals.dat(n), 1, x, routine);
  }
}

// Value 1 of a loop item: exact for an integer variable (integer loops count
// in 64-bit integers, never through a single-precision real).
struct LoopNumber {
  bool integer = false;
  int64_t i = 0;  // integer items
  float r = 0;    // real items
};

bool is_zero_step(const LoopNumber& s) { return s.integer ? s.i == 0 : s.r == 0.0f; }

// Whether a loop at x with end e and step s (not 0) goes on: exactly when x
// and e are integers, else within the margin.
bool loop_goes_on(const LoopNumber& x, const LoopNumber& e, const LoopNumber& s) {
  const bool up = s.integer ? s.i > 0 : s.r > 0.0f;
  if (x.integer && e.integer) return up ? x.i <= e.i : x.i >= e.i;
  if (x.integer) {
    const double xd = static_cast<double>(x.i);
    return up ? xd - LOOP_MARGIN <= e.r : xd + LOOP_MARGIN >= e.r;
  }
  const float er = e.integer ? static_cast<float>(e.i) : e.r;
  return up ? x.r - LOOP_MARGIN <= er : x.r + LOOP_MARGIN >= er;
}

// The statement being executed (blank when the counter is outside the script).
std::string current_statement() {
  using namespace top_program;
  return program_counter >= 1 && program_counter <= nstatements ? statements(program_counter) : std::string();
}

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A real as the messages show it.
std::string real_text(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", x);
  return b;
}

// The nearest integer of a real (halves away from zero); false when there is
// none in the 64-bit range (not finite, or too large).
bool nearest_int64(double x, int64_t& v) {
  if (!std::isfinite(x) || std::fabs(x) >= 9.0e18) return false;
  v = static_cast<int64_t>(std::round(x));
  return true;
}

// An integer value that does not fit a 32-bit integer variable: message 547
// (an error) naming the variable, the value and the statement.
void int_out_of_range(std::string_view var_name, std::string_view value, std::string_view statement,
                      std::string_view routine) {
  wrtmsg(547, routine, Msg().I(1, TOP_INT).S(1, trim(var_name)).S(2, value).S(3, trim(statement)));
}

// The statement after the loop's ENDDO runs next.  A loop that no ENDDO closes
// (already reported when the script was compiled) has the rest of the script
// as its body: the run goes on past the last statement.
void skip_loop(int k) {
  using namespace top_program;
  if (loop_enddo(k) > 0) {
    program_counter = loop_enddo(k);
  } else {
    wrtmsg(MSG_DO_WITHOUT_ENDDO, "act9", Msg().S(1, statements(loop_do(k))));
    program_counter = nstatements;
  }
}

// Depth of conditional statements executing conditional statements.
int conditional_depth = 0;

// Executes the statement chosen by an IF (THEN_STATEMENT or ELSE_STATEMENT).
void run_branch(bool condition, std::string_view routine) {
  const std::string text = fixed_len(str1(condition ? var::THEN_STATEMENT : var::ELSE_STATEMENT), TOP_STR_LEN);
  const int code = find_command(text);
  if (code <= code_of(Command::NOT_A_COMMAND)) return;
  if (conditional_depth >= MAX_CONDITIONAL_DEPTH) {
    wrtmsg(223, routine, Msg().I(1, conditional_depth + 1).I(2, MAX_CONDITIONAL_DEPTH).S(1, "MAXIF"));
    return;
  }
  ++conditional_depth;
  struct Leave {
    ~Leave() { --conditional_depth; }
  } leave;
  cmdexec(code, text);
}

// A comparison the conditional statement does not know (one given through a
// variable; literal ones are refused before the script runs): an error, and
// neither statement runs.
void unknown_if_operation(std::string_view op, std::string_view routine) {
  wrtmsg(547, routine,
         Msg().I(1, TOP_STR).S(1, trim(top_var(var::OPERATION).name)).S(2, op).S(3, trim(current_statement())));
}

// Value 1 of OPERATION upper-cased in place: the operator of an IF.
std::string if_operator(std::string_view routine) {
  std::string op = str1(var::OPERATION);
  to_upper(op);
  put_str1(var::OPERATION, op, routine);
  return std::string(strip(op));
}

// The result variable of the arithmetic and string statements: kind and
// number by `etype` of value 1 of RESULT_VARIABLE (message 549 when the
// variable does not hold exactly one value).
WordValue result_variable(std::string_view routine, int& nvals) {
  nvals = var_exists(var::RESULT_VARIABLE) ? top_var(var::RESULT_VARIABLE).nvals : 0;
  if (nvals != 1) wrtmsg(549, routine, Msg().I(1, nvals));
  WordValue w;
  etype(str1(var::RESULT_VARIABLE), w);
  return w;
}

}  // namespace

// ---- End of run and jumps ----------------------------------------------------

[[noreturn]] void stop_action() {
  wrtmsg(529, "act3");
  stop_normal();
}

void go_to_action(std::string_view text) {
  using namespace top_program;
  const int w = word_end(text, command_table::name_of(code_of(Command::GO_TO)));
  if (w == 0) wrtmsg(549, "act5");
  const std::string_view after = w < static_cast<int>(text.size()) ? text.substr(static_cast<size_t>(w)) : std::string_view();
  const std::string_view label = strip(after);
  const int i = label.empty() ? 0 : find_word_in_list(label, first_n(label_names, nlabels));
  if (i == 0) {
    wrtmsg(550, "act5", Msg().S(1, label));
    return;
  }
  program_counter = label_statements(i);
}

// ---- DO loops ---------------------------------------------------------------

bool loop_item_valid(int item, int loop) {
  using namespace top_program;
  if (loop < 1 || loop > nloops || item < 1 || item > 4) return false;
  const int n = loop_vars(item, loop);
  switch (loop_types(item, loop)) {
    case 'I':
      return int_var_defined(TopVarId<int>{n}, 1);
    case 'R':
      return real_var_defined(TopVarId<float>{n}, 1);
    default: return false;
  }
}

float loop_var_value(int item, int loop) {
  using namespace top_program;
  const int n = loop_vars(item, loop);
  return loop_types(item, loop) == 'I' ? static_cast<float>(ivar(TopVarId<int>{n})) : rvar(TopVarId<float>{n});
}

namespace {

LoopNumber loop_number(int item, int loop) {
  using namespace top_program;
  LoopNumber v;
  const int n = loop_vars(item, loop);
  v.integer = loop_types(item, loop) == 'I';
  if (v.integer) v.i = ivar(TopVarId<int>{n});
  else v.r = rvar(TopVarId<float>{n});
  return v;
}

// Stores the value of an integer loop variable; false (message 547) when it
// does not fit 32 bits.
bool store_loop_int(int loop, int64_t v, std::string_view routine) {
  using namespace top_program;
  const int n = loop_vars(1, loop);
  if (!fits_int32(v)) {
    int_out_of_range(vars::ints.dat(n).name, std::to_string(v), statements(loop_do(loop)), routine);
    return false;
  }
  set_intval(vars::ints.dat(n), 1, static_cast<int>(v), routine);
  return true;
}

// A loop whose step no longer changes its variable would never end: message
// 830 and the statement after the ENDDO runs next.
void step_lost(int loop, const LoopNumber& step, const std::string& value) {
  using namespace top_program;
  const int n = loop_vars(1, loop);
  const std::string& name = loop_types(1, loop) == 'I' ? vars::ints.dat(n).name : vars::reals.dat(n).name;
  wrtmsg(830, "act8", Msg().S(1, name).S(2, step.integer ? std::to_string(step.i) : real_text(step.r)).S(3, value));
}

}  // namespace

void do_action() {
  using namespace top_program;
  const int pc = program_counter;
  // Only a DO statement of the script has a loop (not one held in a string).
  if (pc < 1 || pc > nstatements || codes(pc) != code_of(Command::DO)) {
    wrtmsg(549, "act9", Msg().I(1, pc));
    return;
  }
  const int k = count_do_statements(pc);
  if (k < 1 || k > nloops) return;
  if (!(loop_item_valid(1, k) && loop_item_valid(2, k) && loop_item_valid(3, k) && loop_item_valid(4, k))) {
    const std::string name = loop_item_valid(1, k)
                                 ? (loop_types(1, k) == 'I' ? vars::ints.dat(loop_vars(1, k)).name
                                                            : vars::reals.dat(loop_vars(1, k)).name)
                                 : std::string();
    wrtmsg(537, "act9", Msg().S(1, name).S(2, statements(pc)));
    skip_loop(k);
    return;
  }
  const LoopNumber start = loop_number(2, k), end = loop_number(3, k), step = loop_number(4, k);
  LoopNumber x;
  if (loop_types(1, k) == 'I') {
    x.integer = true;
    // A real start (reported when the script was compiled) is taken to its
    // nearest integer.
    if (start.integer) {
      x.i = start.i;
    } else if (!nearest_int64(start.r, x.i)) {
      int_out_of_range(vars::ints.dat(loop_vars(1, k)).name, real_text(start.r), statements(pc), "act9");
      skip_loop(k);
      return;
    }
    if (!store_loop_int(k, x.i, "act9")) {
      skip_loop(k);
      return;
    }
  } else {
    x.r = start.integer ? static_cast<float>(start.i) : start.r;
    store_number('R', loop_vars(1, k), x.r, "act9");
  }
  // A loop of step 0 would never end: it is not entered.
  if (is_zero_step(step)) {
    wrtmsg(549, "act9", Msg().I(1, pc));
    skip_loop(k);
    return;
  }
  if (!loop_goes_on(x, end, step)) skip_loop(k);
}

void end_do_action() {
  using namespace top_program;
  const int pc = program_counter;
  if (pc < 1 || pc > nstatements || codes(pc) != code_of(Command::END_DO)) {
    wrtmsg(549, "act8", Msg().I(1, pc));
    return;
  }
  const int k = indenddo(pc);
  if (k < 1 || k > nloops) return;
  // A loop whose items cannot be read ends here (do_action reported it).
  for (int item = 1; item <= 4; ++item)
    if (!loop_item_valid(item, k)) return;
  const LoopNumber step = loop_number(4, k), end = loop_number(3, k), now = loop_number(1, k);
  // A step the body set to 0 ends the loop.
  if (is_zero_step(step)) {
    wrtmsg(549, "act8", Msg().I(1, pc));
    return;
  }
  if (!now.integer) {
    const float x = now.r + (step.integer ? static_cast<float>(step.i) : step.r);
    if (x == now.r) {
      // The step is lost in rounding at this value:
      // the variable would never reach the end, so the loop ends here.
      step_lost(k, step, real_text(now.r));
      return;
    }
    store_number('R', loop_vars(1, k), x, "act8");
    LoopNumber next;
    next.r = x;
    if (loop_goes_on(next, end, step)) program_counter = loop_do(k);
    return;
  }
  LoopNumber next;
  next.integer = true;
  if (step.integer) {
    next.i = now.i + step.i;  // both within 32 bits: exact
  } else if (!nearest_int64(static_cast<double>(now.i) + static_cast<double>(step.r), next.i)) {
    int_out_of_range(vars::ints.dat(loop_vars(1, k)).name, real_text(step.r), statements(loop_do(k)), "act8");
    return;
  }
  if (next.i == now.i) {
    // A real step that rounds to no change of the integer variable.
    step_lost(k, step, std::to_string(now.i));
    return;
  }
  if (!loop_goes_on(next, end, step)) {
    // The loop is done.  The variable then holds the first value past the end,
    // or keeps its last value when that one does not fit 32 bits.
    if (fits_int32(next.i)) store_loop_int(k, next.i, "act8");
    return;
  }
  if (store_loop_int(k, next.i, "act8")) program_counter = loop_do(k);
}

// ---- Routines ----------------------------------------------------------------

void call_action() {
  using namespace top_program;
  const int r = routine_of(str1(var::ROUTINE_NAME));
  if (r == 0) {
    wrtmsg(551, "act10");
    return;
  }
  if (call_depth < 1 || call_depth > MAXCALL) {
    wrtmsg(223, "act10", Msg().I(1, call_depth).I(2, MAXCALL).S(1, "MAXCALL"));
    return;
  }
  call_stack(call_depth) = program_counter;
  ++call_depth;
  program_counter = routine_first(r);
}

void subroutine_action() {
  using namespace top_program;
  if (call_depth > 1) {
    wrtmsg(549, "act17");
    return;
  }
  // The statement's pairs are stored (its name is in ROUTINE_NAME).
  int r = routine_of(str1(var::ROUTINE_NAME));
  if (r == 0)
    for (int q = 2; q <= nroutines; ++q)
      if (routine_first(q) == program_counter) r = q;
  if (r == 0) {
    wrtmsg(551, "act17");
    return;
  }
  program_counter = routine_last(r);
}

void end_subroutine_action() {
  using namespace top_program;
  if (call_depth <= 1) {
    // No call is active: there is no return position to go to.
    wrtmsg(549, "act18", Msg().I(1, program_counter));
    return;
  }
  --call_depth;
  program_counter = call_stack(call_depth);
}

void return_action() {
  using namespace top_program;
  if (call_depth <= 1) {
    wrtmsg(549, "act20", Msg().I(1, program_counter));
    return;
  }
  --call_depth;
  program_counter = call_stack(call_depth);
}

// ---- User files ---------------------------------------------------------------

void write_line_action() {
  int unit = 0;
  if (!user_unit("act12", true, unit)) return;
  std::vector<std::string> words;
  if (var_exists(var::OUTPUT_WORDS)) {
    const StrVar& v = top_var(var::OUTPUT_WORDS);
    words.reserve(static_cast<size_t>(v.nvals));
    for (int k = 1; k <= v.nvals; ++k) words.emplace_back(strip(v.val(k)));
  }
  // A line that cannot be written is an error naming the file and the
  // system's reason (the unit keeps the first failure).
  if (fmt_write(unit, "(999(a,1x))", {It(std::span<const std::string>(words))}) != 0) {
    const int err = unit_write_error(unit);
    wrtmsg(228, "act12", Msg().I(1, err).S(1, unit_path(unit)).S(2, std::strerror(err != 0 ? err : EIO)));
  }
}

void read_line_action() {
  int unit = 0;
  if (!user_unit("act21", true, unit)) return;
  std::string line;
  bool dropped = false;  // a line longer than a statement: the rest is dropped as read
  if (unit_read_record_bounded(unit, line, static_cast<size_t>(ACTION_LEN), dropped) != 0) {
    // Past the end of the file (or unreadable): nothing read, an error as in
    // every other reader (the run ends unless STOP_ON_ERROR lets it go on,
    // with a blank line).  FILE_LINE_COUNT tells a script how many lines
    // there are to read.
    wrtmsg(270, "act21", Msg().S(1, unit_path(unit)));
    line.clear();
  }
  put_str1(var::INPUT_LINE, line, "act21");
}

void open_file_action() {
  int unit = 0;
  if (!user_unit("act22", false, unit)) return;
  const std::string name = completed_name(var::USER_FILE_NAME, "TOP", "act22");
  const std::string status = str1(var::FILE_STATUS), access = str1(var::FILE_ACCESS);
  int st;
  if ((has_keyword(status, "REPLACE") || has_keyword(status, "NEW")) && !has_keyword(access, "APPEND")) {
    // A new content for the file: written beside it and put in its place when
    // the file is closed (or at the end of the run), never half-written.
    OutputOptions o;
    o.keep_at_end = true;
    o.status = status;
    st = has_keyword(status, "NEW") && filexs(name) ? 2 : open_output(unit, name, o);
    if (st == 2) wrtmsg(226, "openf5", Msg().sev(1).S(1, expand_env(name)));
  } else {
    int compressed = 0;
    st = openfz(unit, name, status, access, "FORMATTED", 3, 1, compressed);
    if (st == 0 && !unit_is_regular_file(unit)) {
      // A device or a pipe has no end to count the lines to.
      wrtmsg(228, "act22", Msg().S(1, unit_path(unit)).S(2, "not a regular file"));
      st = 4;
    }
    // Written, the file is replaced whole when it is closed (or at the end
    // of the run): a full disk or a kill half way leaves it as it was.
    if (st == 0) {
      unit_write_through_copy(unit);
      remove_stale_temporaries_of(unit_path(unit), "act22");
    }
  }
  put_int1(var::FILE_LINE_COUNT, 0, "act22");
  if (st != 0) {
    // A unit left from an earlier opening is not used for the new file.
    unit_close(unit);
    top_program::unit_open[unit] = 0;
    return;
  }
  top_program::unit_open[unit] = 1;
  // The records are counted on the one opening, then reading starts at the
  // first line (appending goes on at the end).
  long long count = 0;
  if (unit_count_records(unit, count) != 0) wrtmsg(270, "act22", Msg().sev(0).S(1, unit_path(unit)));
  put_int1(var::FILE_LINE_COUNT, static_cast<int>(std::min<long long>(count, INT32_MAX)), "act22");
  if (!has_keyword(access, "APPEND")) unit_rewind(unit);
}

void close_file_action() {
  int unit = 0;
  // Only user units are closed: the log, the script and the library units
  // are not the script's to close.
  if (!user_unit("act23", false, unit)) return;
  // Closed with every check: a file whose writes failed is an error.
  if (unit_is_open(unit)) close_output(unit);
  top_program::unit_open[unit] = 0;
}

// ---- Conditions ---------------------------------------------------------------

void if_numeric_action() {
  const std::string op = if_operator("act24");
  const float x1 = real_value_or(var::OPERANDS, 1, 0.0f);
  const float x2 = real_value_or(var::OPERANDS, 2, 0.0f);
  bool c = false;
  if (op == "EQ") c = std::fabs(x1 - x2) < IF_MARGIN;
  else if (op == "NE") c = std::fabs(x1 - x2) > IF_MARGIN;
  else if (op == "GT") c = x1 > x2;
  else if (op == "LT") c = x1 < x2;
  else if (op == "GE") c = x1 >= x2 - IF_MARGIN;
  else if (op == "LE") c = x1 <= x2 + IF_MARGIN;
  else return unknown_if_operation(op, "act24");
  run_branch(c, "act24");
}

void if_string_action() {
  const std::string op = if_operator("act28");
  const std::string s1 = str_value_or_blank(var::TEXT_PARTS, 1);
  const std::string s2 = str_value_or_blank(var::TEXT_PARTS, 2);
  bool c = false;
  if (op == "EQ") c = equal_trimmed(s1, s2);
  else if (op == "NE") c = !equal_trimmed(s1, s2);
  else if (op == "INDEX") c = s1.find(trim(s2)) != std::string::npos;
  else return unknown_if_operation(op, "act28");
  run_branch(c, "act28");
}

// ---- Arithmetic and strings -----------------------------------------------------

std::optional<float> sumf(const RealVar& v) {
  const int n = v.nvals;
  if (n < 1) {
    wrtmsg(559, "sumf");
    return std::nullopt;
  }
  float r = 0.0f;
  for (int k = 1; k <= n; ++k) r += v.val(k);
  return r;
}

std::optional<float> prodf(const RealVar& v) {
  const int n = v.nvals;
  if (n < 1) {
    wrtmsg(559, "prodf");
    return std::nullopt;
  }
  float r = v.val(1);
  for (int k = 2; k <= n; ++k) r *= v.val(k);
  return r;
}

std::optional<float> divf(const RealVar& v) {
  const int n = v.nvals;
  if (n != 2) wrtmsg(560, "divf", Msg().I(1, n));
  if (n < 2) return std::nullopt;
  const float a = v.val(1), b = v.val(2);
  if (std::fabs(b) < DIVISOR_FLOOR) {
    wrtmsg(561, "divf", Msg().R(1, b));
    return std::nullopt;
  }
  return (1.0f / b) * a;
}

std::optional<float> expf(const RealVar& v) {
  const int n = v.nvals;
  if (n != 2) wrtmsg(564, "expf", Msg().I(1, n));
  if (n < 2) return std::nullopt;
  const float a = v.val(1), b = v.val(2);
  if (a == 0.0f && b < 0.0f) {
    wrtmsg(561, "expf", Msg().R(1, a));
    return std::nullopt;
  }
  if (a < 0.0f && b != std::trunc(b)) {
    // A negative base has no real power of a non-integer exponent.
    wrtmsg(202, "expf");
    return std::nullopt;
  }
  return std::pow(a, b);
}

std::optional<float> modf(const RealVar& v) {
  const int n = v.nvals;
  if (n != 2) wrtmsg(562, "modf", Msg().I(1, n));
  if (n < 2) return std::nullopt;
  const int a = nearest_int(v.val(1)), b = nearest_int(v.val(2));
  if (b == 0) {
    wrtmsg(561, "modf", Msg().R(1, v.val(2)));
    return std::nullopt;
  }
  if (b == -1) return 0.0f;  // also for the smallest integer, whose quotient overflows
  return static_cast<float>(a % b);
}

namespace {

// Operand k of the arithmetic statement as an exact integer when it is one
// (given as an integer, or a real with no fraction), else false.
bool integral_operand(const RealVar& v, int k, int64_t& out) {
  if (exact_integer_operand(k, out)) return true;
  const float x = v.val(k);
  if (!std::isfinite(x) || x != std::trunc(x) || std::fabs(x) >= 9.0e18f) return false;
  out = static_cast<int64_t>(x);
  return true;
}

struct IntegerResult {
  bool ok = false;   // the result fits a 32-bit integer
  int64_t value = 0;
  std::string text;  // the result as the message shows it when it does not fit
};

IntegerResult from_wide(__int128 v) {
  IntegerResult r;
  r.ok = v >= INT32_MIN && v <= INT32_MAX;
  r.value = r.ok ? static_cast<int64_t>(v) : 0;
  if (!r.ok) {
    // Beyond 64 bits only its magnitude matters for the message.
    if (v > INT64_MAX) r.text = "> 9223372036854775807";
    else if (v < INT64_MIN) r.text = "< -9223372036854775808";
    else r.text = std::to_string(static_cast<int64_t>(v));
  }
  return r;
}

IntegerResult from_real(double x) {
  int64_t v = 0;
  if (!nearest_int64(x, v)) {
    IntegerResult r;
    r.text = real_text(x);
    return r;
  }
  return from_wide(v);
}

// The integer result of CALCULATE (operations 1 to 5 as in calculate_action): sums,
// products and remainders of integral operands exactly; quotients and powers
// in double precision, then to the nearest integer (halves away from zero).
// The operand-count checks have been made (and reported) by the real path.
IntegerResult integer_result(int op, const RealVar& v) {
  const int n = v.nvals;
  std::vector<int64_t> ints(static_cast<size_t>(std::max(n, 0)));
  bool all_integral = true;
  for (int k = 1; k <= n; ++k) all_integral = integral_operand(v, k, ints[static_cast<size_t>(k - 1)]) && all_integral;
  auto real_of = [&](int k) {
    int64_t i = 0;
    return exact_integer_operand(k, i) ? static_cast<double>(i) : static_cast<double>(v.val(k));
  };
  constexpr __int128 LIMIT = static_cast<__int128>(1) << 100;  // far beyond 32 bits, far within 128
  switch (op) {
    case 1: {
      if (!all_integral) {
        double s = 0;
        for (int k = 1; k <= n; ++k) s += real_of(k);
        return from_real(s);
      }
      __int128 s = 0;
      for (const int64_t i : ints) s += i;
      return from_wide(s);
    }
    case 2: {
      if (!all_integral) {
        double p = real_of(1);
        for (int k = 2; k <= n; ++k) p *= real_of(k);
        return from_real(p);
      }
      __int128 p = ints.empty() ? 0 : ints[0];
      for (size_t k = 1; k < ints.size(); ++k) {
        p *= ints[k];
        if (p > LIMIT || p < -LIMIT) return from_wide(p > 0 ? LIMIT : -LIMIT);
      }
      return from_wide(p);
    }
    case 3: return from_real(real_of(1) / real_of(2));
    case 4: return from_real(std::pow(real_of(1), real_of(2)));
    default: {
      // Remainder of the nearest integers (the divisor is not 0: checked).
      int64_t a = 0, b = 0;
      if (!nearest_int64(real_of(1), a) || !nearest_int64(real_of(2), b) || b == 0) return from_real(real_of(1));
      return from_wide(b == -1 ? 0 : a % b);
    }
  }
}

}  // namespace

void calculate_action() {
  int nvals = 0;
  const WordValue target = result_variable("act13", nvals);
  if ((target.kind != TOP_REAL && target.kind != TOP_INT) || target.number == 0) {
    wrtmsg(556, "act13", Msg().I(1, target.kind));
    return;
  }
  static const std::string OPERATIONS[] = {"SUM", "MULTIPLY", "DIVIDE", "POWER", "MOD"};
  const int op = find_string_nocase(str1(var::OPERATION), OPERATIONS);
  if (op == 0) {
    wrtmsg(235, "act13", Msg().I(1, 0));
    return;
  }
  if (!var_exists(var::OPERANDS)) return;
  const RealVar& operands = top_var(var::OPERANDS);
  std::optional<float> r;
  switch (op) {
    case 1: r = sumf(operands); break;
    case 2: r = prodf(operands); break;
    case 3: r = divf(operands); break;
    case 4: r = expf(operands); break;
    default: r = modf(operands); break;
  }
  if (!r) return;
  if (target.kind == TOP_REAL) {
    store_number('R', target.number, *r, "act13");
    return;
  }
  // An integer result is computed from the exact operands and must fit 32 bits.
  const IntegerResult e = integer_result(op, operands);
  if (!e.ok) {
    int_out_of_range(target.name, e.text, current_statement(), "act13");
    return;
  }
  if (int_exists(target.number)) set_intval(vars::ints.dat(target.number), 1, static_cast<int>(e.value), "act13");
}

void build_string_action() {
  int nvals = 0;
  const WordValue target = result_variable("act14", nvals);
  if (target.kind != TOP_STR || target.number == 0) {
    wrtmsg(557, "act14", Msg().I(1, nvals));
    return;
  }
  static const std::string OPERATIONS[] = {"CONCATENATE"};
  if (find_word_in_list(str1(var::OPERATION), OPERATIONS) == 0) {
    wrtmsg(235, "act14", Msg().I(1, 0));
    return;
  }
  std::string joined;
  if (var_exists(var::TEXT_PARTS)) {
    const StrVar& parts = top_var(var::TEXT_PARTS);
    joined = concat3(first_n(parts.val, parts.nvals));
  }
  subs2(joined, "@", " ");
  put_str1(TopVarId<std::string>{target.number}, joined, "act14");
}

// ---- Program, shell, file test, time mark ------------------------------------------

void write_program_action() {
  using namespace top_program;
  const std::string name = completed_name(var::FILE_NAME, "top", "act25");
  OutputOptions o;
  o.append = has_keyword(str1(var::FILE_ACCESS), "APPEND");
  if (open_output(PROGRAM_UNIT, name, o) != 0) return;
  for (int i = 1; i <= nstatements; ++i) unit_write_record(PROGRAM_UNIT, trim(statements(i)));
  close_output(PROGRAM_UNIT);
}

void run_shell_action() {
  const std::string command(trim(str1(var::SHELL_COMMAND)));
  if (command.empty()) return;
  // What the log and the script's files hold so far comes before anything
  // the command writes.
  unit_flush_all();
  const int st = std::system(command.c_str());
  int code = st;
  if (st != -1) {
    if (WIFEXITED(st)) code = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) code = 128 + WTERMSIG(st);
  }
  if (code != 0) wrtmsg(549, "act26", Msg().I(1, code));
}

void check_file_action() {
  const std::string name = completed_name(var::FILE_NAME, ".B", "act27");
  put_int1(var::FILE_EXISTS, filexs(name) ? 1 : 0, "act27");
}

void cpu_time_mark_action() { time_mark(); }

void empty_statement_action() {}

}  // namespace trv
