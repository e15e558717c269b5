/*
 * Fills in the command code of every statement of `top_program`, then runs the compile steps in a
 * fixed order: declarations create their variables, labels are collected, DO and ENDDO statements
 * are paired, and a check pass parses every statement's keyword pairs without storing them. Each
 * DO loop k keeps, for items 1 to 4 (loop variable, start, end, step), a letter 'I' or 'R' in
 * `loop_types` and a variable number in `loop_vars`; literal bounds become new hidden variables.
 * `count_do_statements` and `indenddo` read `codes`, so they depend on `compile` having filled it.
 */
#include "top/compiler.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "top/executor.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "top/top_program.h"
#include "top/top_vars.h"

namespace trv {

namespace {

// A new hidden variable holding a literal loop bound; its letter and number.
void hidden_int(int value, char& letter, int& number) {
  // `new_intvar` is called with n = 0, and the number it leaves in n is the one recorded for the
  // loop item.
  int n = 0;
  new_intvar(vars::ints, n, 1);
  set_var_name(vars::ints, n, "doloopvar");
  set_intval(vars::ints.dat(n), 1, value, "doenddo");
  letter = 'I';
  number = n;
}

void hidden_real(float value, char& letter, int& number) {
  int n = 0;
  new_realvar(vars::reals, n, 1);
  set_var_name(vars::reals, n, "doloopvar");
  set_realval(vars::reals.dat(n), 1, value, "doenddo");
  letter = 'R';
  number = n;
}

// One DO statement, loop k.
void compile_do(int i, int k) {
  using namespace top_program;
  std::string& stmt = statements(i);
  // Every item is first reset to blank and 0, so an item that fails to compile stays without a
  // letter, and `loop_item_valid` treats it as invalid.
  loop_do(k) = i;
  for (int item = 1; item <= 4; ++item) {
    loop_types(item, k) = ' ';
    loop_vars(item, k) = 0;
  }
  // w is where the DO keyword ends. e is the 1-based position of the first '=', or 0 when there is
  // none; for example, "DO I=1" gives e = 5.
  const int w = word_end(stmt, command_table::name_of(code_of(Command::DO)));
  const int last = len_trim(stmt);
  const size_t eq = stmt.find('=');
  const int e = eq == std::string::npos ? 0 : static_cast<int>(eq) + 1;
  if (e == 0) wrtmsg(535, "doenddo", Msg().S(1, stmt));
  // The '=' must leave room for a loop-variable name between the keyword and itself.
  if (e < w + 2) wrtmsg(536, "doenddo", Msg().S(1, stmt));

  // The loop variable.
  std::string name;
  // The name is the text from the keyword's end up to just before '='. A comma written before '='
  // is removed.
  if (e > w + 1) name = first_word(std::string_view(stmt).substr(static_cast<size_t>(w), static_cast<size_t>(e - 1 - w)));
  if (!name.empty()) remove_substr(name, ",");
  name = fixed_len(trim(name), TOP_NAME_LEN);
  int number = 0;
  const int type = find_top_var(name, number);
  if (type == TOP_REAL) {
    new_realvar(vars::reals, number, 0);
    loop_types(1, k) = 'R';
    loop_vars(1, k) = number;
  } else if (type == TOP_INT) {
    new_intvar(vars::ints, number, 0);
    loop_types(1, k) = 'I';
    loop_vars(1, k) = number;
  } else {
    wrtmsg(537, "doenddo", Msg().S(1, name).S(2, stmt));
  }
  // Without an '=' there is nothing after it to read; message 535 has already been given.
  if (e == 0) return;  // no bounds to read
  if (e >= last) wrtmsg(536, "doenddo", Msg().S(1, stmt));

  // Start, end and step.
  std::string tail = stmt.substr(static_cast<size_t>(e));
  // Commas between the bounds become blanks in the stored statement itself. The tail is padded
  // back to its old length so that the statement keeps its size for the later passes.
  if (tail.find(',') != std::string::npos) {
    subs2(tail, ",", " ");
    tail.resize(stmt.size() - static_cast<size_t>(e), ' ');
    stmt.replace(static_cast<size_t>(e), std::string::npos, tail);
  }
  std::string words[3];
  // The three words are the start, end and step, held in words[0..2] for items 2 to 4.
  split_words_field(tail, std::span<std::string>(words, 3));
  for (int item = 2; item <= 4; ++item) {
    const std::string& word = words[item - 2];
    char& letter = loop_types(item, k);
    int& var = loop_vars(item, k);
    int iv = 0;
    float x = 0.0f;
    // An exact integer literal becomes a hidden integer. A real literal with a whole value inside
    // the int range also becomes one, so "10.0" gives a hidden integer 10 while "2.5" gives a
    // hidden real. Any other word must name an existing real or integer variable.
    if (read_int_exact(trim(word), iv)) {
      hidden_int(iv, letter, var);
    } else if (str_r(word, x) == 0) {
      const double r = std::round(static_cast<double>(x));
      if (static_cast<double>(x) == r && std::fabs(r) < 2147483647.0) hidden_int(static_cast<int>(r), letter, var);
      else hidden_real(x, letter, var);
    } else {
      int n = 0;
      const int t = find_top_var(trim(word), n);
      if (t == TOP_REAL) {
        letter = 'R';
        var = n;
      } else if (t == TOP_INT) {
        letter = 'I';
        var = n;
      } else {
        wrtmsg(537, "doenddo", Msg().S(1, name).S(2, stmt));
      }
    }
    // An integer loop variable may not take a real start or step (message 538). The test runs
    // after each item, so it sees the items read so far.
    if (loop_types(1, k) == 'I' && (loop_types(2, k) == 'R' || loop_types(4, k) == 'R'))
      wrtmsg(538, "doenddo", Msg().S(1, stmt));
  }
}

}  // namespace

// Scans command names in table order and returns the first whose name contains the statement's
// first word according to `find_word`. An empty first word never matches.
int command_code(std::string_view text) {
  const std::string word = first_word(text);
  for (int n = 1; n <= command_table::ncom; ++n) {
    const std::string_view name = command_table::name_of(n);
    if (!name.empty() && !word.empty() && find_word(name, word) > 0) return n;
  }
  return code_of(Command::NOT_A_COMMAND);
}

int find_command(std::string_view text) {
  const int code = command_code(text);
  // A first word "undefined" gets the not-a-command code without a message.
  if (code == code_of(Command::NOT_A_COMMAND) && first_word(text) != "undefined")
    wrtmsg(534, "rdactions", Msg().S(1, trim(text)));
  return code;
}

bool is_if_operation(int code, std::string_view op) {
  // The comparison is trimmed and upper-cased first, so "ge" and " GE " both match. Any code other
  // than the numeric IF is checked against the string IF's list.
  std::string u(trim(op));
  to_upper(u);
  static const std::string NUMERIC[] = {"EQ", "NE", "GT", "LT", "GE", "LE"};
  static const std::string TEXT[] = {"EQ", "NE", "INDEX"};
  if (code == code_of(Command::IF_NUMERIC))
    return std::find(std::begin(NUMERIC), std::end(NUMERIC), u) != std::end(NUMERIC);
  return std::find(std::begin(TEXT), std::end(TEXT), u) != std::end(TEXT);
}

namespace {

// Conditional statements whose words are literals are checked before the
// script runs: the comparison must be one the statement knows, and a
// statement to execute must begin with a command name.
bool check_conditional(int code, std::string_view stmt) {
  // Only the two conditional statements are checked here; every other code passes.
  if (code != code_of(Command::IF_NUMERIC) && code != code_of(Command::IF_STRING)) return true;
  bool ok = true;
  // Only a literal first value that the check pass of `assgn` just recorded can be checked. A
  // value that names a variable, or one not given, reads as empty and is skipped. This is why
  // `compile` calls this right after `assgn` for the same statement.
  const std::string op = checked_string_literal(var::OPERATION);
  if (!op.empty() && !is_if_operation(code, op)) {
    wrtmsg(547, "compile",
           Msg().sev(0).I(1, TOP_STR).S(1, trim(top_var(var::OPERATION).name)).S(2, op).S(3, trim(stmt)));
    ok = false;
  }
  for (const TopVarId<std::string> statement : {var::THEN_STATEMENT, var::ELSE_STATEMENT}) {
    const std::string branch = checked_string_literal(statement);
    if (!trim(branch).empty() && command_code(branch) == code_of(Command::NOT_A_COMMAND) &&
        first_word(branch) != "undefined") {
      wrtmsg(534, "rdactions", Msg().sev(0).S(1, trim(branch)));
      ok = false;
    }
  }
  return ok;
}

}  // namespace

// Each declaration's pairs are stored for real, at compile time, using `CODE_DECLARATION_PAIRS`
// rather than the statement's own code, whose pairs `assgn` would skip. Every name left in
// `DECLARED_NAMES` then gets a new variable of the declared kind.
void compile_declarations() {
  using namespace top_program;
  for (int i = 1; i <= nstatements; ++i) {
    const int code = codes(i);
    if (code != code_of(Command::INTEGER) && code != code_of(Command::REAL) && code != code_of(Command::STRING) &&
        code != code_of(Command::LOGICAL))
      continue;
    int error = 0;
    assgn(CODE_DECLARATION_PAIRS, statements(i), 1, error, ASSIGN_EXECUTE, run_context::library_prefix,
          run_context::job_name);
    if (!str_var_defined(var::DECLARED_NAMES)) continue;
    const int nnames = top_var(var::DECLARED_NAMES).nvals;
    for (int j = 1; j <= nnames; ++j) {
      const std::string name = fixed_len(svar(var::DECLARED_NAMES, j), TOP_NAME_LEN);
      int n = 0;
      switch (code) {
        case code_of(Command::INTEGER):
          new_intvar(vars::ints, n, 0);
          set_var_name(vars::ints, n, name);
          break;
        case code_of(Command::REAL):
          new_realvar(vars::reals, n, 0);
          set_var_name(vars::reals, n, name);
          break;
        case code_of(Command::STRING):
          new_strvar(vars::strs, n, 0);
          set_var_name(vars::strs, n, name);
          break;
        default:
          new_logvar(vars::logs, n, 0);
          set_var_name(vars::logs, n, name);
          break;
      }
    }
  }
}

// Records each LABEL statement's first word after the keyword, padded to `LABEL_NAME_LEN`,
// together with its statement number. A LABEL with no word gets message 536 but is still recorded,
// with a blank name.
void lblgoto() {
  using namespace top_program;
  const std::string_view label_word = command_table::name_of(code_of(Command::LABEL));
  for (int i = 1; i <= nstatements; ++i) {
    if (codes(i) != code_of(Command::LABEL)) continue;
    const std::string& stmt = statements(i);
    const int w = word_end(stmt, label_word);
    const int last = len_trim(stmt);
    if (w >= last) wrtmsg(536, "lblgoto", Msg().S(1, stmt));
    if (nlabels >= MAXLBL) {
      wrtmsg(223, "lblgoto", Msg().I(1, nlabels + 1).I(2, MAXLBL).S(1, "MAXLBL"));
      stop_error();
    }
    ++nlabels;
    label_names(nlabels) =
        fixed_len(w < last ? first_word(std::string_view(stmt).substr(static_cast<size_t>(w))) : std::string(),
                  LABEL_NAME_LEN);
    label_statements(nlabels) = i;
  }
}

// Example: DO, DO, ENDDO, ENDDO opens loops 1 and 2. The first ENDDO closes loop 2, the innermost
// one still without an end, and the second closes loop 1. An ENDDO with no open loop is passed
// over here.
void doenddo() {
  using namespace top_program;
  for (int i = 1; i <= nstatements; ++i) {
    if (codes(i) == code_of(Command::DO)) {
      const int k = nloops + 1;
      if (k > MAXLOOP) {
        wrtmsg(223, "doenddo", Msg().I(1, k).I(2, MAXLOOP).S(1, "MAXLOOP"));
        stop_error();
      }
      nloops = k;
      loop_enddo(k) = 0;
      compile_do(i, k);
    } else if (codes(i) == code_of(Command::END_DO)) {
      // The innermost open loop.
      for (int k = nloops; k >= 1; --k)
        if (loop_enddo(k) == 0) {
          loop_enddo(k) = i;
          break;
        }
    }
  }
  // A loop that nothing closes cannot run: its DO would have nowhere to go.
  for (int k = 1; k <= nloops; ++k)
    if (loop_enddo(k) == 0) wrtmsg(MSG_DO_WITHOUT_ENDDO, "doenddo", Msg().S(1, statements(loop_do(k))));
}

void compile() {
  using namespace top_program;
  // Every fault of the script is reported before the run ends on the first:
  // the end of the run waits until the whole script has been compiled.
  defer_error_stop(true);
  bool refused = false;
  for (int i = 1; i <= nstatements; ++i) {
    // `codes` must be complete before the steps below, which pick statements by code.
    const int code = command_code(statements(i));
    codes(i) = code;
    if (code == code_of(Command::NOT_A_COMMAND) && first_word(statements(i)) != "undefined") {
      // An unknown command is an error: the script does not run.
      wrtmsg(534, "rdactions", Msg().sev(0).S(1, trim(statements(i))));
      refused = true;
    }
  }
  compile_declarations();
  lblgoto();
  doenddo();
  // The message names the open routine, the script file of its first statement (blank when the
  // file index is outside `script_files`) and that statement's line.
  if (unterminated_routine > 0) {
    const int first = routine_first(unterminated_routine);
    const size_t file = static_cast<size_t>(statement_file(first));
    wrtmsg(MSG_ROUTINE_WITHOUT_END, "compile",
           Msg()
               .S(1, routine_names(unterminated_routine))
               .S(2, file < script_files.size() ? script_files[file] : std::string())
               .I(1, statement_line(first)));
  }
  // A check-mode `assgn` clears and refills the recorded string literals, so `check_conditional`
  // must follow it for the same statement before the next one is checked.
  for (int i = 1; i <= nstatements; ++i) {
    int error = 0;
    assgn(codes(i), statements(i), 0, error, ASSIGN_CHECK, run_context::library_prefix, run_context::job_name);
    if (error != 0) refused = true;
    if (!check_conditional(codes(i), statements(i))) refused = true;
  }
  // Message 563 comes once, after every fault found has been reported.
  if (refused) wrtmsg(563, "compile");
  defer_error_stop(false);
  recover(0);
}

// Statements past `nstatements` are not counted, and n < 1 gives 0.
int count_do_statements(int n) {
  using namespace top_program;
  int count = 0;
  for (int i = 1; i <= std::min(n, nstatements); ++i)
    if (codes(i) == code_of(Command::DO)) ++count;
  return count;
}

// Numbers loops in DO order, the same way `doenddo` does, and keeps the open ones on a stack. Each
// ENDDO up to n pops the innermost open loop into the result. Example: for DO, DO, ENDDO, ENDDO
// and n = 4, statement 3 pops loop 2 and statement 4 pops loop 1, so the result is 1.
int indenddo(int n) {
  using namespace top_program;
  std::vector<int> open;  // loop numbers still open, innermost last
  int opened = 0, result = 0;
  for (int i = 1; i <= std::min(n, nstatements); ++i) {
    if (codes(i) == code_of(Command::DO)) {
      open.push_back(++opened);
    } else if (codes(i) == code_of(Command::END_DO)) {
      if (open.empty()) {
        // This ENDDO closes nothing: reported, and no loop is continued.
        // (A stray ENDDO earlier in the script is reported when it runs.)
        if (i == n) {
          wrtmsg(552, "indenddo");
          result = 0;
        }
        continue;
      }
      result = open.back();
      open.pop_back();
    }
  }
  return result;
}

}  // namespace trv
