// Statistics, distances and RMS deviations of real arrays and point sets.
//
// Layout shared by the numeric library (stats.h, geometry.h, superpose.h):
//  - A set of points is three real arrays x, y, z and a count n.  The pointers
//    address the storage of point 1, so point i is (x[i-1], y[i-1], z[i-1]);
//    a 1-based trv::Array passes `a.begin_ptr()`.
//  - A 3-vector is three adjacent reals; an array of 3-vectors holds point i
//    at p[3(i-1)], p[3(i-1)+1], p[3(i-1)+2].
//  - Index lists hold 1-based point indices.
//  - Reals are single precision; sums and products are formed in double
//    precision and results are stored in single precision.
#pragma once

namespace trv {

// A function of two reals passed to the RMS of a function of pairs.
using RealPairFunction = float (*)(float, float);

// Means and spreads of v(1..n); 0.0 when n <= 0.
float mean_value(const float* v, int n);
float standard_deviation(const float* v, int n);       // divisor n
float standard_error_of_mean(const float* v, int n);

// Centroids and centring.
void centroid_xyz(const float* x, const float* y, const float* z, int n, float c[3]);
void mean_vector(const float* p, int n, float c[3]);   // (0,0,0) when n <= 0
// Mean of the m points named by list; (0,0,0) for an empty list.
void centroid_of_list(const float* x, const float* y, const float* z, const int* list, int m,
                      float& cx, float& cy, float& cz);
// Subtracts the mean from every element in place and returns it.
float center_values(float* v, int n);
void center_xyz(float* x, float* y, float* z, int n, float& mx, float& my, float& mz);
void center_xyz_vec(float* x, float* y, float* z, int n, float c[3]);
void center_vectors(float* p, int n, float c[3]);
// c = centroid; (cx, cy, cz)(i) = point i - c; the inputs are unchanged.
void centered_copy_xyz(const float* x, const float* y, const float* z, float* cx, float* cy,
                       float* cz, int n, float c[3]);

// Distances.
float point_distance(float x1, float y1, float z1, float x2, float y2, float z2);
float point_distance_squared(float x1, float y1, float z1, float x2, float y2, float z2);
float vector_distance(const float p[3], const float q[3]);
float vector_distance_squared(const float p[3], const float q[3]);
float max_point_distance(const float* x1, const float* y1, const float* z1, const float* x2,
                         const float* y2, const float* z2, int n);

// RMS deviations: sqrt(S / D), 0.0 when the divisor is 0.  Routines with a
// count output set it to the number of items taken, which is their divisor.
float rms_difference(const float* a, const float* b, int n);
float rms_distance_xyz(const float* x1, const float* y1, const float* z1, const float* x2,
                       const float* y2, const float* z2, int n);
float rms_distance_vec(const float* p, const float* q, int n);
float rms_distance_within_cutoff(const float* x1, const float* y1, const float* z1,
                                 const float* x2, const float* y2, const float* z2, int n,
                                 float cut, int& count);
float rms_distance_within_cutoff_list(const float* x1, const float* y1, const float* z1,
                                      const float* x2, const float* y2, const float* z2,
                                      const int* list, int m, float cut, int& count);
float rms_of_function(const float* a, const float* b, int n, RealPairFunction f);
float rms_of_pair_function(const float* a, const float* b, const int* la, const int* lb, int m,
                           int& count, RealPairFunction f, float cut);
float rms_difference_within_cutoff(const float* a, const float* b, int n, int& count, float cut);
float rms_within_cutoff(const float* a, int n, int& count, float cut);

// Distance RMS deviations over the internal distances of two conformations.
// drmsq1 and drmsq3 with n < 2 write a warning line to the log and return
// -1.0 (drmsq3 leaves count unchanged); drmsq2 with n < 2 gives message
// MSG_DRMSQ2_FEW_POINTS and ends the run with status 1.
float drmsq1(const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, int n);
float drmsq2(const float* p, const float* q, int n);
float drmsq3(const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, int n, float cut, int& count);

// drmsq1 and drmsq3 of the same sets in one pass over the pairs, with the
// results (and the warning lines) of the two calls in that order.
void drmsq1_and_drmsq3(const float* x1, const float* y1, const float* z1, const float* x2,
                       const float* y2, const float* z2, int n, float cut, float& drms,
                       float& drms_cut, int& count);

// Message of drmsq2 for fewer than two points (integer: n).
constexpr int MSG_DRMSQ2_FEW_POINTS = 662;

}  // namespace trv
