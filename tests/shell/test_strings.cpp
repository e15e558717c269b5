/*
 * Tests the string helpers for character classes, positions, case conversion, word search,
 * splitting, substitution, concatenation, file-name parts and number conversion. Positions and
 * list indices are 1-based, with 0 meaning not found. Trailing blanks mostly count as padding, and
 * several routines keep the string's length by padding with blanks. Misuse ends the run:
 * `ended_status` turns that into an exit status and the captured log, so the exact error text can
 * be checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

// Runs `f`, which must end the run; returns the exit status and the log.
int ended_status(const std::function<void()>& f, std::string& log) {
  // The run machinery and log capture must be set up before `f` runs. The log is taken whether or
  // not the run ended.
  trv_test::init_run_once();
  trv_test::capture_log();
  // Stays -1 when `f` returns normally, so a routine that fails to stop makes the caller's
  // expectation of 1 fail.
  int status = -1;
  try {
    f();
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  log = trv_test::take_log();
  return status;
}

std::vector<std::string> split_all(int (*fn)(std::string_view, std::span<std::string>, size_t), std::string_view s,
                                   size_t max = 10, size_t len = NO_CUT) {
  // Slots are prefilled with "#" so that unwritten ones would show. The result is cut to the count
  // the splitter returns.
  std::vector<std::string> out(max, "#");
  const int n = fn(s, out, len);
  out.resize(static_cast<size_t>(n));
  return out;
}

using Words = std::vector<std::string>;

}  // namespace

// ---- Character classes and positions ---------------------------------------

TEST(Strings, BlankCharIsCode32OrLessOr255TestedUnsigned) {
  EXPECT_TRUE(is_blank_char(' '));
  EXPECT_TRUE(is_blank_char('\t'));
  EXPECT_TRUE(is_blank_char('\0'));
  // Code 255 counts as blank. 254 and 128 do not, which shows the byte is compared unsigned: as
  // signed char they are negative and would otherwise pass a test of "32 or less".
  EXPECT_TRUE(is_blank_char(static_cast<char>(255)));
  EXPECT_FALSE(is_blank_char(static_cast<char>(254)));  // negative as signed char
  EXPECT_FALSE(is_blank_char(static_cast<char>(128)));
  EXPECT_FALSE(is_blank_char('!'));
  // A blank space is not a control character, but TAB and code 255 are.
  EXPECT_FALSE(is_control_char(' '));
  EXPECT_TRUE(is_control_char('\t'));
  EXPECT_TRUE(is_control_char(static_cast<char>(255)));
}

TEST(Strings, PositionsOfWordsAndSubstrings) {
  EXPECT_EQ(first_nonblank(""), 0);
  // For an all-blank string the result is one past its length (3 characters give 4).
  // `first_nonblank1` and `len_trim1` never go below 1.
  EXPECT_EQ(first_nonblank(" \t "), 4);
  EXPECT_EQ(first_nonblank(" \tab"), 3);
  EXPECT_EQ(first_nonblank1(" \t "), 1);
  EXPECT_EQ(len_trim1("   "), 1);
  EXPECT_EQ(len_trim(" ab  "), 3);
  EXPECT_EQ(first_word_end("   "), 0);
  EXPECT_EQ(first_word_end("  ab\tcd"), 4);
  // Returns the column of the first word's last character; "  abc" ends at 5. An all-blank string
  // gives 0.
  EXPECT_EQ(first_word_end("  abc"), 5);
  EXPECT_EQ(first_word_end("ab  "), 2);
  // `\x01` is a blank (code ≤ 32), so the words are a, bb, c and d.
  EXPECT_EQ(count_words(" a\tbb  c \x01 d"), 4);
  EXPECT_EQ(count_words(""), 0);
  // `substr_end` gives the column of the match's last character. In "hello world", "wor" spans
  // columns 7 to 9.
  EXPECT_EQ(substr_end("hello world", "wor"), 9);
  EXPECT_EQ(substr_end("ab", "abc"), 0);
  EXPECT_EQ(substr_end("abc", "x"), 0);
  // Only the final "ab" is blank-bounded, ending at column 9. The pattern's surrounding blanks are
  // trimmed first.
  EXPECT_EQ(word_end("x abab ab", "ab"), 9);
  EXPECT_EQ(word_end("x ab", "  ab  "), 4);
  EXPECT_EQ(word_end("xab", "ab"), 0);
  // `scan_set` gives the first column holding a character from the set, searching only the trimmed
  // string.
  EXPECT_EQ(scan_set("abc;d  ", ";,"), 4);
  EXPECT_EQ(scan_set("abc   ", " "), 0);  // only within the trimmed string
}

TEST(Strings, Getpos2FindsOverlappingOccurrencesAndStopsBeyondCapacity) {
  int pos[8];
  // The pattern is trimmed to "aa", and overlapping matches in "aaaa" start at 1, 2 and 3.
  ASSERT_EQ(getpos2("aaaa  ", "aa ", pos), 3);
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 2);
  EXPECT_EQ(pos[2], 3);
  EXPECT_EQ(getpos2("abc", "   ", pos), 0);
  std::string log;
  // Three matches do not fit a capacity of 2, so the run ends with the "increase maxpos" message.
  EXPECT_EQ(ended_status([] { int p[2]; getpos2("'''", "'", p); }, log), 1);
  EXPECT_NE(log.find("getpos2__E> increase maxpos"), std::string::npos);
}

// ---- Case conversion -------------------------------------------------------

TEST(Strings, CaseConversionIsAsciiOnlyAndRespectsQuotes) {
  // Only ASCII letters change. The bytes 0xE9 and 0xFF and the neighbours `{` and `` ` `` stay as
  // they are.
  std::string s = "abz AZ \xe9\xff{`";
  to_upper(s);
  EXPECT_EQ(s, "ABZ AZ \xe9\xff{`");
  to_lower(s);
  EXPECT_EQ(s, "abz az \xe9\xff{`");
  // Text between apostrophes is skipped, and a backslash-escaped apostrophe does not close the
  // quote.
  std::string q = "set a = 'x\\'y' b 'c'";
  to_upper_unquoted(q);
  EXPECT_EQ(q, "SET A = 'x\\'y' B 'c'");
  std::string q2 = "AB 'CD' EF";
  to_lower_unquoted(q2);
  EXPECT_EQ(q2, "ab 'CD' ef");
  std::string t(6, 'x');
  // `upper2` writes the uppercased source into the target, whose size is kept.
  upper2("ab c  ", t);
  EXPECT_EQ(t, "AB C  ");
}

TEST(Strings, Upper2StopsWhenTargetIsShorterThanTrimmedSource) {
  std::string log;
  EXPECT_EQ(ended_status([] { std::string t(2, ' '); upper2("abc", t); }, log), 1);
  // The message gives the target length 2 and the trimmed source length 3.
  EXPECT_NE(log.find("upper2__E> len(s2)<len_trim(s1):     2    3"), std::string::npos) << log;
}

// ---- Word tests ------------------------------------------------------------

TEST(Strings, HasKeywordIsACaseInsensitiveWholeBlankDelimitedWordTest) {
  // Only blanks delimit words, and the keyword is trimmed. A keyword of several words must occur
  // with the same spacing as written.
  struct Case { std::string value, keyword; bool expected; };
  const std::vector<Case> cases = {
      {"on local", "LOCAL", true},
      {"ON", "on", true},
      {"ONE", "ON", false},
      {"A,ON", "ON", false},          // the comma is no word boundary
      {"A\tON", "ON", false},         // nor is a TAB
      {"  ON  ", "ON", true},
      {"ON", "  ON  ", true},
      {"ONON ON", "ON", true},
      {"NON ONE", "ON", false},
      {"", "ON", false},
      {"ON", "   ", false},
      {"write_fit  on", "WRITE_FIT ON", false},  // the word must occur as written
      {"write_fit on", "WRITE_FIT ON", true},
      {"x\xe9y", "X\xe9Y", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(has_keyword(c.value, c.keyword), c.expected) << "[" << c.value << "] [" << c.keyword << "]";
}

TEST(Strings, HasKeywordLooksAtTheFirst512CharactersOnly) {
  std::string v(511, ' ');
  // With 511 blanks, "O" falls on column 512 and "N" on 513, so only "O" is seen. With 510 blanks
  // the whole word fits.
  v += "ON";  // the word is cut at column 512
  EXPECT_FALSE(has_keyword(v, "ON"));
  EXPECT_TRUE(has_keyword(v, "O"));
  std::string w(510, ' ');
  w += "ON";
  EXPECT_TRUE(has_keyword(w, "ON"));
}

TEST(Strings, FindWordAcceptsOnlyBlankBoundedOccurrences) {
  // Returns the start column of the first blank-bounded occurrence. In "abab ab" the match is at
  // 6.
  EXPECT_EQ(find_word("abab ab", "ab"), 6);
  EXPECT_EQ(find_word("ab", "  ab  "), 1);
  EXPECT_EQ(find_word("xab ab", "ab"), 5);
  EXPECT_EQ(find_word("ab,ab", "ab"), 0);
  EXPECT_EQ(find_word("AB", "ab"), 0);  // case-sensitive
  EXPECT_EQ(find_word("   ", "ab"), 0);
  EXPECT_EQ(find_word("ab", ""), 0);
}

TEST(Strings, ListSearches) {
  // List searches return the 1-based index of the first matching entry. `find_word_last` returns
  // the last one.
  const std::vector<std::string> list = {"OFF  ", "LOCAL on", "HD12", "HDA2", "  x", "HD34"};
  EXPECT_EQ(find_string_nocase("ON", list), 2);
  EXPECT_EQ(find_string("OFF", list), 1);
  // Trailing blanks are ignored but leading ones are not, so "x" does not match "  x".
  EXPECT_EQ(find_string("x", list), 0);          // leading blanks matter
  EXPECT_EQ(find_substr_in_list("DA", list), 4);
  EXPECT_EQ(find_word_in_list("on", list), 2);
  EXPECT_EQ(find_word_in_list("x", list), 5);
  EXPECT_EQ(find_word_last("x", list), 5);
  EXPECT_EQ(find_word_last("nope", list), 0);
  EXPECT_TRUE(same_string("  ab ", "ab"));
  EXPECT_FALSE(same_string("ab", "AB"));
  int idx[4] = {0, 0, 0, 0};
  // `#` matches a digit. HD12 and HD34 match, at indices 3 and 6. A one-slot span stops after the
  // first match.
  EXPECT_EQ(match_digit_pattern_list("HD##", list, idx), 2);
  EXPECT_EQ(idx[0], 3);
  EXPECT_EQ(idx[1], 6);
  EXPECT_EQ(match_digit_pattern_list("HD##", list, std::span<int>(idx, 1)), 1);  // bounded
  const std::vector<std::string> list2 = {"a b", "ab", "x a"};
  std::vector<std::string> l2 = list2;
  // Entries holding "a" as a word are replaced whole, while "ab" has no such word and is left
  // alone.
  replace_in_list(l2, "a", "Z");
  EXPECT_EQ(l2, (Words{"Z", "ab", "Z"}));
}

TEST(Strings, DigitPatterns) {
  struct Case { const char* s; const char* p; bool expected; };
  // Trailing blanks in the string are ignored ("HD1 " against "HD#"), and a literal "#" also
  // matches "#".
  for (const Case& c : std::vector<Case>{{"HD12", "HD##", true}, {"HDA2", "HD##", false},
                                         {"HD1", "HD##", false}, {"HD1 ", "HD#", true}, {"H#", "H#", true}})
    EXPECT_EQ(match_digit_pattern(c.s, c.p), c.expected) << c.s << " " << c.p;
}

TEST(Strings, IfindwordnLogsMissingWords) {
  const std::vector<std::string> list = {"A", "B"};
  const std::vector<std::string> words = {"B", "Q"};
  int idx[2];
  trv_test::capture_log();
  // A missing word sets its index to 0 and logs an error but does not end the run.
  ifindwordn(words, list, idx);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(idx[1], 0);
  EXPECT_EQ(log, "Error[ifindwordn]: Word not found in array; Q\n");
}

// ---- Splitting -------------------------------------------------------------

TEST(Strings, SplitWordsIsBoundedAndCutsWords) {
  // Bytes 0x01 and 0xFF separate words. A maximum of 2 drops the rest, and a length of 3 cuts
  // "abcdef" to "abc".
  EXPECT_EQ(split_all(split_words, " a\tbcd  \x01 e\xff" "f "), (Words{"a", "bcd", "e", "f"}));
  EXPECT_EQ(split_all(split_words, "a b c d", 2), (Words{"a", "b"}));
  EXPECT_EQ(split_all(split_words, "abcdef gh", 5, 3), (Words{"abc", "gh"}));
  EXPECT_EQ(split_all(split_words, "   "), Words{});
  int e = -1;
  // Returns the first word and sets `e` to its end column, 4.
  EXPECT_EQ(first_word_pos("  DO X = 1", e), "DO");
  EXPECT_EQ(e, 4);
  EXPECT_EQ(first_word("\t\t"), "");
  std::vector<std::string> rec(3, "junk");
  // Slots beyond the words found are cleared to "".
  split_words_field("1 10", rec);
  EXPECT_EQ(rec, (Words{"1", "10", ""}));
}

TEST(Strings, StrSn2KeepsQuotedTextsAsOneWord) {
  // A quoted text is one word with its apostrophes removed. `''` gives an empty word, and a quote
  // starts a new word even without a blank.
  EXPECT_EQ(split_all(str_sn2, "a 'b c' d"), (Words{"a", "b c", "d"}));
  EXPECT_EQ(split_all(str_sn2, "x''y"), (Words{"x", "", "y"}));
  EXPECT_EQ(split_all(str_sn2, "'  lead' 'a'b"), (Words{"  lead", "a", "b"}));
  EXPECT_EQ(split_all(str_sn2, "a 'b c' d e", 2), (Words{"a", "b c"}));
  EXPECT_EQ(split_all(str_sn2, "'abcdef' g", 5, 3), (Words{"abc", "g"}));
  EXPECT_EQ(split_all(str_sn2, ""), Words{});
}

TEST(Strings, StrSn2StopsOnAnOddNumberOfApostrophes) {
  std::string log;
  EXPECT_EQ(ended_status([] { std::vector<std::string> o(4); str_sn2("a 'b", o); }, log), 1);
  // The first log line gives the apostrophe count, 1. The following text echoes the string.
  EXPECT_EQ(log.substr(0, log.find('\n')), "str_sn2_E> # of ' <> even:,    1");
  EXPECT_NE(log.find("Len,String:  a 'b"), std::string::npos);
}

TEST(Strings, StrSn4SplitsTheParenthesisedPart) {
  // Only the text inside the parentheses is split. The name before them and the text after are
  // left out.
  EXPECT_EQ(split_all(str_sn4, "f(a 'b c') d"), (Words{"a", "b c"}));
  std::string log;
  EXPECT_EQ(ended_status([] { std::vector<std::string> o(4); str_sn4("f(a 'b) c'", o); }, log), 1);
  EXPECT_NE(log.find("str_sn4_E> # of ' <> even:,    1"), std::string::npos) << log;
}

TEST(Strings, StrSn5KeepsEmptyFields) {
  // Fields between separators are kept even when empty. A leading blank inside a field stays, and
  // trailing blanks are trimmed.
  auto sn5 = [](std::string_view s, char sep, size_t max = 10) {
    std::vector<std::string> out(max);
    out.resize(static_cast<size_t>(str_sn5(s, out, sep)));
    return out;
  };
  EXPECT_EQ(sn5("a::b", ':'), (Words{"a", "", "b"}));
  EXPECT_EQ(sn5(".top:", ':'), (Words{".top", ""}));
  EXPECT_EQ(sn5("   ", ':'), Words{});
  EXPECT_EQ(sn5("a: b  ", ':'), (Words{"a", " b"}));
  std::string log;
  // Three fields do not fit two slots, so the run ends with the MAXN message.
  EXPECT_EQ(ended_status([&] { sn5("a:b:c", ':', 2); }, log), 1);
  EXPECT_NE(log.find("str_sn5___E> increase MAXN:    2"), std::string::npos) << log;
}

TEST(Strings, SplitValuesHandlesEscapedApostrophes) {
  struct Case { std::string text; Words expected; };
  // A backslash before an apostrophe keeps it as text. Commas do not separate values.
  const std::vector<Case> cases = {
      {"a 'b c' d", {"a", "b c", "d"}},
      {"'it\\'s'", {"it's"}},
      {"''", {""}},
      {"'a\\'b\\'c' x", {"a'b'c", "x"}},
      {"'two\\\\back'", {"two'back"}},
      {"1 2,3", {"1", "2,3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_all(split_values, c.text), c.expected) << c.text;
  // A word length of 4 cuts the quoted text to "abcd".
  EXPECT_EQ(split_all(split_values, "'abcdef'", 4, 4), Words{"abcd"});
  std::string log;
  EXPECT_EQ(ended_status([] { std::vector<std::string> o(4); split_values("a 'b", o); }, log), 1);
}

TEST(Strings, QuotesAndUnquotedSearch) {
  // Columns are 1-based. An apostrophe after a backslash, or a column past the end, does not
  // count.
  EXPECT_TRUE(unescaped_quote_at("'a", 1));
  EXPECT_TRUE(unescaped_quote_at("a'", 2));
  EXPECT_FALSE(unescaped_quote_at("\\'", 2));
  EXPECT_FALSE(unescaped_quote_at("ab", 2));
  EXPECT_FALSE(unescaped_quote_at("ab", 9));
  // Returns the column of the first occurrence outside quotes. An unterminated quote gives 0.
  EXPECT_EQ(find_unquoted("A = 'x,y', B = 2", ","), 10);
  EXPECT_EQ(find_unquoted("A = 'x\\',y', B", ","), 12);
  EXPECT_EQ(find_unquoted("A = 'x,y", ","), 0);  // unterminated quote
  EXPECT_EQ(find_unquoted("A, B", ","), 2);
  EXPECT_EQ(find_unquoted("A = 'x' B", "B"), 9);
  EXPECT_EQ(find_unquoted("A = 'x'", ","), 0);
  std::string w(5, ' ');
  // Reads the word that ends left of the given column into `w`, keeping `w`'s size. At column 8 of
  // "ab cd  ef" that word is "cd". With no word there, `w` is blanked.
  rdleft("ab cd  ef", 8, w);
  EXPECT_EQ(w, "cd   ");
  rdleft("   ef", 3, w);
  EXPECT_EQ(w, "     ");
}

// ---- Substitution ----------------------------------------------------------

TEST(Strings, Subs2ReplacesEveryOccurrenceWithoutRescanning) {
  struct Case { std::string s, pat, rep, expected; };
  // Replacements are not searched again, so "a" to "aa" doubles "aa" to "aaaa". A shorter result
  // is blank-padded to the old length, and a longer one grows.
  const std::vector<Case> cases = {
      {"aXbX", "X", "YYY", "aYYYbYYY"},
      {"aa", "a", "aa", "aaaa"},
      {"a@b@@c", "@", " ", "a b  c"},
      {"$(LIB)/x $(LIB)", "$(LIB)", "/lib", "/lib/x /lib    "},  // size kept
      {"abcabc", "abc", "", "      "},  // size kept, freed end blank
      {"   ", "a", "b", "   "},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    subs2(s, c.pat, c.rep);
    EXPECT_EQ(s, c.expected) << c.s;
  }
  // Trailing blanks absorb growth first: "aa" plus six blanks becomes "aaaa" plus four, with
  // length 8 kept.
  std::string padded = "aa      ";
  subs2(padded, "a", "aa");
  EXPECT_EQ(padded, "aaaa    ");
  std::vector<std::string> l = {"x.y", "y"};
  subs2_list(l, "y", "zz");
  EXPECT_EQ(l, (Words{"x.zz", "zz"}));
}

TEST(Strings, SubsReplacesAfterAPositionAndStopsOnMisuse) {
  std::string s = "abcdef  ";
  // Replaces the 2 characters after column 2 ("cd") with "XYZ". One trailing blank is dropped,
  // keeping the length at 8.
  subs(s, 2, 2, "XYZ");
  EXPECT_EQ(s, "abXYZef ");
  std::string t = "abc";
  // Inserting after the last column with nothing removed grows the string.
  subs(t, 3, 0, "de");
  EXPECT_EQ(t, "abcde");
  std::string log;
  EXPECT_EQ(ended_status([] { std::string e = "   "; subs(e, 0, 1, "x"); }, log), 1);
  EXPECT_NE(log.find("subs____E> string is empty."), std::string::npos);
  // Column 3 lies beyond the trimmed length 2 of "ab ", so the substitution is out of range.
  EXPECT_EQ(ended_status([] { std::string e = "ab "; subs(e, 3, 1, "x"); }, log), 1);
  EXPECT_NE(log.find("subs____E> Substitution out of range."), std::string::npos);
  EXPECT_EQ(ended_status([] { std::string e(MAXSTR + 2, 'a'); subs(e, 0, 1, "x"); }, log), 1);
  EXPECT_NE(log.find("subs____E> Increase MAXSTR."), std::string::npos);
  // An all-blank pattern counts as empty and ends the run.
  EXPECT_EQ(ended_status([] { std::string e = "ab"; subs2(e, "  ", "x"); }, log), 1);
  EXPECT_NE(log.find("subs2____E> string is empty."), std::string::npos);
}

TEST(Strings, RemovalRoutines) {
  std::string s = "aabbb";
  // "aabbb" loses "ab" to become "abb", which forms a new "ab" that is removed as well. The result
  // is "b" padded to 5.
  rmstrs(s, "ab");  // joined text forms a new occurrence and goes too
  EXPECT_EQ(s, "b    ");
  std::string m = "${X}/a${X}";
  // An all-blank replacement removes the pattern. Otherwise the replacement's trailing blanks are
  // dropped before substituting.
  substitute_or_remove(m, "${X}", "  ");
  EXPECT_EQ(trim(m), "/a");
  std::string m2 = "${X}/a";
  substitute_or_remove(m2, "${X}", "/home  ");
  EXPECT_EQ(m2, "/home/a");
  // These removals keep the original length by padding with blanks.
  std::string b = "a b c   ";
  remove_blanks(b);
  EXPECT_EQ(b, "abc     ");
  std::string c = "1,2,,3";
  remove_substr(c, ",");
  EXPECT_EQ(c, "123   ");
  std::string q = "'a'b'";
  // Called with no character to remove, apostrophes are taken out.
  remove_char(q);
  EXPECT_EQ(q, "ab   ");
  std::string tb = "a\tb\t";
  tabs_to_blanks(tb);
  EXPECT_EQ(tb, "a b ");
  std::string log;
  EXPECT_EQ(ended_status([] { std::string e = "ab"; rmstrs(e, " "); }, log), 1);
  EXPECT_NE(log.find("rmstrs___E> string is empty."), std::string::npos);
  EXPECT_EQ(ended_status([] { std::string e; padbln(e); }, log), 1);
  EXPECT_NE(log.find("Error[padbln]: len(string) = 0"), std::string::npos);
}

// ---- Concatenation ---------------------------------------------------------

TEST(Strings, Concatenation) {
  EXPECT_EQ(concat_trim("ab  ", "  cd"), "abcd");
  // `concat_trim` trims both sides before joining. The `2` variants keep the second part's leading
  // blanks.
  EXPECT_EQ(concat_trim2("ab  ", "  cd"), "ab  cd");
  std::string s = "x  ";
  append_trim(s, "  y ");
  EXPECT_EQ(s, "xy");
  append_trim2(s, " z");
  EXPECT_EQ(s, "xy z");
  std::string t = "  name";
  prepend_trim("/dir/  ", t);
  EXPECT_EQ(t, "/dir/name");
  std::string t2 = " n";
  prepend_trim2("d ", t2);
  EXPECT_EQ(t2, "d n");
  const std::vector<std::string> parts = {"a  ", "b", " c"};
  EXPECT_EQ(concat3(parts), "ab c");
  trv_test::capture_log();
  // An empty operand list yields "" and logs a warning instead of ending the run.
  EXPECT_EQ(concat3({}), "");
  EXPECT_EQ(trv_test::take_log(), "concat3_w> no operands\n");
  // Returns the last n characters of the trimmed text in a 64-character field. Asking for more
  // than remain gives what there is; 65 exceeds the limit.
  EXPECT_EQ(right_side("  abcdef  ", 3), fixed_len("def", 64));
  EXPECT_EQ(right_side("  ab", 14), fixed_len("ab", 64));
  std::string log;
  EXPECT_EQ(ended_status([] { right_side("x", 65); }, log), 1);
  EXPECT_NE(log.find("right_side_E> increase maxlen"), std::string::npos);
}

// ---- File-name parts -------------------------------------------------------

TEST(Strings, FileNameParts) {
  struct Case { const char* name; const char* rootfn2; const char* file_root; const char* dir; const char* base; };
  // `rootfn2` drops the directory and everything from the first dot after the first character.
  // `file_root` drops only the last extension. Dots in the directory part are ignored.
  const std::vector<Case> cases = {
      {"/d/pdb1abc.ent.Z", "pdb1abc", "pdb1abc.ent", "/d/", "pdb1abc.ent.Z"},
      {".cshrc", ".cshrc", ".cshrc", "", ".cshrc"},
      {"/d/x.y.z", "x", "x.y", "/d/", "x.y.z"},
      {"x", "x", "x", "", "x"},
      {"../m.pdb", "m", "m", "../", "m.pdb"},
      {"a.d/model", "model", "model", "a.d/", "model"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rootfn2(c.name), c.rootfn2) << c.name;
    EXPECT_EQ(file_root(c.name), c.file_root) << c.name;
    EXPECT_EQ(file_dirname(c.name), c.dir) << c.name;
    EXPECT_EQ(file_basename(c.name), c.base) << c.name;
  }
  // A name ending in "/" has an empty root. `root` keeps the directory and drops the last
  // extension.
  EXPECT_EQ(file_root("/d/"), "");
  EXPECT_EQ(root("/d/x.y.z"), "/d/x.y");
  EXPECT_EQ(root(".cshrc"), ".cshrc");
  std::string log;
  EXPECT_EQ(ended_status([] { root("  "); }, log), 1);
  EXPECT_NE(log.find("Error[root]: length of root <= 0"), std::string::npos);
}

TEST(Strings, Rootfn2StopsOnAnEmptyRoot) {
  std::string log;
  // An empty root ends the run. The log shows the file name and the scan positions before the
  // error line.
  EXPECT_EQ(ended_status([] { rootfn2("/data/pdb/"); }, log), 1);
  EXPECT_NE(log.find(" file: /data/pdb/"), std::string::npos) << log;
  EXPECT_NE(log.find(" iend,ibeg: "), std::string::npos) << log;
  EXPECT_NE(log.find("Error[rootfn]: length of root <= 0"), std::string::npos);
  EXPECT_EQ(ended_status([] { rootfn2(""); }, log), 1);
}

// ---- Conversions (through the record formatter) ----------------------------

TEST(Strings, StrRReadsTheFirstFreeFormValue) {
  // A failed read leaves `x` unchanged. Blank, "nan", "Inf" and separator-led texts give status 1,
  // while trailing junk after a number gives some other positive status. "3*2" is read as a repeat
  // count, giving 2.
  struct Case { std::string text; int status; float value; };  // status: 0, 1, or 2 = "positive"
  const std::vector<Case> cases = {
      {"-.5", 0, -0.5f}, {"3*2", 0, 2.0f}, {"  7.25 junk", 0, 7.25f}, {"\t1e2", 0, 100.0f},
      {"1,2", 0, 1.0f}, {"e5", 1, 42.0f}, {"", 1, 42.0f}, {"  ", 1, 42.0f}, {"nan", 1, 42.0f},
      {"Inf", 1, 42.0f}, {"d1", 1, 42.0f}, {",5", 1, 42.0f}, {"/", 1, 42.0f}, {"1.5abc", 2, 42.0f},
      {"abc", 2, 42.0f},
  };
  for (const Case& c : cases) {
    float x = 42.0f;
    const int st = str_r(c.text, x);
    if (c.status == 2) EXPECT_GT(st, 0) << c.text;
    else EXPECT_EQ(st, c.status) << c.text;
    EXPECT_EQ(x, c.value) << c.text;
  }
}

TEST(Strings, StrToIntRoundsHalvesAwayFromZero) {
  struct Case { std::string text; int value; bool ok; };
  // A failed conversion sets `i` to 0. "1e30" is refused as out of integer range.
  const std::vector<Case> cases = {
      {"2.5", 3, true}, {"-2.5", -3, true}, {"7", 7, true}, {"-0.4", 0, true},
      {"x", 0, false}, {"", 0, false}, {"1e30", 0, false},
  };
  for (const Case& c : cases) {
    int i = 99;
    const int st = str_to_int(c.text, i);
    EXPECT_EQ(st == 0, c.ok) << c.text;
    EXPECT_EQ(i, c.value) << c.text;
  }
}

TEST(Strings, StrToLogInBothStyles) {
  struct Case { std::string text; char style; bool value; int status; };
  // Style 'O' reads ON/OFF from the first word, and style 'F' accepts ".true." or a prefix such as
  // ".f". A lowercase style is accepted. Failure sets the value false.
  const std::vector<Case> cases = {
      {"on", 'O', true, 0}, {" Off x", 'O', false, 0}, {"ONE", 'O', false, 1}, {"", 'O', false, 1},
      {".true.", 'F', true, 0}, {".f", 'F', false, 0}, {"ON", 'F', false, 1}, {"on", 'o', true, 0},
  };
  for (const Case& c : cases) {
    bool v = !c.value;
    EXPECT_EQ(str_to_log(c.text, v, c.style), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(Strings, NumberListParsers) {
  float r[6] = {0, 0, 0, 0, 0, 0};
  int n = -1;
  // The read stops at "abc" with a positive status, after two values.
  EXPECT_GT(parse_reals("1.5 2 abc 4", r, n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(r[0], 1.5f);
  EXPECT_EQ(r[1], 2.0f);
  EXPECT_EQ(parse_reals("1 2 3", std::span<float>(r, 2), n), 0);
  EXPECT_EQ(n, 2);  // bounded by the maximum
  int iv[4] = {};
  EXPECT_EQ(parse_ints("3 -4.5 8", iv, n), 0);
  EXPECT_EQ(n, 3);
  // -4.5 rounds away from zero to -5.
  EXPECT_EQ(iv[1], -5);
  bool lv[4] = {true, true, true, true};
  EXPECT_EQ(parse_logs("ON foo OFF", lv, n, 'O'), 0);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(lv[0]);
  EXPECT_FALSE(lv[1]);
  EXPECT_FALSE(lv[2]);
  EXPECT_EQ(parse_logs("ON foo", lv, n, 'O'), 1);
  float rr[3] = {9, 9, 9};
  // `read_reals` wants one value per slot. A missing value gives a nonzero status and leaves its
  // slot untouched.
  EXPECT_NE(read_reals("1 2", rr), 0);  // third value missing
  EXPECT_EQ(rr[0], 1.0f);
  EXPECT_EQ(rr[1], 2.0f);
  EXPECT_EQ(rr[2], 9.0f);
  int ri[2] = {};
  EXPECT_EQ(read_ints(" 4 5", ri), 0);
  EXPECT_EQ(ri[1], 5);
  bool rl[2] = {};
  EXPECT_EQ(read_logs("OFF ON", rl), 0);
  EXPECT_TRUE(rl[1]);
  float x3 = 0;
  EXPECT_EQ(str_r3("  12.5 7", x3), 0);  // the first word only
  EXPECT_EQ(x3, 12.5f);
}

TEST(Strings, RStrPlacesThePointInColumnNpre) {
  struct Case { float x; int npre, ndec, len; std::string expected; };
  // The decimal point goes at column `npre`; for 3.14159 that is column 3 of " 3.14". `ndec` -1
  // prints no point and rounds halves away from zero. Values that do not fit are shown as stars
  // across `npre` columns.
  const std::vector<Case> cases = {
      {3.14159f, 3, 2, 8, " 3.14   "},
      {2.0f, 4, -1, 6, "   2  "},
      {2.5f, 4, -1, 4, "   3"},
      {-2.5f, 4, -1, 4, "  -3"},
      {0.5f, 2, 3, 5, "0.500"},
      {-0.25f, 3, 2, 5, "-0.25"},
      {1234.5f, 2, 1, 5, "***  "},
      {0.04f, 2, 1, 3, "0.0"},
      {7.0f, 2, 0, 3, "7. "},
      {7.0f, 1, 0, 3, "*  "},   // no room for a digit before the point
      {1.0f, 5, 2, 6, "*     "},   // wider than the string
  };
  for (const Case& c : cases) {
    std::string s(static_cast<size_t>(c.len), 'q');
    r_str(c.x, s, c.npre, c.ndec);
    EXPECT_EQ(s, c.expected) << c.x << " " << c.npre << " " << c.ndec;
  }
  std::string log;
  EXPECT_EQ(ended_status([] { std::string s(5, ' '); r_str(1.0f, s, 0, 2); }, log), 1);
  EXPECT_NE(log.find("r_str___E> npre < 1"), std::string::npos);
}

TEST(Strings, IStrRightJustifiesAndStopsOnBadWidths) {
  std::string s(10, 'q');
  // The integer is right-justified in the first `npre` columns, and the rest of the string is
  // blanked.
  i_str(5, s, 3);
  EXPECT_EQ(s, "  5       ");
  i_str(-1234, s, 3);
  EXPECT_EQ(s, "***       ");
  std::string log;
  // A width larger than the string, or below 1, ends the run.
  EXPECT_EQ(ended_status([] { std::string t(4, ' '); i_str(1, t, 5); }, log), 1);
  EXPECT_NE(log.find("i_str___E> string too short:    4   5"), std::string::npos) << log;
  EXPECT_EQ(ended_status([] { std::string t(4, ' '); i_str(1, t, 0); }, log), 1);
  EXPECT_NE(log.find("i_str___E> npre out of range:    0"), std::string::npos) << log;
}

TEST(ExactNumbers, WholeTextOrRefused) {
  struct Case {
    std::string text;
    bool is_int, is_real;
  };
  // The whole text must be the number. Leading blanks are allowed but trailing ones are not.
  // "99999999999" overflows an int but fits a float, while "1e99" fits neither.
  for (const Case& c : {Case{"42", true, true}, Case{"-7", true, true}, Case{"2.5", false, true},
                        Case{" 3", true, true}, Case{"3 ", false, false}, Case{"1e3", false, true},
                        Case{"x1", false, false}, Case{"", false, false}, Case{"99999999999", false, true},
                        Case{"inf", false, false}, Case{"1e99", false, false}}) {
    int i = -1;
    float r = -1.0f;
    EXPECT_EQ(trv::exact_int(c.text, i), c.is_int) << c.text;
    EXPECT_EQ(trv::exact_real(c.text, r), c.is_real) << c.text;
    // On refusal the output variables keep their previous values.
    if (!c.is_int) {
      EXPECT_EQ(i, -1) << c.text;
    }
    if (!c.is_real) {
      EXPECT_EQ(r, -1.0f) << c.text;
    }
  }
  EXPECT_EQ(trv::word_list(" a\tbb  c "), (std::vector<std::string>{"a", "bb", "c"}));
  EXPECT_TRUE(trv::word_list(" \t ").empty());
}
