/*
 * Turns text into the two-byte ElementSymbol and checks two-letter symbols. element_symbol strips
 * the text, upper-cases it and left-adjusts one or two letters, padding a single letter with a
 * blank. is_two_letter_element upper-cases a pair and looks it up in the fixed table by linear
 * search.
 */
#include "data/element_symbol.h"

#include <algorithm>
#include <array>

#include "shell/strings.h"

namespace trv {

namespace {

// The two-letter element symbols (upper case).
constexpr std::array<std::string_view, 97> TWO_LETTER_ELEMENTS = {
    "HE", "LI", "BE", "NE", "NA", "MG", "AL", "SI", "CL", "AR", "CA", "SC", "TI", "CR", "MN", "FE", "CO",
    "NI", "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", "ZR", "NB", "MO", "TC", "RU", "RH",
    "PD", "AG", "CD", "IN", "SN", "SB", "TE", "XE", "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU",
    "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA", "RE", "OS", "IR", "PT", "AU", "HG", "TL",
    "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH", "PA", "NP", "PU", "AM", "CM", "BK", "CF", "ES",
    "FM", "MD", "NO", "LR", "RF", "DB", "SG", "BH", "HS", "MT", "DS", "RG"};

}  // namespace

ElementSymbol element_symbol(std::string_view s) {
  s = strip(s);
  ElementSymbol e{{'\0', '\0'}};
  // A blank text or one longer than two characters gets two zero bytes, the value for no symbol.
  if (s.empty() || s.size() > 2) return e;
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = upper_char(s[i]);
    // A non-letter anywhere drops the bytes already filled and returns the no-symbol value; "C1",
    // for one, fails at '1'.
    if (ch < 'A' || ch > 'Z') return ElementSymbol{{'\0', '\0'}};
    e.c[i] = ch;
  }
  // A single letter gets a blank second byte, so "c" becomes 'C', ' '.
  if (s.size() == 1) e.c[1] = ' ';
  return e;
}

bool is_two_letter_element(std::string_view s) {
  // The text is not stripped here, unlike in element_symbol, so " H" counts as two characters and
  // is not found.
  if (s.size() != 2) return false;
  const char u[2] = {upper_char(s[0]), upper_char(s[1])};
  return std::find(TWO_LETTER_ELEMENTS.begin(), TWO_LETTER_ELEMENTS.end(), std::string_view(u, 2)) !=
         TWO_LETTER_ELEMENTS.end();
}

}  // namespace trv
