// Principal coordinates of a labelled distance matrix: classical
// multidimensional scaling by double centring of the squared distances and
// an eigen-decomposition; the points go to a coordinates file, the report
// (eigenvalues, explained variance, eigenvectors, the given and the recreated
// distances) to the log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trv {

// Reads the labelled distance matrix file into dist (column-major, leading
// dimension ld: dist[(i-1) + ld (k-1)] = value k of row i) and labls (10
// characters each).  `expected` is the size the caller sized for (0: take the
// file's own count); a file of another size gives message 614 and is read
// with the expected size when it holds that many, otherwise it fails.  `n`
// receives the size read.  Returns 0, or 1 after a message (nothing read).
int rddist(int unit, std::string_view file_name, std::vector<float>& dist, int expected, int& n, int& ld,
           std::vector<std::string>& labls);

// d(i) = (1/n) sum_k dist(i,k)^2 - (1/n^2) s, s the sum of the squares below
// the diagonal; then
// g(i,j) = 0.5 (d(i) + d(j) - dist(i,j)^2).  dist and g are n x n with leading
// dimension ld, d has n elements.
void double_centre(const float* dist, int n, int ld, float* d, float* g);

// dcomp(i,j) = the Euclidean distance between points i and j over the m
// coordinates cartes(1..m, i) (cartes: m x n, leading dimension m; dcomp: n x
// n with leading dimension ld).
void recreate_distances(const float* cartes, float* dcomp, int n, int m, int ld);

// The command: reads `dist_file` on `in_unit`, writes the report on
// `log_unit` and the coordinates of the points in `m` dimensions (at most n)
// to `coord_file` on `out_unit` (the checked writer).  Returns 0, or 1 when
// the matrix could not be read (nothing written) or the coordinates file
// could not be written.
int principal_components(int in_unit, int log_unit, int out_unit, std::string_view dist_file,
                         std::string_view coord_file, int m);

}  // namespace trv
