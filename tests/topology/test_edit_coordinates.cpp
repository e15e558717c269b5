// Random displacement, rigid transformation and clearing of coordinates;
// residue mutation and segment renaming.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "shell/random.h"
#include "topology/edit_coordinates.h"
#include "topology/model_editing.h"

using namespace trv;

namespace {

// Keeps each axis in its own vector so that `.data()` can be passed as the separate x, y and z
// arrays the routines under test take.
struct Points {
  std::vector<float> x, y, z;
};

// Places atom i at (10 + i, -5 + 2i, 3i). For example, i = 1 gives (11, -3, 3), and the tests
// below compare against these exact values.
Points grid(int n) {
  Points p;
  for (int i = 0; i < n; ++i) {
    p.x.push_back(10.0f + static_cast<float>(i));
    p.y.push_back(-5.0f + static_cast<float>(2 * i));
    p.z.push_back(3.0f * static_cast<float>(i));
  }
  return p;
}

}  // namespace

// Atoms 1-2 of TRP, 3-4 of ALA; atoms 1 and 3 selected.
TEST(RandomizeXyz, DisplacementCapsAndPlacement) {
  trv_test::fresh_status(99);
  trv_test::read_residue_types();
  const std::vector<std::string> resnam = {"TRP ", "ALA "};
  // Atom-to-residue map, 1-based: atoms 1 and 2 belong to residue 1 (TRP), and atoms 3 and 4 to
  // residue 2 (ALA). The 1-based list {1, 3} therefore selects array slots 0 and 2.
  const std::vector<int> iresatm = {1, 1, 2, 2};
  const std::vector<int> list = {1, 3};
  struct Case {
    float s;
    float trp_bound, ala_bound;  // largest move on an axis (placement: distance from the origin)
    int message;
  };
  // The test expects these bounds. With s = 1, a TRP atom moves at most 0.5 on an axis and an ALA
  // atom at most 1.0. With s = 0.3, both stay within 0.3. A negative s places atoms within 2 of
  // the origin on each axis and logs 497 instead of 496.
  for (const Case c : {Case{1.0f, 0.5f, 1.0f, 496}, Case{0.3f, 0.3f, 0.3f, 496}, Case{-2.0f, 2.0f, 2.0f, 497}}) {
    SCOPED_TRACE(c.s);
    float tmax = 0, amax = 0;
    const std::string log = trv_test::logged([&] {
      for (int rep = 0; rep < 50; ++rep) {
        Points p = grid(4);
        const Points old = p;
        // Each repetition gets a different negative seed, so the 50 runs give different draws and
        // the running maxima can approach the bounds.
        int32_t seed = -77 - rep;
        randomize_xyz(p.x.data(), p.y.data(), p.z.data(), 4, list, 2, c.s, seed, resnam, iresatm);
        // Slots 1 and 3 are atoms 2 and 4, which are not in the list.
        for (size_t a : {size_t{1}, size_t{3}}) {  // not selected: unchanged
          EXPECT_EQ(p.x[a], old.x[a]);
          EXPECT_EQ(p.z[a], old.z[a]);
        }
        for (size_t a : {size_t{0}, size_t{2}}) {
          // For a negative s, each axis is measured from the origin rather than from the old
          // position.
          const bool moved = c.s > 0;
          const float d = std::max({std::fabs(p.x[a] - (moved ? old.x[a] : 0.0f)),
                                    std::fabs(p.y[a] - (moved ? old.y[a] : 0.0f)),
                                    std::fabs(p.z[a] - (moved ? old.z[a] : 0.0f))});
          // Slot 0 holds the TRP atom and slot 2 the ALA atom, so each feeds its own running
          // maximum.
          float& bound = a == 0 ? tmax : amax;
          bound = std::max(bound, d);
        }
      }
    });
    const std::vector<int> numbers = trv_test::message_numbers(log);
    ASSERT_GE(numbers.size(), 2u);
    // Every case logs 498 first; the second message depends on the sign of s.
    EXPECT_EQ(numbers[0], 498);
    EXPECT_EQ(numbers[1], c.message);
    EXPECT_LE(tmax, c.trp_bound);
    EXPECT_LE(amax, c.ala_bound);
    EXPECT_GT(tmax, 0.6f * c.trp_bound);  // the bounds are reached in part, not just respected
    EXPECT_GT(amax, 0.6f * c.ala_bound);
  }
}

