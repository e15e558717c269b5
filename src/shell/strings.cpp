// String utilities (module string_routines).
#include "shell/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "shell/formatter.h"
#include "shell/run.h"
#include "shell/units.h"

namespace trv {

namespace {

using sv = std::string_view;

// Misuse of a low-level routine: the lines go to the log and the run ends with
// the error status (never as a success).
[[noreturn]] void stop_with(std::initializer_list<sv> lines) {
  // Each line becomes one record on unit 6 before `finish(1)` runs the end-of-run report, so the
  // cause appears in the log above the closing times.
  for (sv line : lines) unit_write_record(6, line);
  finish(1);
}

// "text" followed by the integers, each in `w` columns.
std::string text_ints(sv text, std::initializer_list<int> values, int w) {
  // The edit descriptor is built from `w` once per call, so with w = 5 every value goes through
  // "(i5)" and is appended in the order given.
  std::string out(text);
  const std::string f = "(i" + std::to_string(w) + ")";
  for (int v : values) out += fmt_string(f, {It(v)});
  return out;
}

// Next word (is_blank_char separated) at or after index i; empty when none.
// Leaves i behind the word.
sv next_word(sv s, size_t& i) {
  // Skips blanks, then takes the following non-blanks. For "  ab cd" and i = 0 it returns "ab"
  // with i = 4, then "cd" with i = 7. After that it returns an empty view and i stays at the end,
  // which is how callers detect the last word.
  const size_t n = s.size();
  while (i < n && is_blank_char(s[i])) ++i;
  const size_t b = i;
  while (i < n && !is_blank_char(s[i])) ++i;
  return s.substr(b, i - b);
}

// Only shortens, never pads (unlike `fixed_len`); NO_CUT keeps the word whole.
sv cut(sv s, size_t len) { return len == NO_CUT ? s : s.substr(0, std::min(len, s.size())); }

// Whole-word search; `w` stripped and non-empty, `s` trimmed.
template <bool NoCase>
int word_search(sv s, sv w) {
  // Returns the 1-based start of the first occurrence bounded by the string's ends or by ' '. For
  // s = "AB ABC AB" and w = "AB" the hit at p = 0 is accepted because s[2] is a blank, so the
  // result is 1. With NoCase only `s` is upper-cased, so `w` must already be upper case.
  const size_t e = s.size(), k = w.size();
  if (k == 0 || e < k) return 0;
  const char w0 = w[0];  // not a blank: an accepted occurrence starts a word
  for (size_t p = 0; p + k <= e; ++p) {
    // Only the blank character itself separates words here, not every character `is_blank_char`
    // accepts.
    if (p > 0 && s[p - 1] != ' ') continue;
    if (NoCase ? upper_char(s[p]) != w0 : s[p] != w0) continue;
    // The character behind the match must be a blank or the end, so "AB" is not found inside
    // "ABC".
    if (p + k < e && s[p + k] != ' ') continue;
    size_t j = 1;
    if constexpr (NoCase) {
      while (j < k && upper_char(s[p + j]) == w[j]) ++j;
    } else {
      while (j < k && s[p + j] == w[j]) ++j;
    }
    if (j == k) return static_cast<int>(p) + 1;
  }
  return 0;
}

// Every occurrence of `pat` (full length) replaced: the first len_trim(pat)
// characters give way to `repl`; the search goes on behind the inserted text.
// Returns the number of replacements.
int replace_all(std::string& s, sv pat, sv repl) {
  // `pat` is matched in full, but only its first len_trim(pat) characters are replaced. So pat "ab
  // " keeps the blank that followed "ab".
  const int m = len_trim(pat);
  int count = 0;
  size_t cur = 0;
  size_t pos;
  while ((pos = s.find(pat, cur)) != std::string::npos) {
    subs(s, static_cast<int>(pos), m, repl);
    // Resuming behind the inserted text lets a replacement that contains the pattern (pat "a",
    // repl "aa") finish instead of being matched again forever.
    cur = pos + repl.size();
    ++count;
  }
  return count;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Basic helpers ---------------------------------------------------------

std::string_view lstrip(std::string_view s) {
  // Only ' ' is removed here; tabs and other characters `is_blank_char` accepts stay.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view strip(std::string_view s) { return lstrip(trim(s)); }

bool equal_trimmed(std::string_view a, std::string_view b) { return trim(a) == trim(b); }

// The result always has exactly `len` characters: "abc" with 5 gives "abc  ", and "abcdef" with 3
// gives "abc".
std::string fixed_len(std::string_view s, size_t len) {
  std::string out(s.substr(0, std::min(len, s.size())));
  out.resize(len, ' ');
  return out;
}

// ---- Character classes and positions --------------------------------------

int first_nonblank(std::string_view s) {
  // 0 for an empty text, size + 1 when every character is blank, otherwise the 1-based column: "
  // x" gives 3 and "   " gives 4.
  if (s.empty()) return 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (!is_blank_char(s[i])) return static_cast<int>(i) + 1;
  return static_cast<int>(s.size()) + 1;
}

// Unlike `first_nonblank`, an empty or all-blank text gives 1, so the result can always serve as a
// start column.
int first_nonblank1(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (!is_blank_char(s[i])) return static_cast<int>(i) + 1;
  return 1;
}

int len_trim1(std::string_view s) { return std::max(1, len_trim(s)); }

// Gives the 1-based column of the first word's last character. For " ab c", f = 2; the scan starts
// at 0-based index 2 and meets the blank at index 3, which as a 1-based column is the 'b', so the
// result is 3.
int first_word_end(std::string_view s) {
  const int f = first_nonblank(s);
  // 0 for an empty text (f = 0) and for an all-blank one (f = size + 1).
  if (f == 0 || f > static_cast<int>(s.size())) return 0;
  for (size_t i = static_cast<size_t>(f); i < s.size(); ++i)
    if (is_blank_char(s[i])) return static_cast<int>(i);
  return len_trim(s);
}

int count_words(std::string_view s) {
  int n = 0;
  size_t i = 0;
  while (!next_word(s, i).empty()) ++n;
  return n;
}

// 1-based column of the last character of the first occurrence: "abcd" with "bc" gives 3. An empty
// `sub` gives 0.
int substr_end(std::string_view s, std::string_view sub) {
  if (sub.size() > s.size()) return 0;
  const size_t p = s.find(sub);
  return p == sv::npos ? 0 : static_cast<int>(p + sub.size());
}

int word_end(std::string_view s, std::string_view word) {
  const int p = find_word(s, word);
  // Start column plus the stripped word's length less one: for s = "x ab" and word "ab" it is 3 +
  // 2 - 1 = 4.
  return p == 0 ? 0 : p + static_cast<int>(strip(word).size()) - 1;
}

int scan_set(std::string_view s, std::string_view set) {
  const size_t p = trim(s).find_first_of(set);
  return p == sv::npos ? 0 : static_cast<int>(p) + 1;
}

// The search resumes one column after each hit, so overlapping occurrences all count: "aaa" with
// "aa" gives 1 and 2. More hits than `pos` can hold end the run.
int getpos2(std::string_view s, std::string_view sub, std::span<int> pos) {
  const sv st = trim(s), sb = trim(sub);
  if (sb.empty()) return 0;
  int n = 0;
  for (size_t p = st.find(sb); p != sv::npos; p = st.find(sb, p + 1)) {
    if (static_cast<size_t>(n) >= pos.size()) stop_with({"getpos2__E> increase maxpos"});
    pos[static_cast<size_t>(n++)] = static_cast<int>(p) + 1;
  }
  return n;
}

// ---- Case conversion -------------------------------------------------------

void to_upper(std::string& s) {
  for (char& c : s) c = upper_char(c);
}

// An apostrophe switches quoting only when no backslash precedes it. The apostrophes themselves
// and all text between them keep their case.
void to_upper_unquoted(std::string& s) {
  const int e = len_trim(s);
  bool inside = false;
  for (int k = 1; k <= e; ++k) {
    if (unescaped_quote_at(s, k)) inside = !inside;
    else if (!inside) s[static_cast<size_t>(k - 1)] = upper_char(s[static_cast<size_t>(k - 1)]);
  }
}

// `s2` keeps its own length: its first len_trim(s1) characters are `s1` upper-cased and the rest
// become blanks. A shorter `s2` ends the run with both lengths on the log.
void upper2(std::string_view s1, std::string& s2) {
  const int l1 = len_trim(s1);
  const int l2 = static_cast<int>(s2.size());
  if (l2 < l1) {
    const std::string line = text_ints("upper2__E> len(s2)<len_trim(s1): ", {l2, l1}, 5);
    stop_with({line});
  }
  for (size_t i = 0; i < s2.size(); ++i) s2[i] = i < static_cast<size_t>(l1) ? upper_char(s1[i]) : ' ';
}

void to_lower(std::string& s) {
  for (char& c : s) c = lower_char(c);
}

// Unlike `to_upper_unquoted`, every apostrophe switches quoting, even one after a backslash, and
// the whole string is scanned rather than only its len_trim part.
void to_lower_unquoted(std::string& s) {
  bool inside = false;
  for (char& c : s) {
    if (c == '\'') inside = !inside;
    else if (!inside) c = lower_char(c);
  }
}

// ---- Word tests and list searches ------------------------------------------

int find_word(std::string_view s, std::string_view word) {
  // Case-sensitive; the word is stripped on both sides and the text is trimmed before
  // `word_search`.
  return word_search<false>(trim(s), strip(word));
}

bool has_keyword(std::string_view value, std::string_view keyword) {
  // Both texts are cut to KEYWORD_TEST_LEN first, so `buf` can always hold the stripped keyword.
  constexpr size_t L = KEYWORD_TEST_LEN;
  const sv v = trim(value.substr(0, std::min(L, value.size())));
  const sv k = strip(keyword.substr(0, std::min(L, keyword.size())));
  if (k.empty() || v.empty()) return false;
  // The keyword upper-cased once into a small buffer (no allocation).
  char buf[KEYWORD_TEST_LEN];
  for (size_t i = 0; i < k.size(); ++i) buf[i] = upper_char(k[i]);
  // Case-insensitive: the keyword was upper-cased above, and `word_search<true>` upper-cases each
  // character of the value as it compares.
  return word_search<true>(v, sv(buf, k.size())) > 0;
}

// Equal when the two texts differ only by leading and trailing blanks.
bool same_string(std::string_view a, std::string_view b) { return equal_trimmed(lstrip(a), lstrip(b)); }

// Each entry is trimmed; the text's own leading blanks are kept and must match.
int find_string(std::string_view s, std::span<const std::string> list) {
  const sv t = trim(s);
  for (size_t i = 0; i < list.size(); ++i)
    if (trim(list[i]) == t) return static_cast<int>(i) + 1;
  return 0;
}

// Plain substring test with no trimming: blanks in `sub` and in the entries count.
int find_substr_in_list(std::string_view sub, std::span<const std::string> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].find(sub) != std::string::npos) return static_cast<int>(i) + 1;
  return 0;
}

int find_word_in_list(std::string_view word, std::span<const std::string> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (find_word(list[i], word) > 0) return static_cast<int>(i) + 1;
  return 0;
}

// Scans from the end, so the 1-based index of the last entry containing the word is returned.
int find_word_last(std::string_view word, std::span<const std::string> list) {
  for (size_t i = list.size(); i > 0; --i)
    if (find_word(list[i - 1], word) > 0) return static_cast<int>(i);
  return 0;
}

// `name` needs only to be a whole word of an entry, in any case, not the entire entry.
int find_string_nocase(std::string_view name, std::span<const std::string> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (has_keyword(list[i], name)) return static_cast<int>(i) + 1;
  return 0;
}

// After trimming the lengths must agree; a '#' in the pattern accepts any digit, and every other
// character must match exactly. "A12" matches "A##", while "A1" and "B12" do not.
bool match_digit_pattern(std::string_view s, std::string_view pattern) {
  const sv a = trim(s), p = trim(pattern);
  if (a.size() != p.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == p[i]) continue;
    if (p[i] == '#' && is_digit(a[i])) continue;
    return false;
  }
  return true;
}

int match_digit_pattern_list(std::string_view pattern, std::span<const std::string> list, std::span<int> idx) {
  size_t n = 0;
  // Stops quietly once `idx` is full; the count tells how many indices were stored.
  for (size_t i = 0; i < list.size() && n < idx.size(); ++i)
    if (match_digit_pattern(list[i], pattern)) idx[n++] = static_cast<int>(i) + 1;
  return static_cast<int>(n);
}

// Words beyond idx.size() are skipped. A word not in the list gets index 0 and a log line, and the
// run goes on.
void ifindwordn(std::span<const std::string> words, std::span<const std::string> list, std::span<int> idx) {
  const size_t m = std::min(words.size(), idx.size());
  for (size_t k = 0; k < m; ++k) {
    idx[k] = find_string(words[k], list);
    if (idx[k] == 0) {
      std::string line = "Error[ifindwordn]: Word not found in array; ";
      line += trim(words[k]);
      unit_write_record(6, line);
    }
  }
}

// The entire entry is replaced, not just the word inside it.
void replace_in_list(std::span<std::string> list, std::string_view word, std::string_view replacement) {
  for (std::string& e : list)
    if (find_word(e, word) > 0) e.assign(replacement);
}

// ---- Splitting and quotes --------------------------------------------------

std::string first_word_pos(std::string_view s, int& iend) {
  // For "  ab cd", iend is 4 and f is 3, so two characters from 0-based index 2 give "ab". An
  // all-blank text gives an empty word with iend = 0.
  iend = first_word_end(s);
  if (iend == 0) return {};
  const int f = first_nonblank(s);
  return std::string(s.substr(static_cast<size_t>(f - 1), static_cast<size_t>(iend - f + 1)));
}

std::string first_word(std::string_view s) {
  int iend;
  return first_word_pos(s, iend);
}

// Words beyond out.size() are ignored without a message; each stored word is cut to `elem_len`.
int split_words(std::string_view s, std::span<std::string> out, size_t elem_len) {
  size_t n = 0, i = 0;
  while (n < out.size()) {
    const sv w = next_word(s, i);
    if (w.empty()) break;
    out[n++].assign(cut(w, elem_len));
  }
  return static_cast<int>(n);
}

void split_words_field(std::string_view s, std::span<std::string> records) {
  // Cleared first so that entries behind the last word are empty rather than left over; the words
  // are cut to `split_words`' default length.
  for (std::string& r : records) r.clear();
  split_words(s, records);
}

// Each quoted stretch becomes one element without its apostrophes, and the text around the quotes
// is split at blanks. "a 'b c' d" has quotes at 3 and 7 and gives "a", "b c", "d". Quote positions
// are taken in the trimmed text; an odd number of apostrophes ends the run.
int str_sn2(std::string_view s, std::span<std::string> out, size_t elem_len) {
  if (s.empty()) return 0;
  const sv st = trim(s);
  if (st.find('\'') == sv::npos) return split_words(s, out, elem_len);
  // Holds the 1-based apostrophe positions; `getpos2` ends the run when there are more than
  // MAXPOS.
  int pos[MAXPOS] = {};
  const int np = getpos2(st, "'", std::span<int>(pos, MAXPOS));
  if (np % 2 != 0) {
    const std::string l1 = text_ints("str_sn2_E> # of ' <> even:, ", {np}, 4);
    std::string l2 = "Len,String:  ";
    l2 += st;
    stop_with({l1, l2});
  }
  const size_t e = st.size();
  // The words in front of the first apostrophe, that is its first pos[0] - 1 characters.
  size_t n = static_cast<size_t>(split_words(st.substr(0, static_cast<size_t>(pos[0] - 1)), out, elem_len));
  for (int k = 0; k < np; k += 2) {
    const size_t open = static_cast<size_t>(pos[k]), close = static_cast<size_t>(pos[k + 1]);  // 1-based
    // `open` is 1-based, so as a 0-based index it is the first quoted character, and close - open
    // - 1 is the quoted length: quotes at 3 and 7 give 3 characters. When `out` is full the quoted
    // value is dropped.
    if (n < out.size()) out[n++].assign(cut(st.substr(open, close - open - 1), elem_len));
    const size_t next = k + 2 < np ? static_cast<size_t>(pos[k + 2] - 1) : e;
    // The words between this closing quote and the next opening one, or the end. `subspan(n)` is
    // empty once `out` is full, so nothing more is stored.
    n += static_cast<size_t>(split_words(st.substr(close, next - close), out.subspan(n), elem_len));
  }
  return static_cast<int>(n);
}

int str_sn4(std::string_view s, std::span<std::string> out, size_t elem_len) {
  // Only the text between the first '(' and the next ')' is split. Without a '(' it starts at the
  // beginning, and without a ')' it runs to the end. Commas are not separators there.
  size_t b = s.find('(');
  b = b == sv::npos ? 0 : b + 1;
  size_t e = s.find(')', b);
  if (e == sv::npos) e = s.size();
  const sv part = s.substr(b, e - b);
  const int nq = static_cast<int>(std::count(part.begin(), part.end(), '\''));
  if (nq % 2 != 0) {
    const std::string l1 = text_ints("str_sn4_E> # of ' <> even:, ", {nq}, 4);
    std::string l2 = "String: ";
    l2 += trim(s);
    stop_with({l1, l2});
  }
  return str_sn2(part, out, elem_len);
}

// Splits the trimmed text at every `sep`, and the end counts as one more separator. So "a,,b"
// gives "a", "", "b", and "a," gives "a" and "". Elements are not stripped, and more elements than
// `out` holds end the run.
int str_sn5(std::string_view s, std::span<std::string> out, char sep, size_t elem_len) {
  const sv st = trim(s);
  if (st.empty()) return 0;
  size_t n = 0, start = 0;
  for (size_t i = 0; i <= st.size(); ++i) {
    if (i < st.size() && st[i] != sep) continue;
    if (n >= out.size()) {
      const std::string line = text_ints("str_sn5___E> increase MAXN: ", {static_cast<int>(out.size())}, 4);
      stop_with({line});
    }
    out[n++].assign(cut(st.substr(start, i - start), elem_len));
    start = i + 1;
  }
  return static_cast<int>(n);
}

int split_values(std::string_view text, std::span<std::string> out, size_t elem_len) {
  // The text is cut to VALUE_TEXT_LEN. A backslash-apostrophe pair is first turned into two
  // backslashes, which the last step below turns into one apostrophe.
  std::string t(text.substr(0, std::min(text.size(), static_cast<size_t>(VALUE_TEXT_LEN))));
  if (t.find("\\'") != std::string::npos) subs2(t, "\\'", "\\\\");
  // Inside a quoted value two apostrophes stand for one ('it''s.pdb'); the
  // pair '' on its own is an empty value.
  if (t.find("''") != std::string::npos) {
    bool inside = false;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '\'') continue;
      if (inside && i + 1 < t.size() && t[i + 1] == '\'') {
        // Both apostrophes become backslashes and the second is skipped, so 'it''s.pdb' is split
        // as one value holding it\\s.pdb.
        t[i] = t[i + 1] = '\\';
        ++i;
        continue;
      }
      inside = !inside;
    }
  }
  const int n = str_sn2(t, out, elem_len);
  for (int k = 0; k < n; ++k) {
    std::string& v = out[static_cast<size_t>(k)];
    if (v.find("\\\\") == std::string::npos) continue;
    // `replace_all` goes through `subs`, which keeps the length and pads with a blank. Each
    // two-character pair that becomes one apostrophe therefore leaves one blank at the end:
    // "it\\s" (5 characters) becomes "it's " and is cut back to 4.
    const size_t n0 = v.size();
    const int r = replace_all(v, "\\\\", "'");
    v.resize(n0 - static_cast<size_t>(r));  // drop the padding the shorter text left
  }
  return n;
}

