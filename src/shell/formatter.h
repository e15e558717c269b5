// The record formatter: the one formatter of the program.
//
// Formatted records follow format strings in edit-descriptor notation (A, Aw,
// Iw, Iw.m, Fw.d, Ew.d, Gw.d, Lw, nX, Tn, 'literals', "/", BN, repeat counts and
// parenthesised groups, reversion).  Each format string is compiled once and
// cached.  Free-form records need no format; unformatted records are framed by
// 32-bit little-endian byte counts.  Items are typed: a 32-bit and a 64-bit real
// are different items (their free-form output differs).
//
//   fmt_write(6, "(a,i8,f10.3)", {It("count"), It(n), It(x)});
//   std::string s = fmt_string("(i4.4)", {It(7)});          // "0007"
//   int st = fmt_read_internal(line, "(2i3,6f5.2)", {It(a), It(b), It(std::span(v))});
//
// Status of reads: 0 success, negative at the end of the data, positive for a
// record or field that cannot be read.  A malformed format, or an item whose
// kind does not suit its field (written as asterisks), gives status 1.
//
// Numbers are rounded from their exact binary value, exact halves away from
// zero (0.125 in F5.2 is "  .13").  Fw.d writes a rounded magnitude from 0.1 up
// to 1 without a zero before the point (".500"); a smaller one, zero included,
// with a zero before the point when the field has room for it ("0.05", " 0.00";
// ".00" in F3.2); a value that rounds to zero never gets a minus sign.
// Free-form reals are written as G14.7 (single precision, exponent letter E)
// and G23.15 (double precision, letter D, three exponent digits when needed).
// Reading past the one record of text in memory is the end of the data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace trv {

enum class ItemKind : unsigned char { Int32, Real32, Real64, Logical, Text, TextView };

// One item of a statement: a scalar or an array of one kind.  Built with `It`.
struct FmtItem {
  ItemKind kind;
  void* ptr;          // first element (written through only by reads)
  size_t count;       // number of elements
  int text_len;       // declared length of text items (-1: the string's own size)
};

// Scalars.
inline FmtItem It(int32_t& v) { return {ItemKind::Int32, &v, 1, 0}; }
inline FmtItem It(const int32_t& v) { return {ItemKind::Int32, const_cast<int32_t*>(&v), 1, 0}; }
inline FmtItem It(float& v) { return {ItemKind::Real32, &v, 1, 0}; }
inline FmtItem It(const float& v) { return {ItemKind::Real32, const_cast<float*>(&v), 1, 0}; }
inline FmtItem It(double& v) { return {ItemKind::Real64, &v, 1, 0}; }
inline FmtItem It(const double& v) { return {ItemKind::Real64, const_cast<double*>(&v), 1, 0}; }
inline FmtItem It(bool& v) { return {ItemKind::Logical, &v, 1, 0}; }
inline FmtItem It(const bool& v) { return {ItemKind::Logical, const_cast<bool*>(&v), 1, 0}; }
// Text: a std::string whose declared length is `len` (-1: its current size).
// Reading sets the string to exactly the declared length.
inline FmtItem It(std::string& s, int len = -1) { return {ItemKind::Text, &s, 1, len}; }
inline FmtItem It(const std::string& s, int len = -1) { return {ItemKind::Text, const_cast<std::string*>(&s), 1, len}; }
// Text for output only.
inline FmtItem It(const std::string_view& s) { return {ItemKind::TextView, const_cast<std::string_view*>(&s), 1, -1}; }
inline FmtItem It(const char* s) = delete;  // wrap literals: It(std::string_view("..."))
// Arrays: their elements in order.
inline FmtItem It(std::span<int32_t> v) { return {ItemKind::Int32, v.data(), v.size(), 0}; }
inline FmtItem It(std::span<const int32_t> v) { return {ItemKind::Int32, const_cast<int32_t*>(v.data()), v.size(), 0}; }
inline FmtItem It(std::span<float> v) { return {ItemKind::Real32, v.data(), v.size(), 0}; }
inline FmtItem It(std::span<const float> v) { return {ItemKind::Real32, const_cast<float*>(v.data()), v.size(), 0}; }
inline FmtItem It(std::span<double> v) { return {ItemKind::Real64, v.data(), v.size(), 0}; }
inline FmtItem It(std::span<const double> v) { return {ItemKind::Real64, const_cast<double*>(v.data()), v.size(), 0}; }
inline FmtItem It(std::span<bool> v) { return {ItemKind::Logical, v.data(), v.size(), 0}; }
inline FmtItem It(std::span<const bool> v) { return {ItemKind::Logical, const_cast<bool*>(v.data()), v.size(), 0}; }
inline FmtItem It(std::span<std::string> v, int len = -1) { return {ItemKind::Text, v.data(), v.size(), len}; }
inline FmtItem It(std::span<const std::string> v, int len = -1) { return {ItemKind::Text, const_cast<std::string*>(v.data()), v.size(), len}; }

