// Dihedral angles and the dihedral atom table (module dihedral_routines).
#include "structure/dihedrals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Kept in double so the wrap and shift arithmetic below keeps full precision.
constexpr double PI = 3.14159265358979323846;
// Longest distance accepted between bonded atoms by dihedral_of_atoms_checked, in the coordinates'
// own units.
constexpr float BOND_LIMIT = 2.4f;
// At most this many cysteine SG atoms enter the disulfide search of dihdisn; later ones are
// counted but dropped.
constexpr int MAX_SG = 100;

size_t at(int i) { return static_cast<size_t>(i - 1); }

// An atom number is usable only when it lies in 1..n, where callers pass the shortest coordinate
// array's length as n.
bool valid_atom(int i, size_t n) { return i >= 1 && static_cast<size_t>(i) <= n; }

// Column-major access with residue j of type t at (j - 1) + ld (t - 1), so ld must be at least the
// residue count.
float& angle_at(std::span<float> a, int ld, int j, int t) {
  return a[static_cast<size_t>(j - 1) + static_cast<size_t>(ld) * static_cast<size_t>(t - 1)];
}

// clockwise(p, q): q' = q + 2 pi when p > q; true when q' - p > pi (radians).
bool clockwise(float p, float q) {
  // With p = 3.0 and q = -3.0, q' = 3.283 and the difference 0.283 is below pi, so the result is
  // false. With p = -1.0 and q = 2.5, the difference 3.5 exceeds pi, so it is true.
  const double qq = p > q ? static_cast<double>(q) + 2.0 * PI : static_cast<double>(q);
  return qq - static_cast<double>(p) > PI;
}

bool name_contains(std::string_view name, std::string_view what) { return name.find(what) != std::string_view::npos; }

// The angle of four named atoms of residue j (searching by residue index).
float named_angle(std::span<const float> x, std::span<const float> y, std::span<const float> z,
                  std::span<const int> iresatm, std::span<const int> iatmr1, std::span<const std::string> atmnam,
                  int nres, int natm, int j, const std::string (&names)[4], int& status) {
  int idx[4] = {0, 0, 0, 0};
  bool all = false;
  const int list[1] = {j};
  // fndatms searches residue j alone for the four names. `all` tells whether every name was found;
  // if any is missing, the angle is undefined and the status is DIH_ATOM_MISSING.
  fndatms(atmnam, iresatm, iatmr1, natm, nres, std::span<const std::string>(names, 4), 4, std::span<int>(idx, 4),
          std::span<const int>(list, 1), 1, all, 1);
  if (!all) {
    status = DIH_ATOM_MISSING;
    return UNDEFINED_REAL;
  }
  return dihedral_of_atoms(x, y, z, idx[0], idx[1], idx[2], idx[3], status);
}

}  // namespace

namespace {

// The lowest and highest residue steps of the atoms of dihedral type t of
// residue type rtype ("-" -1, "+" 1, "#" 2); false when the library has no
// such dihedral.
bool dihedral_steps(const DihedralLibraryAtoms& lib, int rtype, int t, int& lo, int& hi) {
  // lo and hi start at 0 so the residue itself is always inside the span; for atoms "-C", "N",
  // "CA", "C" they end as lo = -1 and hi = 0.
  lo = hi = 0;
  // An out-of-range residue or dihedral type, or a t beyond the residue's dihedral count, leaves
  // lo = hi = 0 and reports false.
  if (!lib.names || rtype < 1 || rtype > lib.names->ubound(3) || t < 1 || t > lib.names->ubound(2) ||
      static_cast<size_t>(rtype) > lib.counts.size() || lib.counts[at(rtype)] < t)
    return false;
  for (int k = 1; k <= 4; ++k) {
    int n = 0, shift = 0;
    std::string name;
    atmparse2(fixed_len((*lib.names)(k, t, rtype), 4), n, shift, name);
    lo = std::min(lo, shift);
    hi = std::max(hi, shift);
  }
  return true;
}

// True when the atoms of a dihedral of residue j, in residues j + lo to
// j + hi, lie on both sides of a break of `breaks` (a break after residue r
// when breaks[r] is not 0).
bool steps_cross_break(int lo, int hi, int j, std::span<const char> breaks) {
  // Only the gaps between consecutive residues of the span are checked: for lo = -1, hi = 0 at j =
  // 5, only breaks[4] (a break after residue 4) matters. Indices outside the array count as no
  // break.
  for (int r = j + lo; r < j + hi; ++r)
    if (r >= 1 && static_cast<size_t>(r) < breaks.size() && breaks[static_cast<size_t>(r)] != 0) return true;
  return false;
}

// True when an atom of a dihedral of residue j, in residues j + lo to j + hi,
// lies in another residue that is no amino acid (a water, an ion, a ligand):
// the main-chain dihedrals of a peptide join amino acids only, whatever a
// hetero group's atoms are named.
bool steps_leave_amino_acids(int lo, int hi, int j, std::span<const int> irestyp) {
  // Residue j itself is never tested and residues outside 1..size are ignored, so only neighbours
  // the dihedral reaches can reject it.
  for (int r = j + lo; r <= j + hi; ++r)
    if (r != j && r >= 1 && static_cast<size_t>(r) <= irestyp.size() && !is_amino_acid_type(irestyp[at(r)]))
      return true;
  return false;
}

}  // namespace

