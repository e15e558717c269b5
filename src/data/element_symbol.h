// The element symbol an atom keeps: two characters, as little as it needs.
//
// A symbol is held upper case and left-adjusted ("C" as 'C' and a blank,
// "FE" as 'F', 'E').  An atom that keeps none holds two zero bytes (or two
// blanks); its name and residue then tell its element (`atom_element` of
// libfiles/pdb_writer.h).  The type is plain data of two bytes, so that an
// array of them is zero-filled storage that costs nothing until written.
#pragma once

#include <string_view>

namespace trv {

struct ElementSymbol {
  char c[2];
};

// The symbol without its padding: "" (none kept), "C" or "FE".  The view
// points into `e`.
inline std::string_view symbol_text(const ElementSymbol& e) {
  auto letter = [](char ch) { return ch != '\0' && ch != ' '; };
  return std::string_view(e.c, letter(e.c[0]) ? (letter(e.c[1]) ? 2 : 1) : 0);
}

// The symbol a text spells (blanks around it ignored, upper-cased): one or
// two letters; none for a blank text, a longer one or one of other
// characters.
ElementSymbol element_symbol(std::string_view s);

// True when `s` (two characters, either case) is a two-letter element symbol.
bool is_two_letter_element(std::string_view s);

}  // namespace trv
