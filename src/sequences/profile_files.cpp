/*
 * Reads and writes the search profile in two forms: text, with a six-line header and one
 * fixed-column row per sequence, or binary, as little-endian records. Readers fill a local profile
 * and swap it into the destination only after every row has parsed, so any failure leaves the
 * caller's profile as it was; when that destination is the global search profile, its capacities
 * follow the new counts. Writers refuse non-finite identities and E-values before opening the
 * file. The text writer lets numbers too wide for their columns widen the row, and the reader
 * detects this from the row's trimmed length. `read_profile` and `write_profile` choose the form
 * by the "binary" keyword.
 */
#include "sequences/profile_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "sequences/binary_records.h"
#include "sequences/text_file.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Column widths add up to 6 + 41 + 2 + 7 × 6 + 6 + 11 = 108, which is ROW_PREFIX.
constexpr std::string_view ROW_FORMAT = "(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2,1x)";
constexpr size_t ROW_PREFIX = 108;   // letters start in column 109
// The largest count that an i6 header field can hold.
constexpr int TEXT_COUNT_MAX = 999999;

// The letters of a row: one residue-type index per letter.
void letters_to_types(std::string_view letters, int npos, int* out) {
  // Each byte's type is clamped to 0..127 to fit int8_t. Positions beyond the given letters get 0,
  // which `check_profile_types` later reports as outside 1..G.
  int8_t table[256];
  for (int c = 0; c < 256; ++c) table[c] = static_cast<int8_t>(std::clamp(restyp_from_code(static_cast<char>(c)), 0, 127));
  for (int k = 0; k < npos; ++k)
    out[k] = k < static_cast<int>(letters.size()) ? table[static_cast<uint8_t>(letters[static_cast<size_t>(k)])] : 0;
}

void adopt(SearchProfile& p, SearchProfile& q) {
  // After the swap p holds the new data and q the old, which is released with q.
  std::swap(p, q);
  if (&p == &search_profile) {
    cap::MPROFLEN = std::max(p.npos_profile, 1);
    cap::MAXPROFILE = std::max(p.nprofile, 1);
  }
}

// The numbers of a row whose fields were widened (a number too wide for its
// columns): the row number ends at its first blank, the code, a blank, the
// entry type and a blank follow, then the seven integers, the identity and the
// E-value, each after a blank.  `prefix` is the row without its letters.
int read_widened_row(std::string_view prefix, int& row, std::string& code, std::string& typ, int32_t* iv, float& fid,
                     double& ev) {
  // The row number is the first run of non-blanks. There must then be room for a blank, the code,
  // and " t " with the entry type t.
  const size_t a = prefix.find_first_not_of(' ');
  if (a == std::string_view::npos) return 1;
  const size_t b = prefix.find(' ', a);
  if (b == std::string_view::npos || prefix.size() < b + 1 + PROFILE_CODE_LEN + 3) return 1;
  if (fmt_read_internal(prefix.substr(a, b - a), "(i12)", {It(row)}) != 0) return 1;
  code.assign(prefix.substr(b + 1, PROFILE_CODE_LEN));
  const size_t t = b + 1 + PROFILE_CODE_LEN;
  if (prefix[t] != ' ' || prefix[t + 2] != ' ') return 1;
  typ.assign(1, prefix[t + 1]);
  const std::string_view rest = prefix.substr(t + 3);
  size_t fields = 0;
  // Counts the blank-separated fields; anything other than exactly nine (seven integers, identity,
  // E-value) is not a widened row.
  for (size_t k = 0; k < rest.size(); ++k)
    if (rest[k] != ' ' && (k == 0 || rest[k - 1] == ' ')) ++fields;
  if (fields != 9) return 1;
  return free_read_internal(rest, {It(std::span<int32_t>(iv, 7)), It(fid), It(ev)}) != 0 ? 1 : 0;
}

// Refuses the output `file` (message 228, true) when the identity or the
// E-value of a row is not a finite number: neither form can write one so
// that it reads back.
bool refused_not_finite(const SearchProfile& p, std::string_view file) {
  // Stops at the first offending row, which the refusal message names.
  for (int i = 1; i <= p.nprofile; ++i)
    if (!std::isfinite(p.fid_profile(i)) || !std::isfinite(p.evalue_profile(i))) {
      output_refused(file, "row " + std::to_string(i) + " has an identity or E-value that is not a finite number");
      return true;
    }
  return false;
}

