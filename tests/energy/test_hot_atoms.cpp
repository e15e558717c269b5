// Hot atoms (the violated restraints' atoms of set 1 and their
// neighbourhood, optionally whole residues) and the random compact region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/allocators.h"
#include "energy/atom_selection.h"
#include "energy/hot_atoms.h"
#include "restraints/restraint_set.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

float dist(int i, int j) {
  const float dx = model_atoms.x(i) - model_atoms.x(j), dy = model_atoms.y(i) - model_atoms.y(j),
              dz = model_atoms.z(i) - model_atoms.z(j);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// 1UBQ, every atom selected, no restraint.
void ubiquitin() {
  coord_test::setup();
  ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  select_all_atoms(model_atoms.natm, model_atoms.natm, model_residues.nres, atom_selection_sets);
  restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
  size_restraint_arrays(0, 20);
  optimization_schedule.nsteps = 1;
  for (int g = 1; g <= N_RESTRAINT_GROUPS; ++g) optimization_schedule.factor[1][static_cast<size_t>(g)] = 1.0f;
}

void add_distance(int a, int b, int form, float mean, float sd = 0.1f) {
  const std::vector<int> atoms{a, b};
  const std::vector<float> p{mean, sd};
  ASSERT_GT(addone(restraint_set, atoms, p, form, 1, FEAT_DISTANCE, 9), 0);
}

std::vector<int> selection() {
  std::vector<int> v;
  for (int k = 1; k <= atom_selection_sets.nselatm[1]; ++k) v.push_back(atom_selection_sets.indats(k, 1));
  return v;
}

std::string pick(const std::string& options, int extension, float radius) {
  HotAtomSettings s;
  const std::vector<float> cuts(35, 4.0f);
  s.cuts = cuts;
  s.options = options;
  s.extension = extension;
  s.radius = radius;
  return trv_test::logged([&] { pick_hot_atoms(6, s); });
}

}  // namespace

TEST(HotAtoms, ViolatedRestraintsAndTheirNeighbourhood) {
  trv_test::fresh_status();
  ubiquitin();
  const int a = 100, b = 300;
  add_distance(a, b, FORM_GAUSSIAN, dist(a, b) + 2.0f);        // RVIOL -20: not hot (signed test)
  add_distance(a, b, FORM_LOWER_BOUND, dist(a, b) + 5.0f);     // violated lower bound: RVIOL below 0
  std::string log = pick("", 1, 4.0f);
  EXPECT_TRUE(selection().empty()) << log;
  EXPECT_NE(log.find("Number of sufficiently violated selected atoms        :        0"), std::string::npos) << log;

  ubiquitin();
  add_distance(a, b, FORM_GAUSSIAN, dist(a, b) - 2.0f);        // RVIOL +20: both atoms hot
  // Set 1 without atom b's residue-mate c: c never comes back without RESIDUE.
  const int c = b + 1;
  atom_selection_sets.picatm(c, 1) = false;
  std::vector<int> old;
  for (int k = 1; k <= model_atoms.natm; ++k)
    if (k != c) old.push_back(k);
  std::copy(old.begin(), old.end(), &atom_selection_sets.indats(1, 1));
  atom_selection_sets.nselatm[1] = static_cast<int>(old.size());
  const float radius = 4.0f;
  log = pick("", 1, radius);
  std::vector<int> want;
  for (int k : old)
    if (k == a || k == b || dist(k, a) < radius || dist(k, b) < radius) want.push_back(k);
  EXPECT_EQ(selection(), want);
  EXPECT_EQ(std::count(want.begin(), want.end(), c), 0);

  // RESIDUE mode with extension 0: whole residues, c included; the residues
  // at the ends of the chain clip their extension.
  ubiquitin();
  add_distance(1, b, FORM_GAUSSIAN, dist(1, b) - 2.0f);
  log = pick("residue", 0, 0.0f);
  const int rb = model_atoms.iresatm(b);
  std::vector<int> whole;
  for (int k = 1; k <= model_atoms.natm; ++k)
    if (model_atoms.iresatm(k) == 1 || model_atoms.iresatm(k) == rb) whole.push_back(k);
  EXPECT_EQ(selection(), whole);
  EXPECT_NE(log.find("RESIDUE mode: Extending the selected residues"), std::string::npos);
  ubiquitin();
  add_distance(1, model_atoms.natm, FORM_GAUSSIAN, dist(1, model_atoms.natm) - 2.0f);
  pick("RESIDUE", 2, 0.0f);
  const int nres = model_residues.nres;
  for (int k : selection()) {
    const int r = model_atoms.iresatm(k);
    EXPECT_TRUE(r <= 3 || r >= nres - 2) << r;
  }
  EXPECT_EQ(model_atoms.iresatm(selection().front()), 1);
  EXPECT_EQ(model_atoms.iresatm(selection().back()), nres);
}