// `k` is 1-based; out of range gives false. An apostrophe counts only when it is first or no
// backslash precedes it.
bool unescaped_quote_at(std::string_view s, int k) {
  if (k < 1 || k > static_cast<int>(s.size())) return false;
  const size_t i = static_cast<size_t>(k - 1);
  return s[i] == '\'' && (k == 1 || s[i - 1] != '\\');
}

// Looks for `sub` only in the stretches outside quotes, each searched separately, so a match that
// would span a quote is not found. For "a 'x' x" and "x" the first stretch "a " fails, the quote
// closes at column 5, and the tail " x" gives 7. An unclosed quote gives 0.
int find_unquoted(std::string_view s, std::string_view sub) {
  const int e = len_trim(s);
  bool inside = false;
  size_t start = 0;  // 0-based start of the current unquoted stretch
  for (int k = 1; k <= e; ++k) {
    if (!unescaped_quote_at(s, k)) continue;
    if (!inside) {
      const sv stretch = s.substr(start, static_cast<size_t>(k - 1) - start);
      const size_t p = stretch.find(sub);
      if (p != sv::npos) return static_cast<int>(start + p) + 1;
      inside = true;
    } else {
      inside = false;
      start = static_cast<size_t>(k);
    }
  }
  if (inside) return 0;
  const size_t p = s.substr(start).find(sub);
  return p == sv::npos ? 0 : static_cast<int>(start + p) + 1;
}

