/*
 * Places pseudo atoms from their defining real atoms and passes their gradient back to those
 * atoms. `add_pseudo_atoms` gives pseudo atom i the atom slot natm + i. For each pseudo atom of
 * the list, `pseudo` writes its coordinates and packs the unnormalised direction and its length
 * (and, for kind 5, the normal and its length) into `psdsav`, recording the start in `ipsdsav`.
 * `dpseudo` reads those saved values back to apply the chain rule. It must therefore follow
 * `pseudo` with the same list and the same defining-atom coordinates.
 */
#include "energy/pseudo_atom_ops.h"

#include <algorithm>
#include <cmath>

#include "shell/messages.h"

namespace trv {

namespace {

// A shorter direction is refused because normalising it would divide by a length near zero.
constexpr float MIN_DIRECTION = 1.2e-7f;
constexpr float F_BISECTOR = 0.57721645f;
constexpr float F_NORMAL = 0.8165912f;
constexpr float F_THIRD = 0.33333334f;
constexpr float F_BACK = -1.0758121f;

// Offset factor of kinds 2-7 along d.
float kind_factor(int kind) {
  // The scale c in x1 + c d^. Kind 1 and unknown kinds get 0, since the centre of kind 1 is placed
  // without a direction.
  switch (kind) {
    case 2: case 3: return 1.0f;
    case 4: case 5: return F_BISECTOR;
    case 6: return F_THIRD;
    case 7: return F_BACK;
    default: return 0.0f;
  }
}

// Coefficient a_j of defining atom j (0-based) in the direction of the kind.
float direction_coefficient(int kind, int j) {
  // These must agree with the coefficient arrays of gets4, gets3 and gets2, because dpseudo
  // differentiates the same d with them. Kind 2 gives 3,-1,-1,-1, kind 6 gives 1,-1, and kinds 3,
  // 4, 5 and 7 give 2,-1,-1.
  if (kind == 2) return j == 0 ? 3.0f : -1.0f;
  if (kind == 6) return j == 0 ? 1.0f : -1.0f;
  return j == 0 ? 2.0f : -1.0f;
}

bool direction(const float* x, const float* y, const float* z, const int* at, int n, int need, const float* coef,
               float d[3], float& len, const char* routine) {
  // The count is checked before any coordinate is read, so coef, which holds exactly `need`
  // values, is never read past its end.
  if (n != need) {
    wrtmsg(247, routine);
    return false;
  }
  // Sums in double and rounds once to float. For example, x1=(1,0,0) with x2 and x3 at the origin
  // and coefficients 2,-1,-1 gives d=(2,0,0) and len=2.
  double s[3] = {0, 0, 0};
  for (int j = 0; j < n; ++j) {
    const int a = at[j] - 1;
    s[0] += coef[j] * x[a];
    s[1] += coef[j] * y[a];
    s[2] += coef[j] * z[a];
  }
  for (int c = 0; c < 3; ++c) d[c] = static_cast<float>(s[c]);
  len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len < MIN_DIRECTION) {
    wrtmsg(247, routine);
    return false;
  }
  return true;
}

void cross(const float a[3], const float b[3], float c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// P(v) g = (|v|^2 g - v (v.g)) / |v|^3.
void project(const float v[3], float len, const float g[3], float out[3]) {
  // This is the transposed derivative of v/|v| applied to g, and it removes the component of g
  // along v. For example, v=(2,0,0) and g=(1,1,0) give vg=2, l2=4 and l3=8, so out=(0,0.5,0).
  const float vg = v[0] * g[0] + v[1] * g[1] + v[2] * g[2];
  const float l2 = len * len, l3 = l2 * len;
  for (int c = 0; c < 3; ++c) out[c] = (l2 * g[c] - v[c] * vg) / l3;
}

// The defining atoms of pseudo atom k, or nullptr when its run or an atom
// lies outside the list or the real atoms.
const int* defining_atoms(const PseudoAtomList& ps, int k, int natm) {
  const int n = ps.npsdatm[static_cast<size_t>(k)], s = ps.ipsdatm[static_cast<size_t>(k)];
  // The check keeps indpsd[s .. s+n-1] inside the list. The returned at[0] is the anchor, and n >=
  // 1 lets kind 1 divide by n.
  if (n < 1 || s < 1 || s + n - 1 > MAXPSDATM) return nullptr;
  const int* at = &ps.indpsd[static_cast<size_t>(s)];
  for (int j = 0; j < n; ++j)
    if (at[j] < 1 || at[j] > natm) return nullptr;
  return at;
}

}  // namespace

void add_pseudo_atoms(PseudoAtomList& ps, int natm, std::span<int> iresatm, std::span<std::string> atmnam,
                      std::span<int> iattyp) {
  ps.natm_with_pseudo = natm + ps.npsd;
  for (int i = 1; i <= ps.npsd; ++i) {
    const size_t slot = static_cast<size_t>(natm + i - 1);
    int res = 0;
    const int n = ps.npsdatm[static_cast<size_t>(i)], s = ps.ipsdatm[static_cast<size_t>(i)];
    // Only the first defining atom is checked, because it alone supplies the residue. Slots past a
    // span's end are skipped, not grown.
    if (n > 0 && s >= 1 && s <= MAXPSDATM) {
      const int a = ps.indpsd[static_cast<size_t>(s)];
      if (a >= 1 && a <= natm && static_cast<size_t>(a) <= iresatm.size()) res = iresatm[static_cast<size_t>(a - 1)];
    }
    if (slot < iresatm.size()) iresatm[slot] = res;
    if (slot < atmnam.size()) atmnam[slot] = "PSD ";
    if (slot < iattyp.size()) iattyp[slot] = 0;
  }
}

bool gets4(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len) {
  static const float c[4] = {3.0f, -1.0f, -1.0f, -1.0f};
  return direction(x, y, z, atoms, n, 4, c, d, len, "gets4");
}
bool gets3(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len) {
  static const float c[3] = {2.0f, -1.0f, -1.0f};
  return direction(x, y, z, atoms, n, 3, c, d, len, "gets3");
}
bool gets2(const float* x, const float* y, const float* z, const int* atoms, int n, float d[3], float& len) {
  static const float c[2] = {1.0f, -1.0f};
  return direction(x, y, z, atoms, n, 2, c, d, len, "gets2");
}
// Collinear atoms, or two atoms at the same place, give a zero cross product and are refused like
// a short direction.
bool getw3(const float* x, const float* y, const float* z, const int* atoms, int n, float w[3], float& len) {
  if (n != 3) {
    wrtmsg(247, "getw3");
    return false;
  }
  const int a = atoms[0] - 1, b = atoms[1] - 1, c = atoms[2] - 1;
  const float u[3] = {x[a] - x[b], y[a] - y[b], z[a] - z[b]};
  const float v[3] = {x[a] - x[c], y[a] - y[c], z[a] - z[c]};
  cross(u, v, w);
  len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len < MIN_DIRECTION) {
    wrtmsg(247, "getw3");
    return false;
  }
  return true;
}

