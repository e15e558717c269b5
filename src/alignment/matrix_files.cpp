/*
 * Writes square matrices to text units in several layouts, using row labels taken 1-based from a
 * span. A label beyond the span is printed blank. Small helpers pad the labels, copy row i into a
 * vector and build a format whose group repeats over n values. Only `writ5mat` opens and closes
 * its own file, first mirrors its upper triangle into the lower one, and returns a status. The
 * others write to a unit that is already open.
 */
#include "alignment/matrix_files.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/scalars.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// A label left-adjusted, at least `width` characters (so that an A edit
// descriptor of that width takes its first characters).
std::string left_label(std::span<const std::string> labels, int i, int width) {
  // `i` must be at least 1. The label is padded to `width` but never cut here; for example,
  // "ALPHA" at width 8 gives "ALPHA   ".
  const std::string_view l = static_cast<size_t>(i) <= labels.size() ? lstrip(labels[static_cast<size_t>(i - 1)]) : "";
  return fixed_len(l, std::max<size_t>(static_cast<size_t>(width), l.size()));
}

// A label's trimmed text padded on the left to at least `width` characters.
std::string right_label(std::span<const std::string> labels, int i, int width) {
  const std::string_view l = static_cast<size_t>(i) <= labels.size() ? strip(labels[static_cast<size_t>(i - 1)]) : "";
  std::string s(l);
  // For example, " ab " at width 7 becomes "     ab".
  if (s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string fmt_label(std::string_view descriptor, const std::string& label) {
  return fmt_string(descriptor, {It(label)});
}

template <class T>
std::vector<T> row_of(const Array2<T>& m, int i, int n) {
  // An n of zero or less gives an empty row.
  std::vector<T> r(static_cast<size_t>(std::max(n, 0)));
  for (int j = 1; j <= n; ++j) r[static_cast<size_t>(j - 1)] = m(i, j);
  return r;
}

// A format whose repeated group covers the n values of a row, so that a row
// is one record at any n.
std::string row_format(std::string_view head, int n, std::string_view group) {
  // For example, ("a10,", 5, "(f10.4)") gives "(a10,5(f10.4))"; an n below 1 is written as a
  // repeat count of 1.
  return "(" + std::string(head) + std::to_string(std::max(n, 1)) + std::string(group) + ")";
}

}  // namespace

int writ5mat(int unit, std::string_view file_name, std::span<const std::string> labels, int n, Array2<float>& m) {
  // Overwrites the lower triangle of `m` with the upper one, so the caller's matrix ends up
  // symmetric.
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) m(j, i) = m(i, j);
  if (open_output(unit, strip_z_suffix(file_name)) != 0) return 1;
  int bad = fmt_write(unit, "(i4)", {It(n)});
  for (int i = 1; i <= n; ++i) {
    const std::string l = right_label(labels, i, 9);
    std::vector<float> r = row_of(m, i, n);
    // Write failures are OR'ed together, and a failed close also yields 1.
    bad |= fmt_write(unit, row_format("a10,", n, "(f10.4)"), {It(l), It(std::span<const float>(r))});
  }
  return close_output(unit) != 0 || bad != 0 ? 1 : 0;
}

void writ4mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m) {
  std::vector<std::string> head;
  for (int j = 1; j <= n; ++j) head.push_back(left_label(labels, j, 8));
  fmt_write(unit, "(8x,999(a8))", {It(std::span<const std::string>(head))});
  for (int i = 1; i <= n; ++i) {
    std::string line = fmt_label("(a8)", left_label(labels, i, 8));
    for (int j = 1; j <= n; ++j) {
      // Below the diagonal, the values are rounded to integers. The diagonal and the entries above
      // it are shown with three decimals.
      if (j < i) {
        const int v = nearest_int(m(i, j));
        line += fmt_string("(i8)", {It(v)});
      } else {
        const float v = m(i, j);
        line += fmt_string("(f8.3)", {It(v)});
      }
    }
    // Each row is built as one string, then its leading and trailing blanks are cut before it is
    // written.
    unit_write_record(unit, trim(lstrip(line)));
  }
}

void writi3mat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m) {
  fmt_write(unit, "(i4)", {It(n)});
  for (int i = 1; i <= n; ++i) {
    const std::string l = left_label(labels, i, 10);
    std::vector<int> r = row_of(m, i, n);
    fmt_write(unit, row_format("a10,", n, "(i4)"), {It(l), It(std::span<const int>(r))});
  }
}