void rdleft(std::string_view s, int pos, std::string& word) {
  // Takes the word ending left of column `pos`, skipping blanks on the way. For "ab cd ef" and pos
  // 7, j moves from 6 to 5 and i stops at 3, giving "cd".
  int j = std::min(pos - 1, static_cast<int>(s.size()));  // last column considered
  while (j >= 1 && is_blank_char(s[static_cast<size_t>(j - 1)])) --j;
  int i = j;
  while (i >= 1 && !is_blank_char(s[static_cast<size_t>(i - 1)])) --i;
  const sv w = j >= 1 ? s.substr(static_cast<size_t>(i), static_cast<size_t>(j - i)) : sv();
  if (w.size() > word.size()) unit_write_record(6, "Error[rdleft]: strout too short.");
  // `word` keeps its length: the word is padded, or cut after the log line above.
  word = fixed_len(w, word.size());
}

// ---- Conversions between text and values -----------------------------------

bool exact_int(const std::string& text, int& v) {
  // errno is reset so that only an ERANGE from this call counts. The whole text must be consumed,
  // with no trailing blanks, and -2147483648 is refused.
  errno = 0;
  char* end = nullptr;
  const long x = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno != 0 || x < -2147483647L || x > 2147483647L) return false;
  v = static_cast<int>(x);
  return true;
}

