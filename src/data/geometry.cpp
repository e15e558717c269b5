// Vector geometry and rigid transforms.
#include "data/geometry.h"

#include <cmath>

#include "shell/messages.h"
#include "shell/run.h"
#include "data/scalars.h"

namespace trv {

namespace {

// The matrix and translation in double precision, row by row.
struct Rigid {
  // A field rIJ holds R(I, J). make_rigid fills these fields from the column-major array.
  double r11, r12, r13, r21, r22, r23, r31, r32, r33;
  double t1, t2, t3;
};

// Unpacks the column-major r: r[0..2] is the first column (r11, r21, r31). A null t gives a zero
// translation; rotate_xyz and rotate_vectors_copy rely on this.
inline Rigid make_rigid(const float r[9], const float* t) {
  Rigid g;
  g.r11 = r[0]; g.r21 = r[1]; g.r31 = r[2];
  g.r12 = r[3]; g.r22 = r[4]; g.r32 = r[5];
  g.r13 = r[6]; g.r23 = r[7]; g.r33 = r[8];
  g.t1 = t ? t[0] : 0.0;
  g.t2 = t ? t[1] : 0.0;
  g.t3 = t ? t[2] : 0.0;
  return g;
}

// Computes R.p + t in double and rounds each output to float. The inputs are first copied into a,
// b and c, so the output references may be the input variables themselves, as the in-place callers
// pass them.
inline void apply(const Rigid& g, float px, float py, float pz, float& ox, float& oy, float& oz) {
  const double a = px, b = py, c = pz;
  ox = static_cast<float>(g.r11 * a + g.r12 * b + g.r13 * c + g.t1);
  oy = static_cast<float>(g.r21 * a + g.r22 * b + g.r23 * c + g.t2);
  oz = static_cast<float>(g.r31 * a + g.r32 * b + g.r33 * c + g.t3);
}

// Rodrigues rotation of one point about the unit axis u, with c = cos, s = sin.
inline void rodrigues(float ux, float uy, float uz, double c, double s, float& px, float& py,
                      float& pz) {
  float wx, wy, wz;
  // w = u x p and d = u.p; the new point is p + s w + (1 - c)(d u - p), which assumes |u| = 1.
  // Example: u = (0, 0, 1), theta = 90 degrees (c = 0, s = 1), p = (1, 0, 0): w = (0, 1, 0), d =
  // 0, so the result is (1 - 1, 1, 0) = (0, 1, 0).
  cross_product_scalars(ux, uy, uz, px, py, pz, wx, wy, wz);
  const double d = static_cast<double>(ux) * px + static_cast<double>(uy) * py +
                   static_cast<double>(uz) * pz;
  const double omc = 1.0 - c;
  const double nx = px + s * wx + omc * (d * ux - px);
  const double ny = py + s * wy + omc * (d * uy - py);
  const double nz = pz + s * wz + omc * (d * uz - pz);
  px = static_cast<float>(nx);
  py = static_cast<float>(ny);
  pz = static_cast<float>(nz);
}

// Degrees per radian, used to turn the angles from asin and atan2 into degrees.
constexpr double DEG_PER_RAD = 57.29578f;

}  // namespace

// ---------------------------------------------------------------------------
// Translations and transformations

void translate_xyz(float* x, float* y, float* z, int n, float tx, float ty, float tz) {
  for (int i = 0; i < n; ++i) {
    x[i] += tx;
    y[i] += ty;
    z[i] += tz;
  }
}

void translate_list(float* x, float* y, float* z, float tx, float ty, float tz, const int* list,
                    int m) {
  for (int k = 0; k < m; ++k) {
    // List entries are 1-based: entry 1 moves x[0]. Each entry must index a point in the arrays,
    // and a duplicated entry moves its point once for each time it appears.
    const int i = list[k] - 1;
    x[i] += tx;
    y[i] += ty;
    z[i] += tz;
  }
}

void translate_vectors(float* p, int n, const float t[3]) {
  for (int i = 0; i < n; ++i) {
    // Vectors are interleaved: point i is p[3i], p[3i+1], p[3i+2].
    p[3 * i] += t[0];
    p[3 * i + 1] += t[1];
    p[3 * i + 2] += t[2];
  }
}

void rotate_xyz(float* x, float* y, float* z, int n, const float r[9]) {
  const Rigid g = make_rigid(r, nullptr);
  for (int i = 0; i < n; ++i) apply(g, x[i], y[i], z[i], x[i], y[i], z[i]);
}

void transform_xyz(float* x, float* y, float* z, int n, const float r[9], const float t[3]) {
  const Rigid g = make_rigid(r, t);
  for (int i = 0; i < n; ++i) apply(g, x[i], y[i], z[i], x[i], y[i], z[i]);
}

void transform_defined_xyz(float* x, float* y, float* z, int n, const float r[9],
                           const float t[3]) {
  const Rigid g = make_rigid(r, t);
  for (int i = 0; i < n; ++i) {
    // Only x is tested, so a point with a defined x is moved whatever its y and z hold.
    if (is_defined_real(x[i])) apply(g, x[i], y[i], z[i], x[i], y[i], z[i]);
  }
}

void transform_vectors(float* p, int n, const float r[9], const float t[3]) {
  const Rigid g = make_rigid(r, t);
  for (int i = 0; i < n; ++i) {
    // q points at the three floats of point i and is both the input and the output.
    float* q = p + 3 * i;
    apply(g, q[0], q[1], q[2], q[0], q[1], q[2]);
  }
}

void transform_xyz_copy(const float* x, const float* y, const float* z, float* xo, float* yo,
                        float* zo, int n, const float r[9], const float t[3]) {
  const Rigid g = make_rigid(r, t);
  // The inputs are read and the results written to separate arrays; x, y and z are left unchanged.
  for (int i = 0; i < n; ++i) apply(g, x[i], y[i], z[i], xo[i], yo[i], zo[i]);
}

void rotate_vectors_copy(const float* p, float* q, int n, const float r[9]) {
  const Rigid g = make_rigid(r, nullptr);
  for (int i = 0; i < n; ++i) {
    apply(g, p[3 * i], p[3 * i + 1], p[3 * i + 2], q[3 * i], q[3 * i + 1], q[3 * i + 2]);
  }
}

void copy_xyz_list(const float* x, const float* y, const float* z, float* xo, float* yo,
                   float* zo, const int* list, int m) {
  for (int k = 0; k < m; ++k) {
    const int i = list[k] - 1;
    xo[i] = x[i];
    yo[i] = y[i];
    zo[i] = z[i];
  }
}

// ---------------------------------------------------------------------------
// Rotations about an axis

void rotate_xyz_about_axis(float* x, float* y, float* z, int n, float ux, float uy, float uz,
                           float theta) {
  norml1(ux, uy, uz);  // the caller's axis is a copy
  // cos and sin are worked out once, in double, and shared by every point.
  const double c = std::cos(static_cast<double>(theta));
  const double s = std::sin(static_cast<double>(theta));
  for (int i = 0; i < n; ++i) rodrigues(ux, uy, uz, c, s, x[i], y[i], z[i]);
}

void rotate_list_about_axis(float* x, float* y, float* z, float& ux, float& uy, float& uz,
                            float theta, const int* list, int m) {
  // This variant normalises through the references, so the caller gets its axis back as a unit
  // vector.
  norml1(ux, uy, uz);
  const double c = std::cos(static_cast<double>(theta));
  const double s = std::sin(static_cast<double>(theta));
  for (int k = 0; k < m; ++k) {
    // The same 1-based indexing as translate_list.
    const int i = list[k] - 1;
    rodrigues(ux, uy, uz, c, s, x[i], y[i], z[i]);
  }
}

void rotate_vectors_about_axis(const float* p, float* q, int n, const float u[3], float theta) {
  // u is used as given, with no normalisation; the rotation formula assumes a unit axis.
  const double c = std::cos(static_cast<double>(theta));
  const double s = std::sin(static_cast<double>(theta));
  for (int i = 0; i < n; ++i) {
    // Copies into locals before rotating, so q may be the same array as p.
    float px = p[3 * i], py = p[3 * i + 1], pz = p[3 * i + 2];
    rodrigues(u[0], u[1], u[2], c, s, px, py, pz);
    q[3 * i] = px;
    q[3 * i + 1] = py;
    q[3 * i + 2] = pz;
  }
}

void axis_angle_matrix(const float u[3], float theta, float r[9]) {
  const double c = std::cos(static_cast<double>(theta));
  const double s = std::sin(static_cast<double>(theta));
  const double omc = 1.0 - c;
  const double ux = u[0], uy = u[1], uz = u[2];
  // Column by column: R(1,1), R(2,1), R(3,1), R(1,2), ...
  r[0] = static_cast<float>(c + omc * ux * ux);
  // Example: u = (0, 0, 1), theta = 90 degrees gives c = 0 and s = 1, so r[1] = R(2,1) = 1 and
  // r[3] = R(1,2) = -1, a quarter turn that takes x to y, the same as rodrigues.
  r[1] = static_cast<float>(omc * ux * uy + s * uz);
  r[2] = static_cast<float>(omc * ux * uz - s * uy);
  r[3] = static_cast<float>(omc * ux * uy - s * uz);
  r[4] = static_cast<float>(c + omc * uy * uy);
  r[5] = static_cast<float>(omc * uy * uz + s * ux);
  r[6] = static_cast<float>(omc * ux * uz + s * uy);
  r[7] = static_cast<float>(omc * uy * uz - s * ux);
  r[8] = static_cast<float>(c + omc * uz * uz);
}

void euler_angles_zyx(const float r[9], float angles[3]) {
  const double r11 = r[0], r21 = r[1], r31 = r[2];
  const double r12 = r[3], r22 = r[4], r32 = r[5], r33 = r[8];
  // Away from gimbal lock (|R(3,1)| more than 1e-5 from 1): beta = asin(-R(3,1)), gamma comes from
  // R(2,1) and R(1,1), and alpha from R(3,2) and R(3,3).
  if (1.0 - std::fabs(r31) >= 1e-5) {
    angles[1] = static_cast<float>(std::asin(-r31) * DEG_PER_RAD);
    angles[2] = static_cast<float>(std::atan2(r21, r11) * DEG_PER_RAD);
    angles[0] = static_cast<float>(std::atan2(r32, r33) * DEG_PER_RAD);
  } else {
    // At beta = +-90 degrees, alpha and gamma cannot be told apart. Alpha is set to 0, and gamma
    // takes the whole rotation from R(1,2) and R(2,2). Beta's sign follows -R(3,1); R(3,1) = -1
    // gives 90.
    angles[0] = 0.0f;
    angles[1] = -r31 < 0.0 ? -90.0f : 90.0f;
    angles[2] = static_cast<float>(std::atan2(-r12, r22) * DEG_PER_RAD);
  }
}

// ---------------------------------------------------------------------------
// 3-vectors

void norml1(float& x, float& y, float& z) {
  // The squares are summed in double from the float components before the square root.
  const double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                               static_cast<double>(z) * z);
  if (len < 1e-8) {
    wrtmsg(MSG_NORML1_SHORT_VECTOR, "norml1", Msg().R(1, len));
    stop_error();
  }
  // Takes one reciprocal and multiplies all three components by it; the results are rounded back
  // to float.
  const double rl = 1.0 / len;
  x = static_cast<float>(x * rl);
  y = static_cast<float>(y * rl);
  z = static_cast<float>(z * rl);
}

