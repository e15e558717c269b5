/*
 * Reads the vocabulary file in two sections: numbered command names into the command table, then
 * typed keyword lines that create, name and fill variables in the TOP store with their parsed
 * defaults. `rditop` drives the whole read. It sizes the work lists from the value limits, resets
 * every command name, skips the header line, reads commands up to "KEYWORDS:", empties the
 * variable lists, and hands each keyword line to `define_keyword` up to "END OF FILE". A failed
 * open or an early end goes through `topini_fault`, which closes the unit and ends the run.
 * `require_vocabulary_variables` ends the run the same way when a listed variable was never
 * defined.
 */
#include "top/topini_reader.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "top/executor.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "top/top_program.h"
#include "top/top_vars.h"
#include "shell/units.h"

namespace trv {

namespace {

// `next_line` pads shorter records with blanks and cuts longer ones to this length, so the
// fixed-column slices and compares below always stay inside the string.
constexpr size_t LINE_LEN = 700;

// A vocabulary file that cannot be read to its end, or that leaves out a
// variable the commands read, leaves the interpreter without its
// vocabulary: the run ends.
[[noreturn]] void vocabulary_fault(std::string_view what, std::string_view path) {
  // The message is the prefix, the description, ": " and the trimmed path, written as one record
  // on unit 6 before the run is stopped.
  std::string line = "rditop_____E> ";
  line += what;
  line += ": ";
  line += trim(path);
  unit_write_record(6, line);
  stop_error();
}

// Closes the vocabulary unit first; the message and the end of the run come from
// `vocabulary_fault`.
[[noreturn]] void topini_fault(int unit, std::string_view what, std::string_view path) {
  unit_close(unit);
  vocabulary_fault(what, path);
}

// The next line as a 700-character record; false at the end of the file.
bool next_line(int unit, std::string& rec) {
  // Any non-zero read status counts as the end of the file; every caller turns false into a
  // `topini_fault`.
  if (unit_read_record(unit, rec) != 0) return false;
  rec.resize(LINE_LEN, ' ');
  return true;
}

// Columns 1-4 as an integer (blank: 0); false when they hold anything else.
bool read_number(const std::string& line, int& n) {
  // `n` is zeroed first, so a failed read leaves it at 0 rather than at the caller's old value.
  n = 0;
  int v = 0;
  // Only columns 1-4 are read, e.g. "  12REAL ..." gives 12.
  if (fmt_read_internal(std::string_view(line).substr(0, 4), "(i4)", {It(v)}) != 0) return false;
  n = v;
  return true;
}

// Work lists for the defaults of one line, sized by the value limits.
struct DefaultLists {
  std::vector<float> reals;
  std::vector<int> ints;
  std::vector<std::string> strs;
  // A plain bool array rather than `std::vector<bool>`, which has no contiguous bool storage to
  // wrap in the `std::span<bool>` that `parse_logs` takes.
  std::unique_ptr<bool[]> logs;
  std::vector<std::string> words;  // integer defaults, for their exact reading
  int nlogs = 0;
};

void prepare_lists(DefaultLists& w) {
  // Each list holds as many values as one variable may have (120 after `init_var_store`);
  // `std::max(..., 1)` keeps at least one slot when a limit is 0 or negative.
  w.reals.assign(static_cast<size_t>(std::max(vars::reals.mvprm, 1)), 0.0f);
  w.ints.assign(static_cast<size_t>(std::max(vars::ints.mvprm, 1)), 0);
  w.strs.assign(static_cast<size_t>(std::max(vars::strs.mvprm, 1)), std::string());
  w.nlogs = std::max(vars::logs.mvprm, 1);
  // The trailing `()` value-initialises every flag to false.
  w.logs.reset(new bool[static_cast<size_t>(w.nlogs)]());
  // One word slot per integer slot, so each parsed integer can have its source word.
  w.words.assign(w.ints.size(), std::string());
}

// Integer defaults: the numbers as the list parser reads them, plain integer
// literals exactly.
int read_int_defaults(std::string_view text, DefaultLists& w) {
  int k = 0;
  // `parse_ints` fixes the count `k`; the word pass below only replaces values, for the first
  // `min(k, nw)` words that `read_int_exact` accepts.
  parse_ints(text, std::span<int>(w.ints), k);
  const int nw = split_words(text, std::span<std::string>(w.words), LIST_WORD_LEN);
  for (int i = 0; i < std::min(k, nw); ++i) {
    int v = 0;
    if (read_int_exact(w.words[static_cast<size_t>(i)], v)) w.ints[static_cast<size_t>(i)] = v;
  }
  return k;
}

void define_keyword(const std::string& line, DefaultLists& w, std::string_view library_dir,
                    std::string_view job_name) {
  int n = 0;
  if (!read_number(line, n)) return;  // checked by the caller
  // Columns 5-12 must match exactly, blank-padded; "REALX   " matches nothing and the line defines
  // nothing.
  const std::string_view type_word = std::string_view(line).substr(4, 8);
  int type = TOP_NONE;
  if (type_word == "REAL    ") type = TOP_REAL;
  else if (type_word == "INTEGER ") type = TOP_INT;
  else if (type_word == "STRING  ") type = TOP_STR;
  else if (type_word == "LOGICAL ") type = TOP_LOG;
  if (type == TOP_NONE) return;

  const std::string_view tail = std::string_view(line).substr(12);
  const int a = first_word_end(tail);
  const std::string_view name = tail.substr(0, static_cast<size_t>(a));
  int m = 0;
  // The value count is read from just after the name up to column 37. For a name "TOL" in columns
  // 13-15, `a` is 3 and columns 16-37 are converted. A name reaching column 37 or a failed
  // conversion gives `m` = 0.
  if (12 + a < 37) {
    if (str_to_int(std::string_view(line).substr(static_cast<size_t>(12 + a), static_cast<size_t>(37 - 12 - a)), m) != 0)
      m = 0;
  }
  // The defaults follow the first word after the name.
  const std::string_view after = tail.substr(static_cast<size_t>(a));
  const int we = first_word_end(after);
  // The word right after the name is the count itself, so the defaults start after it; with no
  // such word there are no defaults.
  const std::string_view defaults = we > 0 ? after.substr(static_cast<size_t>(we)) : std::string_view();

  int k = 0;
  int fixed = 0;
  switch (type) {
    case TOP_REAL: {
      // Each type repeats the same order: create record `n` with `m` values, name it through
      // `set_var_name` (keeping the name index right), parse the defaults, store the `k` values,
      // then report 540 when a fixed-count record gets a count other than `m`.
      new_realvar(vars::reals, n, m);
      set_var_name(vars::reals, n, name);
      parse_reals(defaults, std::span<float>(w.reals), k);
      RealVar& v = vars::reals.dat(n);
      fixed = v.fixed;
      set_realvals(v, 1, k, w.reals.data(), "rditop");
      if (fixed == 1 && k != m) wrtmsg(540, "rditop", Msg().I(1, m).I(2, k).S(1, line));
      break;
    }
    case TOP_INT: {
      new_intvar(vars::ints, n, m);
      set_var_name(vars::ints, n, name);
      k = read_int_defaults(defaults, w);
      IntVar& v = vars::ints.dat(n);
      fixed = v.fixed;
      set_intvals(v, 1, k, w.ints.data(), "rditop");
      if (fixed == 1 && k != m) wrtmsg(540, "rditop", Msg().I(1, m).I(2, k).S(1, line));
      break;
    }
    case TOP_STR: {
      new_strvar(vars::strs, n, m);
      set_var_name(vars::strs, n, name);
      // `str_sn2` returns how many strings it split off, up to the list size.
      k = str_sn2(defaults, std::span<std::string>(w.strs), TOP_STR_LEN);
      StrVar& v = vars::strs.dat(n);
      fixed = v.fixed;
      // Only string variables numbered above 17 get macro expansion. The directory, root,
      // identifier, extension and ID values are those the store holds when this line is read, so
      // their definitions must come earlier in the file.
      if (n > 17) {
        const std::string dir = str_value_or_blank(var::INPUT_DIRECTORIES),
                          root = str_value_or_blank(var::FILE_NAME_ROOT), id = str_value_or_blank(var::FILE_IDENTIFIER),
                          ext = str_value_or_blank(var::FILE_EXTENSION);
        const int n1 = int_value_or(var::ID1, 1, 0), n2 = int_value_or(var::ID2, 1, 0);
        for (int i = 0; i < k; ++i)
          expand_macros(w.strs[static_cast<size_t>(i)], dir, library_dir, job_name, root, n1, n2, ext, id);
      }
      set_strvals(v, 1, k, w.strs.data(), "rditop");
      if (fixed == 1 && k != m) wrtmsg(540, "rditop", Msg().I(1, m).I(2, k).S(1, line));
      break;
    }
    default: {
      new_logvar(vars::logs, n, m);
      set_var_name(vars::logs, n, name);
      parse_logs(defaults, std::span<bool>(w.logs.get(), static_cast<size_t>(w.nlogs)), k, 'O');
      LogVar& v = vars::logs.dat(n);
      fixed = v.fixed;
      set_logvals(v, 1, k, w.logs.get(), "rditop");
      if (fixed == 1 && k != m) wrtmsg(540, "rditop", Msg().I(1, m).I(2, k).S(1, line));
      break;
    }
  }
}

}  // namespace

void rditop(int unit, std::string_view path, int report_level, std::string_view library_dir,
            std::string_view job_name) {
  // Sized from the limits as they stand before the read; `reset_var_lists` later resets only the
  // counts, not `mvprm`.
  DefaultLists work;
  prepare_lists(work);
  command_table::ensure_allocated();
  // Every slot is reset, so codes the file leaves out read as "undefinedC".
  for (int n = 1; n <= MTYPCOM; ++n) command_table::names(n) = fixed_len("undefinedC", COMMAND_NAME_LEN);

  int zflag = 0;
  const int ios = openfz(unit, path, "OLD", "SEQUENTIAL", "FORMATTED", report_level, 1, zflag);
  if (ios != 0) topini_fault(unit, "cannot open the vocabulary file", path);

  std::string line;
  // The first line is the header and is discarded; an empty file already fails here.
  if (!next_line(unit, line)) topini_fault(unit, "vocabulary file ends before KEYWORDS:", path);
  // After the loop, `ncom` is the highest code stored, not the number of command lines.
  command_table::ncom = 0;

  // Command names.
  for (;;) {
    if (!next_line(unit, line)) topini_fault(unit, "vocabulary file ends before KEYWORDS:", path);
    // The marker is tested before the number, so the marker line needs no valid code.
    if (line.compare(4, 9, "KEYWORDS:") == 0) break;
    int n = 0;
    if (!read_number(line, n)) topini_fault(unit, "bad command number in the vocabulary file", path);
    // Codes above `MTYPCOM` are reported with 223 and passed over; reading goes on.
    if (n > MTYPCOM) {
      wrtmsg(223, "rditop", Msg().I(1, n).I(2, MTYPCOM).S(1, "mtypcom"));
      continue;
    }
    // A blank code reads as 0 and lands here, so such lines are dropped without a message.
    if (n < 1) continue;  // nothing to store outside the table
    command_table::ncom = std::max(command_table::ncom, n);
    command_table::names(n) = line.substr(4, COMMAND_NAME_LEN);
  }

  // Keywords.
  reset_var_lists();
  for (;;) {
    if (!next_line(unit, line)) topini_fault(unit, "vocabulary file ends before END OF FILE", path);
    if (line.compare(4, 11, "END OF FILE") == 0) break;
    const size_t hash = line.find('#');
    // Everything from "#" to the end becomes blank, including name or type columns if the "#" sits
    // that early.
    if (hash != std::string::npos) std::fill(line.begin() + static_cast<long>(hash), line.end(), ' ');
    int n = 0;
    // A keyword numbered below 1 has no place in its list (and the command
    // reading it would find nothing there): the file is refused.  A blank
    // number takes the next free one; a line without a type word in its
    // columns defines nothing and is passed over.
    const std::string_view type_word = std::string_view(line).substr(4, 8);
    const bool typed = type_word == "REAL    " || type_word == "INTEGER " || type_word == "STRING  " ||
                       type_word == "LOGICAL ";
    const bool numbered = len_trim(std::string_view(line).substr(0, 4)) > 0;
    // Columns 1-4 must be a valid integer on every line, typed or not. "  -2" on a REAL line is
    // refused, while a blank number passes to `define_keyword` as 0.
    if (!read_number(line, n) || (n < 1 && typed && numbered))
      topini_fault(unit, "bad variable number in the vocabulary file", path);
    define_keyword(line, work, library_dir, job_name);
  }
  unit_close(unit);

  for (int n = 1; n <= MTYPCOM; ++n) command_table::used(n) = 0;
  // Counts in the order commands, reals, integers, strings, logicals, matching the header of
  // message 541.
  const int counts[5] = {command_table::ncom, vars::reals.nvars, vars::ints.nvars, vars::strs.nvars,
                         vars::logs.nvars};
  wrtmsg(541, "rditop", Msg().Ia(1, std::span<const int>(counts, 5)));
}

void require_vocabulary_variables(std::string_view path) {
  // Any type code other than real, integer or string is checked as a logical.
  for (const VocabularyVariable& v : vocabulary_variables) {
    bool defined = false;
    switch (v.type) {
      case TOP_REAL: defined = real_var_defined(TopVarId<float>{v.n}); break;
      case TOP_INT: defined = int_var_defined(TopVarId<int>{v.n}); break;
      case TOP_STR: defined = str_var_defined(TopVarId<std::string>{v.n}); break;
      default: defined = log_var_defined(TopVarId<bool>{v.n}); break;
    }
    if (!defined) {
      // Formats the text, the number in four columns, one blank and the name, e.g. "vocabulary
      // file defines no variable   7 NAME".
      const std::string what = fmt_string("(a,i4,1x,a)", {It(std::string_view("vocabulary file defines no variable")),
                                                          It(v.n), It(std::string_view(v.name))});
      vocabulary_fault(what, path);
    }
  }
}

void reread_topini(std::string_view) {
  // The text argument is ignored; the file is always reread on unit 11 with report level 3.
  rditop(11, run_context::topini_path, 3, run_context::library_prefix, run_context::job_name);
}

}  // namespace trv