bool exact_real(const std::string& text, float& v) {
  errno = 0;
  char* end = nullptr;
  const float x = std::strtof(text.c_str(), &end);
  // Refuses infinities, NaN and any text strtof reports with ERANGE.
  if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// Only blanks and tabs separate words here; every word is kept, uncut, however many there are.
std::vector<std::string> word_list(std::string_view value) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t j = i;
    while (j < value.size() && value[j] != ' ' && value[j] != '\t') ++j;
    if (j > i) out.emplace_back(value.substr(i, j - i));
    i = j;
  }
  return out;
}

int str_r(std::string_view s, float& x) {
  const int f = first_nonblank(s);
  if (f == 0 || f > static_cast<int>(s.size())) return 1;
  const sv rest = s.substr(static_cast<size_t>(f - 1));
  // A field starting with one of these characters is refused with status 1 without reading.
  if (sv("nNdDeEiI,/").find(rest[0]) != sv::npos) return 1;
  // `x` is changed only on status 0; on a refused field the caller's value survives.
  float v = x;
  const int st = free_read_internal(rest, {It(v)});
  if (st == 0) x = v;
  return st;
}

int str_to_int(std::string_view s, int& i) {
  float v = 0.0f;
  const int st = str_r(s, v);
  i = 0;
  if (st != 0) return st;
  // Beyond the integer range (or not finite) the text holds no integer.
  if (!(std::fabs(v) < 2147483648.0f)) return 1;
  // Rounds half away from zero: "2.5" gives 3 and "-2.5" gives -3. On any refusal `i` stays 0.
  i = static_cast<int>(std::lround(v));
  return 0;
}

