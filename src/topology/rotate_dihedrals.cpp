// Dihedral rotation by restraints or at random.
#include "topology/rotate_dihedrals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/geometry.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "shell/messages.h"
#include "shell/random.h"
#include "shell/strings.h"
#include "structure/dihedrals.h"

namespace trv {

namespace {

// Kind indices along the second dimension of the dihedral table, as used by
// dihedral_kind_excluded.
constexpr int OMEGA_TYPE = 4;
constexpr int CHI1_TYPE = 5;
// The largest difference, in radians, that chgidih accepts between the angle it aimed for and the
// angle it measured afterwards.
constexpr float AGREEMENT_LIMIT = 0.001f;  // rad
// Below this distance between the two central atoms, the turn has no usable axis.
constexpr float SHORTEST_BOND = 1e-8f;
constexpr float PI = 3.1415927f;

// A negative count gives an empty span instead of a huge size.
std::span<const float> span_of_model(const float* p, int n) {
  return std::span<const float>(p, static_cast<size_t>(std::max(n, 0)));
}

float measure(const RotationModel& m, const int a[4], int& status) {
  status = 0;
  return dihedral_of_atoms(span_of_model(m.x, m.natm), span_of_model(m.y, m.natm), span_of_model(m.z, m.natm), a[0],
                           a[1], a[2], a[3], status);
}

// The current dihedral, or false (message 512) when it cannot be measured or
// its bond atoms coincide, so that the turn has no axis.
bool current_dihedral(const RotationModel& m, const int a[4], std::string_view routine, float& phi) {
  int status = 0;
  phi = measure(m, a, status);
  bool ok = status == 0 && is_defined_real(phi);
  if (ok) {
    // Atom indices are 1-based; the coordinate arrays are 0-based.
    const int j = a[1] - 1, k = a[2] - 1;
    const float dx = m.x[k] - m.x[j], dy = m.y[k] - m.y[j], dz = m.z[k] - m.z[j];
    ok = std::sqrt(dx * dx + dy * dy + dz * dz) >= SHORTEST_BOND;
  }
  if (!ok) wrtmsg(512, routine, Msg().I(1, a[0]).I(2, a[1]).I(3, a[2]).I(4, a[3]));
  return ok;
}

// Turns the moving atoms about the axis j -> k through k by delta (right-hand
// sense), which raises the dihedral by delta; checks the angle reached.
void chgidih(const RotationModel& m, const int a[4], float delta, const std::vector<int>& moving, float phi) {
  // Translating the moving atoms so that k sits at the origin, rotating about u = k − j, then
  // translating back turns them about the axis through j and k. Atoms j and k are never in
  // `moving`, so the axis stays put.
  const int j = a[1], k = a[2];
  const float kx = m.x[k - 1], ky = m.y[k - 1], kz = m.z[k - 1];
  float ux = kx - m.x[j - 1], uy = ky - m.y[j - 1], uz = kz - m.z[j - 1];
  const int nm = static_cast<int>(moving.size());
  if (nm > 0) {
    translate_list(m.x, m.y, m.z, -kx, -ky, -kz, moving.data(), nm);
    rotate_list_about_axis(m.x, m.y, m.z, ux, uy, uz, delta, moving.data(), nm);
    translate_list(m.x, m.y, m.z, kx, ky, kz, moving.data(), nm);
  }
  int status = 0;
  const float now = measure(m, a, status);
  // The dihedral is measured again; a failed measurement, or a result more than AGREEMENT_LIMIT
  // away from phi + delta, gives message 247.
  const float miss = angle_difference_rad(phi + delta, now);
  if (status != 0 || is_undefined_real(miss) || std::fabs(miss) > AGREEMENT_LIMIT) wrtmsg(247, "chgidih");
}

// A dihedral reads the same in either direction, so both i-j-k-l and l-k-j-i match.
bool atoms_match(const int a[4], const int* r) {
  return (a[0] == r[0] && a[1] == r[1] && a[2] == r[2] && a[3] == r[3]) ||
         (a[0] == r[3] && a[1] == r[2] && a[2] == r[1] && a[3] == r[0]);
}

bool dihedral_kind_excluded(const RotationModel& m, int r, int k) {
  const int t = m.irestyp[static_cast<size_t>(r - 1)];
  const ResidueTypeLibrary& L = residue_type_library;
  // For proline, every kind except OMEGA_TYPE is skipped; for cysteine, every kind beyond
  // CHI1_TYPE. The t != 0 test stops an unset library type from matching residues of type 0.
  if (t == L.proline_type && t != 0) return k != OMEGA_TYPE;
  if (t == L.cysteine_type && t != 0) return k > CHI1_TYPE;
  return false;
}

// The four atoms of dihedral k of residue r; false when the residue lacks it.
bool dihedral_atoms(const RotationModel& m, int r, int k, int a[4]) {
  const Array3<int>& D = *m.idihres;
  // A residue beyond the table, or one whose first entry is undefined, lacks the dihedral; so does
  // one with any atom outside 1..natm.
  if (r > D.extent(3) || D(1, k, r) == UNDEFINED_INT) return false;
  for (int q = 0; q < 4; ++q) a[q] = D(q + 1, k, r);
  for (int q = 0; q < 4; ++q)
    if (a[q] < 1 || a[q] > m.natm) return false;
  return true;
}

bool residue_selected(const RotationModel& m, int r) {
  // picres is 0-based; a residue past its end counts as unselected.
  return static_cast<size_t>(r) <= m.picres.size() && m.picres[static_cast<size_t>(r - 1)];
}

void setodih(const RestraintSet& rs, const RotationModel& m, int k) {
  if (rs.ncsr < 1) {
    wrtmsg(513, "setodih");
    return;
  }
  int present = 0, set = 0;
  std::vector<int> moving;
  for (int r = 1; r <= m.nres; ++r) {
    int a[4];
    if (!residue_selected(m, r) || !dihedral_atoms(m, r, k, a)) continue;
    // present counts every selected residue that has the dihedral; set also counts restraints
    // found whose target or measurement then fails.
    ++present;
    if (dihedral_kind_excluded(m, r, k)) continue;
    // A negative q, meaning a match on the second dihedral of a pair restraint, is passed on so
    // bigmean picks that dihedral's mean.
    const int q = find_dihedral_restraint(rs, a[0], a[1], a[2], a[3]);
    if (q == 0) continue;
    ++set;
    const float t = bigmean(rs, q);
    if (is_undefined_real(t)) {
      wrtmsg(514, "setodih");
      continue;
    }
    float phi = 0.0f;
    if (!current_dihedral(m, a, "setidih", phi)) continue;
    moving_atoms(m, a[1], a[2], moving);
    // The turn is the angle difference from phi to the target t, which chgidih checks by comparing
    // phi + delta with the new measurement.
    chgidih(m, a, angle_difference_rad(t, phi), moving, phi);
  }
  wrtmsg(515, "setodih", Msg().I(1, m.nres).I(2, k).I(3, present).I(4, set));
}

void randomize_dihedral_kind(const RotationModel& m, int k, float deviation, int32_t& seed) {
  const float d = deg_to_rad(std::fabs(deviation));
  int turned = 0;
  std::vector<int> moving;
  for (int r = 1; r <= m.nres; ++r) {
    int a[4];
    if (!residue_selected(m, r) || !dihedral_atoms(m, r, k, a) || dihedral_kind_excluded(m, r, k)) continue;
    ++turned;
    // Unlike setodih, the moving atoms are gathered before measuring, and turned is counted even
    // when the measurement fails.
    moving_atoms(m, a[1], a[2], moving);
    float phi = 0.0f;
    if (!current_dihedral(m, a, "randih", phi)) continue;
    // Assuming lcg_random gives u in 0..1, delta = 2d(u − 0.5) lies in −d..d. Example: deviation
    // 30° gives d ≈ 0.5236, and u 0.75 gives delta ≈ 0.2618 rad.
    const float delta = 2.0f * d * (lcg_random(seed) - 0.5f);
    chgidih(m, a, delta, moving, phi);
  }
  wrtmsg(516, "setodih", Msg().I(1, m.nres).I(2, k).I(3, turned));
}

}  // namespace

// A breadth-first search from k over the bonded-neighbour table. Both j and k are marked in
// advance, so the search never crosses back through j and neither of them is output; the result is
// sorted.
void moving_atoms(const RotationModel& m, int j, int k, std::vector<int>& out) {
  out.clear();
  if (j < 1 || j > m.natm || k < 1 || k > m.natm) return;
  std::vector<char> marked(static_cast<size_t>(m.natm) + 1, 0);
  std::vector<int> queue;
  marked[static_cast<size_t>(j)] = marked[static_cast<size_t>(k)] = 1;
  queue.push_back(k);
  const Array2<int>& C = *m.iatc;
  for (size_t h = 0; h < queue.size(); ++h) {
    const int e = queue[h];
    const int nc = std::min(m.natc[static_cast<size_t>(e - 1)], C.extent(1));
    const int re = m.iresatm[static_cast<size_t>(e - 1)];
    for (int c = 1; c <= nc; ++c) {
      const int nb = C(c, e);
      if (nb < 1 || nb > m.natm || marked[static_cast<size_t>(nb)]) continue;
      // Neighbours whose residue index differs by more than one from the current atom's are not
      // followed, so a bond to a distant residue does not pull that residue along.
      if (std::abs(m.iresatm[static_cast<size_t>(nb - 1)] - re) > 1) continue;
      marked[static_cast<size_t>(nb)] = 1;
      queue.push_back(nb);
      out.push_back(nb);
    }
  }
  std::sort(out.begin(), out.end());
}

int find_dihedral_restraint(const RestraintSet& rs, int i, int j, int k, int l) {
  const int a[4] = {i, j, k, l};
  // Only the selected restraints (indcsr 1..n) are scanned; restraint indices or atom ranges
  // outside the arrays are skipped.
  const int n = std::min(rs.nselcsr, rs.indcsr.extent());
  for (int s = 1; s <= n; ++s) {
    const int q = rs.indcsr(s);
    if (q < 1 || q > rs.itcsr.extent(2)) continue;
    const int feature = rs.itcsr(3, q), natoms = rs.itcsr(5, q), first = rs.iatm(q);
    if (first < 1 || first + natoms - 1 > rs.indatm.extent()) continue;
    const int* atoms = &rs.indatm(first);
    // Feature code 3 needs at least four atoms; feature code 4 holds eight, two dihedrals, and a
    // match on the second four atoms returns −q.
    if (feature == 3 && natoms >= 4) {
      if (atoms_match(a, atoms)) return q;
    } else if (feature == 4 && natoms >= 8) {
      if (atoms_match(a, atoms)) return q;
      if (atoms_match(a, atoms + 4)) return -q;
    }
  }
  return 0;
}

float bigmean(const RestraintSet& rs, int q) {
  const int r = std::abs(q);
  const int form = rs.itcsr(1, r), n = rs.itcsr(2, r), first = rs.ipcsr(r);
  const int nprm = rs.itcsr(6, r);
  // Any parameter index beyond max(nprm, 1), or beyond the parameter array, reads as
  // UNDEFINED_REAL.
  auto p = [&](int i) -> float {
    return (i >= 1 && i <= std::max(nprm, 1) && first + i - 1 <= rs.pcsr.extent()) ? rs.pcsr(first + i - 1)
                                                                                   : UNDEFINED_REAL;
  };
  // The index of the largest of weights p(1..n); on a tie the earlier index is kept.
  auto heaviest = [&]() {
    int c = 1;
    for (int i = 2; i <= n; ++i)
      if (p(i) > p(c)) c = i;
    return c;
  };
  switch (form) {
    case 1:
    case 2:
    case 3:
      return p(1);
    case 4:
      // The means follow the n weights. Example: n 3 with weights 0.2, 0.5, 0.3 gives c 2 and
      // returns p(5).
      return n >= 1 ? p(n + heaviest()) : UNDEFINED_REAL;
    case 9: {
      if (n < 1) return UNDEFINED_REAL;
      const int c = heaviest();
      // Two means per component follow the weights; a positive q takes the first of the heaviest
      // component's pair and a negative q the second.
      return q > 0 ? p(n + 2 * c - 1) : p(n + 2 * c);
    }
    case 7:
      if (n == 0) return UNDEFINED_REAL;
      return p(2) > 0.0f ? -(2.0f * PI + p(1)) / static_cast<float>(n) : (PI - p(1)) / static_cast<float>(n);
    case 5:
    case 6:
    case 8:
    case 10:
      // Forms 5, 6, 8 and 10 give message 202, and any unknown form gives 235; both return 0, not
      // an undefined value.
      wrtmsg(202, "bigmean");
      return 0.0f;
    default:
      wrtmsg(235, "bigmean", Msg().I(1, form));
      return 0.0f;
  }
}

void rotate_dihedrals(const RestraintSet& rs, const RotationModel& m, std::span<const std::string> words,
                      std::span<const std::string> type_names, int32_t& seed, float deviation,
                      std::string_view option) {
  // Kinds run up to the smaller of the number of names and the table's second extent. Only kinds
  // whose trimmed name appears among `words` (matched without regard to case) are turned.
  const int ntypes = std::min(static_cast<int>(type_names.size()), m.idihres ? m.idihres->extent(2) : 0);
  for (int k = 1; k <= ntypes; ++k) {
    const std::string_view name = trim(type_names[static_cast<size_t>(k - 1)]);
    if (name.empty() || find_string_nocase(name, words) == 0) continue;
    if (has_keyword(option, "RANDOMIZE")) {
      wrtmsg(518, "rotate_dihedrals", Msg().R(1, deviation).S(1, name));
      // A zero or undefined deviation skips that kind only; the remaining kinds are still
      // processed.
      if (is_zero_real(deviation) || is_undefined_real(deviation)) {
        wrtmsg(519, "rotate_dihedrals");
        continue;
      }
      randomize_dihedral_kind(m, k, deviation, seed);
    } else {
      wrtmsg(517, "rotate_dihedrals", Msg().S(1, name));
      setodih(rs, m, k);
    }
  }
}

}  // namespace trv
