/*
 * Checks how pseudo atoms are placed from real atoms, and the gradient that flows back from a
 * pseudo atom onto those real atoms. OnePseudo builds six random real atoms and writes one pseudo
 * atom into slot 7. place() runs pseudo(), and f() takes the dot product of a fixed vector with
 * the placed position, so finite differences of f give the gradient that dpseudo() must spread
 * onto the real atoms. Further tests cover a fixed-distance placement, a degenerate direction, a
 * list of MAXPSD pseudo atoms, and how add_pseudo_atoms fills in the entries it appends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "energy/pseudo_atom_ops.h"
#include "test_support.h"

using namespace trv;

namespace {

// Six real atoms; pseudo atom 1 of the given kind on atoms 1.. (as many as it
// needs), placed as atom 7.
struct OnePseudo {
  std::vector<float> x, y, z;
  PseudoAtomList ps;
  std::vector<int> list{1, 2, 3, 4, 5, 6, 7};
  OnePseudo(int kind, std::mt19937& rng) {
    std::uniform_real_distribution<float> c(-2.0f, 2.0f);
    for (int i = 0; i < 7; ++i) {
      x.push_back(c(rng));
      y.push_back(c(rng));
      z.push_back(c(rng));
    }
    // Number of defining atoms by kind: kinds 1 and 2 take four, kind 6 takes two, and kinds 3, 4,
    // 5 and 7 take three. The arrays are indexed from 1, and indpsd lists atoms 1..n.
    const int n = kind == 1 ? 4 : kind == 2 ? 4 : kind == 6 ? 2 : 3;
    ps.npsd = 1;
    ps.ipsdtyp[1] = kind;
    ps.npsdatm[1] = n;
    ps.ipsdatm[1] = 1;
    for (int j = 1; j <= n; ++j) ps.indpsd[static_cast<size_t>(j)] = j;
    ps.nindpsd = n;
  }
  void place() { pseudo(x.data(), y.data(), z.data(), 6, list, 6, 7, ps); }
  // g . position of the pseudo atom.
  double f(const float g[3]) {
    // Placing again first lets a nudged real atom move the pseudo atom. The central difference of
    // this value over a real coordinate is then the chain-rule gradient for a pseudo-atom gradient
    // of g.
    place();
    return static_cast<double>(g[0]) * x[6] + static_cast<double>(g[1]) * y[6] + static_cast<double>(g[2]) * z[6];
  }
};

}  // namespace

TEST(PseudoAtoms, GradientMatchesFiniteDifferences) {
  trv_test::fresh_status();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> gd(-1.0f, 1.0f);
  for (int kind = 1; kind <= 7; ++kind) {
    for (int trial = 0; trial < 20; ++trial) {
      OnePseudo P(kind, rng);
      const float g[3] = {gd(rng), gd(rng), gd(rng)};
      P.place();
      std::vector<float> dvx(7, 0.0f), dvy(7, 0.0f), dvz(7, 0.0f);
      dvx[6] = g[0];
      dvy[6] = g[1];
      dvz[6] = g[2];
      // Only the pseudo atom's slot carries g, and dpseudo adds its share onto atoms 1..6. Atoms
      // beyond the kind's n must come out 0, which matches a zero finite difference.
      dpseudo(P.x.data(), P.y.data(), P.z.data(), 6, dvx.data(), dvy.data(), dvz.data(), P.list, 6, 7, P.ps);
      const float h = 1e-3f;
      for (int a = 0; a < 6; ++a) {
        std::vector<float>* coord[3] = {&P.x, &P.y, &P.z};
        const float got[3] = {dvx[a], dvy[a], dvz[a]};
        for (int c = 0; c < 3; ++c) {
          // Each coordinate is restored after its two probes, so later axes and atoms start from
          // the unperturbed geometry.
          const float keep = (*coord[c])[a];
          (*coord[c])[a] = keep + h;
          const double up = P.f(g);
          (*coord[c])[a] = keep - h;
          const double down = P.f(g);
          (*coord[c])[a] = keep;
          const double fd = (up - down) / (2.0 * h);
          // The tolerance is 1e-3 relative plus 2e-3 absolute, because float positions are being
          // differenced with h = 1e-3.
          EXPECT_NEAR(got[c], fd, 1e-3 * std::max(1.0, std::fabs(fd)) + 2e-3)
              << "kind " << kind << " atom " << a + 1 << " axis " << c;
        }
      }
      // The pseudo atom's own gradient entry is left as it was.
      EXPECT_EQ(dvx[6], g[0]);
    }
  }
}

TEST(PseudoAtoms, PlacementEdgeCases) {
  trv_test::fresh_status();
  std::mt19937 rng(9);
  for (int t = 0; t < 50; ++t) {
    OnePseudo P(5, rng);
    P.place();
    // Kind 5 puts the pseudo atom exactly 1.0 from atom 1, whatever the random positions are.
    const double d = std::hypot(P.x[6] - P.x[0], P.y[6] - P.y[0], P.z[6] - P.z[0]);
    EXPECT_NEAR(d, 1.0, 1e-5);
  }
  // Kind 6 from atoms 1.5 apart: a third from the anchor, away from atom 2.
  OnePseudo six(6, rng);
  // The 9s in slot 7 show that placement overwrites the pseudo atom's old coordinates.
  six.x = {0, 1.5f, 0, 0, 0, 0, 9};
  six.y = {0, 0, 0, 0, 0, 0, 9};
  six.z = {0, 0, 0, 0, 0, 0, 9};
  six.place();
  EXPECT_NEAR(six.x[6], -1.0f / 3.0f, 1e-6);
  // A direction of length 0: the pseudo atom sits on its anchor, no gradient.
  OnePseudo three(3, rng);
  // Atoms 2 and 3 sit at equal and opposite offsets from atom 1 along x, so the direction they
  // define sums to zero.
  three.x = {1, 2, 0, 0, 0, 0, 9};
  three.y = {1, 1, 1, 0, 0, 0, 9};
  three.z = {1, 1, 1, 0, 0, 0, 9};
  const std::string log = trv_test::logged([&] { three.place(); });
  // Message 247 reports the zero-length direction, and the pseudo atom takes atom 1's x of 1.0.
  EXPECT_TRUE(trv_test::has_message(log, 247));
  EXPECT_EQ(three.x[6], 1.0f);
  std::vector<float> dv(7, 0.0f), zero(7, 0.0f);
  dv[6] = 1.0f;
  dpseudo(three.x.data(), three.y.data(), three.z.data(), 6, dv.data(), zero.data(), zero.data(), three.list, 6, 7,
          three.ps);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(dv[a], 0.0f);
  // 200 pseudo atoms of kind 5 fit the saved-value buffer.
  PseudoAtomList many;
  // 206 slots hold the six real atoms followed by the pseudo atoms. Every pseudo atom reads the
  // same indpsd entries 1, 3 and 6 through ipsdatm = 1.
  std::vector<float> x(206), y(206), z(206);
  for (int i = 0; i < 6; ++i)
    x[i] = static_cast<float>(i), y[i] = static_cast<float>(i * i), z[i] = 1.0f / static_cast<float>(i + 1);
  std::vector<int> list;
  for (int i = 1; i <= 206; ++i) list.push_back(i);
  many.npsd = MAXPSD;
  for (int k = 1; k <= MAXPSD; ++k) {
    many.ipsdtyp[k] = 5;
    many.npsdatm[k] = 3;
    many.ipsdatm[k] = 1;
  }
  many.indpsd[1] = 1, many.indpsd[2] = 3, many.indpsd[3] = 6;
  many.nindpsd = 3;
  const std::string l2 = trv_test::logged([&] { pseudo(x.data(), y.data(), z.data(), 6, list, 6, 206, many); });
  EXPECT_TRUE(trv_test::message_numbers(l2).empty()) << l2;
  // Eight saved values are kept per pseudo atom, and no message is logged even at the full count.
  EXPECT_EQ(many.npsdsav, 8 * MAXPSD);
}

TEST(PseudoAtoms, AppendedAfterRealAtoms) {
  PseudoAtomList ps;
  ps.npsd = 2;
  ps.ipsdatm[1] = 1, ps.npsdatm[1] = 2, ps.indpsd[1] = 3, ps.indpsd[2] = 4;
  ps.ipsdatm[2] = 3, ps.npsdatm[2] = 1, ps.indpsd[3] = 9;  // outside the model
  ps.nindpsd = 3;
  std::vector<int> res{1, 1, 2, 2, 0, 0}, typ(6, 5);
  std::vector<std::string> names(6, "X   ");
  // With four real atoms, the two pseudo atoms become entries 5 and 6. res[4] goes from 0 to 2,
  // the residue of atoms 3 and 4. The names start as "X   " and the types as 5, so the checks see
  // them rewritten.
  add_pseudo_atoms(ps, 4, res, names, typ);
  EXPECT_EQ(ps.natm_with_pseudo, 6);
  EXPECT_EQ(res[4], 2);
  EXPECT_EQ(res[5], 0);
  EXPECT_EQ(names[4], "PSD ");
  EXPECT_EQ(typ[5], 0);
}
