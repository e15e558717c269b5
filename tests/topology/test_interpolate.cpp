// Interpolation of missing coordinates: the sticks of each method, runs at
// the ends of the atom list, the rebuild flag and the noise.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.h"
#include "topology/interpolate.h"

using namespace trv;

namespace {

struct P3 {
  float x, y, z;
};

struct Atoms {
  std::vector<float> x, y, z;
  explicit Atoms(int n) : x(static_cast<size_t>(n), -999.0f), y(static_cast<size_t>(n), 0.0f), z(static_cast<size_t>(n), 0.0f) {}
  void place(int a, P3 p) {
    x[static_cast<size_t>(a - 1)] = p.x;
    y[static_cast<size_t>(a - 1)] = p.y;
    z[static_cast<size_t>(a - 1)] = p.z;
  }
  P3 at(int a) const { return {x[static_cast<size_t>(a - 1)], y[static_cast<size_t>(a - 1)], z[static_cast<size_t>(a - 1)]}; }
  int32_t run(int method, bool rebuild = false, int32_t seed = -3) {
    interpolate_coordinates(rebuild, seed, x.data(), y.data(), z.data(), static_cast<int>(x.size()), method);
    return seed;
  }
};

P3 lerp(P3 p, P3 q, float w) { return {p.x + w * (q.x - p.x), p.y + w * (q.y - p.y), p.z + w * (q.z - p.z)}; }
P3 beyond(P3 k, P3 c, float len) {
  const float dx = k.x - c.x, dy = k.y - c.y, dz = k.z - c.z, l = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {k.x + len * dx / l, k.y + len * dy / l, k.z + len * dz / l};
}

// The atom lies at p plus noise in [-0.4, 0) on each axis.
void expect_noisy(const Atoms& a, int i, P3 p) {
  const P3 q = a.at(i);
  for (const float d : {q.x - p.x, q.y - p.y, q.z - p.z}) {
    EXPECT_GE(d, -0.4f - 1e-5f) << "atom " << i;
    EXPECT_LT(d, 1e-5f) << "atom " << i;
  }
}

}  // namespace

// Placed atoms 1 and 6 at (0,0,0) and (10,0,0) with a third placed atom 8
// off the axis, so that the centre is not on the line.
TEST(Interpolate, SticksOfTheThreeMethods) {
  const P3 b{0, 0, 0}, a{10, 0, 0}, far{5, 9, 0};
  const P3 c{(b.x + a.x + far.x) / 3, (b.y + a.y + far.y) / 3, 0};
  for (const int method : {1, 7}) {  // any number but 2 and 3 is method 1
    Atoms s(8);
    s.place(1, b), s.place(6, a), s.place(8, far);
    s.run(method);
    for (int j = 2; j <= 5; ++j) expect_noisy(s, j, lerp(b, a, static_cast<float>(j - 1) / 5.0f));
    expect_noisy(s, 7, lerp(a, beyond(a, c, 1.5f), 0.5f));  // one atom: hangs from the atom before it
  }
  {
    Atoms s(8);
    s.place(1, b), s.place(6, a), s.place(8, far);
    s.run(2);  // the atom after the run is ignored
    for (int j = 2; j <= 5; ++j)
      expect_noisy(s, j, lerp(b, beyond(b, c, 1.5f * 2.0f), static_cast<float>(j - 1) / 5.0f));
  }
  {
    Atoms s(9);  // five missing atoms 2..6 between atoms 1 and 7
    s.place(1, b), s.place(7, a), s.place(9, far);
    const P3 c9{(b.x + a.x + far.x) / 3, (b.y + a.y + far.y) / 3, 0};
    s.run(3);
    const P3 q1 = beyond(b, c9, 1.5f * std::sqrt(2.0f)), p2 = beyond(a, c9, 1.5f * std::sqrt(3.0f));
    for (int j = 2; j <= 3; ++j) expect_noisy(s, j, lerp(b, q1, static_cast<float>(j - 1) / 3.0f));
    for (int j = 4; j <= 6; ++j) expect_noisy(s, j, lerp(p2, a, static_cast<float>(j - 3) / 4.0f));
  }
}

TEST(Interpolate, RunsAtTheEndsOfTheList) {
  Atoms s(6);
  const P3 p3{1, 2, 3}, p4{4, 2, 3};
  s.place(3, p3), s.place(4, p4);
  const P3 c{2.5f, 2, 3};
  s.run(1);
  // Atoms 1-2 hang from atom 3 (from the point beyond it to it); 5-6 from atom 4.
  const P3 start = beyond(p3, c, 1.5f * std::sqrt(2.0f));
  expect_noisy(s, 1, lerp(start, p3, 1 / 3.0f));
  expect_noisy(s, 2, lerp(start, p3, 2 / 3.0f));
  const P3 end = beyond(p4, c, 1.5f * std::sqrt(2.0f));
  expect_noisy(s, 5, lerp(p4, end, 1 / 3.0f));
  expect_noisy(s, 6, lerp(p4, end, 2 / 3.0f));
}

TEST(Interpolate, NothingMissingDrawsNothing) {
  Atoms s(3);
  for (int a = 1; a <= 3; ++a) s.place(a, {float(a), 0, 0});
  int32_t seed = -3;  // any draw would restart the generator and set the seed to 1
  interpolate_coordinates(false, seed, s.x.data(), s.y.data(), s.z.data(), 3, 1);
  EXPECT_EQ(s.x, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(seed, -3);
}

TEST(Interpolate, RebuildSpansTheModelBetweenRandomPoints) {
  Atoms s(10);
  for (int a = 1; a <= 10; ++a) s.place(a, {100.0f + static_cast<float>(a), 50, 50});
  s.run(1, true);
  for (int a = 1; a <= 10; ++a) {
    const P3 p = s.at(a);
    for (const float v : {p.x, p.y, p.z}) {
      EXPECT_GE(v, -7.5f - 0.4f);
      EXPECT_LT(v, 7.5f);
    }
  }
}

// The only placed atom is the centre: the extrapolation goes along (1,1,1).
TEST(Interpolate, ExtrapolationFromTheCentre) {
  Atoms s(2);
  s.place(1, {2, 3, 4});
  s.run(1);
  const float d = 1.5f / std::sqrt(3.0f);
  expect_noisy(s, 2, lerp({2, 3, 4}, {2 + d, 3 + d, 4 + d}, 0.5f));
}