// Only the first word counts, cut to 255 characters and upper-cased. Style 'O' accepts exactly ON
// or OFF; any other style accepts any word starting with ".T" or ".F", such as ".TRUE." or ".F".
// Anything else gives status 1 with `v` false.
int str_to_log(std::string_view s, bool& v, char style) {
  v = false;
  size_t i = 0;
  sv w = next_word(s, i);
  w = w.substr(0, std::min<size_t>(w.size(), 255));
  char buf[255];
  for (size_t k = 0; k < w.size(); ++k) buf[k] = upper_char(w[k]);
  const sv u(buf, w.size());
  if (style == 'O' || style == 'o') {
    if (u == "ON") { v = true; return 0; }
    if (u == "OFF") return 0;
    return 1;
  }
  if (u.starts_with(".T")) { v = true; return 0; }
  if (u.starts_with(".F")) return 0;
  return 1;
}

int str_r3(std::string_view s, float& x) {
  size_t i = 0;
  const sv w = next_word(s, i);
  // The first word is padded or cut to LIST_WORD_LEN and read with a fixed format; `x` changes
  // only on status 0.
  const std::string rec = fixed_len(w, LIST_WORD_LEN);
  float v = x;
  const int st = fmt_read_internal(rec, "(BN,F40.0)", {It(v)});
  if (st == 0) x = v;
  return st;
}