using Items = std::initializer_list<FmtItem>;

// Formatted output on a unit; each statement starts a new record.  0 or 1.
int fmt_write(int unit, std::string_view format, Items items);
// While one lives, a number wider than its I, F, E or G field is written in a
// field of its own width with a blank before it, not as asterisks (an
// exponent of three digits included).  Records
// written on the log (unit 6) always widen; reports built as text for the log
// hold one.
struct WidenNumberFields {
  WidenNumberFields();
  ~WidenNumberFields();
  WidenNumberFields(const WidenNumberFields&) = delete;
  WidenNumberFields& operator=(const WidenNumberFields&) = delete;

 private:
  bool was_;
};

// While one lives, numbers widen as above and, besides, a number that would
// fill its field and so touch the text before it is written one column wider
// with a blank before it: every two fields of a record stay apart, for files
// read back as fields separated by blanks.  Fields where the numbers have room
// keep their columns.
struct SeparateNumberFields {
  SeparateNumberFields();
  ~SeparateNumberFields();
  SeparateNumberFields(const SeparateNumberFields&) = delete;
  SeparateNumberFields& operator=(const SeparateNumberFields&) = delete;

 private:
  WidenNumberFields widen_;
  bool was_;
};

// Formatted output into text: the records written, joined by '\n'.
std::string fmt_string(std::string_view format, Items items);
// Internal record: fills `rec` (its size is the record's fixed length) from
// column 1 and pads with blanks; a second record is an error (status 1).
int fmt_write_internal(std::string& rec, std::string_view format, Items items);
// Formatted input from a unit (reads as many records as the format asks for).
int fmt_read(int unit, std::string_view format, Items items);
// Formatted input from text in memory (an internal record).
int fmt_read_internal(std::string_view rec, std::string_view format, Items items);

// One field of a real edit descriptor (F, E or G with `decimals` digits after
// an implied point), read as the formatted input reads it: 0, or 1 when the
// field is not a number.  For readers of fixed-column records that take their
// fields one by one.
int read_real_field(std::string_view field, int decimals, float& value);
// The same for a field whose number stands in one piece, blanks only around
// it: digits on both sides of a blank are two numbers run together (a record
// shifted by a number too long for its columns), and the field is refused
// (1).  `blank` is set for an all-blank field (value 0).
int read_unbroken_real_field(std::string_view field, int decimals, float& value, bool& blank);

// Free-form output (records of at most 80 characters).
int free_write(int unit, Items items);
std::string free_string(Items items);
// Free-form input from a unit (over as many records as needed) or from text.
int free_read(int unit, Items items);
int free_read_internal(std::string_view text, Items items);

// Unformatted records: one record per statement.
int unf_write(int unit, Items items);
int unf_read(int unit, Items items);

// True when a fixed-point edit descriptor of `width` columns and `decimals`
// decimals writes the value as a number (finite, and rounded to `decimals`
// it needs no more than `width` columns, the sign included); otherwise the
// field would be filled with asterisks.
bool fits_fixed_field(double value, int width, int decimals);

// One field as an A, I or F edit descriptor of width `width` writes it,
// appended to `out`, for writers that lay out many records of one fixed
// form: text longer than the width is cut to it, shorter text has blanks on
// its left; a number that does not fit is asterisks.
void append_text_field(std::string& out, std::string_view text, int width);
void append_int_field(std::string& out, int32_t value, int width);
void append_fixed_field(std::string& out, double value, int width, int decimals);

// Integers of fixed-column records past their decimal range, as PDB files
// write serial numbers beyond 99,999 (5 columns) and residue numbers beyond
// 9,999 (4 columns): the hybrid-36 form.  Decimal from -(10^(w-1) - 1) to
// 10^w - 1, right-adjusted; then upper-case base-36 numbers starting at
// "A000..." (10,000 is "A000" in 4 columns), then lower-case ones starting
// at "a000...".  `hybrid36_text` gives the `width` columns, or an empty
// string for a value beyond the form (26 * 36^(w-1) * 2 values past the
// decimal ones); `append_hybrid36_field` appends them (asterisks only for
// such a value: a writer refuses it before).
std::string hybrid36_text(int64_t value, int width);
void append_hybrid36_field(std::string& out, int64_t value, int width);
// The value of a hybrid-36 field (blanks around the number; an all-blank
// field is refused): 0, or 1 when the text is no number of that form.
int read_hybrid36_field(std::string_view field, int64_t& value);

}  // namespace trv