bool dihedral_crosses_break(const DihedralLibraryAtoms& lib, int rtype, int t, int j, std::span<const char> breaks) {
  int lo = 0, hi = 0;
  // An empty break list, or a dihedral the library lacks, never counts as crossing.
  if (breaks.empty() || !dihedral_steps(lib, rtype, t, lo, hi)) return false;
  return steps_cross_break(lo, hi, j, breaks);
}

DihedralLibraryAtoms library_dihedral_atoms() {
  const ResidueDihedralLibrary& L = residue_dihedral_library;
  DihedralLibraryAtoms d;
  // counts always views the library's ndih, but names stays null unless the atom table is
  // allocated; callers test names before use.
  d.counts = cspan(L.ndih);
  if (L.dih_atoms.allocated) d.names = &L.dih_atoms;
  return d;
}

float dihedral_of_points(const float p1[3], const float p2[3], const float p3[3], const float p4[3], int& status) {
  // Computed in double: a and b run from p2 and c from p4, so n = a x b and kk = b x c are the
  // normals of the planes 1-2-3 and 2-3-4.
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = static_cast<double>(p1[k]) - p2[k];
    b[k] = static_cast<double>(p3[k]) - p2[k];
    c[k] = static_cast<double>(p3[k]) - p4[k];
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double kk[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
  const double m[3] = {n[1] * kk[2] - n[2] * kk[1], n[2] * kk[0] - n[0] * kk[2], n[0] * kk[1] - n[1] * kk[0]};
  const double u = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) *
                   std::sqrt(kk[0] * kk[0] + kk[1] * kk[1] + kk[2] * kk[2]);
  // Near-zero normals mean collinear points, where the angle is undefined, so DIH_DEGENERATE is
  // returned with the undefined value.
  if (u < 1e-4) {
    status = DIH_DEGENERATE;
    return UNDEFINED_REAL;
  }
  // Clamping guards acos against a cosine just past 1 from rounding. The sign of b . (n x kk) then
  // gives the handedness, so the result lies in -pi..pi radians.
  const double cc = std::clamp((n[0] * kk[0] + n[1] * kk[1] + n[2] * kk[2]) / u, -1.0, 1.0);
  const double s = b[0] * m[0] + b[1] * m[1] + b[2] * m[2];
  status = DIH_OK;
  return static_cast<float>(std::copysign(std::acos(cc), s));
}

float dihedral_of_atoms(std::span<const float> x, std::span<const float> y, std::span<const float> z, int i1,
                        int i2, int i3, int i4, int& status) {
  // The shortest coordinate array bounds the usable atom numbers.
  const size_t n = std::min({x.size(), y.size(), z.size()});
  if (!valid_atom(i1, n) || !valid_atom(i2, n) || !valid_atom(i3, n) || !valid_atom(i4, n)) {
    status = DIH_ATOM_MISSING;
    return UNDEFINED_REAL;
  }
  const float p1[3] = {x[at(i1)], y[at(i1)], z[at(i1)]};
  const float p2[3] = {x[at(i2)], y[at(i2)], z[at(i2)]};
  const float p3[3] = {x[at(i3)], y[at(i3)], z[at(i3)]};
  const float p4[3] = {x[at(i4)], y[at(i4)], z[at(i4)]};
  return dihedral_of_points(p1, p2, p3, p4, status);
}

