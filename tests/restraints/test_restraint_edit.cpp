/*
 * Exercises the editing and choosing of restraints held in the shared restraint_set. Most tests
 * start from fresh_restraints, and the model tests also read 1ubq. Restraints are added either
 * through add_restraint, which resolves atom identifiers against the model and sends form 0 to the
 * excluded pairs and form 2 to the pseudo atoms, or directly through addone with atom indices.
 * Deletion only changes the selection, and delete_restraints then compacts the set to that
 * selection. The last test requires that every restraint add_restraint accepts survives wrcsrs2
 * followed by rdcsrs, and that the reader refuses what the adder refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/restraint_file_groups.h"
#include "restraints/reindex.h"
#include "restraints/restraint_edit.h"
#include "restraints/restraint_select.h"
#include "rsr_fixture.h"
#include "test_support.h"

using namespace trv;
using rsr_test::atoms_of;
using rsr_test::params_of;
using rsr_test::record_of;
using rsr_test::selection;
using trv_test::message_numbers;

namespace {

// The limits on restraint codes are shared by add_restraint and rdcsrs, so both check against the
// same bounds.
const RestraintCodeLimits LIM{10, 12, 35};

// 1ubq read into the model, with room for restraints.
struct OnModel : ::testing::Test {
  // add_restraint puts excluded pairs and pseudo atoms into these lists rather than into
  // restraint_set. They persist across the calls of a single test.
  ExcludedPairs ex;
  PseudoAtomList ps;
  void SetUp() override {
    rsr_test::fresh_restraints();
    coord_test::setup();
    ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
    // Gives the restraint arrays room for 100 entries before anything is added.
    size_restraint_arrays(0, 100);
  }
  // Returns the numbers of all messages logged by one add_restraint call, so an empty result means
  // a silent success. The optional flag reports whether the restraint was taken.
  std::vector<int> add(std::vector<float> numbers, std::vector<std::string> specs, bool* added = nullptr) {
    bool ok = false;
    std::vector<int> m = message_numbers(trv_test::logged([&] {
      ok = add_restraint(restraint_set, LIM, ex, ps, numbers, specs, current_restraint_model());
    }));
    if (added) *added = ok;
    return m;
  }
};

// Plain restraints on atom lists, no model needed.
void add_plain(int form, int feat, int grp, std::vector<int> atoms, std::vector<float> p, int n = 1) {
  // Takes atom indices directly, with no identifiers and no model, so these restraints can use
  // atoms that the model lacks.
  addone(restraint_set, atoms, p, form, n, feat, grp);
}

}  // namespace

TEST_F(OnModel, AddRestraintKinds) {
  bool ok = false;
  // A Gaussian distance restraint, its spare integer kept.
  EXPECT_TRUE(add({3, 1, 1, 8, 2, 2, 5, 5.4f, 0.2f}, {"CA:1:A", "CA:2:A"}, &ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_EQ(record_of(1), (std::vector<int>{3, 1, 1, 8, 2, 2, 5}));
  EXPECT_EQ(atoms_of(1), (std::vector<int>{2, 10}));
  EXPECT_EQ(selection(), std::vector<int>{1});
  // Refused: a value short, the atom count against the identifiers, a bad
  // code, too many atoms for the feature, an unknown atom.
  struct Bad { std::vector<float> n; std::vector<std::string> s; int msg; };
  const std::vector<Bad> bad{
      {{3, 1, 1, 8, 2, 2, 0, 5.4f}, {"CA:1:A", "CA:2:A"}, 399},
      {{3, 1, 1, 8, 3, 2, 0, 5.4f, 0.2f}, {"CA:1:A", "CA:2:A"}, 399},
      {{3, 1, 1, 8, 1, 2, 0, 5.4f, 0.2f}, {"CA:1:A"}, 399},
      {{12, 1, 1, 8, 2, 2, 0, 5.4f, 0.2f}, {"CA:1:A", "CA:2:A"}, 309},
      {{3, 1, 1, 8, 2, 2, 0, 5.4f, 0.2f}, {"CA:1:A", "QQ:2:A"}, 442},
      {{4, 2, 1, 8, 2, 5, 0, 1, 1, 1, 1, 1}, {"CA:1:A", "CA:2:A"}, 399},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(add(b.n, b.s, &ok), std::vector<int>{b.msg});
    EXPECT_FALSE(ok);
  }
  // Each refused call leaves the counts as the first add set them: 1 restraint, 2 atoms and 2
  // parameters.
  EXPECT_EQ(restraint_set.ncsr, 1);
  EXPECT_EQ(restraint_set.natmcsr, 2);
  EXPECT_EQ(restraint_set.nprmcsr, 2);
  // Excluded pairs: (0) and (0, 5, 7) alike, ordered.
  EXPECT_TRUE(add({0}, {"CA:2:A", "CA:1:A"}, &ok).empty());
  EXPECT_TRUE(add({0, 5, 7}, {"N:1:A", "C:1:A"}, &ok).empty());
  ASSERT_EQ(ex.nexcl, 2);
  EXPECT_EQ(ex.iexcl[1], (std::array<int, 2>{2, 10}));
  EXPECT_EQ(ex.iexcl[2], (std::array<int, 2>{1, 3}));
  // An unknown atom in an excluded pair is reported as 445, not the 442 of a restraint, and no
  // pair is stored.
  EXPECT_EQ(add({0}, {"CA:1:A", "XX:1:A"}, &ok), std::vector<int>{445});
  EXPECT_EQ(ex.nexcl, 2);
  // Pseudo atoms.
  EXPECT_TRUE(add({2, 1, 3}, {"N:1:A", "CA:1:A", "C:1:A"}, &ok).empty());
  ASSERT_EQ(ps.npsd, 1);
  EXPECT_EQ(ps.ipsdnum[1], 2);
  EXPECT_EQ(ps.ipsdtyp[1], 1);
  EXPECT_EQ(ps.npsdatm[1], 3);
  EXPECT_EQ(add({2, 2, 3}, {"N:1:A", "CA:1:A", "C:1:A"}, &ok), std::vector<int>{399});  // kind 2 needs 4
  // Pseudo-atom kind 8 is refused with message 235.
  EXPECT_EQ(add({2, 8, 1}, {"N:1:A"}, &ok), std::vector<int>{235});
  EXPECT_EQ(ps.npsd, 1);
}

TEST_F(OnModel, DeleteRestraintOnExactAtoms) {
  // Restraint 1 is on {7, 5}, restraint 2 on {5, 7, 9}, restraint 3 on no atoms, and restraint 4
  // on {5, 8}.
  add_plain(3, 1, 1, {7, 5}, {1, 1});
  add_plain(3, 2, 2, {5, 7, 9}, {1, 1});
  add_plain(8, 9, 0, {}, {});
  add_plain(3, 1, 1, {5, 8}, {1, 1});
  // Atoms 5 and 7 of 1ubq: CB and SD of MET 1.
  const std::vector<std::string> s57{"CB:1:A", "SD:1:A"};
  std::vector<int> msgs = message_numbers(trv_test::logged(
      [&] { delete_restraint(restraint_set, s57, 1, true, current_restraint_model()); }));
  // Only restraint 1 matches atoms 5 and 7, in either order. Restraint 2 holds them too, but also
  // atom 9, so it stays.
  EXPECT_EQ(msgs, std::vector<int>{441});
  EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4}));
  // An empty identifier list matches exactly the atomless restraint 3.
  trv_test::logged([&] { delete_restraint(restraint_set, {}, 1, true, current_restraint_model()); });
  EXPECT_EQ(selection(), (std::vector<int>{2, 4}));
  const std::vector<std::string> bad{"CB:1:A", "ZZ:1:A"};
  msgs = message_numbers(trv_test::logged(
      [&] { delete_restraint(restraint_set, bad, 1, true, current_restraint_model()); }));
  EXPECT_EQ(msgs, std::vector<int>{442});
  EXPECT_EQ(selection(), (std::vector<int>{2, 4}));
  // Deleting only changes the selection, so all four restraints are still stored.
  EXPECT_EQ(restraint_set.ncsr, 4);
}

TEST(RestraintEdit, CompactKeepsSelectedInOrder) {
  rsr_test::fresh_restraints();
  for (int k = 1; k <= 6; ++k) add_plain(3, 1, 1, {k, k + 1}, {static_cast<float>(k), 0.5f});
  add_plain(4, 1, 1, {20, 21}, {0.5f, 0.5f, 1, 2, 0.1f, 0.2f}, 2);
  // indcsr holds the selection in order. Picking restraints 2, 5 and 7 and setting nselcsr to 3
  // marks what delete_restraints keeps.
  restraint_set.indcsr(1) = 2;
  restraint_set.indcsr(2) = 5;
  restraint_set.indcsr(3) = 7;
  restraint_set.nselcsr = 3;
  const std::string log = trv_test::logged([] { delete_restraints(restraint_set); });
  EXPECT_TRUE(trv_test::has_message(log, 443));
  EXPECT_EQ(restraint_set.ncsr, 3);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(atoms_of(2), (std::vector<int>{5, 6}));
  EXPECT_EQ(params_of(3), (std::vector<float>{0.5f, 0.5f, 1, 2, 0.1f, 0.2f}));
  EXPECT_EQ(record_of(3)[0], 4);
  // Three restraints of 2 atoms each give 6 atoms. Their parameters count 2+2+6=10, since the
  // form-4 restraint with 2 components carries 6.
  EXPECT_EQ(restraint_set.natmcsr, 6);
  EXPECT_EQ(restraint_set.nprmcsr, 10);
  // An empty selection empties the set.
  restraint_set.nselcsr = 0;
  trv_test::logged([] { delete_restraints(restraint_set); });
  EXPECT_EQ(restraint_set.ncsr, 0);
  EXPECT_EQ(restraint_set.natmcsr, 0);
}

// A cosine dihedral is expected to go when a later restraint of a covering group (11 here, but not
// 4) has the same four atoms in either order. A dihedral pair whose four last atoms are those
// atoms also counts. A second cosine term never counts, which is why restraint 2 survives, and
// restraint 8 has only earlier matches, so it stays.
TEST(RestraintEdit, CosineDihedralsPrunedOnlyByOtherTerms) {
  rsr_test::fresh_restraints();
  add_plain(7, 3, 3, {1, 2, 3, 4}, {0, 1}, 1);         // 1: periodicity 1
  add_plain(7, 3, 3, {4, 3, 2, 1}, {0, 1}, 2);         // 2: periodicity 2, same dihedral
  add_plain(7, 3, 3, {5, 6, 7, 8}, {0, 1}, 3);         // 3: covered by 5 (reverse)
  add_plain(3, 3, 4, {1, 2, 3, 4}, {0, 1});            // 4: group 4 covers nothing
  add_plain(3, 3, 11, {8, 7, 6, 5}, {0, 1});           // 5
  add_plain(7, 3, 3, {9, 10, 11, 12}, {0, 1});         // 6: covered by the pair 7
  add_plain(9, 4, 25, {13, 14, 15, 16, 9, 10, 11, 12}, std::vector<float>(6, 0.5f));  // 7
  add_plain(7, 3, 3, {5, 6, 7, 8}, {0, 1});            // 8: nothing after it
  drop_covered_cosine_dihedrals(restraint_set);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 4, 5, 7, 8}));
}

TEST(RestraintSelect, StrengthAndSpanTests) {
  trv_test::fresh_status();
  const float U = -999.0f;
  // The standard deviation must be strictly below the cut-off, so 0.5 passes at 1.0 but 1.0 does
  // not.
  EXPECT_TRUE(csrs(3, 1, std::vector<float>{1, 0.5f}, 1.0f));
  EXPECT_FALSE(csrs(3, 1, std::vector<float>{1, 1.0f}, 1.0f));
  // With two components, the deviations 0.5 and 3.0 pass while 1.5 and 3.0 fail. This fits testing
  // the smallest deviation.
  EXPECT_TRUE(csrs(4, 2, std::vector<float>{.5f, .5f, 1, 2, 0.5f, 3.0f}, 1.0f));
  EXPECT_FALSE(csrs(4, 2, std::vector<float>{.5f, .5f, 1, 2, 1.5f, 3.0f}, 1.0f));
  // The cosine term with parameter 2.0 passes at cut-off 1.5 but fails at 2.0.
  EXPECT_TRUE(csrs(7, 2, std::vector<float>{0, 2.0f}, 1.5f));
  EXPECT_FALSE(csrs(7, 2, std::vector<float>{0, 2.0f}, 2.0f));
  EXPECT_TRUE(csrs(9, 1, {}, 0.0f));
  // With the cut-off -999, even a deviation of 50 passes.
  EXPECT_TRUE(csrs(3, 1, std::vector<float>{1, 50.0f}, U));
  EXPECT_EQ(message_numbers(trv_test::logged([] { EXPECT_FALSE(csrs(11, 1, {}, 1.0f)); })), std::vector<int>{235});
  // Residues of atoms 1..4: 10, 14, 14, 20.
  const std::vector<int> res{10, 14, 14, 20};
  // Atoms 1 and 2 lie in residues 10 and 14, a span of 4. That span is outside 0..3 but inside
  // 4..10.
  EXPECT_FALSE(csrrng(std::vector<int>{1, 2}, res, 4, 0, 3));
  EXPECT_TRUE(csrrng(std::vector<int>{1, 2}, res, 4, 4, 10));
  EXPECT_TRUE(csrrng(std::vector<int>{1}, res, 4, 4, 10));
  // Atom 9 is past the 4 atoms given, which logs message 299, yet the restraint still passes.
  EXPECT_EQ(message_numbers(trv_test::logged([&] { EXPECT_TRUE(csrrng(std::vector<int>{9, 1, 2}, res, 4, 4, 10)); })),
            std::vector<int>{299});
  EXPECT_FALSE(residue_span_test_signed(5, 8, true, 1, 10));
  EXPECT_TRUE(residue_span_test_signed(5, 8, false, 1, 10));
}

TEST(RestraintSelect, PickRestraints) {
  rsr_test::fresh_restraints();
  // Atoms 1..6 in residues 1..6; atoms 1-4 selected.
  const std::vector<int> res{1, 2, 3, 4, 5, 6};
  const bool flags[6] = {true, true, true, true, false, false};
  add_plain(3, 1, 1, {1, 4}, {3, 0.5f});     // 1: all selected
  add_plain(3, 1, 1, {1, 5}, {3, 0.5f});     // 2: one of two
  add_plain(3, 1, 2, {1, 4}, {3, 2.0f});     // 3: too weak for group 2's cut-off
  add_plain(3, 9, 0, {5}, {3, 0.5f});        // 4: one atom, group 0 (no cut-off)
  add_plain(3, 1, 1, {1, 2}, {3, 0.5f});     // 5: span 1
  // There is one cut-off per group, so restraint 3's deviation of 2.0 fails group 2's cut-off of
  // 1.0 in every pick below.
  const std::vector<float> cut{1.0f, 1.0f};
  auto pick = [&](int lo, int hi, int minsel, bool keep) {
    return message_numbers(trv_test::logged([&] {
      pick_restraints(restraint_set, 4, cut, res, 6, lo, hi, minsel, keep, std::span<const bool>(flags, 6));
    }));
  };
  // With at least 2 selected atoms and a span of 2 or more, only restraint 1 qualifies. Restraint
  // 2 has one selected atom, restraint 5 spans 1, and restraint 4's atom is not selected.
  EXPECT_EQ(pick(2, 99999, 2, false), std::vector<int>{612});
  EXPECT_EQ(selection(), std::vector<int>{1});
  pick(0, 99999, 1, false);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 5}));
  // Requiring 0 selected atoms lets the unselected single-atom restraint 4 in.
  pick(0, 99999, 0, false);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 4, 5}));
  // Keep: what was selected stays, whatever the tests say.
  EXPECT_EQ(pick(50, 60, 2, true), std::vector<int>{612});
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 4, 5}));
  // Without keep, the range 50..60 matches nothing and the selection empties, which adds message
  // 613.
  EXPECT_EQ(pick(50, 60, 2, false), (std::vector<int>{612, 613}));
  EXPECT_TRUE(selection().empty());
}

TEST(Reindex, MovesRestraintsByAtomName) {
  rsr_test::fresh_restraints();
  // Second structure: residue 1 (N, CA, C), residue 2 (N, CA, CB).
  const std::vector<std::string> second_names{"N", "CA", "C", "N", "CA", "CB"};
  const std::vector<int> second_first{1, 4};
  // Model: same residues, atoms reordered, residue 2 without CB.
  const std::vector<std::string> model_names{"C", "N", "CA", "CA", "N"};
  const std::vector<int> model_first{1, 4};
  const AtomNameTable second{2, 6, second_names, second_first};
  const AtomNameTable model{2, 5, model_names, model_first};
  const std::vector<int> map = build_atom_map(second, model);
  // Entry i is the model index of the second structure's atom i, matched by residue and atom name,
  // and entry 0 is unused. For example, atom 1 (N of residue 1) is model atom 2, and atom 6 (CB)
  // has no match, giving 0.
  EXPECT_EQ(map, (std::vector<int>{0, 2, 3, 1, 5, 4, 0}));
  add_plain(3, 1, 1, {1, 5}, {1, 1});
  add_plain(3, 1, 1, {2, 6}, {1, 1});
  add_plain(3, 2, 1, {1, 2, 3}, {1, 1});
  trv_test::fresh_status();
  reindex_restraints(restraint_set, model, second);
  // Restraint 2 uses atom 6, which maps to 0, so it is dropped from the selection and its atoms
  // are left as they were.
  EXPECT_EQ(selection(), (std::vector<int>{1, 3}));
  EXPECT_EQ(atoms_of(1), (std::vector<int>{2, 4}));
  EXPECT_EQ(atoms_of(2), (std::vector<int>{2, 6}));  // not rewritten
  EXPECT_EQ(atoms_of(3), (std::vector<int>{2, 3, 1}));
  const AtomNameTable short_model{1, 3, model_names, model_first};
  // A model table covering only one residue cannot hold the second structure's atoms, and message
  // 500 is logged.
  EXPECT_EQ(message_numbers(trv_test::logged([&] { reindex_restraints(restraint_set, short_model, second); })),
            std::vector<int>{500});
}

// A restraint that is added can be written and read back; one that a
// restraint file cannot hold (a mean or bound beyond 90000, a standard
// deviation not above 0 or beyond 90000, a spline table not running
// upwards, a value that is not a number) is refused when it is added (859,
// naming the parameter and its value, nothing added) and when it is read
// (858, nothing read).
TEST_F(OnModel, AddedRestraintsAreWhatTheFileHolds) {
  const std::string dir = trv_test::temp_dir("restraint_limits");
  const std::vector<std::string> two{"CA:1:A", "CA:2:A"}, four{"N:2:A", "CA:2:A", "C:2:A", "N:3:A"};
  const std::vector<std::string> eight{"C:1:A", "N:2:A", "CA:2:A", "C:2:A", "N:2:A", "CA:2:A", "C:2:A", "N:3:A"};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> spline{1.0f, 1.0f, 3.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f};
  auto spline_with = [&](size_t i, float v) {
    std::vector<float> s = spline;
    s[i] = v;
    return s;
  };
  // Empties the set by zeroing its four counters, so each case starts with no restraints, no
  // selection and no stored atoms or parameters.
  auto clear = [&] { restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0; };
  struct Case {
    std::vector<float> record;  // form, modality, feature, group, atoms, parameters, spare
    std::vector<float> p;
    std::vector<std::string> atoms;
    // A refused parameter is numbered from 1 within the parameters, and that number must appear in
    // the message, as "parameter 2" for a bad deviation.
    int bad;  // the parameter refused, 0 when the restraint is added
  };
  const std::vector<Case> cases{
      {{3, 1, 1, 8, 2, 2, 0}, {90000.0f, 90000.0f}, two, 0},
      {{1, 1, 1, 8, 2, 2, 0}, {-90000.0f, 0.0001f}, two, 0},
      {{3, 1, 1, 8, 2, 2, 0}, {1e30f, 0.2f}, two, 1},
      {{3, 1, 1, 8, 2, 2, 0}, {90001.0f, 0.2f}, two, 1},
      {{2, 1, 1, 8, 2, 2, 0}, {-90001.0f, 0.2f}, two, 1},
      {{3, 1, 1, 8, 2, 2, 0}, {5.4f, 0.0f}, two, 2},
      {{3, 1, 1, 8, 2, 2, 0}, {5.4f, -1.0f}, two, 2},
      {{3, 1, 1, 8, 2, 2, 0}, {5.4f, 0.00001f}, two, 2},  // written as 0.0000
      {{1, 1, 1, 8, 2, 2, 0}, {5.4f, 1e30f}, two, 2},
      {{2, 1, 1, 8, 2, 2, 0}, {5.4f, -1e30f}, two, 2},
      {{3, 1, 1, 8, 2, 2, 0}, {nan, 0.2f}, two, 1},
      {{3, 1, 1, 8, 2, 2, 0}, {5.4f, inf}, two, 2},
      {{4, 2, 3, 8, 4, 6, 0}, {0.5f, 0.5f, 1.0f, -1.0f, 0.1f, 0.1f}, four, 0},
      {{4, 2, 3, 8, 4, 6, 0}, {0.5f, 0.5f, 1.0f, -1.0f, 0.1f, 0.0f}, four, 6},
      {{4, 2, 3, 8, 4, 6, 0}, {0.5f, 0.5f, 1.0f, 1e30f, 0.1f, 0.1f}, four, 4},
      {{4, 2, 3, 8, 4, 6, 0}, {0.5f, inf, 1.0f, -1.0f, 0.1f, 0.1f}, four, 2},
      {{9, 1, 4, 8, 8, 6, 0}, {1.0f, -1.0f, 2.0f, 0.1f, 0.2f, 0.0f}, eight, 0},
      {{9, 1, 4, 8, 8, 6, 0}, {1.0f, -1.0f, 2.0f, -0.1f, 0.2f, 0.0f}, eight, 4},
      {{9, 1, 4, 8, 8, 6, 0}, {1.0f, -1.0f, 2.0f, 0.1f, 1e30f, 0.0f}, eight, 5},
      {{9, 1, 4, 8, 8, 6, 0}, {1.0f, 1e30f, 2.0f, 0.1f, 0.2f, 0.0f}, eight, 2},
      {{10, 3, 1, 8, 2, 12, 0}, spline, two, 0},
      {{10, 3, 1, 8, 2, 12, 0}, spline_with(2, 0.5f), two, 3},
      {{10, 3, 1, 8, 2, 12, 0}, spline_with(3, 0.0f), two, 4},
      {{10, 3, 1, 8, 2, 12, 0}, spline_with(1, -1e30f), two, 2},
  };
  for (const Case& c : cases) {
    std::vector<float> numbers = c.record;
    numbers.insert(numbers.end(), c.p.begin(), c.p.end());
    SCOPED_TRACE(::testing::PrintToString(numbers));
    clear();
    bool ok = false;
    std::string log = trv_test::logged(
        [&] { ok = add_restraint(restraint_set, LIM, ex, ps, numbers, c.atoms, current_restraint_model()); });
    if (c.bad > 0) {
      EXPECT_FALSE(ok);
      // A refused add logs message 859 alone and leaves all four counters at zero.
      EXPECT_EQ(message_numbers(log), std::vector<int>{859});
      EXPECT_NE(log.find("parameter " + std::to_string(c.bad) + " "), std::string::npos) << log;
      EXPECT_EQ(restraint_set.ncsr, 0);
      EXPECT_EQ(restraint_set.nselcsr, 0);
      EXPECT_EQ(restraint_set.nprmcsr, 0);
      EXPECT_EQ(restraint_set.natmcsr, 0);
      continue;
    }
    ASSERT_TRUE(ok) << log;
    ASSERT_EQ(restraint_set.ncsr, 1);
    const std::string f = dir + "/added.rsr";
    ASSERT_EQ(wrcsrs2(14, f, restraint_set, ex, ps), 0);
    clear();
    int st = 1;
    // The reader runs twice, first with its last flag true and then false, with the count cleared
    // in between. Only the second call's status is checked.
    log = trv_test::logged([&] {
      rdcsrs(11, f, restraint_set, LIM, ex, ps, current_restraint_model(), false, true);
      restraint_set.ncsr = 0;
      st = rdcsrs(11, f, restraint_set, LIM, ex, ps, current_restraint_model(), false, false);
    });
    ASSERT_EQ(st, 0) << log;
    ASSERT_EQ(restraint_set.ncsr, 1);
    const std::vector<float> back = params_of(1);
    // The read-back parameters may outnumber those given, so only the given ones are compared.
    ASSERT_GE(back.size(), c.p.size());
    for (size_t i = 0; i < c.p.size() && c.record[0] != FORM_SPLINE; ++i) EXPECT_FLOAT_EQ(back[i], c.p[i]) << i;
  }
  // The reader refuses what ADD_RESTRAINT refuses: each refused case as an
  // R line (the values that are not numbers are refused as unreadable).
  for (const Case& c : cases) {
    if (c.bad == 0 || !std::all_of(c.p.begin(), c.p.end(), [](float v) { return std::isfinite(v); })) continue;
    std::ostringstream line;
    line << "R";
    // The R line carries the seven record numbers and then atom indices 1..n, not identifiers. The
    // parameters are printed at the stream's default precision, so 0.00001 is written as 1e-05.
    for (size_t i = 0; i < 7; ++i) line << ' ' << c.record[i];
    for (size_t i = 0; i < c.atoms.size(); ++i) line << ' ' << i + 1;
    for (float v : c.p) line << ' ' << v;
    SCOPED_TRACE(line.str());
    const std::string f = dir + "/refused.rsr";
    trv_test::write_file(f, line.str() + "\n");
    clear();
    int st = 0;
    const std::string log = trv_test::logged([&] {
      rdcsrs(11, f, restraint_set, LIM, ex, ps, current_restraint_model(), false, true);
      restraint_set.ncsr = 0;
      st = rdcsrs(11, f, restraint_set, LIM, ex, ps, current_restraint_model(), false, false);
    });
    // The reader must fail with message 858 and name the same parameter as message 859 did when
    // adding.
    EXPECT_EQ(st, 1);
    EXPECT_TRUE(trv_test::has_message(log, 858)) << log;
    EXPECT_NE(log.find("parameter " + std::to_string(c.bad) + " "), std::string::npos) << log;
    EXPECT_EQ(restraint_set.ncsr, 0);
  }
}
