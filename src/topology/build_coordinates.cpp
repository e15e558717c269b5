// Building coordinates from internal coordinates.
#include "topology/build_coordinates.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/atom_lookups.h"
#include "data/model_segments.h"
#include "data/name_tuples.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "shell/messages.h"
#include "shell/random.h"

namespace trv {

namespace {

// `build` runs this many rounds of seeding and sweeping before it scatters the atoms still
// unplaced.
constexpr int PASSES = 4;
// Segment s (from 1) is seeded at 2(s-1) on each axis; the origin advances for every segment,
// including those skipped for a bad range.
constexpr float SEED_STEP = 2.0f;        // A per axis between segment seeds
constexpr int LINE_SEED_ATOMS = 4;
// Used with `!(r >= ...)`, so lengths or angles below this, or NaN, make the sweep pass over an
// entry.
constexpr float SMALLEST_VALUE = 0.001f; // usable bond length and angle
// `cartcv` refuses a placement when the cross product that fixes its plane is shorter than this,
// i.e. a, b and c are nearly collinear.
constexpr double COLLINEAR_LIMIT = 1.0e-6;
constexpr double DEG = 3.14159265358979323846 / 180.0;

// Only the x coordinate is tested; y and z are taken to follow it.
bool placed(const BuildInput& in, int a) { return is_defined_real(in.x[a - 1]); }

struct Triple {
  int i = 0, j = 0, k = 0;
};

// The first ordinary entry whose three atoms (J, K, L in odd passes, I, J, K
// in even ones) are non-zero and lie in atoms f..l.
bool getijk(const InternalCoordinateTable& ic, int pass, int f, int l, Triple& t) {
  // Entries with `tar` set are passed over. Odd and even passes read different atom triples, so a
  // later pass may seed a segment from another entry; message 465 when none fits.
  for (int e = 1; e <= ic.nic; ++e) {
    if (ic.tar(e)) continue;
    const int a = pass % 2 == 1 ? ic.jar(e) : ic.iar(e);
    const int b = pass % 2 == 1 ? ic.kar(e) : ic.jar(e);
    const int c = pass % 2 == 1 ? ic.lar(e) : ic.kar(e);
    auto inside = [&](int q) { return q != 0 && q >= f && q <= l; };
    if (inside(a) && inside(b) && inside(c)) {
      t = {a, b, c};
      return true;
    }
  }
  wrtmsg(465, "getijk");
  return false;
}

// Matches an unordered pair: (p, q) equals {a, b} in either order.
bool pair_is(int p, int q, int a, int b) { return (p == a && q == b) || (p == b && q == a); }

void seedc(const BuildInput& in, const Triple& t, float ox, float oy, float oz) {
  const int i = t.i, j = t.j, k = t.k;
  for (int q : {i, j, k})
    if (q < 1 || q > in.natm) {
      wrtmsg(299, "seedc", Msg().I(1, q).I(2, in.natm));
      return;
    }
  // Repeated atoms are only reported; the placement still goes ahead.
  if (i == j || j == k || i == k) wrtmsg(472, "seedc", Msg().I(1, i).I(2, j).I(3, k));
  const InternalCoordinateTable& ic = *in.ic;
  float bij = 0.0f, bjk = 0.0f, th = 0.0f;
  for (int e = 1; e <= ic.nic; ++e) {
    const int I = ic.iar(e), J = ic.jar(e), K = ic.kar(e), L = ic.lar(e);
    const bool imp = ic.tar(e);
    if (ic.b1ic(e) > 0.0f) {
      // The first bond runs I-J for ordinary entries and I-K when `tar` is set; the second bond is
      // always K-L.
      const int second = imp ? K : J;
      if (pair_is(I, second, i, j)) bij = ic.b1ic(e);
      if (pair_is(I, second, k, j)) bjk = ic.b1ic(e);
    }
    if (ic.b2ic(e) > 0.0f) {
      if (pair_is(K, L, i, j)) bij = ic.b2ic(e);
      if (pair_is(K, L, j, k)) bjk = ic.b2ic(e);
    }
    // The angle must have j at its vertex: K for the second angle and for improper first angles, J
    // for ordinary first angles.
    if (K == j) {
      if (imp && ic.t1ic(e) > 0.0f && pair_is(I, J, i, k)) th = ic.t1ic(e);
      if (ic.t2ic(e) > 0.0f && pair_is(J, L, i, k)) th = ic.t2ic(e);
    } else if (!imp && ic.t1ic(e) > 0.0f && J == j && pair_is(I, K, i, k)) {
      th = ic.t1ic(e);
    }
    // The scan stops once all three are found; until then a later matching entry overwrites an
    // earlier value.
    if (bij > 0.0f && bjk > 0.0f && th > 0.0f) break;
  }
  // Missing values are reported with 474 but still used, so a zero `bij` puts j on top of i.
  if (!(bij > 0.0f && bjk > 0.0f && th > 0.0f))
    wrtmsg(474, "seedc", Msg().I(1, i).I(2, j).I(3, k).R(1, bij).R(2, bjk).R(3, th));
  const double tr = th * DEG;
  in.x[i - 1] = ox;
  in.y[i - 1] = oy;
  in.z[i - 1] = oz;
  in.x[j - 1] = ox + bij;
  in.y[j - 1] = oy;
  in.z[j - 1] = oz;
  in.x[k - 1] = static_cast<float>(static_cast<double>(ox) + bij - bjk * std::cos(tr));
  in.y[k - 1] = static_cast<float>(static_cast<double>(oy) + bjk * std::sin(tr));
  in.z[k - 1] = oz;
}

// Sweeps the table forwards and backwards until a traversal meets no unplaced
// atom (true) or two traversals in a row place nothing (false); false also
// when any atom is left unplaced.
bool build_sweep(const BuildInput& in, bool report) {
  const InternalCoordinateTable& ic = *in.ic;
  // `countdown` goes back to 2 on each placement and drops once per traversal; two traversals in a
  // row without a placement end the loop.
  const int n = ic.nic, N = in.natm;
  bool forward = true;
  int countdown = 2;
  bool complete = false;
  auto ok = [&](int a) { return a >= 1 && a <= N; };
  for (;;) {
    --countdown;
    bool unplaced = false;
    for (int step = 0; step < n; ++step) {
      const int e = forward ? step + 1 : n - step;
      const int I = ic.iar(e), J = ic.jar(e), K = ic.kar(e), L = ic.lar(e);
      // Entries with any atom outside 1..N, a zero L included, take no part in the sweep.
      if (!ok(I) || !ok(J) || !ok(K) || !ok(L)) continue;
      int a, b, c, d;
      float r, th, ph;
      if (forward) {
        a = I, b = J, c = K, d = L;
        r = ic.b2ic(e), th = ic.t2ic(e), ph = ic.pic(e);
      } else if (!ic.tar(e)) {
        a = L, b = K, c = J, d = I;
        r = ic.b1ic(e), th = ic.t1ic(e), ph = ic.pic(e);
      } else {
        a = L, b = J, c = K, d = I;
        r = ic.b1ic(e), th = ic.t1ic(e), ph = -ic.pic(e);
      }
      if (!(r >= SMALLEST_VALUE) || !(th >= SMALLEST_VALUE)) continue;
      // Only atoms of usable entries set `unplaced`, so a traversal can look complete while atoms
      // outside every entry stay unplaced; the check after the loop catches those.
      if (!placed(in, I) || !placed(in, J) || !placed(in, K) || !placed(in, L)) unplaced = true;
      if (!placed(in, d) && placed(in, a) && placed(in, b) && placed(in, c) &&
          cartcv(in.x, in.y, in.z, N, a, b, c, d, r, th, ph))
        countdown = 2;
    }
    forward = !forward;
    if (!unplaced) {
      complete = true;
      break;
    }
    if (countdown <= 0) break;
  }
  if (report) wrtmsg(complete ? 467 : 466, "build");
  bool all = true;
  for (int a = 1; a <= N; ++a)
    if (!placed(in, a)) {
      all = false;
      break;
    }
  if (!all) {
    if (report) wrtmsg(468, "build");
    return false;
  }
  // True only when the traversals ended with nothing missing and every atom 1..N has an x
  // coordinate.
  return complete;
}

// Puts every unplaced atom next to the nearest placed atom in atom order (the
// following one first at equal distance), or near the origin when there is none.
void place_leftovers(const BuildInput& in, int32_t& seed) {
  const int N = in.natm;
  // next[a]: the first atom at or after a that was placed before this step.
  std::vector<int> next(static_cast<size_t>(N) + 2, 0);
  // Built before any leftover is placed, so `next` points only to atoms placed by the sweeps.
  for (int a = N; a >= 1; --a) next[static_cast<size_t>(a)] = placed(in, a) ? a : next[static_cast<size_t>(a) + 1];
  int previous = 0;  // the last placed atom before the current one
  for (int a = 1; a <= N; ++a) {
    if (placed(in, a)) {
      previous = a;
      continue;
    }
    const int after = next[static_cast<size_t>(a)];
    int b = 0;
    // A tie goes to the following atom. With atoms 2 and 5 placed, atom 3 goes next to 2
    // (distances 1 and 2). Atom 4 then goes next to 5: `previous` is now 3, and the distances 1
    // and 1 tie.
    if (after != 0 && (previous == 0 || after - a <= a - previous))
      b = after;
    else if (previous != 0)
      b = previous;
    const float r1 = subtractive_random(seed), r2 = subtractive_random(seed), r3 = subtractive_random(seed);
    const float bx = b ? in.x[b - 1] : 0.0f, by = b ? in.y[b - 1] : 0.0f, bz = b ? in.z[b - 1] : 0.0f;
    // Each axis is offset by a random value minus 0.5 from the chosen atom, or from the origin
    // when `b` is 0.
    in.x[a - 1] = bx + r1 - 0.5f;
    in.y[a - 1] = by + r2 - 0.5f;
    in.z[a - 1] = bz + r3 - 0.5f;
    // A freshly scattered atom becomes `previous`, so later leftovers can be placed next to it.
    previous = a;
  }
}

}  // namespace

// Places d at distance r from c, with angle theta at c between b and d, and dihedral phi about the
// b-c axis. It uses the frame e = unit(b-c), n = unit((a-b) x e) and m = e x n. False, leaving d
// untouched, for an atom index out of range or near-collinear a, b, c.
bool cartcv(float* x, float* y, float* z, int natm, int a, int b, int c, int d, float r, float theta, float phi) {
  for (int q : {a, b, c, d})
    if (q < 1 || q > natm) {
      wrtmsg(299, "cartcv", Msg().I(1, q).I(2, natm));
      return false;
    }
  const double A[3] = {x[a - 1], y[a - 1], z[a - 1]}, B[3] = {x[b - 1], y[b - 1], z[b - 1]},
               C[3] = {x[c - 1], y[c - 1], z[c - 1]};
  double e[3] = {B[0] - C[0], B[1] - C[1], B[2] - C[2]};
  const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  double n[3] = {0.0, 0.0, 0.0};
  double ln = 0.0;
  // When b and c coincide, `ln` stays 0 and the placement is refused as collinear.
  if (le > 0.0) {
    for (double& v : e) v /= le;
    const double u[3] = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
    n[0] = u[1] * e[2] - u[2] * e[1];
    n[1] = u[2] * e[0] - u[0] * e[2];
    n[2] = u[0] * e[1] - u[1] * e[0];
    ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  if (ln < COLLINEAR_LIMIT) {
    wrtmsg(470, "build", Msg().I(1, a).I(2, b).I(3, c).I(4, d));
    return false;
  }
  for (double& v : n) v /= ln;
  const double m[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
  const double th = theta * DEG, ph = phi * DEG;
  const double rc = r * std::cos(th), rs = r * std::sin(th);
  const double cp = std::cos(ph), sp = std::sin(ph);
  x[d - 1] = static_cast<float>(C[0] + rc * e[0] + rs * cp * m[0] + rs * sp * n[0]);
  y[d - 1] = static_cast<float>(C[1] + rc * e[1] + rs * cp * m[1] + rs * sp * n[1]);
  z[d - 1] = static_cast<float>(C[2] + rc * e[2] + rs * cp * m[2] + rs * sp * n[2]);
  return true;
}

// Fills only the bond lengths and angles of each entry that are still zero, using the bond and
// angle types of the parameter library. An item is skipped when any of its atoms is 0 or has no
// defined type entry.
void fillic(InternalCoordinateTable& ic, const ParameterLibrary& prm, std::span<const int> iattyp, int natm) {
  std::string key[3];
  // The entry found for each key of type names (0: none), searched once.
  std::unordered_map<std::string, int> found;
  for (int e = 1; e <= ic.nic; ++e) {
    const int I = ic.iar(e), J = ic.jar(e), K = ic.kar(e), L = ic.lar(e);
    const bool imp = ic.tar(e);
    struct Item {
      float* value;
      int atoms[3];
      int m;
    };
    Item items[4] = {{&ic.b1ic(e), {I, imp ? K : J, 0}, 2},
                     {&ic.b2ic(e), {K, L, 0}, 2},
                     {&ic.t1ic(e), {I, imp ? K : J, imp ? J : K}, 3},
                     {&ic.t2ic(e), {J, K, L}, 3}};
    for (Item& it : items) {
      if (!is_zero_real(*it.value)) continue;
      bool usable = true;
      for (int q = 0; q < it.m; ++q)
        if (it.atoms[q] == 0 || !index_has_defined_entry(it.atoms[q], iattyp, natm)) usable = false;
      if (!usable) continue;
      for (int q = 0; q < it.m; ++q) key[q] = atom_type_name(it.atoms[q], natm, iattyp);
      const std::span<const std::string> k(key, static_cast<size_t>(it.m));
      std::string joined;
      for (int q = 0; q < it.m; ++q) joined += key[q] + "|";
      auto search = [&](const Array2<std::string>& types, int count) {
        const auto hit = found.find(joined);
        if (hit != found.end()) return hit->second;
        const int f = types.has_storage() ? find_name_run(k, types.begin_ptr(), it.m, 1, count, id_matches_or_wildcard) : 0;
        found.emplace(joined, f);
        return f;
      };
      if (it.m == 2) {
        const int f = search(prm.bond_types, prm.bond_count);
        if (f > 0) {
          *it.value = prm.bond_b0(f);
          continue;
        }
        wrtmsg(475, "fillic", Msg().S(1, key[0]).S(2, key[1]));
      } else {
        const int f = search(prm.angle_types, prm.angle_count);
        if (f > 0) {
          *it.value = prm.angle_theta0(f);
          continue;
        }
        wrtmsg(475, "fillic", Msg().S(1, key[0]).S(2, key[1]).S(3, key[2]));
      }
    }
  }
}

void build(bool rebuild, int32_t& seed, const BuildInput& in) {
  // Without a table or a parameter library nothing is built and the coordinates stay as they are.
  if (in.ic == nullptr || in.prm == nullptr) return;
  fillic(*in.ic, *in.prm, in.iattyp, in.natm);
  // Only segments present in the count and in both residue spans are seeded.
  const int nseg = std::min({in.nsegm, static_cast<int>(in.seg_first.size()), static_cast<int>(in.seg_last.size())});
  for (int pass = 1; pass <= PASSES; ++pass) {
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    for (int s = 1; s <= nseg; ++s) {
      const int r1 = in.seg_first[static_cast<size_t>(s - 1)], r2 = in.seg_last[static_cast<size_t>(s - 1)];
      const int f = (r1 >= 1 && r1 <= in.nres) ? in.iatmr1[static_cast<size_t>(r1 - 1)] : 0;
      const int l = (r2 >= 1 && r2 <= in.nres) ? residue_last_atom(in.iatmr1, in.nres, in.natm, r2) : 0;
      if (f >= 1 && l <= in.natm && f <= l) {
        // Rebuilding clears each segment's coordinates once, in the first pass; later passes keep
        // what the earlier sweeps placed.
        if (rebuild && pass == 1)
          for (int a = f; a <= l; ++a) in.x[a - 1] = in.y[a - 1] = in.z[a - 1] = UNDEFINED_REAL;
        bool any = false;
        for (int a = f; a <= l && !any; ++a) any = placed(in, a);
        // A segment that already holds any placed atom is not reseeded; seeding falls back to a
        // diagonal line of up to four atoms when no triple fits.
        if (!any) {
          Triple t;
          if (getijk(*in.ic, pass, f, l, t)) {
            seedc(in, t, ox, oy, oz);
          } else {
            for (int d = 0; d < LINE_SEED_ATOMS && f + d <= l; ++d) {
              in.x[f + d - 1] = ox + static_cast<float>(d);
              in.y[f + d - 1] = oy + static_cast<float>(d);
              in.z[f + d - 1] = oz + static_cast<float>(d);
            }
          }
        }
      }
      ox += SEED_STEP;
      oy += SEED_STEP;
      oz += SEED_STEP;
    }
    // The build ends as soon as a sweep places every atom; after `PASSES` rounds without that,
    // message 464 and the leftovers are scattered.
    if (build_sweep(in, pass == PASSES)) return;
  }
  wrtmsg(464, "build");
  place_leftovers(in, seed);
}

BuildInput model_build_input() {
  const ModelSegments& G = model_segments;
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  const int nseg = std::clamp(G.nsegm, 0, G.capacity());
  BuildInput in;
  in.nsegm = nseg;
  // The spans start at element 1, so `seg_first[s - 1]` is segment s of 1-based arrays.
  in.seg_first = std::span<const int>(G.first_residue.data() + 1, static_cast<size_t>(nseg));
  in.seg_last = std::span<const int>(G.last_residue.data() + 1, static_cast<size_t>(nseg));
  in.iatmr1 = cspan(R.iatmr1);
  in.nres = std::clamp(R.nres, 0, R.iatmr1.extent());
  // The atom count is clamped to the storage of x only. The pointers below point into the model's
  // arrays, so `build` writes coordinates straight into the model.
  in.natm = std::clamp(A.natm, 0, A.x.extent());
  in.x = model_atoms.x.begin_ptr();
  in.y = model_atoms.y.begin_ptr();
  in.z = model_atoms.z.begin_ptr();
  in.ic = &internal_coordinate_table;
  in.prm = &parameter_library;
  in.iattyp = cspan(A.iattyp);
  return in;
}

}  // namespace trv