float dihedral_of_atoms_checked(std::span<const float> x, std::span<const float> y, std::span<const float> z,
                                int i1, int i2, int i3, int i4, int& status) {
  const size_t n = std::min({x.size(), y.size(), z.size()});
  if (!valid_atom(i1, n) || !valid_atom(i2, n) || !valid_atom(i3, n) || !valid_atom(i4, n)) {
    status = DIH_ATOM_MISSING;
    return UNDEFINED_REAL;
  }
  // Only the x coordinate is tested for the undefined marker.
  for (int i : {i1, i2, i3, i4}) {
    if (is_undefined_real(x[at(i)])) {
      status = DIH_UNDEFINED_ATOM;
      return UNDEFINED_REAL;
    }
  }
  auto d = [&](int i, int j) { return point_distance(x[at(i)], y[at(i)], z[at(i)], x[at(j)], y[at(j)], z[at(j)]); };
  // Bonds 1-2, 2-3 and 3-4 are checked in that order, and the first one longer than BOND_LIMIT
  // sets the status. The angle is computed only when all three bonds are short.
  if (d(i1, i2) > BOND_LIMIT) status = DIH_BOND1_LONG;
  else if (d(i3, i2) > BOND_LIMIT) status = DIH_BOND2_LONG;
  else if (d(i3, i4) > BOND_LIMIT) status = DIH_BOND3_LONG;
  else return dihedral_of_atoms(x, y, z, i1, i2, i3, i4, status);
  return UNDEFINED_REAL;
}

void errdih(int status, int j, std::span<const std::string> resnam, int nres, int t) {
  // Zero and negative statuses give no message; neither does a residue out of range or one with a
  // blank name.
  if (status <= 0) return;
  if (j < 1 || static_cast<size_t>(j) > resnam.size()) return;
  const std::string& name = resnam[at(j)];
  if (len_trim(name) == 0) return;
  switch (status) {
    case DIH_DEGENERATE:
      wrtmsg(642, "errdih", Msg().I(1, 1).I(2, j).S(1, name));
      break;
    case DIH_UNDEFINED_ATOM:
      wrtmsg(641, "errdih", Msg().I(1, t).I(2, j).S(1, name));
      break;
    case DIH_BOND1_LONG:
    case DIH_BOND2_LONG:
    case DIH_BOND3_LONG:
      wrtmsg(640, "errdih", Msg().I(1, status - 2).I(2, t).S(1, name));
      break;
    case DIH_ATOM_MISSING: {
      // A missing atom is silent where it is expected: type 1 at the first and last two residues,
      // type 2 at the first, types 3 and 4 at the last, and types 6 to 9 of a cysteine, which
      // dihdisn may set instead.
      const bool expected = (t == 1 && (j == 1 || j >= nres - 1)) || (t == 2 && j == 1) ||
                            ((t == 3 || t == 4) && j == nres) ||
                            (t >= 6 && t <= 9 && residue_type_library.cysteine_type > 0 &&
                             restyp_from_name4(name) == residue_type_library.cysteine_type);
      if (!expected) wrtmsg(638, "errdih", Msg().I(1, t).I(2, j).S(1, name));
      break;
    }
    case DIH_UNKNOWN_RESIDUE:
      wrtmsg(638, "errdih", Msg().I(1, t).I(2, j).S(1, name));
      break;
    case DIH_OTHER_BRANCH:
      wrtmsg(639, "errdih", Msg().I(1, t).I(2, j).S(1, name));
      break;
    // Any other positive status is reported through message 235 with its value.
    default:
      wrtmsg(235, "errdih", Msg().I(1, status));
      break;
  }
}

void fold_symmetric_chi(std::span<float> angles, std::span<const std::string> resnam, int type, int n) {
  // Only the first min(n, sizes) entries are visited, so short spans are never overrun.
  const int m = std::min<int>(n, static_cast<int>(std::min(angles.size(), resnam.size())));
  for (int k = 0; k < m; ++k) {
    const std::string_view r3 = std::string_view(resnam[static_cast<size_t>(k)]).substr(0, 3);
    // For type 6 of ASP, TYR and PHE and type 7 of GLU, a defined negative angle is raised by pi,
    // so -2.0 radians becomes about 1.14; other residues and types are left alone.
    const bool fold = (type == 6 && r3.size() == 3 && std::string_view("ASP TYR PHE").find(r3) != std::string_view::npos) ||
                      (type == 7 && r3 == "GLU");
    float& a = angles[static_cast<size_t>(k)];
    if (fold && is_defined_real(a) && a < 0.0f) a = static_cast<float>(static_cast<double>(a) + PI);
  }
}

