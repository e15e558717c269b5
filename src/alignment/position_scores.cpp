// Position-position scores and the position score file.
#include "alignment/position_scores.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/units.h"

namespace trv {

namespace {

// stop_error must not return, as the attribute promises, so callers need no return after this; the
// text goes to unit 6 first.
[[noreturn]] void internal_stop(const char* text) {
  unit_write_record(6, text);
  stop_error();
}

// Residue type of entry e at position p, gaps and types outside 1..gap as
// the gap type.
inline int type_at(const Array2<int>& ialn, const Array2<int>& irestypn, int p, int e, int gap) {
  // A position value of 0 or below means entry e has no residue at p and scores as the gap type;
  // otherwise r indexes a residue in column e of irestypn.
  const int r = ialn(p, e);
  if (r <= 0) return gap;
  return scored_type(irestypn(r, e), gap);
}

}  // namespace

float distseq2(const Array2<int>& ialn, int first1, int last1, int first2, int last2, int p, int q,
               const Array2<int>& irestypn, const Array2<float>& M, int dim, std::span<const float> weights) {
  const int gap = residue_type_library.gap_type;
  // Any type from type_at can be as large as the gap type, so M must have at least that many rows
  // and columns before the first lookup.
  if (dim < gap) internal_stop("distseq2_E> internal. nrtyp2 < 21");
  float sum = 0.0f;
  for (int i = first1; i <= last1; ++i) {
    const int ti = type_at(ialn, irestypn, p, i, gap);
    // The weights are 0-based while entries are 1-based.
    const float wi = weights[static_cast<size_t>(i - 1)];
    for (int j = first2; j <= last2; ++j) {
      const int tj = type_at(ialn, irestypn, q, j, gap);
      sum += wi * weights[static_cast<size_t>(j - 1)] * M(ti, tj);
    }
  }
  // Divides by the pair count, not the sum of weights: blocks 1..2 and 3..5 give 2 * 3 = 6 pairs,
  // so weights of 0.5 throughout yield a quarter of the plain mean.
  return sum / static_cast<float>((last1 - first1 + 1) * (last2 - first2 + 1));
}

// The second block is taken to be as long as the first, so last2 is never read.
float distseq3(const Array2<int>& ialn, int first1, int last1, int first2, int /*last2*/, int p, int q,
               const Array2<int>& irestypn, const Array2<float>& M, int dim) {
  const int gap = residue_type_library.gap_type;
  if (dim < gap) internal_stop("distseq3_E> internal. nrtyp2 < 21");
  float sum = 0.0f;
  for (int i = first1; i <= last1; ++i) {
    const int ti = type_at(ialn, irestypn, p, i, gap);
    // With first1 = 3 and first2 = 7, entry 3 pairs with entry 7 and entry 4 with entry 8.
    const int tj = type_at(ialn, irestypn, q, first2 + i - first1, gap);
    sum += M(ti, tj);
  }
  return sum / static_cast<float>(last1 - first1 + 1);
}

float distseq4(const Array2<int>& ialn, int a, int b, int p, int q, const Array2<int>& irestypn,
               const Array2<float>& M, int dim) {
  const int gap = residue_type_library.gap_type;
  if (dim < gap) internal_stop("distseq4_E> internal. nrtyp2 < 21");
  return M(type_at(ialn, irestypn, p, a, gap), type_at(ialn, irestypn, q, b, gap));
}

float vector_correlation2(std::span<const float> x, std::span<const float> y) {
  float xy = 0.0f, xx = 0.0f, yy = 0.0f;
  // Only the first 20 values count, so each span must hold at least 20.
  for (size_t k = 0; k < 20; ++k) {
    xy += x[k] * y[k];
    xx += x[k] * x[k];
    yy += y[k] * y[k];
  }
  // A zero vector (a background profile in log-odds) has no direction.
  const float d = xx * yy;
  // Squaring drops the sign: x = (1,0,...) and y = (1,1,0,...) give xy = 1, xx = 1, yy = 2, so
  // 1/2.
  return d > 0.0f ? xy * xy / d : 0.0f;
}

float matrix_correlation2(std::span<const float> X, std::span<const float> Y) {
  float xy = 0.0f, xx = 0.0f, yy = 0.0f;
  // The 20 x 20 arrays are read as flat spans of at least 400 values.
  for (size_t k = 0; k < 400; ++k) {
    xy += X[k] * Y[k];
    xx += X[k] * X[k];
    yy += Y[k] * Y[k];
  }
  const float d = xx * yy;
  return d > 0.0f ? xy * xy / d : 0.0f;
}

float combine_pair_scores(std::string_view mode, const Array2<int>& types, std::span<const int> list1,
                          std::span<const int> list2, int first1, int last1, int first2, int last2,
                          const Array2<float>& M1, const Array2<float>& M2, int /*dim*/) {
  float sum = 0.0f, mx = 0.0f;
  int count = 0;
  for (int i = first1; i <= last1; ++i) {
    const int pi = list1[static_cast<size_t>(i - 1)];
    // A list value of 0 or below passes type 0, which falls outside 1..21 and becomes 21 like any
    // other out-of-range type.
    const int ti = scored_type(pi > 0 ? types(pi, 1) : 0, 21);
    for (int j = first2; j <= last2; ++j) {
      const int pj = list2[static_cast<size_t>(j - 1)];
      const int tj = scored_type(pj > 0 ? types(pj, 2) : 0, 21);
      const float a = M1(ti, tj), b = M2(tj, ti);
      // Each pair adds two values, so count grows by 2 and "ave" divides by twice the pair count.
      sum += a + b;
      count += 2;
      // mx starts at 0, so "max" returns 0 even when every score is negative.
      mx = std::max({mx, a, b});
    }
  }
  // One pair with M1 = 2 and M2 = 4 gives sum 6, count 2 and a mean of 3; an empty range gives
  // count 0 and the result 0.
  if (mode == "ave") return count > 0 ? sum / static_cast<float>(count) : 0.0f;
  if (mode == "sum") return sum;
  if (mode == "max") return mx;
  return 0.0f;
}

int write_position_scores(int unit, std::string_view file, std::span<const float> S, int m, int n) {
  OutputOptions o;
  o.msglev = 1;
  if (open_output(unit, file, o) != 0) return 1;
  // The counts come first so that read_position_scores can check them against its block lengths.
  int st = fmt_write(unit, "(2i6)", {It(m), It(n)});
  // Rows stop at the first record that fails to write.
  for (int p = 1; p <= m && st == 0; ++p) {
    // One record per row, however long.
    std::string rec;
    for (int q = 1; q <= n; ++q)
      rec += fmt_string("(f8.2)", {It(S[static_cast<size_t>(p - 1) + static_cast<size_t>(m) * static_cast<size_t>(q - 1)])});
    st = unit_write_record(unit, rec);
  }
  return close_output(unit) != 0 ? 1 : 0;
}

int read_position_scores(int unit, std::string_view file, std::vector<float>& S, int m, int n) {
  // The file must already exist ("OLD").
  if (openf5(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 1, 1) != 0) return 1;
  int line = 0;
  std::string rec;
  // Every error path closes the unit, names the file and the line last read, and returns 1, so
  // callers can write return fail(...).
  auto fail = [&](const char* why) {
    unit_close(unit);
    wrtmsg(270, "read_position_scores",
           Msg().S(1, std::string(file) + ", line " + std::to_string(line) + ": " + why));
    return 1;
  };
  // The next number, reading further records as needed.
  std::string_view rest;
  // Each new record replaces rest and advances line, so the messages name the record where reading
  // failed.
  auto next_record = [&]() {
    if (unit_read_record(unit, rec) != 0) return false;
    ++line;
    rest = rec;
    return true;
  };
  // Returns 0 for a number, 1 at the end of the file before any value, and 2 for a token that is
  // not a number; blanks and commas are skipped across records.
  auto next_value = [&](double& v) {
    for (;;) {
      size_t k = 0;
      while (k < rest.size() && (std::isspace(static_cast<unsigned char>(rest[k])) || rest[k] == ',')) ++k;
      rest.remove_prefix(k);
      if (!rest.empty()) break;
      if (!next_record()) return 1;  // end of file
    }
    // The token runs up to a blank, tab or comma; when none follows, find_first_of gives npos and
    // min takes the rest of the record.
    const std::string tok(rest.substr(0, std::min(rest.find_first_of(" \t,"), rest.size())));
    rest.remove_prefix(tok.size());
    char* end = nullptr;
    v = std::strtod(tok.c_str(), &end);
    // The whole token must parse: "1.5x" leaves end at 'x' and gives 2.
    if (end == tok.c_str() || *end != '\0') return 2;
    return 0;
  };
  if (!next_record()) return fail("no counts");
  double cm = 0, cn = 0;
  if (next_value(cm) != 0 || next_value(cn) != 0) return fail("unreadable counts");
  // Compared as doubles, so "3.0" matches m = 3 but 3.5 does not.
  if (cm != m || cn != n) {
    return fail(("counts " + std::to_string(static_cast<long>(cm)) + " " + std::to_string(static_cast<long>(cn)) +
                 " differ from the block lengths " + std::to_string(m) + " " + std::to_string(n))
                    .c_str());
  }
  S.assign(static_cast<size_t>(m) * static_cast<size_t>(n), 0.0f);
  for (int p = 1; p <= m; ++p) {
    // Each row starts on a fresh record, so anything left over on the previous record is dropped.
    if (!next_record()) return fail("missing row");
    for (int q = 1; q <= n; ++q) {
      double v = 0;
      const int st = next_value(v);
      if (st == 1) return fail("row incomplete at the end of the file");
      if (st == 2) return fail("unreadable value");
      // Values beyond the float range would become infinite on the cast, so they are refused along
      // with inf and NaN.
      if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return fail("value not finite");
      S[static_cast<size_t>(p - 1) + static_cast<size_t>(m) * static_cast<size_t>(q - 1)] = static_cast<float>(v);
    }
    rest = {};
  }
  unit_close(unit);
  return 0;
}

}  // namespace trv