int header_count(std::string_view line, int& v) {
  if (line.size() < 24) return 1;
  // The count sits in columns 24..29, just after the 23-character label written by
  // `write_profile_text`.
  return fmt_read_internal(line.substr(23, 6), "(i6)", {It(v)}) != 0 ? 1 : 0;
}

}  // namespace

// Returns false at the first type outside 1..G and writes message 652 at severity 0; the readers
// and writers go on regardless.
bool check_profile_types(const SearchProfile& p, std::string_view routine) {
  const int g = residue_type_library.gap_type;
  for (int i = 1; i <= p.nprofile; ++i) {
    const int* c = p.profile.column(i);
    for (int k = 0; k < p.npos_profile; ++k)
      if (c[k] < 1 || c[k] > g) {
        wrtmsg(652, routine, Msg().sev(0));
        return false;
      }
  }
  return true;
}

int read_profile_text(int unit, int verbosity, std::string_view file, SearchProfile& p) {
  constexpr std::string_view R = "read_profile_text";
  TextFile f;
  if (load_text_file(unit, file, f) != 0) return 1;
  const std::string fname(strip(file));
  auto bad = [&](size_t line, std::string_view why) {
    wrtmsg(270, R, Msg().S(1, fname).S(2, " line " + std::to_string(line) + ": " + std::string(why)));
    return 1;
  };
  if (f.count() < 6) return bad(f.count() + 1, "end of file in the header");
  int nrows = 0, npos = 0;
  if (header_count(f.line(0), nrows) != 0 || nrows < 0) return bad(1, "number of sequences");
  if (header_count(f.line(1), npos) != 0 || npos < 0) return bad(2, "length of profile");
  // Missing rows are found before the profile is allocated.
  if (f.count() < 6 + static_cast<size_t>(nrows)) return bad(f.count() + 1, "end of file before the last row");
  SearchProfile q;
  amaxprofile(verbosity, npos, nrows, q);
  q.nprofile = nrows;
  q.npos_profile = npos;
  for (int i = 1; i <= nrows; ++i) {
    const std::string_view line = f.line(5 + static_cast<size_t>(i));
    int row = 0, iv[7]{};
    std::string code(PROFILE_CODE_LEN, ' '), typ(1, ' ');
    float fid = 0.0f;
    double ev = 0.0;
    // A row longer than its columns and letters was widened by its writer
    // (a number too wide for its columns): its letters are the last ones.
    const size_t used = static_cast<size_t>(len_trim(line));
    size_t letters_at = ROW_PREFIX;
    bool widened = false;
    // A trimmed row longer than 108 + npos holds its letters in its last npos characters. Example:
    // npos = 50 and a trimmed length of 170 put the letters at index 120. If that prefix does not
    // parse as a widened row, the fixed columns are used instead.
    if (used > ROW_PREFIX + static_cast<size_t>(npos)) {
      letters_at = used - static_cast<size_t>(npos);
      widened = read_widened_row(line.substr(0, letters_at), row, code, typ, iv, fid, ev) == 0;
      if (!widened) letters_at = ROW_PREFIX;
    }
    const std::string_view head = line.substr(0, std::min(line.size(), ROW_PREFIX));
    if (!widened && fmt_read_internal(head, ROW_FORMAT,
                                      {It(row), It(code, PROFILE_CODE_LEN), It(typ, 1), It(std::span<int32_t>(iv, 7)),
                                       It(fid), It(ev)}) != 0)
      return bad(6 + static_cast<size_t>(i), "unreadable row");
    if (!std::isfinite(fid) || !std::isfinite(ev))
      return bad(6 + static_cast<size_t>(i), "identity or E-value not a finite number");
    q.code_profile(i) = code;
    q.prottyp_profile(i) = typ;
    q.iter_profile(i) = iv[0];
    q.nres_profile(i) = iv[1];
    q.i1res_profile(i) = iv[2];
    q.i2res_profile(i) = iv[3];
    q.j1res_profile(i) = iv[4];
    q.j2res_profile(i) = iv[5];
    q.neqv_profile(i) = iv[6];
    q.fid_profile(i) = fid;
    q.evalue_profile(i) = ev;
    // A line shorter than its letters leaves the missing positions as type 0.
    if (npos > 0)
      letters_to_types(line.size() > letters_at ? line.substr(letters_at) : std::string_view(), npos,
                       q.profile.column(i));
  }
  check_profile_types(q, R);
  // The profile is replaced only after every row has parsed.
  adopt(p, q);
  return 0;
}