TEST(RandomRegion, CompactPatchesOfSurfaceAtoms) {
  trv_test::fresh_status();
  // Atoms on a line at x = 0, 1, 2, ...; accessibility 10 except atoms 3 and 4.
  const int n = 10;
  std::vector<float> x(n), y(n, 0.0f), z(n, 0.0f), acc(n, 10.0f), biso(n, 5.0f);
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(i);
  acc[2] = 5.0f;  // equal to the cut: no candidate
  acc[3] = 1.0f;
  int32_t seed = -5;
  std::string log = trv_test::logged([&] { EXPECT_EQ(make_region(n, biso.data(), x.data(), y.data(), z.data(), acc.data(), 5.0f, 3, seed), 3); });
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{646});
  std::vector<int> in;
  for (int i = 0; i < n; ++i)
    if (biso[static_cast<size_t>(i)] == 1.0f) in.push_back(i + 1);
    else EXPECT_EQ(biso[static_cast<size_t>(i)], 0.0f);
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(std::count(in.begin(), in.end(), 3) + std::count(in.begin(), in.end(), 4), 0);
  // The same seed gives the same region; the seed moved.
  EXPECT_NE(seed, -5);
  std::vector<float> again(n);
  int32_t seed2 = -5;
  trv_test::logged([&] { make_region(n, again.data(), x.data(), y.data(), z.data(), acc.data(), 5.0f, 3, seed2); });
  EXPECT_EQ(again, biso);
  EXPECT_EQ(seed2, seed);
  // Ties go to the earlier atom: three candidates at x = -1, 0, 1; grown
  // from the middle one (candidate 2, as message 646 tells), the first wins.
  {
    const float tx[3] = {-1.0f, 0.0f, 1.0f}, t0[3] = {0.0f, 0.0f, 0.0f}, tacc[3] = {10.0f, 10.0f, 10.0f};
    bool seen = false;
    for (int32_t s = -1; s >= -60 && !seen; --s) {
      int32_t sd = s;
      float b[3];
      const std::string l = trv_test::logged([&] { make_region(3, b, tx, t0, t0, tacc, 5.0f, 2, sd); });
      const std::vector<std::string> w = [&] {
        std::vector<std::string> v;
        std::istringstream fields(l.substr(l.find("atoms:") + 6));
        for (std::string t; fields >> t;) v.push_back(t);
        return v;
      }();
      ASSERT_GE(w.size(), 2u) << l;
      if (w[1] != "2") continue;
      seen = true;
      EXPECT_EQ(b[0], 1.0f);
      EXPECT_EQ(b[1], 1.0f);
      EXPECT_EQ(b[2], 0.0f);
    }
    EXPECT_TRUE(seen);
  }
  // N = 1: one atom; a cut below everything: every atom is a candidate.
  trv_test::logged([&] { EXPECT_EQ(make_region(n, biso.data(), x.data(), y.data(), z.data(), acc.data(), -1.0f, 1, seed), 1); });
  EXPECT_EQ(std::count(biso.begin(), biso.end(), 1.0f), 1);
  trv_test::logged([&] { EXPECT_EQ(make_region(n, biso.data(), x.data(), y.data(), z.data(), acc.data(), -1.0f, n, seed), n); });
  EXPECT_EQ(std::count(biso.begin(), biso.end(), 1.0f), n);
  // Too few candidates: 647, the region stops when they run out; none: empty.
  log = trv_test::logged([&] { EXPECT_EQ(make_region(n, biso.data(), x.data(), y.data(), z.data(), acc.data(), 5.0f, 20, seed), 8); });
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{647, 646}));
  log = trv_test::logged([&] { EXPECT_EQ(make_region(n, biso.data(), x.data(), y.data(), z.data(), acc.data(), 50.0f, 2, seed), 0); });
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{647, 646}));
  EXPECT_EQ(std::count(biso.begin(), biso.end(), 0.0f), n);
}