void pseudo(float* x, float* y, float* z, int natm, std::span<const int> list, int nreal, int nall,
            PseudoAtomList& ps) {
  // Saved values are packed from position 1 on every call. ipsdsav is cleared per atom, so one
  // that fails below keeps 0 and dpseudo skips it.
  ps.npsdsav = 0;
  for (int idx = std::max(nreal, 0); idx < nall && static_cast<size_t>(idx) < list.size(); ++idx) {
    const int a = list[static_cast<size_t>(idx)];
    const int k = a - natm;
    // List entries that are real atoms, or beyond the defined pseudo atoms, are passed over
    // silently.
    if (k < 1 || k > ps.npsd || k > MAXPSD) continue;
    ps.ipsdsav[static_cast<size_t>(k)] = 0;  // no gradient unless placed
    const int kind = ps.ipsdtyp[static_cast<size_t>(k)];
    const int n = ps.npsdatm[static_cast<size_t>(k)];
    if (kind < 1 || kind > N_PSEUDO_KINDS) {
      wrtmsg(235, "pseudo", Msg().I(1, kind));
      continue;
    }
    const int* at = defining_atoms(ps, k, natm);
    if (!at) {
      wrtmsg(247, "pseudo");
      continue;
    }
    const int p = a - 1, anchor = at[0] - 1;
    if (kind == 1) {
      // Kind 1 is the centroid, summed in double. Two atoms at x=0 and x=3 give x=1.5. Nothing is
      // saved, because dpseudo needs only n.
      double s[3] = {0, 0, 0};
      for (int j = 0; j < n; ++j) {
        s[0] += x[at[j] - 1];
        s[1] += y[at[j] - 1];
        s[2] += z[at[j] - 1];
      }
      const float f = 1.0f / static_cast<float>(n);
      x[p] = static_cast<float>(s[0]) * f;
      y[p] = static_cast<float>(s[1]) * f;
      z[p] = static_cast<float>(s[2]) * f;
      continue;
    }
    // `need` is the number of saved floats: d and its length, with w and its length added for kind
    // 5.
    const int need = kind == 5 ? PSEUDO_SAVED_VALUES : 4;
    // A pseudo atom that cannot be placed sits on its anchor.
    x[p] = x[anchor];
    y[p] = y[anchor];
    z[p] = z[anchor];
    // The capacity is checked before anything is stored. On overflow the atom stays on its anchor
    // with ipsdsav 0, so it passes no gradient.
    if (ps.npsdsav + need > MPSDSV) {
      wrtmsg(223, "pseudo", Msg().I(1, ps.npsdsav + need).I(2, MPSDSV).S(1, "MPSDSV"));
      continue;
    }
    float d[3], len = 0.0f, w[3] = {0, 0, 0}, wl = 0.0f;
    // Kind 2 takes four atoms, kind 6 two, and kinds 3, 4, 5 and 7 three. Kind 5 also needs the
    // normal w.
    bool ok = kind == 2 ? gets4(x, y, z, at, n, d, len)
                        : kind == 6 ? gets2(x, y, z, at, n, d, len) : gets3(x, y, z, at, n, d, len);
    if (ok && kind == 5) ok = getw3(x, y, z, at, n, w, wl);
    if (!ok) continue;
    const float c = kind_factor(kind);
    // For example, kind 3 with anchor (1,0,0), d=(2,0,0) and len=2 gives c=1 and the pseudo atom
    // at (2,0,0).
    x[p] = x[anchor] + c * (d[0] / len);
    y[p] = y[anchor] + c * (d[1] / len);
    z[p] = z[anchor] + c * (d[2] / len);
    if (kind == 5) {
      x[p] += F_NORMAL * (w[0] / wl);
      y[p] += F_NORMAL * (w[1] / wl);
      z[p] += F_NORMAL * (w[2] / wl);
    }
    // The raw d and len are saved, not d^, because project needs both v and |v|.
    const int s = ps.npsdsav + 1;
    ps.ipsdsav[static_cast<size_t>(k)] = s;
    float* sv = &ps.psdsav[static_cast<size_t>(s)];
    sv[0] = d[0];
    sv[1] = d[1];
    sv[2] = d[2];
    sv[3] = len;
    if (kind == 5) {
      sv[4] = w[0];
      sv[5] = w[1];
      sv[6] = w[2];
      sv[7] = wl;
    }
    ps.npsdsav += need;
  }
}

