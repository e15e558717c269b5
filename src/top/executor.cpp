/*
 * Runs one statement. `cmdexec` first stores the statement's keyword pairs with `assgn`, then
 * calls the optional `pre_step` hook. It then runs the built-in routine from `dispatch_table`, or
 * hands codes above the built-ins to the bound `run` routine, and marks the code as used. `assgn`
 * reads "keyword = values, ..." pairs: `etype` resolves each value word to a variable's values
 * (optionally negated) or to an integer, real or logical literal, and the word is stored into the
 * keyword's variable. Check mode validates without storing, and it records literal string values
 * for the compiler's conditional check. The exact-integer record of `OPERANDS` lets arithmetic
 * recover integers that a float cannot hold.
 */
#include "top/executor.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <cmath>
#include <span>

#include "top/builtins.h"
#include "top/compiler.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/numbers.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "top/topini_reader.h"
#include "shell/units.h"

namespace trv {

namespace {

// Stays empty until `connect_commands` is called; both of its routines are tested for null before
// each call.
CommandBindings command_bindings;

// ---- Dispatch -------------------------------------------------------------

template <void (*F)()>
void plain(std::string_view) {
  // Lets routines that take no arguments sit in the table, whose entries receive the statement
  // text.
  F();
}

// The routine of code c is entry c - 1 (the codes in order, by name).
const StatementRoutine dispatch_table[NUM_BUILTIN_CODES] = {
    nullptr,                         // NOT_A_COMMAND
    nullptr,                         // NO_OPERATION
    &plain<stop_action>,             // STOP
    nullptr,                         // LABEL
    &go_to_action,                   // GO_TO
    nullptr,                         // INTEGER
    nullptr,                         // REAL
    &plain<end_do_action>,           // END_DO
    &plain<do_action>,               // DO
    &plain<call_action>,             // CALL
    &reread_topini,                  // RELOAD_DEFINITIONS
    &plain<write_line_action>,       // WRITE_LINE
    &plain<calculate_action>,        // CALCULATE
    &plain<build_string_action>,     // BUILD_STRING
    nullptr,                         // STRING
    nullptr,                         // LOGICAL
    &plain<subroutine_action>,       // SUBROUTINE
    &plain<end_subroutine_action>,   // END_SUBROUTINE
    nullptr,                         // INCLUDE
    &plain<return_action>,           // RETURN
    &plain<read_line_action>,        // READ_LINE
    &plain<open_file_action>,        // OPEN_FILE
    &plain<close_file_action>,       // CLOSE_FILE
    &plain<if_numeric_action>,       // IF_NUMERIC
    &plain<write_program_action>,    // WRITE_PROGRAM
    &plain<run_shell_action>,        // RUN_SHELL
    &plain<check_file_action>,       // CHECK_FILE
    &plain<if_string_action>,        // IF_STRING
    &plain<cpu_time_mark_action>,    // CPU_TIME_MARK
    &plain<empty_statement_action>,  // EMPTY_STATEMENT
};

// ---- Small helpers ----------------------------------------------------------

// Makes room for values 1..n of a variable (nvals at least n).
template <class V>
void ensure_values(TopVar<V>& v, int n) {
  // Only grows a variable. `set_count` sets the count exactly, which can also shrink it.
  if (n <= v.nvals) return;
  if constexpr (std::is_same_v<V, std::string>) resize_strvals(v, n, "assgn");
  else if constexpr (std::is_same_v<V, int>) resize_intvals(v, n, "assgn");
  else if constexpr (std::is_same_v<V, float>) resize_realvals(v, n, "assgn");
  else resize_logvals(v, n, "assgn");
}

template <class V>
void set_count(TopVar<V>& v, int n) {
  if constexpr (std::is_same_v<V, std::string>) resize_strvals(v, n, "assgn");
  else if constexpr (std::is_same_v<V, int>) resize_intvals(v, n, "assgn");
  else if constexpr (std::is_same_v<V, float>) resize_realvals(v, n, "assgn");
  else resize_logvals(v, n, "assgn");
}

// Copies the values of a variable into a work list of at most `limit` values;
// a variable holding more gives message 223 and the values that fit.
template <class V, class W>
int copy_values(const TopVar<V>& v, std::vector<W>& out, int limit) {
  // Example: a variable holding 120 values with a limit of 100 gives message 223 and copies 100.
  // `out` only ever grows, so entries past the returned count can hold older values; readers must
  // go by the count.
  int n = v.nvals;
  if (n > limit) {
    wrtmsg(223, "etype", Msg().I(1, n).I(2, limit).S(1, "MVPRM"));
    n = limit;
  }
  if (out.size() < static_cast<size_t>(n)) out.resize(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) out[static_cast<size_t>(k - 1)] = static_cast<W>(v.val(k));
  return n;
}

// The work lists of one assignment.
struct AssignWork {
  std::vector<std::string> words;
  WordValue value;
  std::string text;
};
AssignWork& assign_work() {
  // One instance is shared by every call, so its lists keep their size from statement to
  // statement.
  static AssignWork w;
  return w;
}

bool is_pairless_code(int code) {
  // With the codes in table order, this covers STOP through DO (codes 3 to 9), plus STRING,
  // LOGICAL and END_SUBROUTINE. `assgn` stores no pairs for these, which is why declarations are
  // compiled with a different code.
  return (code >= code_of(Command::STOP) && code <= code_of(Command::DO)) || code == code_of(Command::STRING) ||
         code == code_of(Command::LOGICAL) || code == code_of(Command::END_SUBROUTINE);
}

}  // namespace

StatementRoutine dispatch_routine(int code) {
  // Out-of-range codes and codes without a routine both give null.
  if (code < 1 || code > NUM_BUILTIN_CODES) return nullptr;
  return dispatch_table[code - 1];
}

void connect_commands(const CommandBindings& bindings) { command_bindings = bindings; }

// ---- Statements -------------------------------------------------------------

void cmdexec(int code, std::string_view text_in) {
  // A statement held in a string variable may be changed by its own pairs:
  // work on a copy.
  const std::string text(text_in);
  int error = 0;
  // The pairs are stored before the routine runs, so the routine reads the values this statement
  // has just set.
  assgn(code, text, 1, error, ASSIGN_EXECUTE, run_context::library_prefix, run_context::job_name);
  if (command_bindings.pre_step != nullptr) command_bindings.pre_step();
  // Codes above `NUM_DISPATCH_CODES` give message 235. Codes between the built-ins and that limit
  // go to the bound `run` routine, and a null table entry does nothing.
  if (code < 1 || code > NUM_DISPATCH_CODES) {
    wrtmsg(235, "cmdexec", Msg().I(1, code));
  } else if (code <= NUM_BUILTIN_CODES) {
    if (StatementRoutine routine = dispatch_table[code - 1]) routine(text);
  } else if (command_bindings.run != nullptr) {
    command_bindings.run(code);
  }
  // A code is marked as used after it runs, even when it has no routine.
  if (code >= 1 && code <= MTYPCOM) {
    command_table::ensure_allocated();
    command_table::used(code) = 1;
  }
  finish_command();
}

// An unknown command gets message 534 from `find_command`. The not-a-command code it then runs has
// no routine.
void run_statement_text(std::string_view text) { cmdexec(find_command(text), text); }

void finish_command() {}
void assign_hook() {}

// ---- Values -----------------------------------------------------------------

bool read_int_exact(std::string_view word, int& value) {
  // Accepts only an optional sign followed by digits, so "12.0", " 12" and "1e3" all fail. The
  // range is checked in 64 bits: "2147483648" fails and "-2147483648" passes. A digit string too
  // long for 64 bits fails in `from_chars`.
  if (word.empty()) return false;
  size_t p = 0;
  if (word[0] == '+' || word[0] == '-') p = 1;
  if (p >= word.size()) return false;
  for (size_t k = p; k < word.size(); ++k)
    if (word[k] < '0' || word[k] > '9') return false;
  long long v = 0;
  const char* first = word.data() + p;
  const char* last = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return false;
  if (word[0] == '-') v = -v;
  if (v < -2147483648LL || v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

void etype(std::string_view word_in, WordValue& out) {
  const std::string_view word = trim(word_in);
  // The trimmed word always stays in `strs[0]` with kind string, count 1 and number 0. A word that
  // is neither a variable nor a literal number or logical is left as that string.
  if (out.strs.empty()) out.strs.resize(1);
  out.strs[0].assign(word);
  out.count = 1;
  out.number = 0;
  out.name.assign(static_cast<size_t>(TOP_NAME_LEN), ' ');
  out.kind = TOP_STR;
  if (word.empty() || word == "-") return;
  int sign = 1;
  std::string_view name = word;
  // With a leading minus, the rest is looked up as a variable name. Negation applies to real and
  // integer values only. A minus word that names no variable is parsed whole, sign included, as a
  // literal below.
  if (word[0] == '-') {
    sign = -1;
    name = word.substr(1);
  }
  int n = 0;
  const int type = find_top_var(name, n);
  if (type != TOP_NONE) {
    out.name = fixed_len(name, TOP_NAME_LEN);
    out.number = n;
    out.kind = type;
    switch (type) {
      case TOP_REAL:
        out.count = copy_values(vars::reals.dat(n), out.reals, vars::reals.mvprm);
        if (sign < 0)
          for (int k = 0; k < out.count; ++k) out.reals[static_cast<size_t>(k)] = -out.reals[static_cast<size_t>(k)];
        break;
      case TOP_INT:
        out.count = copy_values(vars::ints.dat(n), out.ints, vars::ints.mvprm);
        if (sign < 0)
          for (int k = 0; k < out.count; ++k) out.ints[static_cast<size_t>(k)] *= -1;
        break;
      case TOP_STR:
        out.count = copy_values(vars::strs.dat(n), out.strs, vars::strs.mvprm);
        break;
      default:
        out.count = copy_values(vars::logs.dat(n), out.logs, vars::logs.mvprm);
        break;
    }
    return;
  }
  // A literal.
  int iv = 0;
  float x = 0.0f;
  bool b = false;
  // Literals write slot 0 of these lists, so each must hold at least one entry.
  if (out.ints.empty()) out.ints.resize(1);
  if (out.reals.empty()) out.reals.resize(1);
  if (out.logs.empty()) out.logs.resize(1);
  if (read_int_exact(word, iv)) {
    out.kind = TOP_INT;
    out.ints[0] = iv;
  } else if (str_to_int(word, iv) == 0) {
    str_r(word, x);
    const bool has_point = word.find('.') != std::string_view::npos;
    if (std::fabs(static_cast<double>(x)) < 2147483648.0 && reals_equal(x, static_cast<float>(iv)) && !has_point) {
      out.kind = TOP_INT;
      out.ints[0] = iv;
    } else {
      out.kind = TOP_REAL;
      out.reals[0] = x;
    }
  } else if (str_r(word, x) == 0) {
    out.kind = TOP_REAL;
    out.reals[0] = x;
  } else if (str_to_log(word, b, 'O') == 0) {
    out.kind = TOP_LOG;
    out.logs[0] = b ? 1 : 0;
  }
}

bool is_result_keyword(int code, int string_var) {
  return (code == code_of(Command::CALCULATE) || code == code_of(Command::BUILD_STRING)) &&
         string_var == var::RESULT_VARIABLE.n;
}

void expand_macros(std::string& value, std::string_view dir, std::string_view library_dir,
                   std::string_view job_name, std::string_view root, int number1, int number2,
                   std::string_view extension, std::string_view id) {
  // Each macro is accepted in both the brace and the parenthesis form. The default file name is
  // built with `gennam2` only when one of its macros appears.
  if (value.find('$') == std::string::npos) return;
  substitute_or_remove(value, "${LIB}", library_dir);
  substitute_or_remove(value, "$(LIB)", library_dir);
  substitute_or_remove(value, "${DIR}", dir);
  substitute_or_remove(value, "$(DIR)", dir);
  substitute_or_remove(value, "${JOB}", job_name);
  substitute_or_remove(value, "$(JOB)", job_name);
  if (value.find("${DEFAULT}") != std::string::npos || value.find("$(DEFAULT)") != std::string::npos) {
    std::string name = fixed_len("default", 256);
    gennam2(root, id, "X", number1, number2, name, extension);
    substitute_or_remove(value, "${DEFAULT}", name);
    substitute_or_remove(value, "$(DEFAULT)", name);
  }
}

// ---- Keyword assignments ----------------------------------------------------

namespace {

// Exact integers behind the values of the arithmetic operands (real variable
// OPERANDS): per value, whether it was given as an integer, that
// integer and the real stored for it (a value changed since no longer
// matches it).
struct ExactOperand {
  bool exact = false;
  int64_t value = 0;
  float stored = 0.0f;
};
// Indexed by value position minus 1 within `OPERANDS`.
std::vector<ExactOperand>& exact_operands() {
  static std::vector<ExactOperand> v;
  return v;
}

void note_exact_operand(int k, bool exact, int64_t value, float stored) {
  auto& v = exact_operands();
  // Positions below 1 are ignored; the list grows as needed to reach position k.
  if (k < 1) return;
  if (v.size() < static_cast<size_t>(k)) v.resize(static_cast<size_t>(k));
  v[static_cast<size_t>(k - 1)] = {exact, value, stored};
}

}  // namespace

// Keyed by string-variable number. Only the first value of a literal is recorded, and only in
// check mode. Each check-mode `assgn` clears the map, so it holds just the statement checked last.
std::map<int, std::string>& checked_literals() {
  static std::map<int, std::string> m;
  return m;
}

std::string checked_string_literal(TopVarId<std::string> v) {
  const auto& m = checked_literals();
  const auto it = m.find(v.n);
  return it == m.end() ? std::string() : it->second;
}

bool exact_integer_operand(int k, int64_t& value) {
  const auto& v = exact_operands();
  // Example: OPERANDS = 16777217 is stored as the float 16777216, but this still returns 16777217
  // for that position. It stops doing so once the stored value no longer equals the recorded
  // float, or when the value came from a real word.
  if (k < 1 || static_cast<size_t>(k) > v.size() || !var_exists(var::OPERANDS)) return false;
  const RealVar& r = top_var(var::OPERANDS);
  const ExactOperand& e = v[static_cast<size_t>(k - 1)];
  if (!e.exact || k > r.nvals || !(r.val(k) == e.stored)) return false;
  value = e.value;
  return true;
}

namespace {

// Stores the values of one evaluated word into a numeric or logical variable
// from position j + 1; the number of values stored, or -1 when the kind does
// not fit (message 547 is the caller's).
int store_numeric(int type, int number, const WordValue& w, int j, bool execute) {
  // Check mode validates the word's kind and returns its count without writing anything. Execute
  // mode writes the u values to positions j+1 through j+u, growing the variable as needed.
  const int u = w.count;
  switch (type) {
    case TOP_REAL: {
      if (w.kind != TOP_REAL && w.kind != TOP_INT) return -1;
      if (!execute) return u;
      RealVar& v = vars::reals.dat(number);
      ensure_values(v, j + u);
      for (int k = 1; k <= u; ++k) {
        const float x = w.kind == TOP_REAL ? w.reals[static_cast<size_t>(k - 1)]
                                           : static_cast<float>(w.ints[static_cast<size_t>(k - 1)]);
        v.val(j + k) = x;
        if (number == var::OPERANDS.n) {
          const bool exact = w.kind == TOP_INT;
          note_exact_operand(j + k, exact, exact ? w.ints[static_cast<size_t>(k - 1)] : 0, x);
        }
      }
      return u;
    }
    case TOP_INT: {
      if (w.kind != TOP_REAL && w.kind != TOP_INT) return -1;
      // A real for an integer variable must have a 32-bit nearest integer.
      if (w.kind == TOP_REAL)
        for (int k = 1; k <= u; ++k) {
          const double x = w.reals[static_cast<size_t>(k - 1)];
          // Written this way, NaN and infinities fail too, so `nearest_int` only ever sees values
          // that round into 32 bits.
          if (!(std::fabs(x) < 2147483647.5)) return -1;
        }
      if (!execute) return u;
      IntVar& v = vars::ints.dat(number);
      ensure_values(v, j + u);
      for (int k = 1; k <= u; ++k)
        v.val(j + k) = w.kind == TOP_INT ? w.ints[static_cast<size_t>(k - 1)]
                                         : nearest_int(w.reals[static_cast<size_t>(k - 1)]);
      return u;
    }
    default: {
      // A logical variable accepts only logical words; an integer such as 1 is refused.
      if (w.kind != TOP_LOG) return -1;
      if (!execute) return u;
      LogVar& v = vars::logs.dat(number);
      ensure_values(v, j + u);
      for (int k = 1; k <= u; ++k) v.val(j + k) = w.logs[static_cast<size_t>(k - 1)] != 0;
      return u;
    }
  }
}

// Stores the values of a word that names a variable into a string variable,
// each turned into text.
int store_as_text(int number, const WordValue& w, int j, bool execute) {
  const int u = w.count;
  if (!execute) return u;
  StrVar& v = vars::strs.dat(number);
  ensure_values(v, j + u);
  // The field width and decimals come from values 1 and 2 of `NUMBER_TEXT_FORMAT`, with defaults
  // of 6 and 3.
  const int width = int_value_or(var::NUMBER_TEXT_FORMAT, 1, 6);
  const int decimals = int_value_or(var::NUMBER_TEXT_FORMAT, 2, 3);
  for (int k = 1; k <= u; ++k) {
    std::string s(static_cast<size_t>(TOP_STR_LEN), ' ');
    const size_t i = static_cast<size_t>(k - 1);
    // A number wider than the field widens it: never written as asterisks.
    switch (w.kind) {
      case TOP_REAL: {
        int wr = width;
        while (std::isfinite(w.reals[i]) && !fits_fixed_field(w.reals[i], wr, decimals) && wr < 60) ++wr;
        r_str(w.reals[i], s, wr, decimals);
        break;
      }
      case TOP_INT: {
        // Example: -1234567 has 8 characters including the sign, so it gets a width of 8 instead
        // of 6.
        const int digits = static_cast<int>(std::to_string(w.ints[i]).size());
        i_str(w.ints[i], s, std::max(width, digits));
        break;
      }
      case TOP_STR: s = fixed_len(w.strs[i], TOP_STR_LEN); break;
      // Logical values become "ON" or "OFF".
      default: s = fixed_len(w.logs[i] != 0 ? "ON" : "OFF", TOP_STR_LEN); break;
    }
    v.val(j + k) = std::move(s);
  }
  return u;
}

}  // namespace

void assgn(int code, std::string_view text, int severity, int& error, int mode,
           std::string_view library_dir, std::string_view job_name) {
  error = 0;
  const size_t blank = text.find(' ');
  // A statement without a blank has no pairs. Positions p and e are 1-based within `rest`, which
  // starts at that blank.
  if (blank == std::string_view::npos) return;
  const std::string_view rest = text.substr(blank);
  const int e = len_trim(rest);
  const int lr = vars::reals.mvprm, li = vars::ints.mvprm, ls = vars::strs.mvprm, ll = vars::logs.mvprm;
  // The word list is sized by the string limit, so that limit must be the largest of the four
  // kinds.
  if (ls < std::max({lr, li, ls, ll})) wrtmsg(542, "assgn", Msg().I(1, lr).I(2, li).I(3, ls).I(4, ll));
  // Pairless codes leave here, after the limit check.
  if (is_pairless_code(code)) return;

  const bool execute = mode == ASSIGN_EXECUTE;
  if (!execute) checked_literals().clear();
  AssignWork& work = assign_work();
  if (work.words.size() < static_cast<size_t>(std::max(ls, 1))) work.words.resize(static_cast<size_t>(std::max(ls, 1)));
  WordValue& value = work.value;
  // The specific message before each refusal is given at severity 0. This general message 525
  // carries the caller's severity.
  auto refuse = [&]() {
    error = 1;
    wrtmsg(525, "assgn", Msg().sev(severity));
  };

  int p = 1;
  // Each pass of this loop handles one "keyword = values" pair.
  while (p < e) {
    // The keyword.
    const std::string_view from_p = rest.substr(static_cast<size_t>(p - 1));
    std::string keyword = first_word(from_p);
    if (keyword.size() > static_cast<size_t>(TOP_STR_LEN)) keyword.resize(static_cast<size_t>(TOP_STR_LEN));
    int number = 0;
    const int type = find_top_var(keyword, number);
    if (type == TOP_NONE) {
      wrtmsg(544, "assgn", Msg().sev(0).S(1, keyword).S(2, text));
      return refuse();
    }
    p = p - 1 + substr_end(from_p, keyword) + 1;
    // "=" and blanks, any number of either.
    while (p <= e && (rest[static_cast<size_t>(p - 1)] == ' ' || rest[static_cast<size_t>(p - 1)] == '=')) ++p;
    // A keyword followed by nothing, or directly by a comma, has no value (message 545).
    if (p > e || rest[static_cast<size_t>(p - 1)] == ',') {
      wrtmsg(545, "assgn", Msg().sev(0).S(1, keyword).S(2, text));
      return refuse();
    }
    // The value list, up to the first unquoted comma.
    const std::string_view tail = rest.substr(static_cast<size_t>(p - 1), static_cast<size_t>(e - p + 1));
    const int comma = find_unquoted(tail, ",");
    // Example: when p is at position 4 and the tail is "1, B=2", the comma is at position 2 of the
    // tail. This gives list_end = 4, the list "1", and a next p of 6, just past the comma.
    const int list_end = comma > 0 ? p + comma - 2 : e;
    const std::string_view list = rest.substr(static_cast<size_t>(p - 1), static_cast<size_t>(std::max(list_end - p + 1, 0)));
    const int nwords = split_values(list, std::span<std::string>(work.words.data(), static_cast<size_t>(std::max(ls, 1))),
                                    TOP_STR_LEN);

    int old_count = 0, fixed = 0, limit = 0;
    switch (type) {
      case TOP_REAL: old_count = vars::reals.dat(number).nvals; fixed = vars::reals.dat(number).fixed; limit = lr; break;
      case TOP_INT: old_count = vars::ints.dat(number).nvals; fixed = vars::ints.dat(number).fixed; limit = li; break;
      case TOP_STR: old_count = vars::strs.dat(number).nvals; fixed = vars::strs.dat(number).fixed; limit = ls; break;
      default: old_count = vars::logs.dat(number).nvals; fixed = vars::logs.dat(number).fixed; limit = ll; break;
    }
    // In check mode the variable's current count is not carried into the check.
    if (!execute) old_count = 0;

    int j = 0;
    for (int iw = 0; iw < nwords; ++iw) {
      const std::string& word = work.words[static_cast<size_t>(iw)];
      etype(word, value);
      if (type == TOP_STR) {
        // The result keyword stores the name of the variable a word names, not its values. A
        // literal is refused with message 548.
        if (is_result_keyword(code, number)) {
          // The result keyword takes the name of a variable.
          if (value.number == 0) {
            wrtmsg(548, "assgn", Msg().sev(0).S(1, " ").S(2, text));
            return refuse();
          }
          if (execute) set_strval(vars::strs.dat(number), j + 1, value.name, "assgn");
          ++j;
        } else if (value.number == 0) {
          // A literal is taken as written.
          if (!execute && j == 0) checked_literals()[number] = std::string(trim(word));
          if (execute) {
            work.text.assign(trim(word));
            // Macros are expanded only when executing, from the current values of the directory,
            // file-name and ID variables.
            if (work.text.find('$') != std::string::npos)
              expand_macros(work.text, trim(str_value_or_blank(var::INPUT_DIRECTORIES)), library_dir, job_name,
                            str_value_or_blank(var::FILE_NAME_ROOT), int_value_or(var::ID1, 1, 0),
                            int_value_or(var::ID2, 1, 0), str_value_or_blank(var::FILE_EXTENSION),
                            str_value_or_blank(var::FILE_IDENTIFIER));
            set_strval(vars::strs.dat(number), j + 1, work.text, "assgn");
          }
          ++j;
        } else {
          // A word that names a variable stores all its values, converted to text.
          j += store_as_text(number, value, j, execute);
        }
        continue;
      }
      const int stored = store_numeric(type, number, value, j, execute);
      if (stored < 0) {
        // The message carries the kind of the word that did not fit.
        wrtmsg(547, "assgn", Msg().sev(0).I(1, value.kind).S(1, keyword).S(2, word).S(3, text));
        return refuse();
      }
      j += stored;
    }

    // The number of values.
    switch (type) {
      case TOP_REAL: if (execute) set_count(vars::reals.dat(number), j); break;
      case TOP_INT: if (execute) set_count(vars::ints.dat(number), j); break;
      case TOP_LOG: if (execute) set_count(vars::logs.dat(number), j); break;
      default: {
        StrVar& v = vars::strs.dat(number);
        if (j < v.nvals && v.fixed == 1) {
          if (execute)
            for (int k = j + 1; k <= v.nvals; ++k) v.val(k).assign(static_cast<size_t>(TOP_STR_LEN), ' ');
          j = v.nvals;
        }
        if (execute) set_count(v, j);
        break;
      }
    }
    chk_top_var(old_count, fixed, j, rest, limit, mode);
    // Moves p just past the comma that ended this value list.
    p = list_end + 2;
  }
  // The hook runs only after every pair of the statement has been stored.
  if (execute) assign_hook();
}

// ---- Trace --------------------------------------------------------------------

void wract(int unit, int running_count, int statement_number, std::string_view text) {
  // Example: a 120-character text is written in the pieces 0-56, 57-113 and 114-119. Every piece
  // but the last ends with ";". Only the first line carries the head, the running count and the
  // statement number; the others are indented. An empty text still writes one line, and an empty
  // record follows.
  constexpr size_t PIECE = 57;
  size_t last = static_cast<size_t>(len_trim(text));
  if (last == 0) last = 1;
  const std::string_view head = "TOP_________>";
  for (size_t start = 0; start < last; start += PIECE) {
    const std::string_view piece = text.substr(start, std::min(PIECE, last - start));
    const std::string_view marker = start + PIECE < last ? ";" : " ";
    if (start == 0)
      fmt_write(unit, "(a,i6,i5,1x,2a)", {It(head), It(running_count), It(statement_number), It(piece), It(marker)});
    else
      fmt_write(unit, "(22x,2a)", {It(piece), It(marker)});
  }
  unit_write_record(unit, "");
}

}  // namespace trv