void compute_dihedrals(const StructureView& v, int fold, int degrees, int branched, int ntypes,
                       std::span<float> angles, int ld, const DihedralLibraryAtoms& lib) {
  const std::span<const float> x = v.x, y = v.y, z = v.z;
  const std::span<const int> iresatm = v.iresatm, iatmr1 = v.iatmr1;
  const std::span<const std::string> atmnam = v.atmnam, resnam = v.resnam;
  const int nres = v.nres, natm = v.natm;
  // Residues beyond the name array are skipped. Angles are filled type by type, each pass covering
  // every residue.
  const int nr = std::min<int>(nres, static_cast<int>(resnam.size()));
  for (int t = 1; t <= ntypes; ++t) {
    for (int j = 1; j <= nr; ++j) {
      float a = UNDEFINED_REAL;
      int status = DIH_OK;
      const std::string& rn = resnam[at(j)];
      // An unknown name gives DIH_UNKNOWN_RESIDUE. A type for which the library has no dihedral t
      // leaves the angle undefined with status OK, so errdih stays silent.
      const int r = restyp_from_name4(rn);
      if (r < 1) {
        status = DIH_UNKNOWN_RESIDUE;
      } else if (static_cast<size_t>(r) <= lib.counts.size() && lib.names && lib.counts[at(r)] >= t &&
                 t <= lib.names->ubound(2) && r <= lib.names->ubound(3)) {
        std::string names[4];
        // Library names are padded to four characters before the search.
        for (int k = 1; k <= 4; ++k) names[k - 1] = fixed_len((*lib.names)(k, t, r), 4);
        a = named_angle(x, y, z, iresatm, iatmr1, atmnam, nres, natm, j, names, status);
      }
      if (status == DIH_OK && is_defined_real(a)) {
        if (branched != 0) {
          // For type 5 of VAL, THR and ILE, the alternative N-CA-CB-CG2 angle b is computed. VAL
          // takes it when clockwise(a, b) holds, THR and ILE when it does not; taking it sets
          // DIH_OTHER_BRANCH, which errdih reports.
          if (t == 5 && (name_contains(rn, "VAL") || name_contains(rn, "THR") || name_contains(rn, "ILE"))) {
            static const std::string alt[4] = {"N   ", "CA  ", "CB  ", "CG2 "};
            int st2 = DIH_OK;
            const float b = named_angle(x, y, z, iresatm, iatmr1, atmnam, nres, natm, j, alt, st2);
            // A missing CG2 marks the angle missing even though a keeps its value; any other
            // failure of the alternative leaves a as it was.
            if (st2 == DIH_ATOM_MISSING) {
              status = DIH_ATOM_MISSING;
            } else if (st2 == DIH_OK) {
              const bool cw = clockwise(a, b);
              const bool take = name_contains(rn, "VAL") ? cw : !cw;
              if (take) {
                a = b;
                status = DIH_OTHER_BRANCH;
              }
            }
          } else if (t == 6 && name_contains(rn, "LEU")) {
            static const std::string alt2[4] = {"CA  ", "CB  ", "CG  ", "CD2 "};
            static const std::string alt1[4] = {"CA  ", "CB  ", "CG  ", "CD1 "};
            int s2 = DIH_OK, s1 = DIH_OK;
            const float b2 = named_angle(x, y, z, iresatm, iatmr1, atmnam, nres, natm, j, alt2, s2);
            const float b1 = named_angle(x, y, z, iresatm, iatmr1, atmnam, nres, natm, j, alt1, s1);
            if (s2 == DIH_ATOM_MISSING || s1 == DIH_ATOM_MISSING) {
              status = DIH_ATOM_MISSING;
            } else if (s1 == DIH_OK && s2 == DIH_OK && clockwise(b2, b1)) {
              a = b1;
              status = DIH_OTHER_BRANCH;
            }
          }
        }
        // Folding comes before the conversion to degrees because it adds pi in radians.
        if (fold == 1) fold_symmetric_chi(std::span<float>(&a, 1), std::span<const std::string>(&rn, 1), t, 1);
        if (degrees != 0) a = rad_to_deg_wrapped(a);
      }
      // Every visited slot is written, undefined values included, so no value from an earlier call
      // survives.
      angle_at(angles, ld, j, t) = a;
      errdih(status, j, resnam, nres, t);
    }
  }
  // With at least nine types, bonded cysteines get types 6 to 9 overwritten by the disulfide
  // angles.
  if (ntypes >= 9) dihdisn(x, y, z, iatmr1, atmnam, resnam, nres, natm, degrees, angles, ld);
}

