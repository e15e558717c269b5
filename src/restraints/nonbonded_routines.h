// Small routines shared by the restraint generators and the objective
// function: the switching function of the Lennard-Jones and Coulomb terms,
// the residue-span tests of non-bonded pairs and a test on two integer lists.
#pragma once

#include <span>

namespace trv {

// 1.0 for r <= on; 0.0 for r > off; otherwise c (off - r)^2 (off + 2r - 3 on),
// c = 1/(off - on)^3.
inline float switching_function(float r, float on, float off, float c) {
  if (r <= on) return 1.0f;
  if (r > off) return 0.0f;
  const float d = off - r;
  return c * d * d * (off + 2.0f * r - 3.0f * on);
}
// c6 (off - r)(on - r) for on <= r <= off, else 0.0 (c6 = 6/(off - on)^3).
inline float switching_derivative(float r, float on, float off, float c6) {
  if (r < on || r > off) return 0.0f;
  return c6 * (off - r) * (on - r);
}

// The Lennard-Jones coefficient tables of every pair of atom types (element
// (i, j) at (i - 1) + n (j - 1)): eps_ij = sqrt(eps_i eps_j), sigma_ij =
// (R_i + R_j) 2^(-1/6), A = s sigma_ij (4 eps_ij)^(1/12), B = s sigma_ij
// (4 eps_ij)^(1/6).  Well depths are zero or negative; a positive one gives
// message 275 for every pair (i, j >= i) it enters, and the product is then
// taken by its magnitude.
void lnrdcrm(float s, std::span<const float> eps, std::span<const float> radius, std::span<float> a,
             std::span<float> b, int n);

// lo <= |ri - rj| <= hi.  The links are not read: the argument list matches
// residue_span_test_segments.
inline bool residue_span_test(int ri, int rj, int lo, int hi, const int* /*links*/, int /*nlinks*/) {
  const int d = ri > rj ? ri - rj : rj - ri;
  return lo <= d && d <= hi;
}
// The separation also counted through each link (a, b) (residue pairs that
// count as directly connected, two integers per link): d = |ri - rj|,
// d1 = |ri - a| + |rj - b| + 1, d2 = |rj - a| + |ri - b| + 1.  False as soon as
// d or any d1, d2 is below lo; otherwise true when d or some d1, d2 <= hi.
bool residue_span_test_segments(int ri, int rj, int lo, int hi, const int* links, int nlinks);

// True when some element of a (na) equals some element of b (nb).
bool lists_intersect(const int* a, int na, const int* b, int nb);
// True when every element of a occurs in b (an empty a: true).  No caller
// in the program.
bool list_contains_all(const int* a, int na, const int* b, int nb);

}  // namespace trv