void dpseudo(const float* x, const float* y, const float* z, int natm, float* dvx, float* dvy, float* dvz,
             std::span<const int> list, int nreal, int nall, const PseudoAtomList& ps) {
  // Each pseudo atom's gradient g is read as it stands and added to its defining atoms.
  for (int idx = std::max(nreal, 0); idx < nall && static_cast<size_t>(idx) < list.size(); ++idx) {
    const int a = list[static_cast<size_t>(idx)];
    const int k = a - natm;
    if (k < 1 || k > ps.npsd || k > MAXPSD) continue;
    const int kind = ps.ipsdtyp[static_cast<size_t>(k)];
    const int n = ps.npsdatm[static_cast<size_t>(k)];
    if (kind < 1 || kind > N_PSEUDO_KINDS) {
      wrtmsg(235, "dpseudo", Msg().I(1, kind));
      continue;
    }
    const int* at = defining_atoms(ps, k, natm);
    if (!at) continue;
    const float g[3] = {dvx[a - 1], dvy[a - 1], dvz[a - 1]};
    auto add = [&](int atom, const float v[3]) {
      dvx[atom - 1] += v[0];
      dvy[atom - 1] += v[1];
      dvz[atom - 1] += v[2];
    };
    // Each defining atom of a centroid receives g/n. With n=4 and g=(4,0,0), each gets (1,0,0).
    if (kind == 1) {
      const float f = 1.0f / static_cast<float>(n);
      const float share[3] = {g[0] * f, g[1] * f, g[2] * f};
      for (int j = 0; j < n; ++j) add(at[j], share);
      continue;
    }
    const int s = ps.ipsdsav[static_cast<size_t>(k)];
    // s < 1 means the last call to pseudo did not place this atom. The bound keeps sv[3], or sv[7]
    // for kind 5, inside psdsav.
    if (s < 1 || s + (kind == 5 ? 7 : 3) > MPSDSV) continue;  // not placed: no gradient
    const float* sv = &ps.psdsav[static_cast<size_t>(s)];
    const float d[3] = {sv[0], sv[1], sv[2]};
    float pg[3];
    project(d, sv[3], g, pg);
    const float c = kind_factor(kind);
    float qw[3] = {0, 0, 0};
    if (kind == 5) {
      const float w[3] = {sv[4], sv[5], sv[6]};
      project(w, sv[7], g, qw);
    }
    // The derivative of x1 + c d^ with respect to x_j gives c a_j P(d)g, plus g itself for the
    // anchor. For kind 3 with j=1, that is -pg.
    for (int j = 0; j < n; ++j) {
      const float ca = c * direction_coefficient(kind, j);
      float v[3] = {ca * pg[0], ca * pg[1], ca * pg[2]};
      if (j == 0)
        for (int e = 0; e < 3; ++e) v[e] += g[e];
      // qw is P(w)g, the normal's share of the gradient. It is mapped through the derivative of w,
      // using the current coordinates, and scaled by F_NORMAL.
      if (kind == 5) {
        // W_j^T q: (x2 - x3) x q, q x (x1 - x3), (x1 - x2) x q.
        const int i1 = at[0] - 1, i2 = at[1] - 1, i3 = at[2] - 1;
        float u[3], t[3];
        if (j == 0) {
          u[0] = x[i2] - x[i3]; u[1] = y[i2] - y[i3]; u[2] = z[i2] - z[i3];
          cross(u, qw, t);
        } else if (j == 1) {
          u[0] = x[i1] - x[i3]; u[1] = y[i1] - y[i3]; u[2] = z[i1] - z[i3];
          cross(qw, u, t);
        } else {
          u[0] = x[i1] - x[i2]; u[1] = y[i1] - y[i2]; u[2] = z[i1] - z[i2];
          cross(u, qw, t);
        }
        for (int e = 0; e < 3; ++e) v[e] += F_NORMAL * t[e];
      }
      add(at[j], v);
    }
  }
}

}  // namespace trv
