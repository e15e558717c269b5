/*
 * Checks rigid-body superposition of aligned structures: the fitted transform, which atom pairs
 * count as equivalent, the per-position statistics and the representative-atom fit in fit2xyz,
 * plus the rotation, principal-axis and inertia helpers. Structure keeps a 1-based atom and
 * residue layout in plain vectors and hands it to the library through trv_test::vector_structure.
 * The superpose wrapper passes an alignment, per-atom flags and criteria, and moves structure 2 in
 * place when fitting is on. The last test fits two chains read from a PDB file and compares the
 * RMS with a numpy Kabsch computation, and with Biopython's when it is present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/geometry.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "top/top_vars.h"
#include "structure_fixture.h"
#include "test_support.h"

using namespace trv;

namespace {

constexpr float PI = 3.14159265f;

// Coordinates and names are per atom in 0-based vectors, while first holds 1-based atom indices,
// so residue r begins at atom first[r - 1]. add_residue must come before that residue's atoms.
struct Structure {
  std::vector<float> x, y, z;
  std::vector<std::string> names;
  std::vector<int> first;  // first atom of each residue (1-based)
  int natm() const { return static_cast<int>(x.size()); }
  int nres() const { return static_cast<int>(first.size()); }
  void add_residue() { first.push_back(natm() + 1); }
  void add_atom(const std::string& name, float a, float b, float c) {
    names.push_back(name);
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  StructureRef ref() { return trv_test::vector_structure(x, y, z, names, first); }
  // ref() is non-const, so the cast lets a const Structure still yield a view.
  StructureView view() const { return const_cast<Structure*>(this)->ref().view(); }
};

// A chain of nres residues with atoms N, CA, C, O on a random walk.
Structure make_chain(int nres, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  Structure s;
  float px = 0, py = 0, pz = 0;
  const char* names[] = {" N  ", " CA ", " C  ", " O  "};
  for (int r = 0; r < nres; ++r) {
    s.add_residue();
    for (const char* nm : names) {
      float dx = u(gen), dy = u(gen), dz = u(gen);
      // The 1e-3 keeps the division finite if all three draws are zero; each step is 1.5 long
      // before the x drift is added.
      const float l = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-3f;
      px += 1.5f * dx / l + 0.4f;  // drift so the chain does not fold on itself
      py += 1.5f * dy / l;
      pz += 1.5f * dz / l;
      s.add_atom(nm, px, py, pz);
    }
  }
  return s;
}

struct Fit : FitResult {
  // The counts start at -1 so a test can tell whether the call wrote them.
  Fit() { npairs = n_rms_cut = n_drms_cut = -1; }
  std::vector<float> mean_dist, drms_pos;
};

struct Options {
  int fit = 1;
  float pair_cut = 100.0f, diff_cut = 100.0f, near_cut = 100.0f;
  int pass_mode = 0;
  std::string control = "    ";
  float control_cut = 0.0f;
};

Fit superpose(const Structure& s1, Structure& s2, const std::vector<int>& list1,
              const std::vector<int>& list2, const std::vector<int>& flags, const Options& o) {
  Fit f;
  const int L = static_cast<int>(list1.size());
  // The per-position outputs start at 123 so entries the call leaves unwritten stand out; gap
  // positions read -999.
  f.mean_dist.assign(L, 123.0f);
  f.drms_pos.assign(L, 123.0f);
  superpose_aligned_structures(o.fit, s1.view(), s2.ref(), AlignedResidues{list1.data(), list2.data(), L},
                               flags.data(),
                               SuperposeCriteria{o.pass_mode, o.pair_cut, o.diff_cut, o.near_cut, o.control,
                                                 o.control_cut},
                               f, f.mean_dist.data(), f.drms_pos.data());
  return f;
}

void rotation_q(float r[9]) {  // 30 degrees about (1, 2, 3)
  float u[] = {1, 2, 3};
  // Normalises the axis before building the matrix.
  norml1(u[0], u[1], u[2]);
  axis_angle_matrix(u, 30.0f * PI / 180.0f, r);
}

// The identity alignment of n residues with residue gap_at of either side unaligned.
void gapped_alignment(int n, int gap_at, std::vector<int>& l1, std::vector<int>& l2) {
  l1.clear();
  l2.clear();
  for (int r = 1; r <= n; ++r) {
    if (r == gap_at) {
      // The gap residue becomes two positions, (r, 0) then (0, r), so the alignment has n + 1
      // positions. With n = 10 and gap 3, the gaps sit at 0-based positions 2 and 3.
      l1.push_back(r); l2.push_back(0);
      l1.push_back(0); l2.push_back(r);
    } else {
      l1.push_back(r); l2.push_back(r);
    }
  }
}

}  // namespace

TEST(Superpose, RecoversAKnownRigidMotion) {
  const Structure s1 = make_chain(10, 1);
  Structure s2 = s1;
  float q[9];
  rotation_q(q);
  const float t0[] = {5, -2, 7};
  transform_xyz(s2.x.data(), s2.y.data(), s2.z.data(), s2.natm(), q, t0);
  std::vector<int> l1, l2;
  gapped_alignment(10, 3, l1, l2);  // positions 3 and 4 are gaps
  const std::vector<int> flags(s1.natm(), 1);
  const Fit f = superpose(s1, s2, l1, l2, flags, Options());

  // Nine aligned residues of four atoms give 36 pairs, and 36 * 35 / 2 = 630 distance pairs pass
  // the wide cut-offs.
  EXPECT_EQ(f.npairs, 9 * 4);
  // Element (i, j) sits at index (i - 1) + 3(j - 1) in both matrices, so they are read column by
  // column.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)  // R = Q transposed
      EXPECT_NEAR(f.r[(i - 1) + 3 * (j - 1)], q[(j - 1) + 3 * (i - 1)], 1e-5) << i << j;
  EXPECT_GT(f.rms_before, 1.0f);
  EXPECT_LT(f.rms_after, 1e-4f);
  EXPECT_NEAR(f.drms, 0.0f, 1e-4);
  EXPECT_EQ(f.n_rms_cut, f.npairs);
  EXPECT_EQ(f.n_drms_cut, f.npairs * (f.npairs - 1) / 2);
  for (int i = 0; i < s1.natm(); ++i) {  // every atom back on structure 1, residue 3 too
    EXPECT_NEAR(s2.x[i], s1.x[i], 1e-4);
    EXPECT_NEAR(s2.y[i], s1.y[i], 1e-4);
    EXPECT_NEAR(s2.z[i], s1.z[i], 1e-4);
  }
  // One entry per alignment position: 11 for ten residues with one of them split.
  ASSERT_EQ(f.mean_dist.size(), 11u);
  for (int k = 0; k < 11; ++k) {
    if (k == 2 || k == 3) {
      EXPECT_EQ(f.mean_dist[k], -999.0f) << k;
      EXPECT_EQ(f.drms_pos[k], -999.0f) << k;
    } else {
      EXPECT_NEAR(f.mean_dist[k], 0.0f, 1e-4) << k;
      EXPECT_NEAR(f.drms_pos[k], 0.0f, 1e-4) << k;
    }
  }
}

TEST(Superpose, PerPositionStatisticsMatchADirectComputation) {
  const Structure s1 = make_chain(12, 2);
  Structure s2 = s1;
  std::mt19937 gen(9);
  std::normal_distribution<float> noise(0.0f, 0.8f);
  for (int i = 0; i < s2.natm(); ++i) { s2.x[i] += noise(gen); s2.y[i] += noise(gen); s2.z[i] += noise(gen); }
  std::vector<int> l1, l2;
  gapped_alignment(12, 5, l1, l2);
  std::vector<int> flags(s1.natm(), 1);
  flags[1] = 0;  // CA of residue 1 not taken: residue 1 gives three pairs
  Options o;
  o.fit = 0;  // structure 2 stays put, so the fitted copy is structure 2 itself
  o.near_cut = 6.0f;
  o.diff_cut = 1.0f;
  const Structure s2_before = s2;
  const Fit f = superpose(s1, s2, l1, l2, flags, o);
  // Eleven aligned residues of four atoms, less the unflagged CA.
  EXPECT_EQ(f.npairs, 11 * 4 - 1);
  EXPECT_EQ(s2.x, s2_before.x);
  EXPECT_FLOAT_EQ(f.rms_after, f.rms_before);
  // With fit 0 the reported transform is the identity with zero translation.
  EXPECT_EQ(f.t[0], 0.0f);
  EXPECT_EQ(f.r[0], 1.0f);
  EXPECT_EQ(f.r[1], 0.0f);

  // Direct computation: the atoms of each aligned position.
  std::vector<std::vector<int>> atoms(l1.size());
  for (size_t k = 0; k < l1.size(); ++k) {
    // Gap positions keep an empty atom list.
    if (l1[k] <= 0 || l2[k] <= 0) continue;
    for (int a = s1.first[l1[k] - 1]; a < s1.first[l1[k] - 1] + 4; ++a)
      if (flags[a - 1]) atoms[k].push_back(a);  // same layout: atom a pairs with atom a
  }
  auto dist = [](const Structure& s, int a, int b) {
    return std::sqrt(double(s.x[a - 1] - s.x[b - 1]) * (s.x[a - 1] - s.x[b - 1]) +
                     double(s.y[a - 1] - s.y[b - 1]) * (s.y[a - 1] - s.y[b - 1]) +
                     double(s.z[a - 1] - s.z[b - 1]) * (s.z[a - 1] - s.z[b - 1]));
  };
  auto pair_dist = [&](int a) {
    return std::sqrt(double(s1.x[a - 1] - s2.x[a - 1]) * (s1.x[a - 1] - s2.x[a - 1]) +
                     double(s1.y[a - 1] - s2.y[a - 1]) * (s1.y[a - 1] - s2.y[a - 1]) +
                     double(s1.z[a - 1] - s2.z[a - 1]) * (s1.z[a - 1] - s2.z[a - 1]));
  };
  int positions_with_terms = 0, positions_without = 0;
  for (size_t p = 0; p < l1.size(); ++p) {
    if (atoms[p].empty()) {
      EXPECT_EQ(f.mean_dist[p], -999.0f);
      EXPECT_EQ(f.drms_pos[p], -999.0f);
      continue;
    }
    double md = 0;
    for (int a : atoms[p]) md += pair_dist(a);
    EXPECT_NEAR(f.mean_dist[p], md / static_cast<double>(atoms[p].size()), 1e-5) << p;
    double sum = 0;
    int cnt = 0;
    for (size_t q = 0; q < l1.size(); ++q) {
      if (q == p) continue;
      for (int a : atoms[p])
        for (int b : atoms[q]) {
          const double d1 = dist(s1, a, b), d2 = dist(s2, a, b);
          // An atom pair counts when either structure has the atoms within the near cut-off of 6
          // and their squared distance difference is at most the diff cut-off of 1.
          if ((d1 <= 6.0 || d2 <= 6.0) && (d1 - d2) * (d1 - d2) <= 1.0) {
            sum += (d1 - d2) * (d1 - d2);
            ++cnt;
          }
        }
    }
    if (cnt == 0) {
      EXPECT_EQ(f.drms_pos[p], -999.0f) << p;
      ++positions_without;
    } else {
      EXPECT_NEAR(f.drms_pos[p], std::sqrt(sum / cnt), 1e-5) << p;
      ++positions_with_terms;
    }
  }
  EXPECT_GT(positions_with_terms, 5);  // the cut-offs filter, but not everything
}

TEST(Superpose, ControlAtomTestAndNameMatching) {
  const Structure s1 = make_chain(6, 3);
  Structure s2 = s1;
  // Residue 2: its CA moved 4 A away; residue 4: no CA; residue 5: names
  // written without blanks still match.
  s2.x[4 * 1 + 1] += 4.0f;
  s2.names[4 * 3 + 1] = " CX ";
  for (int a = 4 * 4; a < 4 * 5; ++a) {
    const std::string n = s2.names[a];
    // Strips leading and trailing blanks, so " CA " becomes "CA" in residue 5.
    s2.names[a] = n.substr(n.find_first_not_of(' '), n.find_last_not_of(' ') - n.find_first_not_of(' ') + 1);
  }
  std::vector<int> l1 = {1, 2, 3, 4, 5, 6}, l2 = {1, 2, 3, 4, 5, 6};
  const std::vector<int> flags(s1.natm(), 1);
  Options o;
  o.fit = 0;
  o.control = "CA";
  o.control_cut = 3.0f;
  Structure m = s2;
  // The control test compares the CA atoms of each residue pair. Residue 2's lie 4 apart, beyond
  // the cut-off of 3, and residue 4 has none, so 4 residues * 4 atoms = 16 pairs remain.
  Fit f = superpose(s1, m, l1, l2, flags, o);
  EXPECT_EQ(f.npairs, 4 * 4);  // residues 2 and 4 give none
  EXPECT_EQ(f.mean_dist[1], -999.0f);
  EXPECT_EQ(f.mean_dist[3], -999.0f);
  EXPECT_NEAR(f.mean_dist[4], 0.0f, 1e-6);

  // Blank control name: every residue pair passes; only the renamed CA is lost.
  o.control = "";
  m = s2;
  f = superpose(s1, m, l1, l2, flags, o);
  EXPECT_EQ(f.npairs, 6 * 4 - 1);

  // Refinement pass: only pairs within the pair cut-off remain.
  o.pass_mode = 1;
  // In pass mode 1 each atom pair is tested against the pair cut-off of 2 instead of through the
  // control atom.
  o.pair_cut = 2.0f;
  m = s2;
  f = superpose(s1, m, l1, l2, flags, o);
  EXPECT_EQ(f.npairs, 6 * 4 - 2);  // the moved CA (4 A) and the renamed one

  // is_equivalent_pair directly.
  const int a1 = 4 * 1 + 3, a2 = 4 * 1 + 3;  // the C atoms of residue 2
  const struct {
    int pass_mode;
    const char* control;
    float control_cut;
    bool equivalent;
  } cases[] = {{1, "CA", 3.0f, true}, {0, "CA", 3.0f, false}, {0, "CA", 4.5f, true}, {0, "   ", 0.0f, true}};
  // Pass mode 1 accepts whatever the control atom says. Mode 0 needs the CA distance of 4 within
  // the control cut-off, so 3 fails and 4.5 passes, and a blank control name always passes.
  for (const auto& c : cases) {
    EXPECT_EQ(is_equivalent_pair(SuperposeCriteria{c.pass_mode, 0.0f, 0.0f, 0.0f, c.control, c.control_cut},
                                 s1.view(), s2.view(), a1, 2, a2, 2),
              c.equivalent)
        << c.pass_mode << " " << c.control << " " << c.control_cut;
  }
}

TEST(Superpose, FewPairsAndDuplicateNames) {
  // One pair: identity rotation, the translation superposes the centroids.
  Structure s1, s2;
  s1.add_residue();
  s1.add_atom(" CA ", 1, 2, 3);
  s2.add_residue();
  s2.add_atom(" CA ", 4, 4, 4);
  s2.add_atom(" CB ", 9, 9, 9);
  std::vector<int> l = {1};
  std::vector<int> flags = {1};
  Fit f = superpose(s1, s2, l, l, flags, Options());
  EXPECT_EQ(f.npairs, 1);
  EXPECT_EQ(f.r[0], 1.0f);
  EXPECT_EQ(f.r[3], 0.0f);
  // t = c1 - c2 = (1 - 4, 2 - 4, 3 - 4). The unpaired CB moves too, 9 - 3 = 6.
  EXPECT_FLOAT_EQ(f.t[0], -3.0f);
  EXPECT_FLOAT_EQ(f.t[1], -2.0f);
  EXPECT_FLOAT_EQ(f.t[2], -1.0f);
  EXPECT_FLOAT_EQ(s2.x[1], 6.0f);  // every atom moves
  // One pair has no distances within each set, so drms is -1.
  EXPECT_EQ(f.drms, -1.0f);

  // No pairs: nothing moves, both distance RMS values are -1.0 with warnings.
  Structure s3;
  s3.add_residue();
  s3.add_atom(" N  ", 5, 5, 5);
  trv_test::capture_log();
  // s3 has no CA, so no name matches and no pair forms.
  f = superpose(s1, s3, l, l, flags, Options());
  const std::string log = trv_test::take_log();
  EXPECT_EQ(f.npairs, 0);
  EXPECT_EQ(s3.x[0], 5.0f);
  EXPECT_EQ(f.t[0], 0.0f);
  EXPECT_EQ(f.drms, -1.0f);
  EXPECT_EQ(f.drms_cut, -1.0f);
  EXPECT_EQ(f.mean_dist[0], -999.0f);
  EXPECT_EQ(log, "drmsq1__W> n<2\ndrmsq3__W> n<2\n");

  // Duplicate names: three atoms named CA in structure 1 all pair with the one
  // CA of structure 2, more pairs than min(natm1, natm2) = 1.
  Structure d1, d2;
  d1.add_residue();
  d1.add_atom(" CA ", 0, 0, 0);
  d1.add_atom(" CA ", 1, 0, 0);
  d1.add_atom(" CA ", 0, 1, 0);
  d2.add_residue();
  d2.add_atom(" CA ", 0, 0, 1);
  std::vector<int> f3 = {1, 1, 1};
  f = superpose(d1, d2, l, l, f3, Options());
  EXPECT_EQ(f.npairs, 3);
  // Three distinct points cannot all land on one point, so a residual remains.
  EXPECT_GT(f.rms_after, 0.0f);
}

TEST(Superpose, FlagTypesGiveTheSameResult) {
  const Structure s1 = make_chain(5, 4);
  Structure a = s1, b = s1;
  std::vector<int> l = {1, 2, 3, 4, 5};
  std::vector<int> fi(s1.natm(), 0);
  std::unique_ptr<bool[]> fb(new bool[s1.natm()]());
  // Flags the 0-based atoms 1, 5, 9 and so on, the CA of each residue, in both an int and a bool
  // array.
  for (int i = 1; i < s1.natm(); i += 4) { fi[i] = 1; fb[i] = true; }
  FitResult fa, fb2;
  std::vector<float> md(5), dp(5);
  // The fields in order: pass mode, then the pair, diff and near cut-offs, then the control name
  // and control cut-off, the same order the superpose wrapper uses.
  const SuperposeCriteria c{0, 1.0f, 1.0f, 1.0f, std::string(), 0.0f};
  superpose_aligned_structures(1, s1.view(), a.ref(), AlignedResidues{l.data(), l.data(), 5}, fi.data(), c, fa,
                               md.data(), dp.data());
  superpose_aligned_structures(1, s1.view(), b.ref(), AlignedResidues{l.data(), l.data(), 5}, fb.get(), c, fb2,
                               md.data(), dp.data());
  // Both flag types select the five CA pairs.
  EXPECT_EQ(fa.npairs, 5);
  EXPECT_EQ(fb2.npairs, 5);
}

TEST(Superpose, Fit2xyzNeedsThreeUsablePairs) {
  trv_test::init_run_once();
  trv_test::make_status_variables(2);  // the run goes on after the error
  const Structure s1 = make_chain(4, 5);
  Structure s2 = s1;
  // One representative atom per residue: the CA, at 1-based indices 2, 6, 10 and 14.
  std::vector<int> map1 = {2, 6, 10, 14}, map2 = {2, 6, 10, 14};
  s2.x[9] = -999.0f;  // CA of residue 3 undefined
  map2[3] = 0;        // residue 4 without a representative
  const std::vector<int> l = {1, 2, 3, 4};
  const Structure before = s2;
  FitResult f;
  f.rms_before = f.rms_after = f.drms = f.rms_cut = f.drms_cut = 42;
  f.n_rms_cut = f.n_drms_cut = 42;
  for (float& v : f.r) v = 42;
  for (float& v : f.t) v = 42;
  const AlignedResidues aln{l.data(), l.data(), 4};
  trv_test::capture_log();
  // Residue 3's representative is undefined and residue 4 has none, leaving two usable pairs,
  // fewer than three. The call logs message 296 with the count 2 and writes no output, as the 42
  // sentinels show.
  fit2xyz(1, s1.view(), s2.ref(), map1.data(), map2.data(), aln, 3.0f, f);
  const std::string log = trv_test::take_log();
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 296, "fit2xyz", Msg().I(1, 2))) << log;
  EXPECT_EQ(ivar(var::ERROR_STATUS), 1);  // ERROR_STATUS raised
  EXPECT_EQ(s2.x, before.x);  // nothing moved
  EXPECT_EQ(f.rms_before, 42.0f);  // nothing written
  EXPECT_EQ(f.r[0], 42.0f);
  EXPECT_EQ(f.t[0], 42.0f);
  EXPECT_EQ(f.n_rms_cut, 42);

  // With three usable pairs: the fit moves the defined atoms only.
  float q[9];
  rotation_q(q);
  const float t0[] = {5, -2, 7};
  Structure s3 = s1;
  transform_xyz(s3.x.data(), s3.y.data(), s3.z.data(), s3.natm(), q, t0);
  s3.x[0] = -999.0f;  // atom 1 undefined: not paired (map does not use it), not moved
  const float y0 = s3.y[0];
  std::vector<int> m2 = {2, 6, 10, 14};
  fit2xyz(1, s1.view(), s3.ref(), map1.data(), m2.data(), aln, 3.0f, f);
  EXPECT_LT(f.rms_after, 1e-4f);
  // All four CA pairs fall within 3.0, and 4 * 3 / 2 = 6 distance pairs do too.
  EXPECT_EQ(f.n_rms_cut, 4);
  EXPECT_EQ(f.n_drms_cut, 6);
  // An atom marked -999 stays as it was, its y included.
  EXPECT_EQ(s3.x[0], -999.0f);
  EXPECT_EQ(s3.y[0], y0);
  for (int i = 1; i < s3.natm(); ++i) EXPECT_NEAR(s3.x[i], s1.x[i], 1e-4);

  // With STOP_ON_ERROR at 1 the error ends the run with status 1.
  trv_test::make_status_variables(1);
  trv_test::capture_log();
  int status = -1;
  try {
    fit2xyz(1, s1.view(), s2.ref(), map1.data(), map2.data(), aln, 3.0f, f);
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  trv_test::take_log();
  // Restores the variable store for later tests.
  init_var_store();
  EXPECT_EQ(status, 1);
}

TEST(Superpose, GetrotAndFitXyz) {
  float r[9];
  const float x[] = {1, 2}, y[] = {3, 4}, z[] = {5, 6};
  // For these inputs the rotation is the identity: ones at 0, 4 and 8 (k % 4 == 0) and zeros
  // elsewhere.
  getrot(x, y, z, y, z, x, 2, r);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], (k % 4 == 0) ? 1.0f : 0.0f);

  const Structure s = make_chain(3, 6);
  Structure m = s;
  float q[9];
  rotation_q(q);
  const float t0[] = {1, 2, 3};
  transform_xyz(m.x.data(), m.y.data(), m.z.data(), m.natm(), q, t0);
  const int n = s.natm();
  std::vector<float> fx(n), fy(n), fz(n);
  FitResult f;
  const Xyz<const float> ps{s.x.data(), s.y.data(), s.z.data()}, pm{m.x.data(), m.y.data(), m.z.data()};
  const Xyz<float> out{fx.data(), fy.data(), fz.data()};
  fit_xyz(0, ps, pm, out, n, f);
  // Fit 0 copies the moving coordinates to the output unchanged, and still reports the centroids
  // c1 and c2 of the two sets.
  EXPECT_EQ(f.rms_after, f.rms_before);
  EXPECT_EQ(fx, m.x);
  EXPECT_FLOAT_EQ(f.c1[0], mean_value(s.x.data(), n));
  EXPECT_FLOAT_EQ(f.c2[2], mean_value(m.z.data(), n));
  fit_xyz(1, ps, pm, out, n, f);
  EXPECT_LT(f.rms_after, 1e-4f);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(fx[i], s.x[i], 1e-4);
  // A mirror image is not a rotation: the best proper rotation leaves a residual.
  std::vector<float> mz(m.z);
  for (float& v : mz) v = -v;
  fit_xyz(1, ps, Xyz<const float>{m.x.data(), m.y.data(), mz.data()}, out, n, f);
  const float* fr = f.r;
  // The determinant of the 3x3 matrix in r; +1 shows a proper rotation.
  const double det = fr[0] * (fr[4] * fr[8] - fr[7] * fr[5]) - fr[3] * (fr[1] * fr[8] - fr[7] * fr[2]) +
                     fr[6] * (fr[1] * fr[5] - fr[4] * fr[2]);
  EXPECT_NEAR(det, 1.0, 1e-5);
  EXPECT_GT(f.rms_after, 0.1f);
}

TEST(Superpose, PrincipalAxisOfALineAndInertia) {
  for (int dir : {1, -1}) {
    float x[11], y[11] = {}, z[11] = {};
    // Points 0 to 10 along x, in forward or reverse order. The sign of the axis and the first end
    // follow the order of the points.
    for (int i = 0; i < 11; ++i) x[i] = float(dir > 0 ? i : 10 - i);
    float axis[3], ends[6], c[3];
    principal_axis(x, y, z, 11, axis, ends, c);
    EXPECT_NEAR(axis[0], float(dir), 1e-6);
    EXPECT_NEAR(axis[1], 0.0f, 1e-6);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6);
    EXPECT_NEAR(ends[0], dir > 0 ? 0.0f : 10.0f, 1e-5);
    EXPECT_NEAR(ends[3], dir > 0 ? 10.0f : 0.0f, 1e-5);
    EXPECT_NEAR(ends[1], 0.0f, 1e-6);
    EXPECT_NEAR(ends[5], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(c[0], 5.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(x[0], dir > 0 ? -5.0f : 5.0f);  // left centred
    EXPECT_FLOAT_EQ(x[10], dir > 0 ? 5.0f : -5.0f);
  }
  const float px[] = {1}, py[] = {0}, pz[] = {0};
  float in[9];
  // One point at (1, 0, 0): Ixx = y^2 + z^2 = 0, Iyy = x^2 + z^2 = 1, Izz = x^2 + y^2 = 1, and the
  // off-diagonal terms are 0.
  inertia_tensor(px, py, pz, 1, in);
  const float want[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(in[k], want[k]) << k;
  // No points give the zero tensor.
  inertia_tensor(px, py, pz, 0, in);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(in[k], 0.0f);

  // One point: the projections coincide and the run ends.
  trv_test::init_run_once();
  float x1[] = {2}, y1[] = {3}, z1[] = {4}, axis[3], ends[6], c[3];
  trv_test::capture_log();
  int status = -1;
  try {
    // A single point has no spread, so normalising the axis fails in norml1 and the run ends with
    // status 1.
    principal_axis(x1, y1, z1, 1, axis, ends, c);
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  const std::string log = trv_test::take_log();
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find("norml1"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// Chains A and C of 1GUZ (lactate/malate dehydrogenase family) against numpy's Kabsch superposition.

namespace {

bool read_chain(const std::string& path, char chain, Structure& s, std::vector<int>& resseq) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line, last_res;
  while (std::getline(in, line)) {
    // Only ATOM records of the chosen chain that are at least 54 characters long, so the z field
    // in columns 46 to 53 exists.
    if (line.compare(0, 6, "ATOM  ") != 0 || line.size() < 54 || line[21] != chain) continue;
    const std::string res = line.substr(17, 10);  // name, chain, number, insertion code
    // Consecutive lines with the same ten characters belong to one residue; any change starts a
    // new one.
    if (res != last_res) {
      s.add_residue();
      resseq.push_back(std::stoi(line.substr(22, 4)));
      last_res = res;
    }
    // The atom name from columns 12 to 15 keeps its blanks; the coordinates come from three
    // eight-character fields.
    s.add_atom(line.substr(12, 4), std::stof(line.substr(30, 8)), std::stof(line.substr(38, 8)),
               std::stof(line.substr(46, 8)));
  }
  // False when the file cannot be opened or the chain has no atoms.
  return s.natm() > 0;
}

// Kabsch RMSD of the point pairs of each file (x1 y1 z1 x2 y2 z2 per line)
// from numpy, and from Biopython's SVDSuperimposer (nan when it is absent).
// One interpreter run serves all files.
std::vector<std::pair<double, double>> oracle_rmsd(const std::vector<std::string>& files) {
  // The script centres both sets and takes the SVD of their covariance. It flips the last axis
  // when the determinant is negative, so the rotation stays proper, then reports the RMS of the
  // rotated second set against the first.
  const std::string script =
      "import sys, numpy as np\n"
      "try:\n"
      "    from Bio.SVDSuperimposer import SVDSuperimposer\n"
      "except Exception:\n"
      "    SVDSuperimposer = None\n"
      "for f in sys.argv[1:]:\n"
      "    d = np.loadtxt(f); p = d[:, :3]; q = d[:, 3:]\n"
      "    pc = p - p.mean(0); qc = q - q.mean(0)\n"
      "    u, s, vt = np.linalg.svd(qc.T @ pc)\n"
      "    e = np.sign(np.linalg.det(vt.T @ u.T))\n"
      "    r = vt.T @ np.diag([1.0, 1.0, e]) @ u.T\n"
      "    kabsch = float(np.sqrt(((pc - qc @ r.T) ** 2).sum(1).mean()))\n"
      "    bio = float('nan')\n"
      "    if SVDSuperimposer is not None:\n"
      "        sup = SVDSuperimposer(); sup.set(p, q); sup.run(); bio = float(sup.get_rms())\n"
      "    print(repr(kabsch), repr(bio))\n";
  const std::string dir = trv_test::temp_dir("kabsch_" + std::to_string(::getpid()));
  trv_test::write_file(dir + "/oracle.py", script);
  std::string cmd = "/usr/bin/python3 " + dir + "/oracle.py";
  for (const std::string& f : files) cmd += " " + f;
  std::istringstream in(trv_test::run_capture(cmd));
  std::vector<std::pair<double, double>> out;
  std::string k, b;
  while (in >> k >> b) out.emplace_back(std::stod(k), b == "nan" ? -1.0 : std::stod(b));
  return out;
}

}  // namespace

TEST(Superpose, DehydrogenaseChainsMatchKabsch) {
  // Skips instead of failing where the oracle cannot run.
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available under /usr/bin/python3";
  const std::string pdb = trv_test::pdb_data_file("1guz_ac.pdb");
  Structure a, c;
  std::vector<int> seq_a, seq_c;
  ASSERT_TRUE(read_chain(pdb, 'A', a, seq_a));
  ASSERT_TRUE(read_chain(pdb, 'C', c, seq_c));
  ASSERT_EQ(a.nres(), 305);
  ASSERT_EQ(c.nres(), 305);
  std::vector<int> l1, l2;
  gapped_alignment(305, 50, l1, l2);  // residue 50 of each chain unaligned

  // Case 0: C-alpha atoms only; case 1: every atom, paired by name.
  std::vector<std::vector<int>> flags(2, std::vector<int>(a.natm(), 0));
  std::vector<std::string> files;
  std::vector<int> expected(2, 0);
  std::vector<std::vector<std::pair<int, int>>> pairs(2);
  const std::string dir = trv_test::temp_dir("dh_" + std::to_string(::getpid()));
  for (int cs = 0; cs < 2; ++cs) {
    // Case 0 flags only chain A atoms named " CA "; case 1 flags all of them.
    for (int i = 0; i < a.natm(); ++i) flags[cs][i] = (cs == 1 || a.names[i] == " CA ") ? 1 : 0;
    // The pairs the oracle sees: same residue, same name, flagged, residue 50 left out.
    std::ostringstream text;
    // Nine significant digits carry each float value through the text to numpy unchanged.
    text.precision(9);
    for (int r = 1; r <= 305; ++r) {
      if (r == 50) continue;
      // Residue r ends before the next residue's first atom, or one past the last atom for the
      // final residue.
      const int a_end = r < 305 ? a.first[r] : a.natm() + 1;
      const int c_end = r < 305 ? c.first[r] : c.natm() + 1;
      for (int i = a.first[r - 1]; i < a_end; ++i) {
        if (!flags[cs][i - 1]) continue;
        for (int j = c.first[r - 1]; j < c_end; ++j) {
          if (c.names[j - 1] != a.names[i - 1]) continue;
          text << a.x[i - 1] << ' ' << a.y[i - 1] << ' ' << a.z[i - 1] << ' ' << c.x[j - 1] << ' '
               << c.y[j - 1] << ' ' << c.z[j - 1] << '\n';
          pairs[cs].emplace_back(i, j);
          // Only the first same-named atom of chain C is written for each chain A atom.
          break;
        }
      }
    }
    files.push_back(dir + "/pairs" + std::to_string(cs) + ".txt");
    trv_test::write_file(files.back(), text.str());
  }
  const std::vector<std::pair<double, double>> oracle = oracle_rmsd(files);
  ASSERT_EQ(oracle.size(), 2u);

  for (int cs = 0; cs < 2; ++cs) {
    Structure moved = c;
    const Fit f = superpose(a, moved, l1, l2, flags[cs], Options());
    EXPECT_EQ(f.npairs, static_cast<int>(pairs[cs].size()));
    if (cs == 0) {
      // 304 aligned residues, one CA each.
      EXPECT_EQ(f.npairs, 304);
    }
    EXPECT_GT(f.rms_before, f.rms_after);
    EXPECT_NEAR(f.rms_after, oracle[cs].first, 1e-3) << "case " << cs;
    std::printf("case %d: %d pairs, rms %.5f, numpy %.5f, Biopython %.5f\n", cs, f.npairs,
                f.rms_after, oracle[cs].first, oracle[cs].second);
    // A negative value marks Biopython as absent.
    if (oracle[cs].second >= 0.0) {
      EXPECT_NEAR(f.rms_after, oracle[cs].second, 1e-3);
    }
    // Chain C as moved gives the same RMS deviation on the paired atoms.
    double s = 0;
    // Rebuilding the RMS from the moved coordinates shows that chain C really was moved by the
    // reported fit.
    for (auto [i, j] : pairs[cs]) {
      s += std::pow(double(a.x[i - 1]) - moved.x[j - 1], 2) +
           std::pow(double(a.y[i - 1]) - moved.y[j - 1], 2) +
           std::pow(double(a.z[i - 1]) - moved.z[j - 1], 2);
    }
    EXPECT_NEAR(std::sqrt(s / static_cast<double>(pairs[cs].size())), f.rms_after, 1e-4);
  }
}
