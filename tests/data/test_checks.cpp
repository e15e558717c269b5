#include <gtest/gtest.h>

#include "data/checks.h"
#include "data_fixture.h"

using namespace trv;

TEST(Checks, ClampIndexInRange) {
  struct Case {
    int index, n, want, n451, n452;
  } cases[] = {{3, 5, 3, 0, 0}, {7, 5, 5, 1, 0}, {0, 5, 5, 1, 0}, {-2, 5, 5, 1, 0}, {3, 0, 0, 1, 1}, {1, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    data_test::fresh_store();
    int i = c.index;
    trv_test::capture_log();
    clamp_index_in_range(i, c.n, "top_trv");
    const std::string log = trv_test::take_log();
    EXPECT_EQ(i, c.want) << c.index << " " << c.n;
    EXPECT_EQ(data_test::count_of(log, "_451"), c.n451) << log;
    EXPECT_EQ(data_test::count_of(log, "_452"), c.n452) << log;
    EXPECT_EQ(log.find("top_trv") == 0 || log.empty(), true) << log;
  }
}
