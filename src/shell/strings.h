// String utilities (module string_routines).
//
// The program's strings are fixed-length and blank-padded; trailing blanks
// never matter.  Inputs are std::string_view; positions are 1-based, 0 meaning
// "not found"; "trimmed" ignores trailing blanks (code 32).  Two notions of
// blank:
//  - splitting into words and first non-blank positions treat every character
//    of code 32 or less, and code 255, as blank (`is_blank_char`);
//  - whole-word tests (`find_word`, `has_keyword`) treat only the blank as a
//    word boundary.
// Characters are tested as unsigned; case conversion touches ASCII letters only.
//
// Results returned by value are not padded (callers cut or pad them to their
// field with `fixed_len`).  Routines that change a string in place keep its size
// and blank its freed end; the substitutions grow it when the new text needs
// more room.  Where the length of an output matters (`r_str`, `i_str`,
// `upper2`, `rdleft`), the size of the output string is its fixed length.
// Lists are spans of strings; their size is the number of elements n.
//
// Misuse (a capacity exceeded, an empty pattern, ...) writes a fixed text to
// the log and ends the run with exit status 1.  Failed conversions only return
// a non-zero status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// Limits.
constexpr int KEYWORD_TEST_LEN = 512;    // whole-word test of has_keyword
constexpr int MAXSTR = 16384;            // tail moved by subs
constexpr int VALUE_TEXT_LEN = 4096;     // value text of split_values
constexpr int MAXPOS = 1024;             // apostrophes of one text (str_sn2)
constexpr int MAX_LIST_WORDS = 1024;     // words of the number-list parsers
constexpr int LIST_WORD_LEN = 40;        // their length
constexpr int RIGHT_SIDE_LEN = 64;       // result of right_side
constexpr size_t NO_CUT = std::string::npos;

// ---- Basic helpers ---------------------------------------------------------

inline bool is_blank_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || u == 255;
}
inline bool is_control_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u == 255;
}
inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Trimmed length: position of the last character that is not the blank.
inline int len_trim(std::string_view s) {
  size_t n = s.size();
  // Padded strings end in long runs of blanks: skip them eight at a time.
  constexpr uint64_t blanks = 0x2020202020202020ull;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != blanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return static_cast<int>(n);
}
// The string without its trailing blanks.
inline std::string_view trim(std::string_view s) { return s.substr(0, static_cast<size_t>(len_trim(s))); }
// The string without its leading blanks (code 32).
std::string_view lstrip(std::string_view s);
// The string without leading and trailing blanks (code 32).
std::string_view strip(std::string_view s);
// Equal when padded with blanks to a common length (case-sensitive).
bool equal_trimmed(std::string_view a, std::string_view b);
// The text cut or blank-padded to `len` characters.
std::string fixed_len(std::string_view s, size_t len);

// ---- Character classes and positions --------------------------------------

int first_nonblank(std::string_view s);       // len + 1 when none; 0 for ""
int first_nonblank1(std::string_view s);      // 1 when none
int len_trim1(std::string_view s);            // trimmed length, at least 1
int first_word_end(std::string_view s);       // end of the first word; 0 when blank
int count_words(std::string_view s);
int substr_end(std::string_view s, std::string_view sub);
int word_end(std::string_view s, std::string_view word);
int scan_set(std::string_view s, std::string_view set);
// Start positions of the trimmed `sub` in the trimmed `s`, overlapping ones
// included, stored in `pos` (its size is the capacity; more stops the run).
// Returns the count; a blank `sub` gives 0.
int getpos2(std::string_view s, std::string_view sub, std::span<int> pos);

// ---- Case conversion -------------------------------------------------------

void to_upper(std::string& s);            // up to the trimmed length
void to_upper_unquoted(std::string& s);   // not between (unescaped) apostrophes
void upper2(std::string_view s1, std::string& s2);  // s2 keeps its size
void to_lower(std::string& s);
void to_lower_unquoted(std::string& s);   // every apostrophe quotes

// ---- Word tests and list searches ------------------------------------------

int find_word(std::string_view s, std::string_view word);
// Case-insensitive whole-word test on the first 512 characters of both texts;
// allocates nothing.  Used for every option test.
bool has_keyword(std::string_view value, std::string_view keyword);
bool same_string(std::string_view a, std::string_view b);
// List searches return the 1-based index of the element found, 0 when none.
int find_string(std::string_view s, std::span<const std::string> list);
int find_substr_in_list(std::string_view sub, std::span<const std::string> list);
int find_word_in_list(std::string_view word, std::span<const std::string> list);
int find_word_last(std::string_view word, std::span<const std::string> list);
int find_string_nocase(std::string_view name, std::span<const std::string> list);
bool match_digit_pattern(std::string_view s, std::string_view pattern);
// Indices of the matching elements, at most idx.size() stored; returns the count.
int match_digit_pattern_list(std::string_view pattern, std::span<const std::string> list, std::span<int> idx);
// idx[k] = find_string(words[k], list); a missing word writes a line to the log.
void ifindwordn(std::span<const std::string> words, std::span<const std::string> list, std::span<int> idx);
void replace_in_list(std::span<std::string> list, std::string_view word, std::string_view replacement);