void dihdisn(std::span<const float> x, std::span<const float> y, std::span<const float> z,
             std::span<const int> iatmr1, std::span<const std::string> atmnam, std::span<const std::string> resnam,
             int nres, int natm, int degrees, std::span<float> angles, int ld) {
  const int cys = residue_type_library.cysteine_type;
  // Without a cysteine type in the residue library, no disulfide is looked for.
  if (cys <= 0) return;
  std::vector<int> sg_atom, sg_res;
  int count = 0;
  const int nr = std::min<int>(nres, static_cast<int>(resnam.size()));
  for (int i = 1; i <= nr; ++i) {
    if (restyp_from_name4(resnam[at(i)]) != cys) continue;
    const int s = atom_index_in_residue("SG", i, atmnam, iatmr1, nres, natm);
    if (s <= 0) continue;
    ++count;
    if (count > MAX_SG) {
      // Message 223 is given once, at the first SG past MAX_SG; later ones are dropped silently.
      if (count == MAX_SG + 1) wrtmsg(223, "dihdisn", Msg().I(1, count).I(2, MAX_SG).S(1, "MAXSG"));
      continue;
    }
    sg_atom.push_back(s);
    sg_res.push_back(i);
  }
  const size_t ns = sg_atom.size();
  // Each unordered pair of kept SG atoms is tested once, and a pair closer than DISULFIDE_CUTOFF
  // counts as bonded.
  for (size_t p = 0; p < ns; ++p) {
    for (size_t q = p + 1; q < ns; ++q) {
      const int s1 = sg_atom[p], s2 = sg_atom[q];
      if (point_distance(x[at(s1)], y[at(s1)], z[at(s1)], x[at(s2)], y[at(s2)], z[at(s2)]) >= DISULFIDE_CUTOFF) continue;
      const int a = sg_res[p], b = sg_res[q];
      auto atom = [&](const char* n, int r) { return atom_index_in_residue(n, r, atmnam, iatmr1, nres, natm); };
      const int ca_a = atom("CA", a), cb_a = atom("CB", a), sg_a = s1;
      const int sg_b = s2, cb_b = atom("CB", b), ca_b = atom("CA", b);
      int st[3] = {0, 0, 0};
      float v[3];
      // The three angles follow the bridge CA-CB-SG-SG'-CB'-CA' in overlapping fours. A missing
      // atom gives DIH_SS_ATOM_MISSING for that angle only.
      const int quads[3][4] = {{ca_a, cb_a, sg_a, sg_b}, {cb_a, sg_a, sg_b, cb_b}, {sg_a, sg_b, cb_b, ca_b}};
      for (int k = 0; k < 3; ++k) {
        const int* qd = quads[k];
        if (qd[0] <= 0 || qd[1] <= 0 || qd[2] <= 0 || qd[3] <= 0) {
          v[k] = UNDEFINED_REAL;
          st[k] = DIH_SS_ATOM_MISSING;
          continue;
        }
        v[k] = dihedral_of_atoms(x, y, z, qd[0], qd[1], qd[2], qd[3], st[k]);
        // Only a successful angle is converted, leaving the undefined marker untouched.
        if (st[k] == DIH_OK && degrees != 0) v[k] = rad_to_deg_wrapped(v[k]);
      }
      // Residue a gets the angles in bridge order and residue b the same ones reversed, as seen
      // from its own end. Type 9 of each holds the partner's type 5 angle, already in output
      // units.
      angle_at(angles, ld, a, 6) = v[0];
      angle_at(angles, ld, a, 7) = v[1];
      angle_at(angles, ld, a, 8) = v[2];
      angle_at(angles, ld, a, 9) = angle_at(angles, ld, b, 5);
      angle_at(angles, ld, b, 6) = v[2];
      angle_at(angles, ld, b, 7) = v[1];
      angle_at(angles, ld, b, 8) = v[0];
      angle_at(angles, ld, b, 9) = angle_at(angles, ld, a, 5);
      // Message 300 names both residues and gives all three statuses when any angle failed.
      if (st[0] > 0 || st[1] > 0 || st[2] > 0)
        wrtmsg(300, "dihdisn", Msg().I(1, a).I(2, b).Ia(1, std::span<const int>(st, 3)));
    }
  }
}