int read_profile_binary(int unit, int verbosity, std::string_view file, SearchProfile& p) {
  constexpr std::string_view R = "read_profile_binary";
  BinaryReader in;
  if (in.open(unit, file, R) != 0) return 1;
  int32_t nrows = 0, npos = 0;
  if (in.next(4) != 0) return in.fail("number of sequences");
  nrows = in.i32(0);
  if (in.next(4) != 0) return in.fail("length of profile");
  npos = in.i32(0);
  if (nrows < 0 || npos < 0) return in.fail("negative count");
  // Every row is a record of 85 + npos bytes and its two 4-byte counts:
  // counts the file cannot hold are refused before anything is allocated.
  if (!in.holds(nrows, 93LL + npos)) return in.fail("counts larger than the file");
  // Records 3..6 (iterations, gap penalties, matrix offset, restraint file) are skipped.
  for (int r = 3; r <= 6; ++r)
    if (in.next() != 0) return in.fail("header");
  SearchProfile q;
  amaxprofile(verbosity, npos, nrows, q);
  q.nprofile = nrows;
  q.npos_profile = npos;
  const size_t width = 85 + static_cast<size_t>(npos);
  for (int i = 1; i <= nrows; ++i) {
    if (in.next(width) != 0) return in.fail("row " + std::to_string(i));
    const std::string& b = in.rec;
    // Row layout, as written by `write_profile_binary`: bytes 0..3 row number (not read), 4..43
    // code, 44 entry type, 45..72 seven 32-bit integers, 73..76 identity, 77..84 E-value, 85
    // onward letters.
    q.code_profile(i) = b.substr(4, PROFILE_CODE_LEN);
    q.prottyp_profile(i) = b.substr(44, 1);
    int* iv[7] = {&q.iter_profile(i), &q.nres_profile(i), &q.i1res_profile(i), &q.i2res_profile(i),
                  &q.j1res_profile(i), &q.j2res_profile(i), &q.neqv_profile(i)};
    for (int k = 0; k < 7; ++k) *iv[k] = get_le_i32(b.data() + 45 + 4 * k);
    q.fid_profile(i) = get_le_r32(b.data() + 73);
    q.evalue_profile(i) = get_le_r64(b.data() + 77);
    if (!std::isfinite(q.fid_profile(i)) || !std::isfinite(q.evalue_profile(i)))
      return in.fail("row " + std::to_string(i) + ": identity or E-value not a finite number");
    if (npos > 0) letters_to_types(std::string_view(b).substr(85), npos, q.profile.column(i));
  }
  in.close();
  check_profile_types(q, R);
  adopt(p, q);
  return 0;
}

int read_profile(int unit, int verbosity, std::string_view file, std::string_view format, SearchProfile& p) {
  return has_keyword(format, "binary") ? read_profile_binary(unit, verbosity, file, p)
                                       : read_profile_text(unit, verbosity, file, p);
}