TEST(RandomizeXyz, ZeroDeviationDrawsNothing) {
  trv_test::fresh_status(99);
  Points p = grid(2);
  const std::vector<std::string> resnam = {"ALA "};
  const std::vector<int> iresatm = {1, 1}, list = {1, 2};
  // Advancing the generator once gives a mid-sequence state. After the call, the seed must still
  // equal that state, which shows a zero deviation consumed no random numbers.
  int32_t seed = -5;
  (void)subtractive_random(seed);
  const int32_t before = seed;
  const std::string log = trv_test::logged(
      [&] { randomize_xyz(p.x.data(), p.y.data(), p.z.data(), 2, list, 2, 0.0f, seed, resnam, iresatm); });
  // Zero deviation logs only 499, and the coordinates keep their grid values.
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{499});
  EXPECT_EQ(seed, before);
  EXPECT_EQ(p.x[0], 10.0f);
}

TEST(TransformCoordinates, TranslationThenMatrixThenAxisTurn) {
  trv_test::fresh_status(99);
  const float ident[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float swap_xy[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};  // x' = y, y' = x
  struct Case {
    const char* what;
    float t[3];
    const float* m;
    float axis[3];
    float angle;
    float in[3], out[3];
    bool warns;
  };
  // Worked example for the first case: the origin is translated to (1, 0, 0), then turned 90°
  // about z to (0, 1, 0). The second case gives (2, 0, 0), then (0, 2, 0). In the fourth case the
  // swap acts on the already translated point.
  const Case cases[] = {
      {"translation before the turn", {1, 0, 0}, ident, {0, 0, 1}, 90, {0, 0, 0}, {0, 1, 0}, false},
      {"translation before the turn, atom at x = 1", {1, 0, 0}, ident, {0, 0, 1}, 90, {1, 0, 0}, {0, 2, 0}, false},
      {"matrix column by column", {0, 0, 0}, swap_xy, {0, 0, 1}, 0, {1, 2, 3}, {2, 1, 3}, false},
      {"matrix after the translation", {1, 0, 0}, swap_xy, {0, 0, 1}, 0, {0, 0, 0}, {0, 1, 0}, false},
      {"an unnormalised axis", {0, 0, 0}, ident, {0, 0, 5}, 180, {1, 0, 0}, {-1, 0, 0}, false},
      {"zero axis, zero angle", {0, 0, 1}, ident, {0, 0, 0}, 0, {1, 0, 0}, {1, 0, 1}, false},
      {"zero axis: the turn is skipped", {0, 0, 1}, ident, {0, 0, 0}, 45, {1, 0, 0}, {1, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second slot holds a sentinel value of 7; only one atom is passed.
    float x[2] = {c.in[0], 7}, y[2] = {c.in[1], 7}, z[2] = {c.in[2], 7};
    const std::string log =
        trv_test::logged([&] { transform_coordinates(x, y, z, 1, c.t, c.m, c.axis, c.angle); });
    EXPECT_NEAR(x[0], c.out[0], 1e-5f);
    EXPECT_NEAR(y[0], c.out[1], 1e-5f);
    EXPECT_NEAR(z[0], c.out[2], 1e-5f);
    EXPECT_EQ(x[1], 7.0f);  // beyond n: untouched (pseudo atoms are the caller's count)
    // Message 697 is expected only when the axis is zero and the angle is not.
    EXPECT_EQ(trv_test::has_message(log, 697), c.warns);
  }
}

TEST(ClearCoordinates, OnlySelectedAtoms) {
  Points p = grid(4);
  // Only the first two list entries count, so atoms 2 and 4 (slots 1 and 3) become -999 and atom 1
  // keeps its values.
  const std::vector<int> list = {2, 4, 1};
  clear_coordinates(list, 2, p.x.data(), p.y.data(), p.z.data());
  EXPECT_EQ(p.x, (std::vector<float>{10, -999, 12, -999}));
  EXPECT_EQ(p.y[1], -999.0f);
  EXPECT_EQ(p.z[3], -999.0f);
  EXPECT_EQ(p.y[0], -5.0f);
}

TEST(MutateModel, SelectedResiduesTakeTheType) {
  model_test::fresh_data();
  model_test::add_residue("ALA", {"CA"});
  model_test::add_residue("GLY", {"CA"});
  model_test::add_residue("SER", {"CA"});
  ModelResidues& R = model_residues;
  // Flags are per residue in order, so residues 1 and 3 are mutated.
  const bool picked[] = {true, false, true};
  const std::string log = trv_test::logged(
      [&] { mutate_model(3, picked, span_of(R.irestyp), cspan(R.resnum), cspan(R.resnam), "  TRP"); });
  const int trp = restyp_from_name4("TRP");
  EXPECT_EQ(R.irestyp(1), trp);
  EXPECT_EQ(R.irestyp(2), restyp_from_name4("GLY"));
  EXPECT_EQ(R.irestyp(3), trp);
  EXPECT_EQ(R.resnam(1), "ALA ");  // the name stays until the topology is generated again
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{491, 491}));
  const bool none[] = {false, false, false};
  for (const char* bad : {"XYZ", "trp"}) {  // exact, case-sensitive
    const std::string l = trv_test::logged(
        [&] { mutate_model(3, none, span_of(R.irestyp), cspan(R.resnum), cspan(R.resnam), bad); });
    // An unknown name logs 260, even with no residue picked.
    EXPECT_EQ(trv_test::message_numbers(l), std::vector<int>{260});
  }
}

TEST(RenameSegments, ChainIdsAndNumbers) {
  struct Case {
    const char* what;
    std::vector<std::string> chains;
    std::vector<int> starts;
    std::vector<std::string> resnum, chain;
    std::vector<int> messages;
  };
  // Three segments of 2, 1 and 2 residues.
  const Case cases[] = {
      {"all given", {"A", "B", "C"}, {10, -999, 100}, {"  10 ", "  11 ", "   3 ", " 100 ", " 101 "},
       {"A", "A", "B", "C", "C"}, {}},
      {"fewer chain ids", {"X", "Y"}, {}, {"   1 ", "   2 ", "   3 ", "   4 ", "   5 "}, {"X", "X", "Y", " ", " "}, {615}},
      {"more chain ids", {"P", "Q", "R", "S"}, {1}, {"   1 ", "   2 ", "   3 ", "   4 ", "   5 "},
       {"P", "P", "Q", "R", "R"}, {616}},
      {"numbers beyond four columns", {"A", "B", "C"}, {9999, -999, -1000}, {"  o1 ", "  o2 ", "   3 ", "  o4 ", "  o5 "},
       {"A", "A", "B", "C", "C"}, {223, 223}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trv_test::fresh_status(99);
    // The "o" markers and chain "Z" make any entry the call leaves untouched visible in the
    // comparison.
    std::vector<std::string> resnum = {"  o1 ", "  o2 ", "  o3 ", "  o4 ", "  o5 "}, chain(5, "Z");
    // The three segments span residues 1–2, 3, and 4–5.
    const std::vector<int> first = {1, 3, 4}, last = {2, 3, 5};
    const std::string log = trv_test::logged([&] {
      rename_segments(3, c.chains, static_cast<int>(c.chains.size()), first, last, resnum, chain, 120, c.starts,
                      static_cast<int>(c.starts.size()), 5);
    });
    EXPECT_EQ(resnum, c.resnum);
    EXPECT_EQ(chain, c.chain);
    EXPECT_EQ(trv_test::message_numbers(log), c.messages);
  }
}
