// Internals of the record formatter: compiled format strings and the editing
// of single numbers.  Only the formatter's own sources include this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trv::fmt_detail {

// One descriptor of a compiled format.  Groups are bracketed by Open/Close
// nodes that point at each other; the list ends with End (the final ")").
enum class Op : unsigned char { A, I, F, E, G, L, X, T, Lit, Slash, BN, Open, Close, End };

struct Node {
  Op op;
  int rep = 1;     // repeat count of a field or a group
  int w = -1;      // width (A: -1 when absent); X: column count; T: column
  int d = -1;      // decimals (F, E, G) or minimum digits (I, -1 when absent)
  int link = -1;   // Open: index of its Close; Close: index of its Open
  uint32_t lit_off = 0, lit_len = 0;  // Lit: text in Format::lits
};

constexpr int MAX_DEPTH = 32;      // nesting of parenthesised lists
constexpr int MAX_REPEAT = 1000000;
constexpr int MAX_WIDTH = 1000000;
constexpr int MAX_DECIMALS = 800;
constexpr long long MAX_IDLE_WORK = 10000000;  // steps of a list without fields  // d of F, E and G (a double has at most 767 significant digits)

// When set, a number wider than its I, F, E or G field is written in a field
// of its own width and a blank before it instead of asterisks (reports on the
// log; fixed-column files keep their asterisks).
inline bool widen_numbers = false;
// When set as well, a number that would fill its field and so touch the text
// before it gets one column more, a blank (files read back as blank-separated
// fields).
inline bool separate_numbers = false;

struct Format {
  bool ok = false;
  std::vector<Node> nodes;
  std::string lits;
  int revert = 0;                 // node to go on from at the final ")" with items left
  bool revert_has_field = false;  // that part of the format takes items
};

// The compiled form of a format text; compiled once per text and cached for
// the life of the thread.  Never null; `ok` is false for a malformed format.
const Format& compile_format(std::string_view text);

// Number editing.  Each writes the field text into `out` (appended) and
// returns false when the value did not fit (the field then holds asterisks).
bool edit_int(std::string& out, int32_t v, int w, int m);
bool edit_f(std::string& out, double x, int w, int d);
// `letter` is 'E' or 'D'; `wide_exp` allows a three-digit exponent.
bool edit_e(std::string& out, double x, int w, int d, char letter = 'E', bool wide_exp = false);
bool edit_g(std::string& out, double x, int w, int d, char letter = 'E', bool wide_exp = false);

// Number input from the characters of a field.  Blanks are ignored; an all-blank
// field gives 0.  Return 0 on success, 1 for text that is no number of the kind.
int parse_int(std::string_view field, int32_t& v);
// `d` decimals are implied when the text has no point.
int parse_real(std::string_view field, int d, double& v);
int parse_real(std::string_view field, int d, float& v);
// The same for a number in one piece: blanks may stand around it, a blank
// between two of its characters makes the text no number (1).  `blank` tells
// an all-blank field (value 0).
int parse_unbroken_real(std::string_view field, int d, float& v, bool& blank);

}  // namespace trv::fmt_detail
