/*
 * Tests the shell's text and binary I/O: values wrapped in It are written under a format, as
 * free-form output or as unformatted records, and records are read back into such items, with each
 * result compared with exact expected characters or values. fmt_string and free_string return the
 * produced text, the *_internal calls work on an in-memory record and return a status (0 success,
 * positive error, negative end of data), and fmt_read, free_read, unf_write and unf_read act on
 * numbered units. Each unit test opens its unit on a file in a temporary directory, runs its
 * statements in order and closes the unit, so every statement continues from where the previous
 * one left the file. The standalone field helpers are checked against the edit descriptors of the
 * format engine. One test checks F, E and G rounding against exact decimal arithmetic run by
 * python3 and is skipped when python3 or its decimal module is absent.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "shell/format_impl.h"
#include "shell/formatter.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;
using sv = std::string_view;

namespace {

// Builds a run of n spaces, used to spell the padding of expected free-form output; a negative n
// would turn into a huge size_t.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// ------------------------------------------------------------ output fields

struct IntCase {
  // Format text, the value written under it and the exact characters expected.
  const char* fmt;
  int32_t v;
  const char* want;
};

// A field too narrow for the digits and sign is filled entirely with asterisks, and the ".m" form
// pads with zeros to at least m digits: i6.4 of -7 is the sign, then "0007", right-justified in 6
// columns. INT_MIN needs all 11 columns, one for the sign and ten for the digits.
TEST(FormatterWrite, IntegerFields) {
  const IntCase cases[] = {
      {"(i5)", 42, "   42"},
      {"(i2)", 123, "**"},
      {"(i4)", -123, "-123"},
      {"(i3)", -123, "***"},
      {"(i1)", 0, "0"},
      {"(i4.4)", 7, "0007"},
      {"(i6.4)", -7, " -0007"},
      {"(i3.4)", 7, "***"},
      {"(i11)", INT_MIN, "-2147483648"},
      {"(i10)", INT_MIN, "**********"},
      {"(1x,i7)", 1234567, " 1234567"},
      {"(1x,i7)", 12345678, " *******"},
  };
  // The format and the value are streamed into the failure message so a failing row can be
  // identified.
  for (const auto& c : cases) EXPECT_EQ(fmt_string(c.fmt, {It(c.v)}), c.want) << c.fmt << " " << c.v;
}

// Row for the real-valued field tests: format text, double value and exact expected output.
struct RealCase {
  const char* fmt;
  double v;
  const char* want;
};

// Rows cover the leading-zero rule, rounding of exact and inexact halves, values that round to
// zero and lose their minus sign, overflow into asterisks, and NaN and infinities right-justified
// as text.
TEST(FormatterWrite, FixedPointFields) {
  const RealCase cases[] = {
      {"(f8.3)", 0.5, "    .500"},      // from 0.1 up to 1: no zero before the point
      {"(f8.3)", -0.5, "   -.500"},
      {"(f4.2)", 0.05, "0.05"},        // below 0.1: a zero before the point
      {"(f5.2)", 0.05, " 0.05"},
      {"(f3.2)", 0.05, ".05"},         // ... unless the field has no room for it
      {"(f5.1)", 0.05, "   .1"},       // the rounded magnitude decides
      {"(f6.3)", -0.0005, "-0.001"},
      {"(f4.1)", 100.0, "****"},
      {"(f5.1)", 2.26, "  2.3"},
      {"(f8.3)", 1234.5678, "1234.568"},
      {"(f7.3)", 1234.5678, "*******"},
      {"(f12.4)", 3.14159, "      3.1416"},
      {"(f1x.4)", 0.0, ""},            // malformed: nothing written
      {"(f10.4)", 1e10, "**********"},
      {"(f40.0)", 1e20, "                  100000000000000000000."},
      // Exact halves round away from zero (printf would give .12, 2., -.12, .2, 0., -2.).
      {"(f5.2)", 0.125, "  .13"},
      {"(f3.0)", 2.5, " 3."},
      {"(f6.2)", -0.125, "  -.13"},
      {"(f6.1)", 0.25, "    .3"},
      {"(f4.0)", 0.5, "  1."},
      {"(f4.0)", -2.5, " -3."},
      {"(f8.3)", 1.0625, "   1.063"},
      // Not halves in binary: rounded from the exact value.
      {"(f5.2)", 2.675, " 2.67"},     // 2.67499999999999982236...
      {"(f6.1)", 0.35, "    .3"},     // 0.34999999999999997779...
      {"(f25.20)", 0.1, "    .10000000000000000555"},
      // Zero and values that round to zero: a zero before the point, no minus.
      {"(f5.2)", 0.0, " 0.00"},
      {"(f5.2)", -0.0, " 0.00"},
      {"(f5.2)", -0.001, " 0.00"},
      {"(f4.2)", -0.001, "0.00"},
      {"(f3.2)", 0.0, ".00"},
      {"(f4.1)", -0.04, " 0.0"},
      {"(f2.0)", 0.4, "0."},
      {"(f3.0)", -0.4, " 0."},
      {"(f1.0)", 0.0, "*"},
      {"(f5.1)", NAN, "  NaN"},
      {"(f5.1)", -INFINITY, " -Inf"},
      {"(f2.1)", INFINITY, "**"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_string(c.fmt, {It(c.v)}), c.want) << c.fmt << " " << c.v;
}

// A float item is rounded from its own binary value and not from a double converted out of its
// shortest decimal: 0.1f is 0.100000001490116..., so f12.10 shows ".1000000015", and 0.625f is an
// exact half, so it rounds up to ".63".
TEST(FormatterWrite, SinglePrecisionItemsRoundTheirOwnExactValue) {
  struct FloatCase {
    const char* fmt;
    float v;
    const char* want;
  };
  // e15.9 of 0.1f shows the float's extra digits ("...001"), while e12.5 and e14.8 round them
  // away.
  const FloatCase cases[] = {
      {"(f5.2)", 0.125f, "  .13"},
      {"(f5.2)", 0.625f, "  .63"},           // exact half: away from zero (printf: .62)
      {"(f3.0)", 0.5f, " 1."},
      {"(f5.2)", 2.675f, " 2.67"},           // 2.6749999523...
      {"(f12.10)", 0.1f, " .1000000015"},   // 0.100000001490116...
      {"(f14.1)", 1e10f, " 10000000000.0"},
      {"(1x,f12.4)", -1.5f, "      -1.5000"},
      {"(e12.5)", 0.1f, "  .10000E+00"},
      {"(e14.8)", 0.1f, " .10000000E+00"},
      {"(e15.9)", 0.1f, " .100000001E+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_string(c.fmt, {It(c.v)}), c.want) << c.fmt << " " << c.v;
}

// The G rows follow the rule coded in the oracle test: with p the decimal exponent after rounding
// to d significant digits, a value with 0 <= p <= d is written as F in w-4 columns with d-p
// decimals, followed by four blanks. For example g12.4 of 123.0 has p=3, giving f8.1 "   123.0"
// plus four blanks; 0.05 has p=-1 and goes to E form, and zero is written as if p were 1.
TEST(FormatterWrite, ExponentAndGeneralFields) {
  const RealCase cases[] = {
      {"(e12.5)", 1.0, "  .10000E+01"},
      {"(e12.5)", -123.456, " -.12346E+03"},
      {"(e12.5)", 0.0, "  .00000E+00"},
      {"(e12.5)", -0.0, "  .00000E+00"},
      {"(e12.5)", 1e-5, "  .10000E-04"},
      {"(e12.5)", 1e98, "  .10000E+99"},
      {"(e12.5)", 1e99, "************"},   // exponent 100 needs three digits
      {"(e12.5)", 1e-300, "************"},
      {"(e8.5)", 1.0, "********"},
      {"(e10.2)", 0.125, "   .13E+00"},      // exact half: away from zero
      {"(e10.1)", 2.5, "    .3E+01"},
      {"(e10.1)", -0.25, "   -.3E+00"},
      {"(e11.4)", 9.99996, "  .1000E+02"},  // rounding carries into the exponent
      {"(g12.4)", 123.0, "   123.0    "},
      {"(g12.4)", 0.05, "   .5000E-01"},
      {"(g12.4)", 0.5, "   .5000    "},
      {"(g12.4)", 0.0, "   0.000    "},
      {"(g12.4)", -1234.0, "  -1234.    "},
      {"(g12.4)", 9999.4, "   9999.    "},
      {"(g12.4)", 9999.5, "   .1000E+05"},  // rounds to 10000: beyond 10**4
      {"(g12.4)", 0.099996, "   .1000    "},  // rounds up to 0.1: fixed form
      {"(g12.4)", 0.09994, "   .9994E-01"},
      {"(g10.2)", 1e5, "   .10E+06"},
      {"(g6.4)", 123.0, "******"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_string(c.fmt, {It(c.v)}), c.want) << c.fmt << " " << c.v;
}

// It(s, n) gives a text item a declared length n; the item is cut or blank-padded to n before the
// field applies, so a6 of "AB" with length 4 is "AB  " right-justified in six columns.
TEST(FormatterWrite, TextAndLogicalFields) {
  std::string hello = "HELLO", ab = "AB";
  EXPECT_EQ(fmt_string("(a3)", {It(hello)}), "HEL");
  EXPECT_EQ(fmt_string("(a8)", {It(ab)}), "      AB");
  EXPECT_EQ(fmt_string("(a)", {It(ab, 5)}), "AB   ");       // declared length 5
  EXPECT_EQ(fmt_string("(a,'|')", {It(hello, 3)}), "HEL|");  // declared length 3
  EXPECT_EQ(fmt_string("(a6,'|')", {It(ab, 4)}), "  AB  |");
  EXPECT_EQ(fmt_string("(a)", {It(sv("view"))}), "view");
  // l3 writes T right-justified in three columns; l1 writes F in one column.
  EXPECT_EQ(fmt_string("(l3,l1)", {It(true), It(false)}), "  TF");
  EXPECT_EQ(fmt_string("(1x,l1)", {It(true)}), " T");
}

// ------------------------------------------------------------ format control

struct ControlCase {
  const char* fmt;
  const char* want;
};

// Tn moves to an absolute column and may move back, so later text overwrites earlier text:
// "(a,t2,a)" writes "abc" and then puts Z at column 2. Blanks inside the format, including inside
// a descriptor, are ignored.
TEST(FormatterWrite, SkipsTabsLiteralsAndRecords) {
  std::string a = "ab", b = "cd", t = "abc", z = "Z";
  EXPECT_EQ(fmt_string("(a,3x,a)", {It(a), It(b)}), "ab   cd");
  EXPECT_EQ(fmt_string("(t5,a,t2,a)", {It(a), It(z)}), " Z  ab");
  EXPECT_EQ(fmt_string("(a,t2,a)", {It(t), It(z)}), "aZc");
  // Columns skipped with X at the end of a record produce no trailing blanks; only a later write
  // fills them, as the next row shows.
  EXPECT_EQ(fmt_string("(a,5x)", {It(a)}), "ab");  // columns passed over only
  EXPECT_EQ(fmt_string("(a,5x,'|')", {It(a)}), "ab     |");
  // A doubled quote inside a quoted literal stands for one quote character.
  EXPECT_EQ(fmt_string("('it''s',i2)", {It(1)}), "it's 1");
  EXPECT_EQ(fmt_string("(\"a\"\"b\",i2)", {It(1)}), "a\"b 1");
  EXPECT_EQ(fmt_string("( 1X , I 5 ,F8 . 3 )", {It(12), It(1.5)}), "    12   1.500");
  EXPECT_EQ(fmt_string("(BN,i3)", {It(5)}), "  5");
  // A slash ends the current record with a newline, and a slash as the last item of the format
  // still yields an empty trailing record.
  EXPECT_EQ(fmt_string("(a/a)", {It(a), It(b)}), "ab\ncd");
  EXPECT_EQ(fmt_string("(a,/,a)", {It(a), It(b)}), "ab\ncd");
  EXPECT_EQ(fmt_string("(/a)", {It(a)}), "\nab");
  EXPECT_EQ(fmt_string("(///a,f8.2/)", {It(sv("line")), It(1.5)}), "\n\n\nline    1.50\n");
  EXPECT_EQ(fmt_string("(/)", {}), "\n");
  // An empty format with no items writes nothing.
  EXPECT_EQ(fmt_string("()", {}), "");
  EXPECT_EQ(fmt_string("(' ')", {}), " ");
  // Text after the final parenthesis has no effect.
  EXPECT_EQ(fmt_string("(//a//8(a/)/a/a/))", {It(a), It(b)}), "\n\nab\n\ncd\n");
}

// Output stops at the first data descriptor that finds no item left: a repeat such as 999i5 takes
// only as many items as exist, and literals before that descriptor are still written.
TEST(FormatterWrite, RepeatsAndItemsRunningOut) {
  std::string x = "X";
  EXPECT_EQ(fmt_string("( a,999i5)", {It(x), It(1), It(2), It(3)}), "X    1    2    3");
  EXPECT_EQ(fmt_string("(2(a,i3),a)", {It(sv("a")), It(1), It(sv("b")), It(2), It(sv("c"))}), "a  1b  2c");
  EXPECT_EQ(fmt_string("(3(1x,i2))", {It(1), It(2)}), "  1  2");
  EXPECT_EQ(fmt_string("(3('<',i1))", {It(1)}), "<1<");             // literal before the stop
  EXPECT_EQ(fmt_string("('n=',i3,' m=',i3)", {It(1)}), "n=  1 m=");
  // Nested repeat groups multiply: 2(2(i1,1x)) covers four items.
  EXPECT_EQ(fmt_string("(2(2(i1,1x)))", {It(1), It(2), It(3), It(4)}), "1 2 3 4");
  EXPECT_EQ(fmt_string("(a)", {}), "");
  int32_t v[4] = {1, 2, 3, 4};
  // A span expands into one item per element, so four elements under 999(1x,i7) give four fields.
  EXPECT_EQ(fmt_string("(999(1x,i7))", {It(std::span<const int32_t>(v))}),
            "       1       2       3       4");
  // An empty span supplies no items, so even a huge repeat writes nothing.
  EXPECT_EQ(fmt_string("(9999(i4,1x))", {It(std::span<const int32_t>(v, 0))}), "");
}

// When the format ends with items left, a new record starts and the format resumes at the last
// outermost parenthesised list, or at the start when there is none: 6E12.5 with 13 values gives
// records of 6, 6 and 1 fields.
TEST(FormatterWrite, ReversionGoesBackToTheLastOutermostList) {
  std::vector<double> v(13);
  for (int i = 0; i < 13; ++i) v[static_cast<size_t>(i)] = i + 1;
  std::string out = fmt_string("(6E12.5)", {It(std::span<const double>(v))});
  std::string r1, r2, r3;
  // The expected records are assembled from single-value writes so that they depend on the e12.5
  // field alone.
  for (int i = 1; i <= 6; ++i) r1 += fmt_string("(e12.5)", {It(static_cast<double>(i))});
  for (int i = 7; i <= 12; ++i) r2 += fmt_string("(e12.5)", {It(static_cast<double>(i))});
  r3 = "  .13000E+02";
  EXPECT_EQ(out, r1 + "\n" + r2 + "\n" + r3);
  EXPECT_EQ(r1.substr(0, 24), "  .10000E+01  .20000E+01");

  std::string s[3] = {"x", "yy", "z"};
  // "(a)" has no inner list, so each string of the span reverts to the whole format and lands in a
  // record of its own.
  EXPECT_EQ(fmt_string("(a)", {It(std::span<const std::string>(s))}), "x\nyy\nz");
  // Back to "2(i2)" with its repeat count.
  EXPECT_EQ(fmt_string("(a,2(i2))", {It(sv("h")), It(1), It(2), It(3), It(4), It(5)}), "h 1 2\n 3 4\n 5");
  // A list without a repeat count.
  EXPECT_EQ(fmt_string("(i2,(i3))", {It(1), It(2), It(3)}), " 1  2\n  3");
  // Only outermost lists count: back to "(a,1x)" of the first level.
  EXPECT_EQ(fmt_string("(a,1x,1a,1x,2(a,1x))", {It(sv("r")), It(sv(":")), It(sv("a")), It(sv("b")), It(sv("c"))}),
            "r : a b\nc");
  // After "q" is written and its record ended by the slash, the end of the format starts another
  // record, which gives the empty line; reversion then goes to "(a/)" for "r".
  EXPECT_EQ(fmt_string("((a,2i2/),(a/))", {It(sv("p")), It(1), It(2), It(sv("q")), It(sv("r"))}),
            "p 1 2\nq\n\nr\n");
}

// Each format in the list must compile without error, including a repeat count of 32767 and
// lower-case and upper-case descriptors.
TEST(FormatterWrite, FormatsOfTheSystemCompile) {
  const char* ok[] = {
      "(a15,1x,a1,1x,(i4,1x,i7,1x),26x,i8,1x,i9)",
      "(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2,1x,32767a1)",
      "(a,2i10/2(a,l10/),a,i10/a,f10.2/a,f15.5/ 3(a,i10/))",
      "(///2a//2(2a/),a,i8/2a/a,2f8.2/a,i8/a,i8/                          a,2f8.2/a,i8/a/a//)",
      "((2X,I2,1X,A44,' : ',F8.4))",
      "(//'   Summary (% does not count undefined):')",
      "(8(a,':'), f5.2, ':', f5.2)",
      "(a,i10  )",
      "(/,a,i5,/)",
      "(///3(a/),/,11(a/))",
      "(a,a1,i4.4,a4)",
      "(BN,F40.0)",
      "(/6x, '+', 12('----+'))",
  };
  for (const char* f : ok) EXPECT_TRUE(fmt_detail::compile_format(f).ok) << f;
  // Text shorter than its a6 field is right-justified, and the float 2.0f under f3.1 fills its
  // field exactly.
  EXPECT_EQ(fmt_string("(a6,'@',f3.1)", {It(sv("1abc")), It(2.0f)}), "  1abc@2.0");
}

// Each malformed format makes the write return status 1: an unclosed list, a missing width or
// decimal count, a zero width, a repeat on a literal or on T, and unknown descriptors.
TEST(FormatterWrite, BadFormatsAndMismatchedItemsFail) {
  std::string rec(6, '?');
  const char* bad[] = {"(i5", "i5", "(q5)", "(a,,a)", "(a,)", "(i)", "(f8)", "(f8.)", "(0x)",
                       "('abc)", "(a i5)", "(2'x')", "(2t5)", "(a0)", "((a)"};
  for (const char* f : bad) EXPECT_EQ(fmt_write_internal(rec, f, {It(sv("x"))}), 1) << f;
  // A format that fails to compile yields an empty string from fmt_string.
  EXPECT_EQ(fmt_string("(i5", {It(1)}), "");
  // Lists without fields that would run for ever are refused; modest ones run.
  EXPECT_EQ(fmt_write_internal(rec, "(999999(999999(1x)),i5)", {It(1)}), 1);
  EXPECT_EQ(fmt_write_internal(rec, "(999999(999999()),i5)", {It(1)}), 1);
  // A group without a data descriptor but with a small repeat count is run normally.
  EXPECT_EQ(fmt_string("(/6x, '+', 3('--+'))", {}), "\n      +--+--+--+");
  // No field to take the items: the statement fails after one record.
  EXPECT_EQ(fmt_write_internal(rec, "('abc')", {It(1)}), 1);
  EXPECT_EQ(rec, "abc   ");
  // An item of another kind than its field gives asterisks.
  EXPECT_EQ(fmt_write_internal(rec, "(i5)", {It(1.5f)}), 1);
  EXPECT_EQ(rec, "***** ");
  // An integer under f5.1 gives asterisks, yet the following field is still written.
  EXPECT_EQ(fmt_string("(f5.1,a)", {It(2), It(sv("x"))}), "*****x");
}

// An internal record is the given string: output is blank-padded to its length and must fit in one
// record.
TEST(FormatterWrite, InternalRecordsArePaddedAndHoldOneRecord) {
  std::string rec(10, '?');
  EXPECT_EQ(fmt_write_internal(rec, "(i3)", {It(5)}), 0);
  EXPECT_EQ(rec, "  5       ");
  // A slash asks for a second record, which an internal record cannot hold, so the status is 1 and
  // the first record stays as written.
  EXPECT_EQ(fmt_write_internal(rec, "(i3/i3)", {It(5), It(6)}), 1);
  EXPECT_EQ(rec, "  5       ");
  EXPECT_EQ(fmt_write_internal(rec, "(i3)", {It(5), It(6)}), 1);  // reversion: a second record
  std::string longer = "abcdefghijkl";
  // Text longer than the record is cut at the record length, with status 1.
  EXPECT_EQ(fmt_write_internal(rec, "(a)", {It(longer)}), 1);
  EXPECT_EQ(rec, "abcdefghij");
  std::string five(5, ' ');
  // Leading zeros in the width and decimal count are accepted, so f05.02 acts as f5.2 and fills
  // the five-column record exactly.
  EXPECT_EQ(fmt_write_internal(five, "(f05.02)", {It(3.14159f)}), 0);
  EXPECT_EQ(five, " 3.14");
}

// ------------------------------------------------------------ free-form output

TEST(FormatterFree, OutputWidthsOfNumbers) {
  // Integers: 11 columns, the record's first blank standing before the first value.
  EXPECT_EQ(free_string({It(1), It(-20)}), blanks(11) + "1" + blanks(9) + "-20");
  // Single precision: 7 significant digits in 14 columns, as G14.7.
  EXPECT_EQ(free_string({It(1.0f)}), blanks(3) + "1.000000" + blanks(4));
  // Each float takes 15 columns: one blank, then G14.7, whose fixed form is f10.6 followed by four
  // blanks.
  EXPECT_EQ(free_string({It(0.1f)}), blanks(3) + ".1000000" + blanks(4));
  EXPECT_EQ(free_string({It(3.14159265f)}), blanks(3) + "3.141593" + blanks(4));
  EXPECT_EQ(free_string({It(1234567.0f)}), blanks(3) + "1234567." + blanks(4));
  // 1e7f has a decimal exponent of 8, above the 7 significant digits, so the E form ".1000000E+08"
  // is right-justified in 14 columns.
  EXPECT_EQ(free_string({It(1e7f)}), blanks(3) + ".1000000E+08");
  EXPECT_EQ(free_string({It(-2.5e-5f)}), blanks(2) + "-.2500000E-04");
  EXPECT_EQ(free_string({It(0.0f)}), blanks(3) + "0.000000" + blanks(4));
  EXPECT_EQ(free_string({It(-0.0f)}), blanks(3) + "0.000000" + blanks(4));
  // Double precision: 15 significant digits in 23 columns, exponent letter D.
  EXPECT_EQ(free_string({It(1.0)}), blanks(4) + "1.00000000000000" + blanks(4));
  // Each double takes 24 columns: one blank, then G23.15, whose fixed form is f19.14 followed by
  // four blanks.
  EXPECT_EQ(free_string({It(0.1)}), blanks(4) + ".100000000000000" + blanks(4));
  EXPECT_EQ(free_string({It(3.141592653589793)}), blanks(4) + "3.14159265358979" + blanks(4));
  EXPECT_EQ(free_string({It(1e15)}), blanks(4) + ".100000000000000D+16");
  // An exponent of 301 needs three digits, and the field widens for it instead of turning into
  // asterisks.
  EXPECT_EQ(free_string({It(-1e300)}), blanks(2) + "-.100000000000000D+301");
  EXPECT_EQ(free_string({It(0.0)}), blanks(4) + "0.00000000000000" + blanks(4));
  // A blank before every number and logical; text as it is.
  EXPECT_EQ(free_string({It(sv("x=")), It(5), It(true)}), " x=" + blanks(11) + "5 T");
  // Text items are joined without separators after the record's opening blank; "c" with declared
  // length 3 adds two blanks.
  EXPECT_EQ(free_string({It(sv("a")), It(sv("b")), It(std::string("c"), 3)}), " abc  ");
  // With no items, free output is the record's single leading blank.
  EXPECT_EQ(free_string({}), " ");
}

// Each integer takes 12 columns, so six fill 72 columns and a seventh would pass column 80; it
// starts a new record with its own leading blank.
TEST(FormatterFree, RecordsHoldAtMostEightyCharacters) {
  int32_t v[7] = {1, 2, 3, 4, 5, 6, 7};
  std::string out = free_string({It(std::span<const int32_t>(v))});
  std::string r1;
  for (int i = 1; i <= 6; ++i) r1 += blanks(11) + std::to_string(i);
  EXPECT_EQ(out, r1 + "\n" + blanks(11) + "7");
  // Floats take 15 columns, so five fill 75 and the sixth goes to a second record.
  float f[6] = {1, 1, 1, 1, 1, 1};
  std::string fo = free_string({It(std::span<const float>(f))});
  std::string one = blanks(3) + "1.000000" + blanks(4);
  std::string five = one;
  // Each appended piece is a blank plus the 14-column field, which equals the string one itself;
  // the size check below confirms 75.
  for (int i = 0; i < 4; ++i) five += " " + one.substr(1);
  EXPECT_EQ(five.size(), 75u);
  EXPECT_EQ(fo, five + "\n" + one);
  // Text that does not fit is split across records: after the " ab" record, each record holds its
  // leading blank and at most 79 characters.
  std::string long_text(100, 'x');
  EXPECT_EQ(free_string({It(sv("ab")), It(long_text)}),
            " ab\n " + std::string(79, 'x') + "\n " + std::string(21, 'x'));
}

// ------------------------------------------------------------ formatted input

TEST(FormatterRead, IntegerFields) {
  // Record text, format, expected status and expected value; the item starts at 99, so a failed
  // read shows that the value was left alone.
  struct Case {
    const char* rec;
    const char* fmt;
    int status;
    int32_t want;
  };
  // Blanks inside a numeric field are ignored, and a field past the end of the record reads as
  // blanks, which gives zero. A field wider than the digits reads only its own columns, as with i3
  // of "12345", and a value one above INT32_MAX fails instead of wrapping.
  const Case cases[] = {
      {" 1 2 ", "(i5)", 0, 12},
      {"     ", "(i5)", 0, 0},
      {"", "(i5)", 0, 0},           // past the end of the record: blanks
      {"  -12", "(i5)", 0, -12},
      {"+5", "(i3)", 0, 5},
      {"- 3", "(i3)", 0, -3},
      {"12345", "(i3)", 0, 123},
      {"1a", "(i5)", 1, 99},
      {"1.0", "(i5)", 1, 99},
      {"  -  ", "(i5)", 1, 99},
      {"1-2", "(i3)", 1, 99},
      {"2147483647", "(i10)", 0, 2147483647},
      {"2147483648", "(i10)", 1, 99},
      {"-2147483648", "(i11)", 0, INT_MIN},
      {"xx 7", "(2x,i2)", 0, 7},
      {"xx 7", "(t3,i2)", 0, 7},
      {"ab 7", "('ab',i2)", 0, 7},
      {" 1 2 ", "(BN,i5)", 0, 12},
  };
  // The status and the stored value are both checked, with the record and format in the failure
  // message.
  for (const auto& c : cases) {
    int32_t v = 99;
    EXPECT_EQ(fmt_read_internal(c.rec, c.fmt, {It(v)}), c.status) << c.rec << " " << c.fmt;
    EXPECT_EQ(v, c.want) << c.rec << " " << c.fmt;
  }
}

TEST(FormatterRead, RealFields) {
  struct Case {
    const char* rec;
    const char* fmt;
    int status;
    double want;
  };
  // Without a decimal point in the field, the last d digits are taken as decimals ("  123" under
  // f5.2 is 1.23), and a point in the field overrides d. The exponent may be E, D, e or d, or a
  // bare sign; an exponent beyond the double range fails, while a tiny one gives 0.
  const Case cases[] = {
      {"  123", "(f5.2)", 0, 1.23},
      {"  1.5", "(f5.2)", 0, 1.5},
      {"     ", "(f5.2)", 0, 0.0},
      {" 1 . 5", "(f6.2)", 0, 1.5},
      {"-.5", "(f5.0)", 0, -0.5},
      {" 1E2 ", "(f5.2)", 0, 1.0},    // implied decimals apply to the digits
      {"1.5E2", "(f5.2)", 0, 150.0},
      {"-1.5D+2", "(f8.3)", 0, -150.0},
      {"1.5d-2", "(f8.3)", 0, 0.015},
      {"1.5-2", "(f6.0)", 0, 0.015},  // a signed exponent without letter
      {"2.5+1", "(f6.0)", 0, 25.0},
      {" .12346E+03", "(e12.5)", 0, 123.46},
      {"  12.5", "(g6.1)", 0, 12.5},
      {"12.5", "(BN,F40.0)", 0, 12.5},
      {"3", "(BN,F40.0)", 0, 3.0},
      {"1.5abc", "(f8.0)", 1, 99.0},
      {"abc", "(f5.2)", 1, 99.0},
      {"1.5e", "(f5.0)", 1, 99.0},
      {"1.2.3", "(f5.0)", 1, 99.0},
      {"-", "(f5.0)", 1, 99.0},
      {".", "(f5.0)", 1, 99.0},
      {"1e999", "(f5.0)", 1, 99.0},
      {"1e-999", "(f6.0)", 0, 0.0},
  };
  // Every case starts from 99.0 so that a failed read can be told from a stored value.
  for (const auto& c : cases) {
    double v = 99.0;
    EXPECT_EQ(fmt_read_internal(c.rec, c.fmt, {It(v)}), c.status) << c.rec << " " << c.fmt;
    EXPECT_EQ(v, c.want) << c.rec << " " << c.fmt;
  }
  // Single precision items get the nearest single-precision value.
  float f = 0;
  // The decimal text is converted directly to the nearest float: 16777217 lies midway between the
  // floats 16777216 and 16777218, and the float with the even significand, 16777216, is chosen.
  EXPECT_EQ(fmt_read_internal("0.1", "(f10.0)", {It(f)}), 0);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(fmt_read_internal("16777217", "(f10.0)", {It(f)}), 0);
  EXPECT_EQ(f, 16777216.0f);
  // 1e50 is above the float range, so the read fails, while 1e-50 underflows to zero with success.
  EXPECT_EQ(fmt_read_internal("1e50", "(f10.0)", {It(f)}), 1);
  EXPECT_EQ(fmt_read_internal("1e-50", "(f10.0)", {It(f)}), 0);
  EXPECT_EQ(f, 0.0f);
}

TEST(FormatterRead, LogicalAndTextFields) {
  struct LCase {
    const char* rec;
    int status;
    bool want;
  };
  // Leading blanks and an optional point come before T or F, and the rest of the field is ignored;
  // a blank field, a digit or another letter fails and keeps the item's value.
  const LCase lcases[] = {{" .t", 0, true}, {"F", 0, false}, {"  true", 0, true}, {" .False.", 0, false},
                          {"  x", 1, true}, {"   ", 1, true}, {"1", 1, true}};
  for (const auto& c : lcases) {
    bool v = true;
    EXPECT_EQ(fmt_read_internal(c.rec, "(l8)", {It(v)}), c.status) << c.rec;
    EXPECT_EQ(v, c.want) << c.rec;
  }
  std::string s3 = "???", s5 = "?????", s4 = "????";
  // A field wider than the item keeps its rightmost characters: a8 into a 3-character item gives
  // "FGH".
  EXPECT_EQ(fmt_read_internal("ABCDEFGH", "(a8)", {It(s3)}), 0);
  EXPECT_EQ(s3, "FGH");
  // A field narrower than the item is stored on the left and blank-padded: "XY" plus three blanks.
  EXPECT_EQ(fmt_read_internal("XYZ", "(a2)", {It(s5)}), 0);
  EXPECT_EQ(s5, "XY   ");
  // A plain "a" uses the item's own length; columns past the end of the record read as blanks.
  EXPECT_EQ(fmt_read_internal("ab", "(a)", {It(s4)}), 0);
  EXPECT_EQ(s4, "ab  ");
  EXPECT_EQ(fmt_read_internal("ABCDE", "(a6)", {It(s4)}), 0);  // rightmost 4 of "ABCDE "
  EXPECT_EQ(s4, "CDE ");
  // It(grown, 5) gives the empty string a declared length of 5, and it is resized to hold the five
  // characters read after skipping six columns.
  std::string grown;
  EXPECT_EQ(fmt_read_internal("HELLO WORLD", "(6x,a)", {It(grown, 5)}), 0);
  EXPECT_EQ(grown, "WORLD");
  // A string_view cannot receive text, so reading into one fails with status 1.
  std::string_view view = "x";
  EXPECT_EQ(fmt_read_internal("abc", "(a)", {It(view)}), 1);
}

TEST(FormatterRead, StatusKeepsItemsReadBeforeAFailure) {
  int32_t a = 7, b = 8;
  // The first item is read before the second field fails on "x", and the second item keeps its old
  // value.
  EXPECT_EQ(fmt_read_internal("  1  x", "(2i3)", {It(a), It(b)}), 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  // A second record of an internal record: the end of the data.
  a = 7, b = 8;
  // The slash asks for a second record, which an internal record does not have, so the status is
  // -1 and only the first item is set.
  EXPECT_EQ(fmt_read_internal("1", "(i1/i1)", {It(a), It(b)}), -1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  // Reversion for the second item also needs a new record and gives the end status.
  EXPECT_EQ(fmt_read_internal("12", "(i1)", {It(a), It(b)}), -1);
  float x = 5;
  // A float given to an integer field fails and leaves the float unchanged.
  EXPECT_EQ(fmt_read_internal("1", "(i1)", {It(x)}), 1);  // an item of another kind
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(fmt_read_internal("1", "(i1", {It(a)}), 1);
}

TEST(FormatterRead, UnitReadsTakeAsManyRecordsAsTheFormatNeeds) {
  // The unit is connected to a fresh file in a temporary directory, so the test does not depend on
  // files left by other runs.
  std::string dir = trv_test::temp_dir("fmt_read");
  std::string f = dir + "/in.txt";
  trv_test::write_file(f, " 1 2 9 9\n 3 4\nline two\r\n5\n");
  ASSERT_EQ(unit_open(40, f, UnitStatus::Old, UnitAccess::Sequential, true), 0);
  int32_t v[4] = {};
  // Record one gives 1 and 2; reversion then starts the next record, so the remaining "9 9" are
  // skipped and 3 and 4 come from " 3 4".
  EXPECT_EQ(fmt_read(40, "(2i2)", {It(std::span<int32_t>(v))}), 0);  // reversion: next record
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[3], 4);
  std::string s(8, ' ');
  int32_t n = 0;
  // "line two" fills the 8-character item exactly, which shows that the carriage return of the
  // CRLF line end is dropped and not read into the text; the slash then moves to "5".
  EXPECT_EQ(fmt_read(40, "(a/i1)", {It(s), It(n)}), 0);
  EXPECT_EQ(s, "line two");
  EXPECT_EQ(n, 5);
  // No records remain, so the read returns the end status.
  EXPECT_EQ(fmt_read(40, "(a)", {It(s)}), -1);  // end of data
  unit_close(40);
  // After unit_close the unit is no longer connected and a read fails with status 1.
  EXPECT_EQ(fmt_read(40, "(a)", {It(s)}), 1);   // not connected

  trv_test::write_file(f, "1\n");
  ASSERT_EQ(unit_open(40, f, UnitStatus::Old, UnitAccess::Sequential, true), 0);
  int32_t a = 7, b = 8;
  // The file holds a single record, so the slash reaches the end of the file: the first item is
  // set and the second keeps its value.
  EXPECT_EQ(fmt_read(40, "(i1/i1)", {It(a), It(b)}), -1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  unit_close(40);
}

TEST(FormatterRead, AtomRecordRoundTrip) {
  // The format lays out fixed columns of a coordinate record; the record is written and then read
  // back under the same format, and the fields are compared with what was written.
  const char* fmt = "(a6,i5,1x,a4,a1,a3,1x,a1,a4,a1,3x,3f8.3,2f6.2)";
  std::string rec = fmt_string(fmt, {It(sv("ATOM  ")), It(17), It(sv(" CA ")), It(sv(" ")), It(sv("GLY")),
                                     It(sv("A")), It(sv("  12")), It(sv(" ")), It(-1.25f), It(10.5f),
                                     It(0.125f), It(1.0f), It(20.0f)});
  EXPECT_EQ(rec, "ATOM     17  CA  GLY A  12      -1.250  10.500    .125  1.00 20.00");
  std::string rt(6, ' '), an(4, ' '), alt(1, ' '), rn(3, ' '), ch(1, ' '), num(4, ' '), ins(1, ' ');
  int32_t serial = 0;
  float xyz[3] = {}, occ = 0, b = 0;
  // A span of three floats takes the three f8.3 fields under 3f8.3.
  EXPECT_EQ(fmt_read_internal(rec, fmt,
                              {It(rt), It(serial), It(an), It(alt), It(rn), It(ch), It(num), It(ins),
                               It(std::span<float>(xyz)), It(occ), It(b)}),
            0);
  EXPECT_EQ(serial, 17);
  EXPECT_EQ(an, " CA ");
  EXPECT_EQ(rn, "GLY");
  EXPECT_EQ(num, "  12");
  EXPECT_EQ(xyz[0], -1.25f);
  EXPECT_EQ(xyz[2], 0.125f);
  EXPECT_EQ(b, 20.0f);
}

// ------------------------------------------------------------ free-form input

TEST(FormatterFree, InputNullsRepeatsAndSlash) {
  int32_t a = 7, b = 8, c = 9;
  // Between the commas of "1, ,3" there is only a blank, which is a null value: the second item
  // keeps its old value.
  EXPECT_EQ(free_read_internal("1, ,3", {It(a), It(b), It(c)}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 3);
  a = 7, b = 8, c = 9;
  // "2*5" assigns 5 to two items, and the slash ends the statement, so the third item is left
  // alone.
  EXPECT_EQ(free_read_internal("2*5/", {It(a), It(b), It(c)}), 0);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 9);
  a = 7, b = 8, c = 9;
  // A leading comma makes the first value a null.
  EXPECT_EQ(free_read_internal(",5", {It(a), It(b)}), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 5);
  // "2*" followed by a blank is two nulls, so only the third item changes.
  EXPECT_EQ(free_read_internal("2* 4", {It(a), It(b), It(c)}), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 4);
  // Two commas in a row give one null, so "1,,,4" has two nulls between 1 and 4; the item list
  // names c twice, and the second c receives the 4.
  EXPECT_EQ(free_read_internal("1,,,4", {It(a), It(b), It(c), It(c)}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(free_read_internal("  10 , 20  30", {It(a), It(b), It(c)}), 0);
  EXPECT_EQ(a + b + c, 60);
  float f[3] = {};
  // A repeat count of 3 fills all three elements of the span with 1.5.
  EXPECT_EQ(free_read_internal("3*1.5", {It(std::span<float>(f))}), 0);
  EXPECT_EQ(f[0] + f[1] + f[2], 4.5f);
  float x = 0;
  // A repeat count larger than the remaining items is accepted; the extra copies are not used.
  EXPECT_EQ(free_read_internal("3*2", {It(x)}), 0);
  EXPECT_EQ(x, 2.0f);
  // Reading stops once the items are filled, so the text after the value is never parsed.
  EXPECT_EQ(free_read_internal("-.5 rest", {It(x)}), 0);
  EXPECT_EQ(x, -0.5f);
  double d = 0;
  EXPECT_EQ(free_read_internal("1.5d2", {It(d)}), 0);
  EXPECT_EQ(d, 150.0);
  // The slash ends the statement before "8", so b keeps 20 from the previous statement.
  EXPECT_EQ(free_read_internal("7/8", {It(a), It(b)}), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 20);
}

TEST(FormatterFree, InputTextLogicalsAndErrors) {
  std::string s[4] = {"", "", "", ""};
  // Each string takes the declared length 6; quoted text may contain blanks and doubled quotes,
  // and unquoted text ends at a blank, comma or slash.
  EXPECT_EQ(free_read_internal("'it''s' \"a b\" plain,x/", {It(std::span<std::string>(s), 6)}), 0);
  EXPECT_EQ(s[0], "it's  ");
  EXPECT_EQ(s[1], "a b   ");
  EXPECT_EQ(s[2], "plain ");
  EXPECT_EQ(s[3], "x     ");
  std::string cut;
  // Text longer than the declared length is cut to it.
  EXPECT_EQ(free_read_internal("abcdefgh", {It(cut, 3)}), 0);
  EXPECT_EQ(cut, "abc");
  bool l[4] = {};
  // Logical values accept forms with and without points and either case, as in ".TRUE." and
  // ".false".
  EXPECT_EQ(free_read_internal(".TRUE. f t .false", {It(std::span<bool>(l))}), 0);
  EXPECT_TRUE(l[0]);
  EXPECT_FALSE(l[1]);
  EXPECT_TRUE(l[2]);
  EXPECT_FALSE(l[3]);
  int32_t a = 7, b = 8;
  // A real in the text cannot be stored in an integer item, so the status is positive and the item
  // keeps 7.
  EXPECT_GT(free_read_internal("1.5", {It(a)}), 0);
  EXPECT_EQ(a, 7);
  float x = 3;
  EXPECT_GT(free_read_internal("abc", {It(x)}), 0);
  EXPECT_GT(free_read_internal("1.5abc", {It(x)}), 0);
  // Quoted text is not a number, and a zero repeat count is refused, so x still holds 3 after all
  // four failures.
  EXPECT_GT(free_read_internal("'1.5'", {It(x)}), 0);
  EXPECT_GT(free_read_internal("0*5", {It(x)}), 0);
  EXPECT_EQ(x, 3.0f);
  bool t = false;
  EXPECT_GT(free_read_internal("yes", {It(t)}), 0);
  // The end of the text before all items: the end status, earlier items kept.
  EXPECT_LT(free_read_internal("4", {It(a), It(b)}), 0);
  // After "4" the text ends before b is read, so a is set and b keeps 8.
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 8);
  EXPECT_LT(free_read_internal("", {It(a)}), 0);
}

TEST(FormatterFree, UnitInputRunsOverRecordsAndEachStatementStartsANewOne) {
  std::string dir = trv_test::temp_dir("free_read");
  std::string f = dir + "/in.txt";
  // The records are "1 2", an empty record, "3 99", "4,", ",6" and "7 8".
  trv_test::write_file(f, "1 2\n\n3 99\n4,\n,6\n7 8\n");
  ASSERT_EQ(unit_open(41, f, UnitStatus::Old, UnitAccess::Sequential, true), 0);
  int32_t v[3] = {};
  // A statement reads across records until its items are filled: 1 and 2, then the empty record,
  // then 3.
  EXPECT_EQ(free_read(41, {It(std::span<int32_t>(v))}), 0);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);  // the empty record separates; 99 is skipped with its record
  int32_t a = 0, b = 5, c = 0;
  // The trailing comma of "4," and the leading comma of ",6" surround one null, so b keeps 5.
  EXPECT_EQ(free_read(41, {It(a), It(b), It(c)}), 0);  // "4," then ",6": a null between
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 6);
  // "7 8" fills two items, then the end of the file gives a negative status and c keeps 6 from
  // before.
  EXPECT_LT(free_read(41, {It(a), It(b), It(c)}), 0);  // 7 8 and the end of the file
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 6);
  unit_close(41);

  // Replace reopens the same path as a new file; free output starts its record with a blank, while
  // formatted output does not.
  ASSERT_EQ(unit_open(41, f, UnitStatus::Replace, UnitAccess::Sequential, true), 0);
  EXPECT_EQ(free_write(41, {It(sv("n =")), It(3)}), 0);
  EXPECT_EQ(fmt_write(41, "(a,f6.2)", {It(sv("x")), It(0.5)}), 0);
  unit_close(41);
  EXPECT_EQ(trv_test::read_file(f), " n =" + blanks(11) + "3\nx   .50\n");
}

// ------------------------------------------------------------ unformatted

TEST(FormatterUnformatted, RecordsAreItemBytesInOrderAndReadBack) {
  std::string dir = trv_test::temp_dir("unf");
  std::string f = dir + "/u.bin";
  // The final argument is false for this binary unit, where the text units above pass true.
  ASSERT_EQ(unit_open(42, f, UnitStatus::Replace, UnitAccess::Sequential, false), 0);
  int32_t three[3] = {1, -2, 70000};
  EXPECT_EQ(unf_write(42, {It(std::span<const int32_t>(three))}), 0);
  EXPECT_EQ(unf_write(42, {It(1), It(1.0f), It(1.0), It(true), It(std::string("ab"), 4)}), 0);
  unit_close(42);
  std::string bytes = trv_test::read_file(f);
  // Expected file bytes for the two records, compared one by one below.
  const unsigned char want[] = {
      12, 0, 0, 0, 1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 0x70, 0x11, 0x01, 0, 12, 0, 0, 0,
      24, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 1, 0, 0, 0, 'a', 'b', ' ', ' ',
      24, 0, 0, 0};
  ASSERT_EQ(bytes.size(), sizeof want);
  // The byte index is streamed into the message so the first differing byte is shown.
  for (size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[i]), want[i]) << i;

  ASSERT_EQ(unit_open(42, f, UnitStatus::Old, UnitAccess::Sequential, false), 0);
  int32_t back[3] = {};
  EXPECT_EQ(unf_read(42, {It(std::span<int32_t>(back))}), 0);
  EXPECT_EQ(back[2], 70000);
  EXPECT_EQ(back[1], -2);
  int32_t i = 0;
  float x = 0;
  double d = 0;
  bool l = false;
  std::string s;
  // A single record holding items of five kinds reads back in the order written, including the
  // declared length of the string.
  EXPECT_EQ(unf_read(42, {It(i), It(x), It(d), It(l), It(s, 4)}), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(l);
  EXPECT_EQ(s, "ab  ");
  EXPECT_LT(unf_read(42, {It(i)}), 0);  // end of file
  // A record shorter than the items: the leading items are set, the status is positive.
  unit_rewind(42);
  int32_t four[4] = {9, 9, 9, 9};
  // Four integers are asked from a record that holds three: the first three are set, the fourth
  // keeps 9 and the status is positive.
  EXPECT_GT(unf_read(42, {It(std::span<int32_t>(four))}), 0);
  EXPECT_EQ(four[2], 70000);
  EXPECT_EQ(four[3], 9);
  unit_close(42);
}

// ------------------------------------------------------------ rounding oracle

// Compares F, E and G output for many values against exact decimal arithmetic
// done by Python's decimal module (halves away from zero = ROUND_HALF_UP).
TEST(FormatterOracle, RoundingMatchesExactDecimalArithmetic) {
  // Without python3 and its decimal module there is no reference to compare with, so the test is
  // skipped instead of failing.
  if (!trv_test::python_has("decimal")) GTEST_SKIP() << "python3 not available";
  // A fixed seed makes every run produce the same values.
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> uni(1.0, 10.0);
  std::vector<double> vals;
  for (int i = 0; i < 600; ++i) {
    // k spans -8 to 12, so magnitudes range from about 1e-8 to about 1e13.
    int k = static_cast<int>(gen() % 21) - 8;
    double x = uni(gen) * std::pow(10.0, k);
    if (gen() & 1) x = -x;
    vals.push_back(x);
  }
  for (int i = 0; i < 600; ++i) {  // dyadic values: many exact halves
    // Integers divided by powers of two up to 2^11 are exact in binary, and many end in an exact
    // half at some decimal place, which tests rounding away from zero.
    double x = static_cast<double>(gen() % 200000) / static_cast<double>(1u << (gen() % 12));
    vals.push_back((gen() & 1) ? -x : x);
  }
  for (int i = 0; i < 300; ++i) {  // large dyadic values
    double x = static_cast<double>(gen() % (uint64_t{1} << 46)) / static_cast<double>(1u << (gen() % 13));
    vals.push_back((gen() & 1) ? -x : x);
  }
  for (int i = 0; i < 300; ++i) {  // decimal near-halves such as 2.675
    int m = static_cast<int>(gen() % 5);
    // Values such as 1234.5/100 are not exact in binary, so they fall just above or just below the
    // decimal half and must round by their exact value.
    double x = (static_cast<double>(gen() % 100000) + 0.5) / std::pow(10.0, m);
    vals.push_back(x);
  }
  // Doubles that hold float values carry short binary significands.
  for (int i = 0; i < 300; ++i) vals.push_back(static_cast<double>(static_cast<float>(uni(gen) * 100.0)));
  // Zero, the G boundary where rounding reaches 10**4, and a value near the 0.1 boundary are added
  // by hand.
  vals.push_back(0.0);
  vals.push_back(9999.5);
  vals.push_back(0.09995);

  std::ostringstream data;
  char hex[64];
  for (size_t i = 0; i < vals.size(); ++i) {
    double x = vals[i];
    // The decimal count cycles through 0 to 12 and the significant digits through 1 to 8, so each
    // value is tried with varied widths.
    int d = static_cast<int>(i % 13);
    int sd = 1 + static_cast<int>(i % 8);
    // %a prints the double in hexadecimal, exactly, so Python rebuilds the identical value with
    // float.fromhex.
    std::snprintf(hex, sizeof hex, "%a", x);
    std::string fmtf = "(f24." + std::to_string(d) + ")";
    std::string fmte = "(e16." + std::to_string(sd) + ")";
    std::string fmtg = "(g16." + std::to_string(sd) + ")";
    // Each line holds the hex value, d, sd and the F, E and G outputs, separated by bars.
    data << hex << "|" << d << "|" << sd << "|" << fmt_string(fmtf, {It(x)}) << "|"
         << fmt_string(fmte, {It(x)}) << "|" << fmt_string(fmtg, {It(x)}) << "\n";
  }
  std::string dir = trv_test::temp_dir("fmt_oracle");
  trv_test::write_file(dir + "/cases.txt", data.str());
  // The script applies ROUND_HALF_UP with 1000-digit precision: fixed() drops the minus of a value
  // that rounds to zero and drops the leading zero when the first decimal is non-zero or the field
  // lacks room, sig() re-rounds when rounding carries into a new digit, expo() gives asterisks for
  // an exponent beyond 99, and general() chooses F or E by the rounded exponent. The script prints
  // the number of mismatching lines.
  trv_test::write_file(dir + "/oracle.py", R"PY(
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 1000
def fixed(x, w, d):
    D = Decimal(x)
    q = abs(D).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    neg = D < 0 and q != 0
    s = format(q, 'f')
    if d == 0:
        s += '.'
    elif s.startswith('0.'):
        if s[2] != '0' or len(s) + neg > w:
            s = s[1:]
    t = ('-' if neg else '') + s
    return '*' * w if len(t) > w else t.rjust(w)
def sig(x, n):
    D = abs(Decimal(x))
    e = D.adjusted()
    q = D.quantize(Decimal(1).scaleb(e - n + 1), rounding=ROUND_HALF_UP)
    if q.adjusted() > e:
        e += 1
        q = D.quantize(Decimal(1).scaleb(e - n + 1), rounding=ROUND_HALF_UP)
    return str(int(q.scaleb(n - 1 - e))), e + 1
def expo(x, w, d):
    D = Decimal(x)
    digits, p = ('0' * d, 0) if D == 0 else sig(x, d)
    if abs(p) > 99:
        return '*' * w
    t = ('-' if D < 0 else '') + '.' + digits + 'E' + ('-' if p < 0 else '+') + '%02d' % abs(p)
    return '*' * w if len(t) > w else t.rjust(w)
def general(x, w, d):
    k = 1
    if x != 0:
        digits, p = sig(x, d)
        if p < 0 or p > d:
            return expo(x, w, d)
        k = p
    f = fixed(x, w - 4, d - k)
    return '*' * w if '*' in f else f + '    '
bad = 0
for line in open(sys.argv[1]):
    h, d, sd, f, e, g = line.rstrip('\n').split('|')
    x = float.fromhex(h)
    want = (fixed(x, 24, int(d)), expo(x, 16, int(sd)), general(x, 16, int(sd)))
    if want != (f, e, g):
        bad += 1
        if bad < 20:
            print(repr(x), want, (f, e, g))
print('mismatches', bad)
)PY");
  int status = 0;
  // run_capture returns the script's output and stores its exit status.
  std::string out = trv_test::run_capture("/usr/bin/python3 " + dir + "/oracle.py " + dir + "/cases.txt", &status);
  EXPECT_EQ(status, 0);
  // The only output expected is a mismatch count of zero, so any differing line is printed and
  // fails the test.
  EXPECT_EQ(out, "mismatches 0\n");
}

// Each field is read twice, by fmt_read_internal under an f<width>.<d> format built from the
// field's length and by read_real_field, and the two statuses must match.
TEST(Formatter, ARealFieldReadsAsTheFormattedRead) {
  // Field by field, the same value to the bit and the same refusals as the
  // edit descriptor inside a format.
  const struct {
    const char* field;
    int d;
  } cases[] = {{"  12.345", 3}, {" -12.345", 3}, {"   12345", 3}, {"    -0.0", 3}, {"        ", 3}, {"1.5E+03 ", 3},
               {"  1 2.5 ", 3}, {"  12.3x5", 3}, {"   -.   ", 3}, {"  1.0D2 ", 3}, {"999999.9", 3}, {" 1.00", 2},
               {"  -.5", 2},     {"  abc", 2},    {"1e+99 ", 2},    {" 0.00", 2},    {"  +7.25 ", 3}};
  for (const auto& c : cases) {
    // The width is the field's own length, so the format reads the whole field and nothing more.
    const std::string format = "(f" + std::to_string(std::string_view(c.field).size()) + "." + std::to_string(c.d) + ")";
    float want = 0.5f, got = 0.5f;
    const int st_want = fmt_read_internal(c.field, format, {It(want)});
    const int st_got = read_real_field(c.field, c.d, got);
    EXPECT_EQ(st_got, st_want) << c.field;
    if (st_want == 0) {
      // memcmp compares the bits, so a -0.0 against a 0.0 would be caught, which == would not
      // catch.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.field << " " << got << " " << want;
    }
  }
}

// Each field goes to read_unbroken_real_field with blank set to true beforehand, so on success
// blank must be true only for a field of blanks alone.
TEST(Formatter, AnUnbrokenRealFieldIsTheRealFieldWithoutInnerBlanks) {
  // The same value and refusals as the real field, but for a blank between
  // two of the number's characters, which refuses the field; an all-blank
  // field is told apart.
  const struct {
    const char* field;
    int d;
    bool inner_blank;
  } cases[] = {{"  12.345", 3, false}, {" -12.345", 3, false}, {"   12345", 3, false}, {"    -0.0", 3, false},
               {"        ", 3, false}, {"1.5E+03 ", 3, false}, {"  1 2.5 ", 3, true},  {"  12.3x5", 3, false},
               {"   -.   ", 3, false}, {"  1.0D2 ", 3, false}, {"999999.9", 3, false}, {" 1.00", 2, false},
               {"  -.5", 2, false},    {"  abc", 2, false},    {"1e+99 ", 2, false},   {" 0.00", 2, false},
               {"  +7.25 ", 3, false}, {"-  1.5  ", 3, true},  {"1.5E 3  ", 3, true},  {"1.5 E3  ", 3, true},
               {"-1.4    ", 3, false}, {"  82  19", 3, true},  {"1 .00", 2, true},     {"8 .15", 2, true},
               {"   3    ", 3, false}, {"\t12.5   ", 3, false}};
  for (const auto& c : cases) {
    float want = 0.5f, got = 0.5f;
    const int st_want = read_real_field(c.field, c.d, want);
    bool blank = true;
    const int st_got = read_unbroken_real_field(c.field, c.d, got, blank);
    // A field with a blank between characters of the number must give 1; any other field must give
    // the status that read_real_field gives.
    EXPECT_EQ(st_got, c.inner_blank ? 1 : st_want) << c.field;
    if (st_got == 0) {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.field << " " << got << " " << want;
      // blank is compared only after a successful read.
      EXPECT_EQ(blank, trim(c.field).empty()) << c.field;
    }
  }
}

TEST(Formatter, ShortRealFieldsAreTheCorrectlyRoundedFloat) {
  // Fields of up to seven digits with a point anywhere (and with an implied
  // point) give the float that the full conversion of their digits gives.
  std::mt19937 gen(20261215);
  // Up to seven digits, a point placed up to ten digits from the right, and up to three leading
  // blanks.
  std::uniform_int_distribution<int> digits(1, 9999999), shift(0, 10), width(0, 3);
  for (int t = 0; t < 200000; ++t) {
    const int n = digits(gen), k = shift(gen);
    std::string text = std::to_string(n);
    while (static_cast<int>(text.size()) <= k) text.insert(text.begin(), '0');
    std::string field = text;
    if (k > 0) field.insert(field.end() - k, '.');
    if (t % 2) field.insert(field.begin(), '-');
    field.insert(0, static_cast<size_t>(width(gen)), ' ');
    const std::string exact = text + "e-" + std::to_string(k);
    float want = 0.0f;
    // from_chars gives the correctly rounded float for the exact decimal text, which serves as the
    // reference.
    ASSERT_EQ(std::from_chars(exact.data(), exact.data() + exact.size(), want).ec, std::errc());
    if (t % 2) want = -want;
    float got = 0.0f, implied = 0.0f;
    // With d=0 the point in the field decides the value.
    ASSERT_EQ(fmt_detail::parse_real(field, 0, got), 0) << field;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << field;
    // The same digits without a point, the point implied k places from the right.
    std::string bare = (t % 2 ? "-" : "") + text;
    // The same digits without a point, given k as the implied decimal count, must give the same
    // float.
    ASSERT_EQ(fmt_detail::parse_real(bare, k, implied), 0) << bare;
    EXPECT_EQ(std::memcmp(&implied, &want, sizeof implied), 0) << bare << " " << k;
    // Powers of ten upwards: an exponent letter.
    const std::string up = std::to_string(n) + "E+" + std::to_string(k), up_exact = std::to_string(n) + "e" + std::to_string(k);
    float up_want = 0.0f, up_got = 0.0f;
    ASSERT_EQ(std::from_chars(up_exact.data(), up_exact.data() + up_exact.size(), up_want).ec, std::errc());
    ASSERT_EQ(fmt_detail::parse_real(up, 0, up_got), 0) << up;
    EXPECT_EQ(std::memcmp(&up_got, &up_want, sizeof up_got), 0) << up;
  }
}

// append_text_field, append_int_field and append_fixed_field each append to the string and must
// give exactly what the matching a, i and f descriptor writes.
TEST(Formatter, FieldsAppendedAsTheEditDescriptorsWriteThem) {
  // Text cut or blank-filled on the left, integers and fixed-point numbers
  // with their rounding and asterisks: the same characters as the format.
  for (const char* t : {"", "A", "CA", "ALA", "LONGER", "  x "}) {
    for (int w : {1, 3, 5}) {
      // The leading "#" checks that the text helper appends and keeps what the string held before.
      std::string got = "#";
      append_text_field(got, t, w);
      const std::string_view tv(t);
      EXPECT_EQ(got, "#" + fmt_string("(a" + std::to_string(w) + ")", {It(tv)})) << t << " " << w;
    }
  }
  // The values cover the edges of the widths: 99, 100, 99999, 100000, -9999, -10000 and INT32_MIN.
  for (int32_t v : {0, 7, -7, 99, 100, -10, 99999, 100000, -9999, -10000, INT32_MIN}) {
    for (int w : {2, 5}) {
      std::string got;
      append_int_field(got, v, w);
      EXPECT_EQ(got, fmt_string("(i" + std::to_string(w) + ")", {It(v)})) << v << " " << w;
    }
  }
  // The floats include exact halves, near-halves such as 2.675f, values that round to zero, and
  // values too large for the field.
  for (float v : {0.0f, -0.0f, 1.0005f, -1.0005f, 12.3455f, 9999.999f, 9999.9995f, -999.999f, -999.9995f, 0.0004f,
                  -0.0004f, 1e30f, -1e30f, 999.99f, 0.125f, -0.125f, 2.675f}) {
    for (const auto& [w, d] : {std::pair{8, 3}, std::pair{6, 2}}) {
      std::string got;
      append_fixed_field(got, v, w, d);
      const std::string f = "(f" + std::to_string(w) + "." + std::to_string(d) + ")";
      EXPECT_EQ(got, fmt_string(f, {It(v)})) << v << " " << f;
    }
  }
}

}  // namespace

// Records read back as blank-separated fields: a number that fills its field
// keeps a blank before it, one too wide widens it, an exponent of three digits
// is written; where the numbers have room the columns stay as they were.
TEST(Formatter, SeparatedNumberFieldsReadBackAsFields) {
  // Format, integer and real items, expected output without the guard and expected output while a
  // SeparateNumberFields object exists.
  struct Case {
    const char* format;
    std::vector<int32_t> ints;
    std::vector<double> reals;
    const char* plain;      // without the guard
    const char* separated;  // with it
  };
  // For example 1024 under i4 directly after "1024" under i5 runs together as "10241024"; with the
  // guard it keeps a blank in front. 100000 under i5 is written in full as " 100000" instead of
  // asterisks, and 1.0e-150 under g10.2 gets a three-digit exponent. Rows where the numbers have
  // room come out the same either way.
  const Case cases[] = {
      {"(2i5,i4,g10.2)", {1024, 1024, 1024}, {1.0e-5}, " 1024 10241024   .10E-04", " 1024 1024 1024   .10E-04"},
      {"(2i5,i4,g10.2)", {10, 999, 999}, {12.0}, "   10  999 999   12.    ", "   10  999 999   12.    "},
      {"(2i5,i4,g10.2)", {100000, 1, -999}, {1.0e-150}, "*****    1-999**********", " 100000    1 -999  .10E-149"},
      {"(i4,2f7.1)", {1}, {-1234.5, 12345.6}, "   1-1234.512345.6", "   1 -1234.5 12345.6"},
      {"(i4,2f7.1)", {1}, {-123.4, 1234.5}, "   1 -123.4 1234.5", "   1 -123.4 1234.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separated);
    // The integers and the reals are passed as two spans, so the format takes all the integers
    // first and then the reals.
    auto write = [&] {
      return fmt_string(c.format, {It(std::span<const int32_t>(c.ints)), It(std::span<const double>(c.reals))});
    };
    EXPECT_EQ(write(), c.plain);
    std::string text;
    {
      // The guard affects only the writes made while it is in scope.
      const SeparateNumberFields apart;
      text = write();
    }
    EXPECT_EQ(text, c.separated);
    EXPECT_EQ(write(), c.plain);  // the guard is gone with its scope
    std::vector<int32_t> ints(c.ints.size());
    std::vector<double> reals(c.reals.size());
    // The separated text must read back under free-form input into the same number of values.
    ASSERT_EQ(free_read_internal(text, {It(std::span<int32_t>(ints)), It(std::span<double>(reals))}), 0);
    EXPECT_EQ(ints, c.ints);
    // The 6% tolerance allows for g10.2 keeping only two significant digits.
    for (size_t k = 0; k < reals.size(); ++k) EXPECT_NEAR(reals[k], c.reals[k], std::fabs(c.reals[k]) * 0.06);
  }
}

// Values are checked against hybrid36_text, append_hybrid36_field and read_hybrid36_field; an
// empty expected text means that the value does not fit its width.
TEST(Formatter, HybridThirtySixFieldsAsPdbFilesNumberPastTheirColumns) {
  // Decimal while the columns hold the number, then upper-case and then
  // lower-case base 36 from "A0..."; nothing beyond.  Each text reads back
  // as its value.
  const struct {
    int64_t value;
    int width;
    const char* text;
  } cases[] = {{0, 4, "   0"},         {-999, 4, "-999"},    {9999, 4, "9999"},      {10000, 4, "A000"},
               {10001, 4, "A001"},     {10035, 4, "A00Z"},   {10036, 4, "A010"},     {1223055, 4, "ZZZZ"},
               {1223056, 4, "a000"},   {2436111, 4, "zzzz"}, {2436112, 4, ""},       {-1000, 4, ""},
               {99999, 5, "99999"},    {100000, 5, "A0000"}, {43770015, 5, "ZZZZZ"}, {43770016, 5, "a0000"},
               {87440031, 5, "zzzzz"}, {87440032, 5, ""},    {99, 2, "99"},          {100, 2, "A0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(hybrid36_text(c.value, c.width), c.text) << c.value << " in " << c.width;
    std::string appended = "#";
    append_hybrid36_field(appended, c.value, c.width);
    // When no text fits, append_hybrid36_field writes width asterisks instead.
    EXPECT_EQ(appended, "#" + (*c.text ? std::string(c.text) : std::string(static_cast<size_t>(c.width), '*')));
    if (!*c.text) continue;
    // back starts at -12345 so that a read which stores nothing would be noticed.
    int64_t back = -12345;
    EXPECT_EQ(read_hybrid36_field(c.text, back), 0) << c.text;
    EXPECT_EQ(back, c.value) << c.text;
  }
  // Values across the 4-column form: each its text, read back.
  for (int64_t v = -999; v <= 2436111; v += 997) {
    const std::string t = hybrid36_text(v, 4);
    ASSERT_EQ(t.size(), 4u) << v;
    int64_t back = 0;
    ASSERT_EQ(read_hybrid36_field(t, back), 0) << t;
    ASSERT_EQ(back, v) << t;
  }
  // Texts of no number of the form.
  for (const char* bad : {"    ", " A00", "A00a", "a00A", "1 2 ", "A0-0", "12x4"}) {
    int64_t v = 0;
    EXPECT_EQ(read_hybrid36_field(bad, v), 1) << bad;
  }
}