void dihedral_atom_indices(int nres, std::span<const int> irestyp, std::span<const std::string> atmnam,
                           std::span<const int> iresatm, std::span<const int> iatmr1, int natm,
                           const DihedralLibraryAtoms& lib, int nss, std::span<const int> ss_pairs,
                           Array3<int>& idihres, std::span<const char> breaks) {
  // Nothing is done when the index table is unallocated; its extents also bound the residues and
  // types handled.
  if (!idihres.allocated) return;
  const int nr = std::min({nres, idihres.ubound(3), static_cast<int>(irestyp.size())});
  const int ntyp = std::min(MDIHTYP, idihres.ubound(2));
  int out[4];
  // The four atom names of every dihedral type of a residue type, and the
  // residue steps its atoms span (`dihedral_steps`; {1, 0} for none), made
  // once per residue type met (a model holds few types and many residues).
  struct TypeDihedrals {
    // Four padded atom names per dihedral type, type after type.
    std::vector<std::string> names;
    // One (lo, hi) step pair per dihedral type.
    std::vector<std::pair<int, int>> steps;
  };
  std::vector<TypeDihedrals> type_dihedrals;
  // Filled on the first residue of each type. The n used then depends only on the type and fixed
  // bounds, so it holds for every later residue of that type.
  auto dihedrals_of = [&](int r, int n) -> const TypeDihedrals& {
    if (static_cast<size_t>(r) >= type_dihedrals.size()) type_dihedrals.resize(static_cast<size_t>(r) + 1);
    TypeDihedrals& v = type_dihedrals[static_cast<size_t>(r)];
    if (v.names.empty())
      for (int t = 1; t <= n; ++t) {
        for (int k = 1; k <= 4; ++k) v.names.push_back(fixed_len((*lib.names)(k, t, r), 4));
        int lo = 0, hi = 0;
        // The pair {1, 0} makes both step loops empty, so a dihedral the library lacks is never
        // skipped for a break or a non-amino-acid neighbour.
        v.steps.push_back(dihedral_steps(lib, r, t, lo, hi) ? std::pair(lo, hi) : std::pair(1, 0));
      }
    return v;
  };
  for (int i = 1; i <= nr; ++i) {
    // Slot 1 of each type is set undefined first, so types that are skipped or absent read as
    // having no dihedral.
    for (int t = 1; t <= ntyp; ++t) idihres(1, t, i) = UNDEFINED_INT;
    const int r = irestyp[at(i)];
    if (r < 1 || static_cast<size_t>(r) > lib.counts.size() || !lib.names || r > lib.names->ubound(3)) continue;
    const int n = std::min({lib.counts[at(r)], ntyp, lib.names->ubound(2)});
    if (n < 1) continue;
    const TypeDihedrals& d = dihedrals_of(r, n);
    const int list[1] = {i};
    for (int t = 1; t <= n; ++t) {
      const auto [lo, hi] = d.steps[at(t)];
      // A dihedral reaching over a chain break or into a non-amino-acid residue keeps the
      // undefined marker.
      if (steps_cross_break(lo, hi, i, breaks) || steps_leave_amino_acids(lo, hi, i, irestyp)) continue;
      const std::span<const std::string> specs(d.names.data() + 4 * static_cast<size_t>(t - 1), 4);
      bool all = false;
      fndatms(atmnam, iresatm, iatmr1, natm, nres, specs, 4, out, std::span<const int>(list, 1), 1, all, 0);
      for (int k = 1; k <= 4; ++k) idihres(k, t, i) = out[k - 1];
      // When an atom is missing, whatever fndatms returned stays in slots 2 to 4, but slot 1 marks
      // the dihedral as absent.
      if (!all) idihres(1, t, i) = UNDEFINED_INT;
    }
  }
  // The disulfide entries need at least seven types in the table.
  if (ntyp < 7) return;
  // Pairs are read from ss_pairs two residues at a time, limited by both nss and the span's
  // length.
  const int nb = std::min<int>(nss, static_cast<int>(ss_pairs.size() / 2));
  auto lookup = [&](int r1, int r2, const char* n0, const char* n1, const char* n2, const char* n3, int t) {
    if (r1 < 1 || r1 > nr) return;
    const std::string specs[4] = {fixed_len(n0, 4), fixed_len(n1, 4), fixed_len(n2, 4), fixed_len(n3, 4)};
    // The list {r1, r2} lets a "2:" prefix take the atom from r2; only r1 is bounds-checked.
    const int list[2] = {r1, r2};
    bool all = false;
    fndatms(atmnam, iresatm, iatmr1, natm, nres, specs, 4, out, std::span<const int>(list, 2), 2, all, 0);
    for (int k = 1; k <= 4; ++k) idihres(k, t, r1) = out[k - 1];
    if (!all) idihres(1, t, r1) = UNDEFINED_INT;
  };
  for (int k = 0; k < nb; ++k) {
    const int a = ss_pairs[static_cast<size_t>(2 * k)], b = ss_pairs[static_cast<size_t>(2 * k + 1)];
    // Residue a gets types 6 and 7 across the bridge and residue b only type 6; these replace the
    // entries found from the library.
    lookup(a, b, "CA", "CB", "SG", "2:SG", 6);
    lookup(a, b, "CB", "SG", "2:SG", "2:CB", 7);
    lookup(b, a, "CA", "CB", "SG", "2:SG", 6);
  }
}