namespace {
template <class T, class Conv>
int read_values(sv s, std::span<T> v, Conv conv) {
  // Every field is checked: the status is that of the first field refused.
  int st = 0;
  sv rest = s;
  for (T& x : v) {
    // Each field is converted from the rest of the text, and the rest then advances past its first
    // word. Once the text is used up, `first_word_end` gives 0, the rest stays blank and every
    // further field is refused.
    const int field = conv(rest, x);
    if (st == 0) st = field;
    rest = rest.substr(static_cast<size_t>(first_word_end(rest)));
  }
  return st;
}

// Words of a number list: at most min(max, 1024), each cut to 40 characters.
template <class T, class Conv>
int parse_until_failure(sv s, std::span<T> out, int& count, Conv conv) {
  // Stops at the first word with a positive status and returns it; `count` holds the words
  // converted before it. Words beyond the limit are left unread without a status.
  count = 0;
  const size_t lim = std::min(out.size(), static_cast<size_t>(MAX_LIST_WORDS));
  size_t i = 0;
  for (size_t n = 0; n < lim; ++n) {
    const sv w = next_word(s, i);
    if (w.empty()) break;
    const int st = conv(cut(w, LIST_WORD_LEN), out[n]);
    if (st > 0) return st;
    ++count;
  }
  return 0;
}
}  // namespace

int read_reals(std::string_view s, std::span<float> v) {
  return read_values(s, v, [](sv t, float& x) { return str_r(t, x); });
}

int read_ints(std::string_view s, std::span<int> v) {
  return read_values(s, v, [](sv t, int& x) { return str_to_int(t, x); });
}

int read_logs(std::string_view s, std::span<bool> v, char style) {
  return read_values(s, v, [style](sv t, bool& x) { return str_to_log(t, x, style); });
}

int parse_reals(std::string_view s, std::span<float> out, int& count) {
  return parse_until_failure(s, out, count, [](sv t, float& x) { return str_r(t, x); });
}

int parse_ints(std::string_view s, std::span<int> out, int& count) {
  return parse_until_failure(s, out, count, [](sv t, int& x) { return str_to_int(t, x); });
}

int parse_logs(std::string_view s, std::span<bool> out, int& count, char style) {
  // Unlike the other parsers it goes on past a refused word and counts it, and returns the status
  // of the last word. "ON X" with style 'O' gives count 2, out[1] false and status 1.
  count = 0;
  int st = 0;
  const size_t lim = std::min(out.size(), static_cast<size_t>(MAX_LIST_WORDS));
  size_t i = 0;
  for (size_t n = 0; n < lim; ++n) {
    const sv w = next_word(s, i);
    if (w.empty()) break;
    st = str_to_log(cut(w, LIST_WORD_LEN), out[n], style);
    ++count;
  }
  return st;
}

void r_str(float x, std::string& s, int npre, int ndec) {
  if (npre < 1) stop_with({"r_str___E> npre < 1"});
  // The decimal point sits at column `npre`, followed by `ndec` decimals: npre 3 with ndec 2 gives
  // a 5-column field. A negative `ndec` asks for an integer in `npre` columns.
  const int width = ndec < 0 ? npre : npre + ndec;
  std::fill(s.begin(), s.end(), ' ');
  // A field wider than `s` or than 99 columns leaves `s` blank except for a '*' in its first
  // column.
  if (width > static_cast<int>(s.size()) || width > 99) {
    if (!s.empty()) s[0] = '*';
    return;
  }
  std::string field;
  if (ndec < 0) {
    if (std::fabs(x) < 2147483648.0f) {
      const int k = static_cast<int>(std::lround(x));
      field = fmt_string("(I" + std::to_string(width) + ")", {It(k)});
    } else {
      // Values beyond the integer range fill the whole field with stars.
      field.assign(static_cast<size_t>(width), '*');
    }
  } else {
    // Half a unit of the next decimal is added away from zero before formatting: with ndec 2 the
    // offset is 0.0005.
    const float off = static_cast<float>(0.5 * std::pow(10.0, -(ndec + 1)));
    const float y = x + std::copysign(off, x);
    field = fmt_string("(F" + std::to_string(width) + "." + std::to_string(ndec) + ")", {It(y)});
    field.resize(static_cast<size_t>(width), ' ');
    const size_t c = static_cast<size_t>(npre);  // 1-based column of the point
    // Where the formatter leaves the point without a leading digit, a 0 is put before it, and a
    // minus sign moves one column left to make room.
    if (npre >= 2 && field[c - 2] == ' ' && field[c - 1] == '.') {
      field[c - 2] = '0';
    } else if (npre >= 3 && field[c - 2] == '-' && field[c - 1] == '.') {
      field[c - 3] = '-';
      field[c - 2] = '0';
    }
  }
  std::copy_n(field.begin(), std::min(field.size(), static_cast<size_t>(width)), s.begin());
}