// ---- Splitting and quotes --------------------------------------------------
// The splitters store at most out.size() elements, each cut to `elem_len`, and
// return the number stored.

std::string first_word_pos(std::string_view s, int& iend);
std::string first_word(std::string_view s);
int split_words(std::string_view s, std::span<std::string> out, size_t elem_len = NO_CUT);
// The first records.size() words, missing ones blank.
void split_words_field(std::string_view s, std::span<std::string> records);
// Words, the text between a pair of apostrophes being one word; an odd number of
// apostrophes stops the run.
int str_sn2(std::string_view s, std::span<std::string> out, size_t elem_len = NO_CUT);
// str_sn2 on the part between the first "(" and the following ")".
int str_sn4(std::string_view s, std::span<std::string> out, size_t elem_len = NO_CUT);
// Fields between separators; empty fields kept blank.  More fields than
// out.size() stops the run.
int str_sn5(std::string_view s, std::span<std::string> out, char sep, size_t elem_len = NO_CUT);
// The values of an assignment: quoted with apostrophes, \' or '' standing for
// an apostrophe inside a quoted value.
int split_values(std::string_view text, std::span<std::string> out, size_t elem_len = NO_CUT);
bool unescaped_quote_at(std::string_view s, int k);
int find_unquoted(std::string_view s, std::string_view sub);
// The last word ending before column `pos`; `word` keeps its size.
void rdleft(std::string_view s, int pos, std::string& word);

// ---- Conversions between text and values -----------------------------------
// Status: 0 success, non-zero failure (the value is then unchanged unless said).

int str_r(std::string_view s, float& x);
// The whole text as one number, nothing else (no blanks, no rounding of a
// real to an integer, finite reals, 32-bit integers): false when refused,
// the value then unchanged.  For settings files read outside TOP.
bool exact_int(const std::string& text, int& v);
bool exact_real(const std::string& text, float& v);
// The words of a value separated by blanks or tabs.
std::vector<std::string> word_list(std::string_view value);
int str_to_int(std::string_view s, int& i);                    // 0 when refused
int str_to_log(std::string_view s, bool& v, char style = 'O');  // false on failure
int str_r3(std::string_view s, float& x);
int read_reals(std::string_view s, std::span<float> v);
int read_ints(std::string_view s, std::span<int> v);
int read_logs(std::string_view s, std::span<bool> v, char style = 'O');
// Words converted until the first failure; `count` converted, the failure's status.
int parse_reals(std::string_view s, std::span<float> out, int& count);
int parse_ints(std::string_view s, std::span<int> out, int& count);
// Every word converted (false on failure); status of the last word.
int parse_logs(std::string_view s, std::span<bool> out, int& count, char style = 'O');
// The real with ndec decimals, the point in column npre (ndec < 0: the nearest
// integer in npre columns); s keeps its size.
void r_str(float x, std::string& s, int npre, int ndec);
// The integer right-justified in the first npre columns of s (s keeps its size).
void i_str(int i, std::string& s, int npre);

// ---- Substitution and removal (in place) -----------------------------------

void subs(std::string& s, int p, int m, std::string_view t);
void subs2(std::string& s, std::string_view pattern, std::string_view replacement);
void rmstrs(std::string& s, std::string_view pattern);
void substitute_or_remove(std::string& s, std::string_view macro, std::string_view value);
void subs2_list(std::span<std::string> list, std::string_view pattern, std::string_view replacement);
void tabs_to_blanks(std::string& s);
void remove_blanks(std::string& s);
void remove_substr(std::string& s, std::string_view text);
void remove_char(std::string& s);
void padbln(std::string& s);

// ---- Concatenation ---------------------------------------------------------

std::string concat_trim(std::string_view a, std::string_view b);   // trim(a) + strip(b)
std::string concat_trim2(std::string_view a, std::string_view b);  // trim(a) + trim(b)
void append_trim(std::string& s, std::string_view t);               // s = trim(s) + strip(t)
void append_trim2(std::string& s, std::string_view t);              // s = trim(s) + trim(t)
void prepend_trim(std::string_view s, std::string& t);              // t = trim(s) + strip(t)
void prepend_trim2(std::string_view s, std::string& t);             // t = trim(s) + trim(t)
std::string concat3(std::span<const std::string> list);            // "" (and a warning) for none
// The last n characters of the trimmed string, left-adjusted, 64 characters.
std::string right_side(std::string_view s, int n);

// ---- File-name parts -------------------------------------------------------

std::string rootfn2(std::string_view name);       // "pdb1abc" of "/d/pdb1abc.ent.Z"
std::string file_root(std::string_view name);     // "x.y" of "/d/x.y.z"
std::string root(std::string_view name);
std::string file_basename(std::string_view name);
std::string file_dirname(std::string_view name);  // "/d/" of "/d/x"; "" when none

}  // namespace trv
