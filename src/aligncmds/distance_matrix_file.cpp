/*
 * Parses the labelled distance matrix file into a DistanceMatrixFile record by record, counting
 * lines so that an error names the line where it arose. Every error goes through one handler,
 * which closes the unit, calls rmfz, empties the result and gives message 761. Success closes the
 * unit in the same way.
 */
#include "aligncmds/distance_matrix_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr int MSG_BAD_MATRIX_FILE = 761;


}  // namespace

int read_distance_matrix(int unit, std::string_view file_name, std::string_view routine, DistanceMatrixFile& m) {
  m = DistanceMatrixFile();
  const std::string fname(trim(file_name));
  int compressed = 0;
  if (openfz(unit, fname, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return 1;
  int line = 0;
  auto fail = [&](std::string_view why) {
    unit_close(unit);
    rmfz(fname, compressed);
    m = DistanceMatrixFile();
    wrtmsg(MSG_BAD_MATRIX_FILE, routine, Msg().S(1, fname).I(1, line).S(2, why));
    return 1;
  };
  std::string rec;
  ++line;
  if (unit_read_record(unit, rec) != 0) return fail("no item count");
  int n = 0;
  if (trim(rec).empty() || free_read_internal(rec, {It(n)}) != 0) return fail("no item count");
  if (n < 1) return fail("item count below 1");
  m.n = n;
  // The reserve is capped so that a huge count in a bad file cannot demand a large allocation
  // before any row is read.
  m.labels.reserve(static_cast<size_t>(std::min(n, 100000)));
  for (int i = 1; i <= n; ++i) {
    ++line;
    if (unit_read_record(unit, rec) != 0) return fail("missing row");
    const std::string_view r(rec);
    m.labels.push_back(fixed_len(r.substr(0, std::min<size_t>(r.size(), DISTANCE_LABEL_LEN)), DISTANCE_LABEL_LEN));
    const std::string_view rest = r.size() > DISTANCE_LABEL_LEN ? r.substr(DISTANCE_LABEL_LEN) : std::string_view();
    size_t p = 0;
    for (int k = 1; k <= n; ++k) {
      while (p < rest.size() && is_blank_char(rest[p])) ++p;
      if (p >= rest.size()) return fail("short row");
      size_t q = p;
      while (q < rest.size() && !is_blank_char(rest[q])) ++q;
      float v = 0.0f;
      const std::string_view word = rest.substr(p, q - p);
      // Plain decimal numbers directly; anything else (exponent letters D
      // and Q, signs the parser refuses) through the free-form reader.
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::fixed);
      if (ec != std::errc() || end != word.data() + word.size()) {
        v = 0.0f;
        if (str_r(word, v) != 0) return fail("not a number");
      }
      // from_chars also parses inf and nan, which this check rejects.
      if (!std::isfinite(v)) return fail("value not finite");
      m.values.push_back(v);
      p = q;
    }
  }
  unit_close(unit);
  rmfz(fname, compressed);
  return 0;
}

}  // namespace trv