std::vector<InvertedCentre> inverted_centres(std::span<const float> x, std::span<const float> y,
                                             std::span<const float> z, std::span<const std::string> atmnam,
                                             std::span<const int> irestyp, std::span<const std::string> resnam,
                                             std::span<const int> iatmr1, int nres, int natm,
                                             std::span<const char> used) {
  struct Improper {
    std::string_view residue;  // empty: every residue with the atoms
    std::array<std::string_view, 4> atoms;
  };
  // The CA-N-C-CB improper is tested in every residue; the ILE and THR entries also test the CB
  // centre of those residues.
  static constexpr std::array<Improper, 3> IMPROPERS{{{"", {"CA", "N", "C", "CB"}},
                                                     {"ILE", {"CB", "CA", "CG1", "CG2"}},
                                                     {"THR", {"CB", "CA", "OG1", "CG2"}}}};
  std::vector<InvertedCentre> out;
  const int n = std::min({nres, static_cast<int>(irestyp.size()), static_cast<int>(resnam.size())});
  for (int r = 1; r <= n; ++r) {
    // Only residue types 1 to 20 are examined.
    if (irestyp[at(r)] < 1 || irestyp[at(r)] > 20) continue;
    for (const Improper& imp : IMPROPERS) {
      if (!imp.residue.empty() && trim(resnam[at(r)]) != imp.residue) continue;
      std::array<int, 4> a{};
      bool judged = true;
      // The search stops at the first atom that is absent, outside the coordinates, not set in
      // used (when used is given), or with an undefined x.
      for (size_t k = 0; k < 4 && judged; ++k) {
        a[k] = atom_index_in_residue(imp.atoms[k], r, atmnam, iatmr1, nres, natm);
        judged = a[k] >= 1 && a[k] <= static_cast<int>(x.size()) &&
                 (used.empty() || (static_cast<size_t>(a[k]) <= used.size() && used[at(a[k])])) &&
                 !is_undefined_real(x[at(a[k])]);
      }
      if (!judged) continue;
      int status = DIH_OK;
      const float v = dihedral_of_atoms(x, y, z, a[0], a[1], a[2], a[3], status);
      // Only a negative improper is recorded, with its first atom and the angle in degrees; -0.6
      // radians is stored as about -34.4.
      if (status == DIH_OK && v < 0.0f)
        out.push_back({r, a[0], rad_to_deg(v)});
    }
  }
  return out;
}

}  // namespace trv
