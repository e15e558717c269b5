// Dense matrix algebra on single-precision matrices.
//
// A matrix is stored column by column with a leading dimension ld (rows of
// storage): element (i, j), 1-based, is a[(i-1) + (j-1) ld].  Every routine
// takes the rows and columns it works on and, separately, each matrix's
// leading dimension; a leading dimension below 1 counts as 0.  Sums of
// products are accumulated in double precision.  Permutation vectors hold
// 1-based row numbers.
#pragma once

#include <string>

namespace trv {

// Symmetric eigenproblem (cyclic Jacobi).  Eigenvalues d(1..n), eigenvectors
// as the columns of v (leading dimension np).  `jacobi` destroys the elements
// of a above the diagonal; `symmetric_eigen` restores them from below.
void jacobi(float* a, int n, int np, float* d, float* v, int& nrot);
void symmetric_eigen(float* a, float* d, float* v, int n, int np);
void symmetric_eigen_sorted(float* a, float* d, float* v, int n, int np);
// Decreasing order of d; columns of v move with their eigenvalues.
void sort_eigenpairs(float* d, float* v, int n, int np);

// LU decomposition (Crout, implicit partial pivoting) and its uses.
void ludcmp(float* a, int n, int np, int* indx, float& d);
void lu_back_substitute(const float* a, int n, int np, const int* indx, float* b);
void invert_matrix_in_place(float* a, int n, int np);
void invert_matrix(const float* a, float* b, int n, int lda, int ldb);
float determinant(const float* a, int n, int np);

// Products.  mmult: C (l x n) = A (l x m) . B (m2 x n), message 254 when m != m2.
void mmult(const float* a, const float* b, float* c, int l, int m, int m2, int n, int lda, int ldb,
           int ldc);
// A = A . B (A is l x m, B m2 x n, the result l x n in A's storage).
void mmut2(float* a, const float* b, int l, int m, int m2, int n, int lda, int ldb);
// C (n x n) = A . B . A^T for A (n x m) and B (q x r).
void similarity_transform(const float* a, const float* b, float* c, int n, int m, int q, int r,
                          int lda, int ldb, int ldc);

// Structure and copies.
void transpose_matrix(const float* a, float* p, int m, int n, int lda, int ldp);
void transpose_in_place(float* a, int n, int nc, int lda);
void identity_matrix(float* a, int n, int lda);
void zero_matrix(float* a, int m, int n, int lda);
void copy_matrix(const float* a, float* b, int m, int n, int lda, int ldb);
float matrix_trace(const float* a, int n, int lda);
// Column j of the n x n block multiplied by 1 / (sum of squares of column j);
// a column of zeros is left as it is.
void scale_columns_inverse_norm2(float* a, int n, int lda);
void copy_ints(const int* src, int* dst, int n);

// Element-wise operations over the m x n block.
void add_scalar_in_place(float x, float* a, int m, int n, int lda);
void subtract_from_scalar_in_place(float x, float* a, int m, int n, int lda);
void scale_in_place(float x, float* a, int m, int n, int lda);
void add_matrix_in_place(float* a, const float* b, int m, int n, int lda, int ldb);
void subtract_matrix_in_place(float* a, const float* b, int m, int n, int lda, int ldb);
void add_scalar_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb);
void subtract_from_scalar_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb);
void scale_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb);
void matrix_sum(const float* a, const float* b, float* c, int m, int n, int lda, int ldb, int ldc);
void matrix_difference(const float* a, const float* b, float* c, int m, int n, int lda, int ldb,
                       int ldc);

// Exchanges.  swap_strings: s (length ls) receives t, t (length lt) the old
// s, each cut or blank-padded to its length.
void swap_ints(int& i, int& j);
void swap_reals(float& x, float& y);
void swap_strings(std::string& s, int ls, std::string& t, int lt);

}  // namespace trv
