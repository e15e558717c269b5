// The two small list tests of the non-bonded routines.
#include <gtest/gtest.h>

#include <vector>

#include "restraints/nonbonded_routines.h"

using namespace trv;

TEST(ListRoutines, IntersectAndContainAll) {
  struct Case {
    std::vector<int> a, b;
    bool intersect, contains_all;
  };
  // Empty input never intersects anything. Containment asks whether every member of the first list
  // is in the second, so an empty first list contains all, {4} is not in an empty list, and the
  // repeated 5s of {5, 5} are all found in {5}.
  for (const Case& c : {Case{{1, 2}, {2, 3}, true, false}, Case{{2, 3}, {3, 2, 9}, true, true},
                        Case{{}, {1}, false, true}, Case{{4}, {}, false, false}, Case{{}, {}, false, true},
                        Case{{5, 5}, {5}, true, true}, Case{{7}, {1, 2, 3}, false, false}}) {
    const int na = static_cast<int>(c.a.size()), nb = static_cast<int>(c.b.size());
    EXPECT_EQ(lists_intersect(c.a.data(), na, c.b.data(), nb), c.intersect) << na << " " << nb;
    EXPECT_EQ(list_contains_all(c.a.data(), na, c.b.data(), nb), c.contains_all) << na << " " << nb;
  }
}