void writ3mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m) {
  fmt_write(unit, "(i4)", {It(n)});
  for (int i = 1; i <= n; ++i) {
    const std::string l = left_label(labels, i, 10);
    std::vector<float> r = row_of(m, i, n);
    // A fixed repeat of 999 holds one row as one record only while n is at most 999.
    fmt_write(unit, "(a10,999(f8.2))", {It(l), It(std::span<const float>(r))});
  }
}

void writi2mat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m) {
  std::vector<std::string> head;
  for (int j = 1; j <= n; ++j) head.push_back(right_label(labels, j, 7));
  fmt_write(unit, "(8x,1x,999(a8))", {It(std::span<const std::string>(head))});
  for (int i = 1; i <= n; ++i) {
    const std::string l = left_label(labels, i, 8);
    std::vector<int> r = row_of(m, i, n);
    fmt_write(unit, "(a8,1x,999(i8))", {It(l), It(std::span<const int>(r))});
  }
}

void writmat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m) {
  std::vector<std::string> head;
  for (int j = 1; j <= n; ++j) head.push_back(right_label(labels, j, 7));
  fmt_write(unit, "(8x,1x,999(a8))", {It(std::span<const std::string>(head))});
  for (int i = 1; i <= n; ++i) {
    const std::string l = left_label(labels, i, 8);
    std::vector<float> r = row_of(m, i, n);
    fmt_write(unit, "(a8,1x,999(f8.3))", {It(l), It(std::span<const float>(r))});
  }
}

void writimat(int unit, std::span<const std::string> labels, int n, const Array2<int>& m, int k) {
  // `d[i]` sums the off-diagonal counts of row i; index 0 is unused.
  std::vector<int> d(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (j != i) d[static_cast<size_t>(i)] += m(i, j);
  auto total_over = [&](int last) {
    double t = 0.0;
    for (int i = 1; i <= last; ++i) t += m(i, i) + d[static_cast<size_t>(i)];
    return t;
  };
  // The last `k` classes count as undefined and are left out of the percentage base.
  const int defined = n - k;
  // Percentages are taken over the defined rows, with the base at least 1; for example, with n =
  // 3, k = 1 and rows 1..2 totalling 50, the factor is 2 and 10 identities show as 20.0%.
  double factor = 100.0 / std::max(total_over(defined), 1.0);
  std::vector<std::string> head;
  for (int j = 1; j <= n; ++j) head.push_back(left_label(labels, j, 7));
  fmt_write(unit, "(7x,1x,999(a7))", {It(std::span<const std::string>(head))});
  for (int i = 1; i <= n; ++i) {
    const std::string l = left_label(labels, i, 7);
    std::vector<int> r = row_of(m, i, n);
    fmt_write(unit, "(a7,1x,999(i7))", {It(l), It(std::span<const int>(r))});
  }
  fmt_write(unit, "(//'   Summary (% does not count undefined):')", {});
  const std::string h[7] = {"CODE", "# ID", "# NID", "# TOT", "% ID", "% NID", "% TOT"};
  fmt_write(unit, "(/a7,1x,3a6,3a7)", {It(h[0]), It(h[1]), It(h[2]), It(h[3]), It(h[4]), It(h[5]), It(h[6])});
  auto class_line = [&](int i) {
    const std::string l = left_label(labels, i, 7);
    const int id = m(i, i), nid = d[static_cast<size_t>(i)], tot = id + nid;
    const float pid = static_cast<float>(id * factor), pnid = static_cast<float>(nid * factor),
                ptot = static_cast<float>(tot * factor);
    fmt_write(unit, "(a7,1x,3i6,3f7.1)", {It(l), It(id), It(nid), It(tot), It(pid), It(pnid), It(ptot)});
  };
  int sid = 0, snid = 0;
  // The summary lists and sums the defined classes only.
  for (int i = 1; i <= defined; ++i) {
    class_line(i);
    sid += m(i, i);
    snid += d[static_cast<size_t>(i)];
  }
  const std::string dashes(44, '-'), sums = "SUMS";
  const int stot = sid + snid;
  const float pid = static_cast<float>(sid * factor), pnid = static_cast<float>(snid * factor),
              ptot = static_cast<float>(stot * factor);
  fmt_write(unit, "(3x,a/a7,1x,3i6,3f7.1/3x,a)",
            {It(dashes), It(sums), It(sid), It(snid), It(stot), It(pid), It(pnid), It(ptot), It(dashes)});
  // When `k` > 0, the factor is recomputed over all n rows and a line is printed for class n
  // alone.
  if (k > 0 && n >= 1) {
    factor = 100.0 / std::max(total_over(n), 1.0);
    class_line(n);
  }
}

}  // namespace trv
