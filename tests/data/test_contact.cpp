// The pair-list cut-off.
#include <gtest/gtest.h>

#include "data/contact.h"

using trv::contact_cutoff;

// A defined cut, 0.0 included, is returned as given. -999, 9999 and 9999.9 count as undefined; the
// largest candidate whose flag is set is then returned, never below 0.0, and 0.0 when no flag is
// set.
TEST(ContactCutoff, DefinedCutoffWinsElseLargestEnabledCandidate) {
  struct Case {
    float cut, c1, c2, c3, c4;
    bool f1, f2, f3, f4;
    float expected;
  };
  const Case cases[] = {
      {4.0f, 9, 9, 9, 9, true, true, true, true, 4.0f},         // defined: itself
      {-999.0f, 2, 7.5f, 6, 25, true, true, false, false, 7.5f}, // largest enabled
      {9999.0f, 2, 7.5f, 6, 25, false, false, false, true, 25.0f},
      {9999.9f, 2, 7.5f, 6, 25, false, false, false, false, 0.0f},
      {-999.0f, -3, -1, 0, 0, true, true, false, false, 0.0f},   // never below 0.0
      {0.0f, 2, 3, 4, 5, true, true, true, true, 0.0f},          // 0.0 is defined
  };
  for (const Case& c : cases)
    EXPECT_EQ(contact_cutoff(c.cut, c.c1, c.c2, c.c3, c.c4, c.f1, c.f2, c.f3, c.f4), c.expected) << c.cut;
}
