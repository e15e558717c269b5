/*
 * Reads residue score matrices and background frequencies from library files, using read_line for
 * the header and code lines and free_read for the numeric rows. Both matrix entry points share
 * read_matrix, which differs between them only in whether the generalized headers are accepted and
 * in the routine names used for messages. read_matrix sizes and zeroes the matrix, sets similarity
 * or distance from the header and maps each code to a residue type. It stores the rows and then
 * lets complete_gap derive gap scores when the gap letter was not listed. A failure partway
 * through returns at once and keeps the rows already stored.
 */
#include "libfiles/score_matrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "libfiles/lib_io.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

ResidueScoreMatrix residue_score_matrix;

namespace {

// Where a matrix reader stopped: the line of a value it could not read, or
// the end of the file after the last line.
std::string at_line(int unit, int status) {
  // unit_records_read counts the records consumed so far; a negative status means end of file, so
  // the message says the file ended after that line instead of naming it as the bad one.
  const long long n = unit_records_read(unit);
  return status < 0 ? "(ends after line " + std::to_string(n) + ")" : "line " + std::to_string(n);
}

}  // namespace

namespace {

constexpr int N5CHAR = 5760;  // length of the 5-character label list

struct Names {
  std::string_view header;   // 267
  std::string_view msg;      // 268, 270
  std::string_view limit;    // 223
  std::string_view unknown;  // 269
};

// Fills the gap row and column of a matrix over `mrestyp` types from the
// smallest and largest score among the given type pairs.
void complete_gap(ResidueScoreMatrix& m, int mrestyp, const std::vector<int>& rows, const std::vector<int>& cols) {
  const int g = residue_type_library.gap_type;
  if (g < 1 || g > mrestyp) return;
  // Sentinels outside any real score, so the first pair read sets both bounds.
  float lo = 1.0e32f, hi = -1.0e32f;
  bool any = false;
  for (int a : rows) {
    // Type 0 marks an unknown code and is skipped, as is any type beyond the matrix.
    if (a < 1 || a > mrestyp) continue;
    for (int b : cols) {
      if (b < 1 || b > mrestyp) continue;
      lo = std::min(lo, m.score(a, b));
      hi = std::max(hi, m.score(a, b));
      any = true;
    }
  }
  if (!any) return;  // no residue pair was read: nothing to take the gap scores from
  // In a distance matrix a high value is the worse one; in a similarity matrix the roles swap.
  // Example: scores from -4 to 11 give a distance matrix gap-residue 11 and gap-gap -4, and a
  // similarity matrix -4 and 11.
  const bool distance = m.kind > 0.0f;
  const float worst = distance ? hi : lo;
  const float best = distance ? lo : hi;
  for (int t = 1; t <= mrestyp; ++t) {
    m.score(g, t) = worst;
    m.score(t, g) = worst;
  }
  // Set after the loop because t == g inside the loop wrote worst into score(g, g).
  m.score(g, g) = best;
  m.gap_completed = true;
}

void read_matrix(int unit, std::string_view file_name, ResidueScoreMatrix& m, int mrestyp, bool generalized_ok,
                 const Names& nm) {
  // At least one type, so the matrix always has an element.
  mrestyp = std::max(mrestyp, 1);
  m.gap_completed = false;
  realloc2(m.score, 1, mrestyp, 1, mrestyp, 0, nm.msg, "rrwght");
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  if (!read_line(f, rec)) {
    wrtmsg(270, nm.msg, Msg().S(1, f.name).S(2, at_line(unit, -1)));
    close_library(f);
    return;
  }
  // The header is compared trimmed and upper-cased, so " #distance" matches; an unknown header is
  // reported, but reading goes on with kind unchanged.
  std::string header(trim(rec));
  to_upper(header);
  bool generalized = false;
  if (header == "#SIMILARITY") {
    m.kind = SIMILARITY_MATRIX;
  } else if (header == "#DISTANCE") {
    m.kind = DISTANCE_MATRIX;
  } else if (generalized_ok && header == "#GENERALIZED RESIDUE SIMILARITY") {
    m.kind = SIMILARITY_MATRIX;
    generalized = true;
  } else if (generalized_ok && header == "#GENERALIZED RESIDUE DISTANCE") {
    m.kind = DISTANCE_MATRIX;
    generalized = true;
  } else {
    wrtmsg(267, nm.header, Msg().S(1, std::string(trim(f.name)) + " (line 1): " + std::string(trim(rec))));
  }
  // Comments, then the code line.
  bool have_codes = false;
  while (read_line(f, rec)) {
    if (!rec.empty() && rec[0] == '#') continue;
    have_codes = true;
    break;
  }
  if (!have_codes) {
    wrtmsg(270, nm.msg, Msg().S(1, f.name).S(2, at_line(unit, -1)));
    close_library(f);
    return;
  }
  const std::string codes(trim(rec));
  // If the gap letter is among the codes, its row comes from the file and complete_gap is not
  // called.
  const bool gap_listed = codes.find(residue_type_library.gap_letter) != std::string::npos;

  if (generalized) {
    std::vector<std::string> rowlab(static_cast<size_t>(mrestyp), std::string(5, ' '));
    std::vector<std::string> collab(static_cast<size_t>(mrestyp), std::string(2, ' '));
    std::vector<float> row(static_cast<size_t>(mrestyp));
    // The column labels are read unless the row labels failed with a positive status; only a
    // positive status stops the read here.
    int st = free_read(unit, {It(std::span<std::string>(rowlab), 5)});
    if (st <= 0) st = free_read(unit, {It(std::span<std::string>(collab), 2)});
    if (st > 0) {
      wrtmsg(270, nm.msg, Msg().S(1, f.name).S(2, at_line(unit, st)));
      close_library(f);
      return;
    }
    std::vector<int> ri(static_cast<size_t>(mrestyp)), ci(static_cast<size_t>(mrestyp));
    for (int i = 0; i < mrestyp; ++i) {
      ri[static_cast<size_t>(i)] = index_in_5char_list(rowlab[static_cast<size_t>(i)]);
      ci[static_cast<size_t>(i)] = index_in_5char_list(collab[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < mrestyp; ++i) {
      std::fill(row.begin(), row.end(), 0.0f);
      const int row_status = free_read(unit, {It(std::span<float>(row))});
      if (row_status != 0) {
        wrtmsg(270, nm.msg, Msg().S(1, f.name).S(2, at_line(unit, row_status)));
        close_library(f);
        return;
      }
      const int a = ri[static_cast<size_t>(i)];
      // A label that maps to no type, as every label does while the 5-character list is empty,
      // skips its row, but the row has still been read from the file.
      if (a < 1 || a > mrestyp || a > N5CHAR) continue;
      for (int j = 0; j < mrestyp; ++j) {
        const int b = ci[static_cast<size_t>(j)];
        if (b >= 1 && b <= mrestyp) m.score(a, b) = row[static_cast<size_t>(j)];
      }
    }
    close_library(f);
    if (!gap_listed) complete_gap(m, mrestyp, ri, ci);
    return;
  }

  // Every character of the trimmed code line counts as one code, blanks inside it included.
  int c = static_cast<int>(codes.size());
  wrtmsg(268, nm.msg, Msg().I(1, c));
  if (c > mrestyp) {
    wrtmsg(223, nm.limit, Msg().I(1, c).I(2, mrestyp).S(1, "MRESTYP"));
    // Only the first mrestyp codes are used, so each row read has only that many values.
    c = mrestyp;
  }
  std::vector<int> t(static_cast<size_t>(c));
  for (int i = 0; i < c; ++i) {
    const char code = codes[static_cast<size_t>(i)];
    int ti = restyp_from_code(code);
    if (ti == 0) {
      wrtmsg(269, nm.unknown, Msg().S(1, std::string_view(&code, 1)));
    } else if (ti > mrestyp) {
      wrtmsg(223, nm.limit, Msg().I(1, ti).I(2, mrestyp).S(1, "MRESTYP"));
      // A type too large for the matrix is treated like an unknown code: its row and column are
      // read but ignored.
      ti = 0;
    }
    t[static_cast<size_t>(i)] = ti;
  }
  std::vector<float> row(static_cast<size_t>(c));
  for (int i = 0; i < c; ++i) {
    std::fill(row.begin(), row.end(), 0.0f);
    const int st = free_read(unit, {It(std::span<float>(row))});
    if (st != 0) {
      wrtmsg(270, nm.msg, Msg().S(1, f.name).S(2, at_line(unit, st)));
      close_library(f);
      return;  // the rows read so far stay; no gap completion
    }
    const int a = t[static_cast<size_t>(i)];
    if (a == 0) continue;
    for (int j = 0; j < c; ++j) {
      const int b = t[static_cast<size_t>(j)];
      if (b != 0) m.score(a, b) = row[static_cast<size_t>(j)];
    }
  }
  close_library(f);
  if (!gap_listed) complete_gap(m, mrestyp, t, t);
}

}  // namespace

void rdrrwght(int unit, std::string_view file_name, ResidueScoreMatrix& m, int mrestyp) {
  read_matrix(unit, file_name, m, mrestyp, false, Names{"rdrrwgh", "rdrrwgh", "rdrrwght", "rdrrwgh"});
}

void rdrrwght_as(int unit, std::string_view file_name, ResidueScoreMatrix& m, int mrestyp) {
  read_matrix(unit, file_name, m, mrestyp, true, Names{"rdrrwgh", "rdrrwght_as", "rdrrwght_as", "rdrrwgh_as"});
}

void rdbkgrnd(int unit, std::string_view file_name, std::span<float> freq) {
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  // The first line is a title and is thrown away; the second line holds the codes.
  if (!read_line(f, rec) || !read_line(f, rec)) {
    // A file that ends before its code line.
    wrtmsg(270, "rdbkgrnd", Msg().S(1, f.name));
    close_library(f);
    return;
  }
  std::string codes(trim(rec));
  // At most 20 codes; characters beyond these are ignored and their values are never read.
  if (codes.size() > 20) codes.resize(20);
  // Each value starts as the caller's, so a read failure among the values
  // keeps what was there for the codes not reached.
  std::vector<int> t(codes.size());
  std::vector<float> v(codes.size(), 0.0f);
  for (size_t i = 0; i < codes.size(); ++i) {
    t[i] = restyp_from_code(codes[i]);
    if (t[i] >= 1 && static_cast<size_t>(t[i]) <= freq.size()) v[i] = freq[static_cast<size_t>(t[i] - 1)];
  }
  free_read(unit, {It(std::span<float>(v))});
  for (size_t i = 0; i < codes.size(); ++i)
    if (t[i] >= 1 && static_cast<size_t>(t[i]) <= freq.size()) freq[static_cast<size_t>(t[i] - 1)] = v[i];
  close_library(f);
}

}  // namespace trv