float vector_length(const float a[3]) {
  return static_cast<float>(std::sqrt(static_cast<double>(a[0]) * a[0] +
                                      static_cast<double>(a[1]) * a[1] +
                                      static_cast<double>(a[2]) * a[2]));
}

float dot_product(const float a[3], const float b[3]) {
  return static_cast<float>(static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                            static_cast<double>(a[2]) * b[2]);
}

void cross_product_scalars(float ax, float ay, float az, float bx, float by, float bz, float& cx,
                           float& cy, float& cz) {
  const double rx = static_cast<double>(ay) * bz - static_cast<double>(az) * by;
  const double ry = static_cast<double>(az) * bx - static_cast<double>(ax) * bz;
  const double rz = static_cast<double>(ax) * by - static_cast<double>(ay) * bx;
  cx = static_cast<float>(rx);
  cy = static_cast<float>(ry);
  cz = static_cast<float>(rz);
}

void cross_product(const float a[3], const float b[3], float c[3]) {
  cross_product_scalars(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
}

float vector_angle(const float a[3], const float b[3]) {
  const float la = vector_length(a);
  const float lb = vector_length(b);
  // The product of the two float lengths is formed in double; a zero or NaN product fails the test
  // below.
  const double den = static_cast<double>(lb) * la;
  if (!(den > 0.0)) return -999.0f;  // no direction: the angle has no value
  const double ab = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                    static_cast<double>(a[2]) * b[2];
  // The cosine is clamped to [-1, 1] because rounding can push it slightly past either end, and
  // acos is undefined there.
  float ratio = static_cast<float>(ab * (1.0 / den));
  if (ratio > 1.0f) ratio = 1.0f;
  if (ratio < -1.0f) ratio = -1.0f;
  return static_cast<float>(std::acos(static_cast<double>(ratio)));
}

}  // namespace trv