// `s` is blanked and its first `npre` columns receive the integer field; a string shorter than
// `npre`, or an `npre` outside 1 to 99, ends the run.
void i_str(int i, std::string& s, int npre) {
  const int len = static_cast<int>(s.size());
  if (npre > len) {
    const std::string line = text_ints("i_str___E> string too short: ", {len, npre}, 4);
    stop_with({line});
  }
  if (npre < 1 || npre > 99) {
    const std::string line = text_ints("i_str___E> npre out of range: ", {npre}, 4);
    stop_with({line});
  }
  std::string field = fmt_string("(I" + std::to_string(npre) + ")", {It(i)});
  field.resize(static_cast<size_t>(npre), ' ');
  std::fill(s.begin(), s.end(), ' ');
  std::copy_n(field.begin(), npre, s.begin());
}

// ---- Substitution and removal ----------------------------------------------

void subs(std::string& s, int p, int m, std::string_view t) {
  // Replaces `m` characters from 0-based `p` with `t` inside the len_trim part and shifts the
  // tail. `s` never shrinks. For "abcdef  " (size 8), p = 1, m = 2, t = "XYZ": the tail "def"
  // follows, giving "aXYZdef" padded back to 8.
  const int e = len_trim(s);
  if (e == 0) stop_with({"subs____E> string is empty."});
  // p equal to len_trim is allowed, which appends `t` behind the text.
  if (p > e || p < 0 || m < 0) stop_with({"subs____E> Substitution out of range."});
  const size_t tail_start = static_cast<size_t>(p) + static_cast<size_t>(m);
  const size_t tail_len = tail_start < static_cast<size_t>(e) ? static_cast<size_t>(e) - tail_start : 0;
  // The tail is copied once, so its length is bounded by MAXSTR.
  if (tail_len > static_cast<size_t>(MAXSTR)) stop_with({"subs____E> Increase MAXSTR."});
  const size_t need = static_cast<size_t>(p) + t.size() + tail_len;
  const size_t old_size = s.size();
  // The new text and the tail, then blanks up to the string's length (which
  // grows when the new text needs more room).
  std::string rest;
  rest.reserve(t.size() + tail_len);
  rest.append(t);
  rest.append(s, tail_start < s.size() ? tail_start : s.size(), tail_len);
  s.resize(static_cast<size_t>(p));
  s += rest;
  s.resize(std::max(old_size, need), ' ');
}

void subs2(std::string& s, std::string_view pattern, std::string_view replacement) {
  // An empty text is left alone, but a blank pattern ends the run.
  if (len_trim(s) == 0) return;
  if (len_trim(pattern) == 0) stop_with({"subs2____E> string is empty."});
  replace_all(s, pattern, replacement);
}

// Each occurrence of the full pattern loses its first len_trim(pattern) characters, and as many
// blanks are appended so the length stays. The search restarts from the beginning after each
// removal.
void rmstrs(std::string& s, std::string_view pattern) {
  const int m = len_trim(pattern);
  if (m == 0) stop_with({"rmstrs___E> string is empty."});
  size_t pos;
  while ((pos = s.find(pattern)) != std::string::npos) {
    s.erase(pos, static_cast<size_t>(m));
    s.append(static_cast<size_t>(m), ' ');
  }
}

void substitute_or_remove(std::string& s, std::string_view macro, std::string_view value) {
  // A blank value removes the macro; otherwise the trimmed value replaces it.
  if (len_trim(value) == 0) rmstrs(s, macro);
  else subs2(s, macro, trim(value));
}

void subs2_list(std::span<std::string> list, std::string_view pattern, std::string_view replacement) {
  for (std::string& e : list) subs2(e, pattern, replacement);
}

void tabs_to_blanks(std::string& s) {
  const size_t e = static_cast<size_t>(len_trim(s));
  for (size_t i = 0; i < e; ++i)
    if (s[i] == '\t') s[i] = ' ';
}

// Non-blank characters are moved left in order and the freed columns become blanks; the length
// stays and tabs are kept.
void remove_blanks(std::string& s) {
  const size_t e = static_cast<size_t>(len_trim(s));
  size_t j = 0;
  for (size_t i = 0; i < e; ++i)
    if (s[i] != ' ') s[j++] = s[i];
  std::fill(s.begin() + static_cast<std::ptrdiff_t>(j), s.end(), ' ');
}

// Each round removes only the first character of one occurrence and appends a blank: "a''b" with
// "'" gives "ab  ". The len_trim(s) rounds bound the loop even when the appended blanks match
// `text`.
void remove_substr(std::string& s, std::string_view text) {
  if (text.empty()) return;
  const int rounds = len_trim(s);
  for (int r = 0; r < rounds; ++r) {
    const size_t pos = s.find(text);
    if (pos == std::string::npos) break;
    s.erase(pos, 1);
    s.push_back(' ');
  }
}

void remove_char(std::string& s) { remove_substr(s, "'"); }

void padbln(std::string& s) {
  if (s.empty()) stop_with({"Error[padbln]: len(string) = 0"});
  // Characters behind len_trim(s) are overwritten with blanks and the length stays; an empty
  // string ends the run.
  std::fill(s.begin() + len_trim(s), s.end(), ' ');
}

// ---- Concatenation ---------------------------------------------------------

