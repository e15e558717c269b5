// Vector geometry and rigid transforms.
//
// Point sets, 3-vectors and index lists are laid out as in stats.h.  A
// rotation matrix r is 3 x 3 stored column by column: R(i, j) is
// r[(i-1) + 3 (j-1)].  A rigid transformation (r, t) maps p to R.p + t.
// Angles given to the rotations are in radians (right-hand rule); Euler
// angles are returned in degrees.
#pragma once

namespace trv {

// Translations and transformations of coordinate arrays (in place unless an
// output is named).
void translate_xyz(float* x, float* y, float* z, int n, float tx, float ty, float tz);
void translate_list(float* x, float* y, float* z, float tx, float ty, float tz, const int* list,
                    int m);
void translate_vectors(float* p, int n, const float t[3]);
void rotate_xyz(float* x, float* y, float* z, int n, const float r[9]);
void transform_xyz(float* x, float* y, float* z, int n, const float r[9], const float t[3]);
// Moves only the points whose x is defined; the others keep all coordinates.
void transform_defined_xyz(float* x, float* y, float* z, int n, const float r[9],
                           const float t[3]);
void transform_vectors(float* p, int n, const float r[9], const float t[3]);
void transform_xyz_copy(const float* x, const float* y, const float* z, float* xo, float* yo,
                        float* zo, int n, const float r[9], const float t[3]);
void rotate_vectors_copy(const float* p, float* q, int n, const float r[9]);
// xo(list(k)) = x(list(k)) and likewise y and z, k = 1..m.
void copy_xyz_list(const float* x, const float* y, const float* z, float* xo, float* yo,
                   float* zo, const int* list, int m);

// Rotations about an axis through the origin.  The first normalises a copy
// of the axis; the second normalises the caller's axis in place; the third
// takes a unit axis as it is.  A near-zero axis ends the run (see norml1),
// also when there are no points.
void rotate_xyz_about_axis(float* x, float* y, float* z, int n, float ux, float uy, float uz,
                           float theta);
void rotate_list_about_axis(float* x, float* y, float* z, float& ux, float& uy, float& uz,
                            float theta, const int* list, int m);
void rotate_vectors_about_axis(const float* p, float* q, int n, const float u[3], float theta);

// R = cos(theta) I + (1 - cos(theta)) u u^T + sin(theta) [u]x for a unit axis u.
void axis_angle_matrix(const float u[3], float theta, float r[9]);
// R = Rz(gamma) Ry(beta) Rx(alpha); angles = (alpha, beta, gamma) in degrees.
void euler_angles_zyx(const float r[9], float angles[3]);

// Makes (x, y, z) a unit vector in place.  A length below 1e-8 gives message
// MSG_NORML1_SHORT_VECTOR and ends the run with status 1.
void norml1(float& x, float& y, float& z);
float vector_length(const float a[3]);
float dot_product(const float a[3], const float b[3]);
void cross_product(const float a[3], const float b[3], float c[3]);
void cross_product_scalars(float ax, float ay, float az, float bx, float by, float bz, float& cx,
                           float& cy, float& cz);
// Angle in radians between a and b; -999.0 when either has zero length.
float vector_angle(const float a[3], const float b[3]);

// Message of norml1 for a vector too short to normalise (real: its length).
constexpr int MSG_NORML1_SHORT_VECTOR = 661;

}  // namespace trv
