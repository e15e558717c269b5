/*
 * Computes geometric features of a list of 1-based atoms (distances, angles, dihedrals,
 * coordinates, per-atom properties) from the arrays of an AtomView, their derivatives with respect
 * to the coordinates of each atom slot, and deviations of feature values from means. feature and
 * feature_derivatives are switches on the feature type that call one routine per type.
 * feature_derivatives expects the value that feature returned for the same atom list: the
 * distance, angle and minimal-distance derivatives use that value and do not recompute it. Results
 * go only into caller arrays, and nothing is kept between calls.
 */
#include "restraints/features.h"

#include <algorithm>
#include <cmath>

#include "data/scalars.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "structure/dihedrals.h"

namespace trv {

namespace {

// Unsupported types report message 202, and the caller's output arrays keep whatever they held.
inline void unsupported_feature() { wrtmsg(202, "feature"); }

}  // namespace

// Atom indices are 1-based, so atom i is element i - 1.
float atom_distance(const AtomView& m, int i, int j) {
  const float dx = m.x[i - 1] - m.x[j - 1];
  const float dy = m.y[i - 1] - m.y[j - 1];
  const float dz = m.z[i - 1] - m.z[j - 1];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Angle at vertex j between the vectors j->i and j->k, in [0, pi]. If the product of the two bond
// lengths is below DENOMINATOR_FLOOR, the cosine is taken as 0 and the result is pi/2. Example:
// i=(1,0,0), j=(0,0,0), k=(0,1,0) gives c=0 and pi/2.
float bond_angle(const AtomView& m, int i, int j, int k) {
  // Single-precision inputs, double-precision work: the arc cosine of a
  // cosine rounded to float loses most digits near 0 and pi.
  const double ax = m.x[i - 1] - m.x[j - 1], ay = m.y[i - 1] - m.y[j - 1], az = m.z[i - 1] - m.z[j - 1];
  const double bx = m.x[k - 1] - m.x[j - 1], by = m.y[k - 1] - m.y[j - 1], bz = m.z[k - 1] - m.z[j - 1];
  const double ll = std::sqrt(ax * ax + ay * ay + az * az) * std::sqrt(bx * bx + by * by + bz * bz);
  double c = std::fabs(ll) >= DENOMINATOR_FLOOR ? (ax * bx + ay * by + az * bz) / ll : 0.0;
  // Rounding can push |c| a little above 1, and acos would then return NaN.
  c = std::clamp(c, -1.0, 1.0);
  return static_cast<float>(std::acos(c));
}

// The four atoms are copied into a local point array for dihedral_of_points; its status output is
// not used.
float dihedral_value(const AtomView& m, const int* a) {
  float p[4][3];
  for (int k = 0; k < 4; ++k) {
    p[k][0] = m.x[a[k] - 1];
    p[k][1] = m.y[a[k] - 1];
    p[k][2] = m.z[a[k] - 1];
  }
  int status = 0;
  return dihedral_of_points(p[0], p[1], p[2], p[3], status);
}

// The list is read as consecutive pairs (atoms[0],atoms[1]), (atoms[2],atoms[3]) and so on. Pair 1
// is read before any test, so natoms must be at least 2. An odd last atom is ignored. Because the
// comparison is strict, ties keep the earlier pair. Example: with natoms=6, pairs 1..3 are tested
// and pair k uses atoms[2k-2] and atoms[2k-1].
float minimal_distance(const AtomView& m, const int* atoms, int natoms, int* pair) {
  float d = atom_distance(m, atoms[0], atoms[1]);
  int best = 1;
  for (int k = 2; k <= natoms / 2; ++k) {
    const float dk = atom_distance(m, atoms[2 * k - 2], atoms[2 * k - 1]);
    if (dk < d) {
      d = dk;
      best = k;
    }
  }
  if (pair) *pair = best;
  return d;
}

float atom_integer_property(const AtomView& m, int i) { return static_cast<float>(m.natngh[i - 1]); }

float atom_coordinate(const AtomView& m, int i, int ftype) {
  // Any ftype other than FEAT_X or FEAT_Y reads z.
  return ftype == FEAT_X ? m.x[i - 1] : ftype == FEAT_Y ? m.y[i - 1] : m.z[i - 1];
}

float dihedral_difference(const AtomView& m, const int* atoms) {
  // The second dihedral (atoms[4..7]) is subtracted from the first without wrapping.
  return dihedral_value(m, atoms) - dihedral_value(m, atoms + 4);
}

// value[0] is always the written slot, and FEAT_DIHEDRAL_PAIR also writes value[1], so the caller
// must supply two floats. natoms is read only by the minimal distance.
void feature(const AtomView& m, const int* atoms, int natoms, int ftype, float* value) {
  switch (ftype) {
    case FEAT_DISTANCE: value[0] = atom_distance(m, atoms[0], atoms[1]); break;
    case FEAT_ANGLE: value[0] = bond_angle(m, atoms[0], atoms[1], atoms[2]); break;
    case FEAT_DIHEDRAL: value[0] = dihedral_value(m, atoms); break;
    case FEAT_DIHEDRAL_PAIR:
      value[0] = dihedral_value(m, atoms);
      value[1] = dihedral_value(m, atoms + 4);
      break;
    case FEAT_MIN_DISTANCE: value[0] = minimal_distance(m, atoms, natoms); break;
    case FEAT_ATOM_REAL: value[0] = m.atmacc[atoms[0] - 1]; break;
    case FEAT_ATOM_INT: value[0] = atom_integer_property(m, atoms[0]); break;
    case FEAT_X:
    case FEAT_Y:
    case FEAT_Z: value[0] = atom_coordinate(m, atoms[0], ftype); break;
    case FEAT_DIHEDRAL_DIFFERENCE: value[0] = dihedral_difference(m, atoms); break;
    default: unsupported_feature(); break;
  }
}

// d/dr_i of |r_i - r_j| is (r_i - r_j)/d, and slot 1 (atom j) gets its negative. The passed value
// d is used instead of a recomputed one. A d below the floor gives zero derivatives rather than a
// division by it.
void distance_derivatives(const AtomView& m, int i, int j, float d, float* dx, float* dy, float* dz) {
  if (std::fabs(d) >= DENOMINATOR_FLOOR) {
    const float r = 1.0f / d;
    dx[0] = (m.x[i - 1] - m.x[j - 1]) * r;
    dy[0] = (m.y[i - 1] - m.y[j - 1]) * r;
    dz[0] = (m.z[i - 1] - m.z[j - 1]) * r;
  } else {
    dx[0] = dy[0] = dz[0] = 0.0f;
  }
  dx[1] = -dx[0];
  dy[1] = -dy[0];
  dz[1] = -dz[0];
}

// Uses the standard angle gradient: dtheta/dr_i = (u_a cos - u_b)/(|a| sin), with the same form
// for atom k. The vertex gets minus their sum because a rigid translation leaves the angle
// unchanged. Lengths and |a| sin, |b| sin pass through safe_denominator, which covers a zero bond
// and a linear angle.
void angle_derivatives(const AtomView& m, int i, int j, int k, float theta, float* dx, float* dy, float* dz) {
  const float a[3] = {m.x[i - 1] - m.x[j - 1], m.y[i - 1] - m.y[j - 1], m.z[i - 1] - m.z[j - 1]};
  const float b[3] = {m.x[k - 1] - m.x[j - 1], m.y[k - 1] - m.y[j - 1], m.z[k - 1] - m.z[j - 1]};
  const float la = safe_denominator(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
  const float lb = safe_denominator(std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  const float s = std::fabs(std::sin(theta));
  const float c = std::cos(theta);
  const float mm = 1.0f / safe_denominator(la * s);
  const float o = 1.0f / safe_denominator(lb * s);
  float* d[3] = {dx, dy, dz};
  for (int q = 0; q < 3; ++q) {
    const float ua = a[q] / la, ub = b[q] / lb;
    d[q][0] = mm * (ua * c - ub);
    d[q][2] = o * (ub * c - ua);
    d[q][1] = -(d[q][0] + d[q][2]);
  }
}

// F = r_i - r_j, G = r_k - r_j and H = r_k - r_l. The normals of the two planes are A = F x G and
// B = G x H. The end slots are |G| A/|A|^2 and -|G| B/|B|^2. The middle slots mix these through p
// = F.G/|G|^2 and q = G.H/|G|^2, and the four slots sum to zero in each component.
void ddihedral(const AtomView& m, const int* at, float* dx, float* dy, float* dz) {
  const int i = at[0] - 1, j = at[1] - 1, k = at[2] - 1, l = at[3] - 1;
  const float F[3] = {m.x[i] - m.x[j], m.y[i] - m.y[j], m.z[i] - m.z[j]};
  const float G[3] = {m.x[k] - m.x[j], m.y[k] - m.y[j], m.z[k] - m.z[j]};
  const float H[3] = {m.x[k] - m.x[l], m.y[k] - m.y[l], m.z[k] - m.z[l]};
  const float A[3] = {F[1] * G[2] - F[2] * G[1], F[2] * G[0] - F[0] * G[2], F[0] * G[1] - F[1] * G[0]};
  const float B[3] = {G[1] * H[2] - G[2] * H[1], G[2] * H[0] - G[0] * H[2], G[0] * H[1] - G[1] * H[0]};
  const float gg = G[0] * G[0] + G[1] * G[1] + G[2] * G[2];
  const float g = std::sqrt(gg);
  const float a2 = A[0] * A[0] + A[1] * A[1] + A[2] * A[2];
  const float b2 = B[0] * B[0] + B[1] * B[1] + B[2] * B[2];
  const float f1 = safe_ratio(g, a2);
  const float f4 = safe_ratio(-g, b2);
  float w = gg;
  // A near-zero central bond would blow up p and q, so |G|^2 is raised to the floor and a warning
  // giving |G| is written.
  if (std::fabs(w) < DENOMINATOR_FLOOR) {
    w = std::copysign(DENOMINATOR_FLOOR, w);
    fmt_write(6, "(a,2g15.5)", {It(std::string_view("ddihedr_W> central bond too short: ")), It(g)});
  }
  const float p = safe_ratio(F[0] * G[0] + F[1] * G[1] + F[2] * G[2], w);
  const float q = safe_ratio(G[0] * H[0] + G[1] * H[1] + G[2] * H[2], w);
  float* d[3] = {dx, dy, dz};
  for (int c = 0; c < 3; ++c) {
    const float s1 = f1 * A[c];
    const float s4 = f4 * B[c];
    d[c][0] = s1;
    d[c][3] = s4;
    d[c][1] = (p - 1.0f) * s1 - q * s4;
    d[c][2] = (q - 1.0f) * s4 - p * s1;
  }
}

// Every one of the natoms slots is zeroed, and only the two slots of the closest pair get values.
// The pair is found again by minimal_distance, with the same tie rule. Example: pair=2 gives s=2,
// so slots 2 and 3 are filled.
void minimal_distance_derivatives(const AtomView& m, const int* atoms, int natoms, float d, float* dx, float* dy,
                                  float* dz) {
  for (int s = 0; s < natoms; ++s) dx[s] = dy[s] = dz[s] = 0.0f;
  int pair = 1;
  minimal_distance(m, atoms, natoms, &pair);
  const int s = 2 * pair - 2;
  distance_derivatives(m, atoms[s], atoms[s + 1], d, dx + s, dy + s, dz + s);
}

// Only slot 0 is written: 1 on the feature's own axis and 0 on the others.
void unit_derivative(int ftype, float* dx, float* dy, float* dz) {
  dx[0] = ftype == FEAT_X ? 1.0f : 0.0f;
  dy[0] = ftype == FEAT_Y ? 1.0f : 0.0f;
  dz[0] = ftype == FEAT_Z ? 1.0f : 0.0f;
}

// The second dihedral is subtracted in the feature, so its slots 4..7 are negated. Each array
// needs 8 entries.
void dihedral_difference_derivatives(const AtomView& m, const int* atoms, float* dx, float* dy, float* dz) {
  ddihedral(m, atoms, dx, dy, dz);
  ddihedral(m, atoms + 4, dx + 4, dy + 4, dz + 4);
  for (int s = 4; s < 8; ++s) {
    dx[s] = -dx[s];
    dy[s] = -dy[s];
    dz[s] = -dz[s];
  }
}

void feature_derivatives(const AtomView& m, const int* atoms, int natoms, const float* value, float* dx, float* dy,
                         float* dz, int ftype) {
  switch (ftype) {
    case FEAT_DISTANCE: distance_derivatives(m, atoms[0], atoms[1], value[0], dx, dy, dz); break;
    case FEAT_ANGLE: angle_derivatives(m, atoms[0], atoms[1], atoms[2], value[0], dx, dy, dz); break;
    case FEAT_DIHEDRAL: ddihedral(m, atoms, dx, dy, dz); break;
    case FEAT_DIHEDRAL_PAIR:
      ddihedral(m, atoms, dx, dy, dz);
      ddihedral(m, atoms + 4, dx + 4, dy + 4, dz + 4);
      break;
    case FEAT_MIN_DISTANCE: minimal_distance_derivatives(m, atoms, natoms, value[0], dx, dy, dz); break;
    case FEAT_ATOM_REAL:
    case FEAT_ATOM_INT:
      for (int s = 0; s < natoms; ++s) dx[s] = dy[s] = dz[s] = 0.0f;
      break;
    case FEAT_X:
    case FEAT_Y:
    case FEAT_Z: unit_derivative(ftype, dx, dy, dz); break;
    case FEAT_DIHEDRAL_DIFFERENCE: dihedral_difference_derivatives(m, atoms, dx, dy, dz); break;
    default: unsupported_feature(); break;
  }
}

// On the message paths dev is not written and keeps the caller's value.
void deltaf(float value, float mean, int ftype, float& dev) {
  switch (ftype) {
    case FEAT_ANGLE:
    case FEAT_DIHEDRAL: dev = angle_difference_rad_raw(value, mean); break;
    case FEAT_DISTANCE:
    case FEAT_MIN_DISTANCE:
    case FEAT_ATOM_REAL:
    case FEAT_ATOM_INT:
    case FEAT_X:
    case FEAT_Y:
    case FEAT_Z:
    case FEAT_DIHEDRAL_DIFFERENCE: dev = value - mean; break;
    case FEAT_DIHEDRAL_PAIR:
    case FEAT_UNSUPPORTED: wrtmsg(235, "featpdf", Msg().I(1, ftype)); break;
    default: wrtmsg(235, "deltaf", Msg().I(1, ftype)); break;
  }
}

// Callers in the forms pass sd only after checking that sd > 0.
void deltaf_scaled(float value, float mean, float sd, int ftype, float& dev) {
  deltaf(value, mean, ftype, dev);
  dev *= 1.0f / sd;
}

void deltaf_pair(const float* values, const float* means, float* dev) {
  dev[0] = angle_difference_rad_raw(values[0], means[0]);
  dev[1] = angle_difference_rad_raw(values[1], means[1]);
}

// Each component is divided by its own standard deviation.
void deltaf_pair_scaled(const float* values, const float* means, const float* sds, float* dev) {
  dev[0] = angle_difference_rad(values[0], means[0]) * (1.0f / sds[0]);
  dev[1] = angle_difference_rad(values[1], means[1]) * (1.0f / sds[1]);
}

}  // namespace trv