int write_profile_text(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h) {
  constexpr std::string_view R = "write_profile_text";
  check_profile_types(p, R);
  // Counts that do not fit the i6 header fields are refused before the file is opened.
  if (p.nprofile > TEXT_COUNT_MAX || p.npos_profile > TEXT_COUNT_MAX) {
    output_refused(file, "a count does not fit its six columns");
    return 1;
  }
  if (refused_not_finite(p, file)) return 1;
  if (open_output(unit, file) != 0) return 1;
  // Numbers too wide for their columns widen them (the row's letters then
  // start later, and the reader finds them from the row's end); a number
  // never touches the one before it.
  const SeparateNumberFields apart;
  const float gaps[2] = {h.gap_open, h.gap_extend};
  fmt_write(unit, "(a,i6)", {It(std::string_view("# Number of sequences: ")), It(p.nprofile)});
  fmt_write(unit, "(a,i6)", {It(std::string_view("# Length of profile  : ")), It(p.npos_profile)});
  fmt_write(unit, "(a,i6)", {It(std::string_view("# N_PROF_ITERATIONS  : ")), It(h.iterations)});
  fmt_write(unit, "(a,2f8.1)", {It(std::string_view("# GAP_PENALTIES_1D   : ")), It(std::span<const float>(gaps, 2))});
  fmt_write(unit, "(a,f6.1)", {It(std::string_view("# MATRIX_OFFSET      : ")), It(h.matrix_offset)});
  fmt_write(unit, "(2a)", {It(std::string_view("# RR_FILE            : ")), It(trim(h.rr_file))});
  std::string line;
  for (int i = 1; i <= p.nprofile; ++i) {
    const int iv[7] = {p.iter_profile(i), p.nres_profile(i), p.i1res_profile(i), p.i2res_profile(i),
                       p.j1res_profile(i), p.j2res_profile(i), p.neqv_profile(i)};
    line = fmt_string(ROW_FORMAT, {It(i), It(p.code_profile(i), PROFILE_CODE_LEN), It(p.prottyp_profile(i), 1),
                                   It(std::span<const int32_t>(iv, 7)), It(p.fid_profile(i)), It(p.evalue_profile(i))});
    // Pads to at least ROW_PREFIX columns and always keeps one blank after the numbers, so a
    // widened row's letters are still separated from its last field.
    line.resize(std::max(ROW_PREFIX, line.size() + 1), ' ');
    const int* c = p.profile.column(i);
    for (int k = 0; k < p.npos_profile; ++k) line.push_back(restyp_code(c[k]));
    unit_write_record(unit, line);
  }
  return close_output(unit) != 0 ? 1 : 0;
}

int write_profile_binary(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h) {
  constexpr std::string_view R = "write_profile_binary";
  check_profile_types(p, R);
  if (refused_not_finite(p, file)) return 1;
  OutputOptions o;
  o.formatted = false;
  o.status = "REPLACE";
  if (open_output(unit, file, o) != 0) return 1;
  std::string b;
  // Writes the buffer as one unformatted record and empties it for the next one.
  auto rec = [&] {
    unit_write_unformatted(unit, b.data(), static_cast<uint32_t>(b.size()));
    b.clear();
  };
  put_le_i32(b, p.nprofile);
  rec();
  put_le_i32(b, p.npos_profile);
  rec();
  put_le_i32(b, h.iterations);
  rec();
  put_le_r32(b, h.gap_open);
  put_le_r32(b, h.gap_extend);
  rec();
  put_le_r32(b, h.matrix_offset);
  rec();
  // The restraint file name is its own record, trimmed, as the sixth header record.
  b.assign(trim(h.rr_file));
  rec();
  for (int i = 1; i <= p.nprofile; ++i) {
    put_le_i32(b, i);
    b.append(fixed_len(p.code_profile(i), PROFILE_CODE_LEN));
    // An empty entry type is written as a blank so that every row keeps the fixed 85-byte prefix
    // the reader expects.
    b.push_back(p.prottyp_profile(i).empty() ? ' ' : p.prottyp_profile(i)[0]);
    for (int v : {p.iter_profile(i), p.nres_profile(i), p.i1res_profile(i), p.i2res_profile(i), p.j1res_profile(i),
                  p.j2res_profile(i), p.neqv_profile(i)})
      put_le_i32(b, v);
    put_le_r32(b, p.fid_profile(i));
    put_le_r64(b, p.evalue_profile(i));
    const int* c = p.profile.column(i);
    for (int k = 0; k < p.npos_profile; ++k) b.push_back(restyp_code(c[k]));
    rec();
  }
  return close_output(unit) != 0 ? 1 : 0;
}

int write_profile(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h,
                  std::string_view format) {
  return has_keyword(format, "binary") ? write_profile_binary(unit, file, p, h) : write_profile_text(unit, file, p, h);
}

}  // namespace trv
