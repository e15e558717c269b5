// Writers of labelled square matrices (rows and columns 1..n of 1-based
// arrays; labels[0..n-1] label rows 1..n).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

// The labelled distance matrix file: "(i4)" n, then per row the label
// (right-adjusted in 10 columns, or its first 10 characters) and the row in
// F10.4.  The matrix is first made symmetric from its upper triangle.
// Returns 0, or 1 when the file could not be opened or written.
int writ5mat(int unit, std::string_view file_name, std::span<const std::string> labels, int n, Array2<float>& m);
// Reals on and above the diagonal (F8.3), nearest integers below it (I8).
void writ4mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m);
// "(i4)" n, then label A10 and the row in I4 / F8.2.
void writi3mat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m);
void writ3mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m);
// A header of column labels, then label A8 and the row in I8 / F8.3.
void writi2mat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m);
void writmat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m);
// The class-substitution table and its summary; the last `k` classes count
// as undefined.
void writimat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m, int k);

}  // namespace trv
