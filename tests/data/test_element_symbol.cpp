// Element symbols as atoms keep them: two characters, upper case,
// left-adjusted; none for a text that spells no symbol.
#include <gtest/gtest.h>

#include "data/element_symbol.h"

using namespace trv;

TEST(ElementSymbol, SymbolsOfTexts) {
  struct Case {
    const char *text, *symbol;
  } cases[] = {
      {"C", "C"}, {" C", "C"}, {"C ", "C"}, {"fe", "FE"}, {"Hg", "HG"}, {"", ""},     {"  ", ""},
      {"C1", ""}, {" 1", ""},  {"1+", ""},  {"ABC", ""},  {"-", ""},    {"Zn", "ZN"},
  };
  for (const Case& c : cases) EXPECT_EQ(symbol_text(element_symbol(c.text)), c.symbol) << "'" << c.text << "'";
  // Zero bytes (fresh storage) and blanks read as no symbol.
  EXPECT_EQ(symbol_text(ElementSymbol{}), "");
  EXPECT_EQ(symbol_text(ElementSymbol{{' ', ' '}}), "");
}

TEST(ElementSymbol, TwoLetterElements) {
  for (const char* s : {"CL", "Br", "hg", "FE", "ZN", "CA", "HO", "SE"}) EXPECT_TRUE(is_two_letter_element(s)) << s;
  for (const char* s : {"C1", "C ", "XX", "H", "CLA", "", "1H"}) EXPECT_FALSE(is_two_letter_element(s)) << s;
}