std::string concat_trim(std::string_view a, std::string_view b) {
  // Trailing blanks of `a` go, and `b` is stripped on both sides: "ab  " and "  cd" give "abcd".
  // `concat_trim2` keeps b's leading blanks, giving "ab  cd".
  std::string c(trim(a));
  c += strip(b);
  return c;
}

std::string concat_trim2(std::string_view a, std::string_view b) {
  std::string c(trim(a));
  c += trim(b);
  return c;
}

void append_trim(std::string& s, std::string_view t) {
  // `s` is cut to its trimmed length first, so the text is appended right after its last
  // non-blank.
  s.resize(static_cast<size_t>(len_trim(s)));
  s += strip(t);
}

void append_trim2(std::string& s, std::string_view t) {
  s.resize(static_cast<size_t>(len_trim(s)));
  s += trim(t);
}

void prepend_trim(std::string_view s, std::string& t) {
  std::string r(trim(s));
  r += strip(t);
  // The result replaces `t`: the trimmed `s` followed by the stripped old `t`.
  t = std::move(r);
}

void prepend_trim2(std::string_view s, std::string& t) {
  std::string r(trim(s));
  r += trim(t);
  t = std::move(r);
}

std::string concat3(std::span<const std::string> list) {
  if (list.empty()) {
    unit_write_record(6, "concat3_w> no operands");
    return {};
  }
  std::string r = list[0];
  // The first entry is taken whole, and `append_trim2` trims it before the second is added; an
  // empty list writes a warning and gives an empty text.
  for (size_t i = 1; i < list.size(); ++i) append_trim2(r, list[i]);
  return r;
}

std::string right_side(std::string_view s, int n) {
  if (n > RIGHT_SIDE_LEN) stop_with({"right_side_E> increase maxlen"});
  const int l = len_trim(s);
  // The last `n` characters of the trimmed text: "abcdef" with n 3 gives b = 4 and so "def". An n
  // of 0 or less gives an empty part, which is padded to RIGHT_SIDE_LEN like every result.
  const int b = std::max(1, l - n + 1);
  const sv part = b <= l ? s.substr(static_cast<size_t>(b - 1), static_cast<size_t>(l - b + 1)) : sv();
  return fixed_len(lstrip(part), RIGHT_SIDE_LEN);
}

// ---- File-name parts -------------------------------------------------------

std::string rootfn2(std::string_view name) {
  // The name after the last '/' up to the first '.' behind it: "dir/model.B99.pdb" gives "model".
  // A root that would be empty ends the run with the name and both columns on the log.
  const sv nm = trim(name);
  const size_t slash = nm.rfind('/');
  const size_t ibeg = slash == sv::npos ? 0 : slash + 1;  // 0-based first column
  const size_t dot = nm.find('.', ibeg);
  size_t iend;  // 0-based, exclusive
  // A dot at column 0 or 1 of a text starting with '.' (".x", "..x") is not an extension, so the
  // whole text stays.
  if (dot == sv::npos || (dot <= 1 && nm[0] == '.')) iend = nm.size();
  else iend = dot;
  if (iend <= ibeg) {
    const std::string name_copy(nm);
    const std::string l1 = free_string({It(sv("file: ")), It(name_copy)});
    const int ie = static_cast<int>(iend), ib = static_cast<int>(ibeg) + 1;
    const std::string l2 = free_string({It(sv("iend,ibeg: ")), It(ie), It(ib)});
    stop_with({l1, l2, "Error[rootfn]: length of root <= 0"});
  }
  return std::string(nm.substr(ibeg, iend - ibeg));
}

// Cuts at the last dot rather than the first: "dir/model.B99.pdb" gives "model.B99", and a dot
// inside the directory part is ignored. An empty root is returned rather than ending the run.
std::string file_root(std::string_view name) {
  const sv nm = trim(name);
  const size_t slash = nm.rfind('/');
  const size_t ibeg = slash == sv::npos ? 0 : slash + 1;
  size_t dot = nm.rfind('.');
  // A leading "." or ".." of a name and a "." of a directory are no extension.
  if (dot != sv::npos && ((dot <= 1 && nm[0] == '.') || dot < ibeg)) dot = sv::npos;
  const size_t iend = dot == sv::npos ? nm.size() : dot;
  return iend > ibeg ? std::string(nm.substr(ibeg, iend - ibeg)) : std::string();
}

// Keeps the directory part and removes only the last extension: "dir/a.b.c" gives "dir/a.b". A dot
// at the very start does not count.
std::string root(std::string_view name) {
  const sv nm = trim(name);
  if (nm.empty()) stop_with({"Error[root]: length of root <= 0"});
  size_t dot = nm.rfind('.');
  if (dot == 0) dot = sv::npos;
  return std::string(nm.substr(0, dot == sv::npos ? nm.size() : dot));
}

std::string file_basename(std::string_view name) {
  const sv nm = trim(name);
  const size_t slash = nm.rfind('/');
  return std::string(slash == sv::npos ? nm : nm.substr(slash + 1));
}

// The directory keeps its trailing '/'; a name without one gives an empty text.
std::string file_dirname(std::string_view name) {
  const sv nm = trim(name);
  const size_t slash = nm.rfind('/');
  return slash == sv::npos ? std::string() : std::string(nm.substr(0, slash + 1));
}

}  // namespace trv
