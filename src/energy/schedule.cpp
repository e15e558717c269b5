/*
 * Reads, writes and builds optimisation schedules. rdsch_io is the shared parser: it skips to the
 * dash line, parses step lines into a copy and commits only on success. read_schedule and
 * make_schedule first refuse bad global factors, then parse a file or a library section and
 * multiply each factor by its group's global factor. Both commit to `s` only after the scaled
 * factors pass the MAX_FACTOR check, so any failure leaves `s` as it was. write_schedule prints
 * the factors as held.
 */
#include "energy/schedule.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr int MSG_NO_STEPS = 221;
constexpr int MSG_FEW_FACTORS = 222;
constexpr int MSG_LIMIT = 223;
constexpr int MSG_NO_SECTION = 608;
constexpr int MSG_NOT_FINITE = 851;
constexpr int MSG_UNREADABLE = 852;
constexpr int MSG_NO_STEP_AFTER_DASH = 853;
constexpr int MSG_FACTOR_OUT_OF_RANGE = 854;
constexpr int MSG_NEGATIVE_SCALE = 855;
constexpr int MSG_SCALED_NOT_FINITE = 856;
// Longer step lines are cut to this length before parsing.
constexpr size_t STEP_LINE_LEN = 512;
// The largest factor: every step of 35 factors then fits a step line.
constexpr float MAX_FACTOR = 99999.0f;
// A library span end equal to this never cuts the schedule in make_schedule.
constexpr int NO_SPAN_LIMIT = 9999;

// Clamping keeps every loop over factor[step][1..g] inside the array. For example, 40 groups
// become 35 and -1 becomes 0.
int groups_in_table(int ngroups) { return std::clamp(ngroups, 0, N_RESTRAINT_GROUPS); }

// Opens a text file for reading; 0 when it is open.
int open_input(int unit, std::string_view file, int& compressed) {
  // The compressed flag set here must be handed to close_input, so rmfz receives the same value.
  compressed = 0;
  return openfz(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed);
}

void close_input(int unit, std::string_view file, int compressed) {
  unit_close(unit);
  rmfz(file, compressed);
}

// The global factor of a group that the schedule uses; a negative one is
// refused (message 855) before anything is read.
bool global_factors_valid(std::span<const float> global, int ngroups, std::string_view routine) {
  // Only the first g entries are checked. Entries the span lacks are treated as 1.0 by the
  // callers.
  const int g = groups_in_table(ngroups);
  for (int j = 1; j <= g && static_cast<size_t>(j) <= global.size(); ++j)
    if (!(global[static_cast<size_t>(j - 1)] >= 0.0f) || !std::isfinite(global[static_cast<size_t>(j - 1)])) {
      wrtmsg(MSG_NEGATIVE_SCALE, routine, Msg().I(1, j).R(1, global[static_cast<size_t>(j - 1)]));
      return false;
    }
  return true;
}

// The factor of a group times its global factor, refused when it is no
// longer a number up to MAX_FACTOR.
bool scaled_factors_finite(const OptimizationSchedule& t, int n, int ngroups, std::string_view name,
                           std::string_view routine) {
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= groups_in_table(ngroups); ++k)
      if (!(t.factor[static_cast<size_t>(i)][static_cast<size_t>(k)] <= MAX_FACTOR)) {
        wrtmsg(MSG_SCALED_NOT_FINITE, routine, Msg().S(1, name).I(1, i).I(2, k));
        return false;
      }
  return true;
}

}  // namespace

int rdsch_io(int unit, int maxsch, OptimizationSchedule& s, int ngroups, std::string_view name) {
  const int g = groups_in_table(ngroups);
  // Clamping maxsch keeps step indices within method, span and factor.
  maxsch = std::clamp(maxsch, 0, MAXSCH);
  std::string line;
  int lineno = 0;
  // 1. Everything up to the first line beginning with "-" is skipped.
  for (;;) {
    // Any non-zero status before a dash line, whether end of file or error, gives 221.
    const int st = unit_read_record(unit, line);
    if (st != 0) {
      wrtmsg(MSG_NO_STEPS, "rdsch_io", Msg().S(1, name).I(1, lineno));
      return MSG_NO_STEPS;
    }
    ++lineno;
    if (!line.empty() && line[0] == '-') break;
  }
  const int dash_line = lineno;
  OptimizationSchedule t = s;
  t.nsteps = 0;
  bool over = false;
  // The layout is the step number, method, span end and then g factors. The step number in v[0] is
  // ignored, and steps are numbered as they are stored.
  std::vector<float> v(static_cast<size_t>(g + 3));
  for (;;) {
    const int st = unit_read_record(unit, line);
    // A positive status is a read error. Any other non-zero status ends the list, as a '#' line
    // does.
    if (st > 0) {  // a read error: nothing changes
      wrtmsg(MSG_UNREADABLE, "rdsch_io", Msg().S(1, name).I(1, lineno + 1));
      return MSG_UNREADABLE;
    }
    if (st != 0) break;
    ++lineno;
    if (!line.empty() && line[0] == '#') break;
    if (line.size() > STEP_LINE_LEN) line.resize(STEP_LINE_LEN);
    if (len_trim(line) == 0) continue;
    int n = 0;
    const int bad_word = parse_reals(line, v, n);
    bool finite = true;
    for (int k = 0; k < std::min(n, static_cast<int>(v.size())); ++k) finite = finite && std::isfinite(v[static_cast<size_t>(k)]);
    // A word that is not a number would cut the line short unseen.
    if (bad_word != 0 || !finite) {
      wrtmsg(MSG_NOT_FINITE, "rdsch_io", Msg().S(1, name).I(1, lineno));
      return MSG_NOT_FINITE;
    }
    // A restraint group's factor weighs its energy: a negative one would
    // reward violations, and one beyond MAX_FACTOR would not be written back
    // within a step line.
    for (int k = 3; k < std::min(n, static_cast<int>(v.size())); ++k)
      if (v[static_cast<size_t>(k)] < 0.0f || v[static_cast<size_t>(k)] > MAX_FACTOR) {
        wrtmsg(MSG_FACTOR_OUT_OF_RANGE, "rdsch_io",
               Msg().S(1, name).I(1, lineno).I(2, k - 2).R(1, v[static_cast<size_t>(k)]));
        return MSG_FACTOR_OUT_OF_RANGE;
      }
    if (n < 3) {
      wrtmsg(MSG_FEW_FACTORS, "rdsch",
             Msg().S(1, name).I(1, lineno).I(2, n).I(3, g).S(2, "line skipped"));
      continue;
    }
    // Extra steps are counted but not stored, with a single 223 message.
    if (t.nsteps >= maxsch) {
      if (!over) wrtmsg(MSG_LIMIT, "rdsch_io", Msg().I(1, t.nsteps + 1).I(2, maxsch).S(1, "MAXSCH"));
      over = true;
      continue;
    }
    const size_t k = static_cast<size_t>(++t.nsteps);
    // The method and span end are rounded to the nearest integer. The span's lower end is always
    // 0.
    t.method[k] = nearest_int(v[1]);
    t.span[k] = {0, nearest_int(v[2])};
    // For example, g=35 and n=5 take groups 1 and 2 from v[3] and v[4] and set groups 3 to 35 to
    // 1.0.
    for (int j = 1; j <= g; ++j) t.factor[k][static_cast<size_t>(j)] = j <= n - 3 ? v[static_cast<size_t>(j + 2)] : 1.0f;
    if (n - 3 < g)
      wrtmsg(MSG_FEW_FACTORS, "rdsch",
             Msg().S(1, name).I(1, lineno).I(2, n).I(3, g).S(2, "missing factors set to 1.0"));
  }
  if (t.nsteps == 0) {
    // A dash line and no step after it: nothing a schedule could run.
    wrtmsg(MSG_NO_STEP_AFTER_DASH, "rdsch_io", Msg().S(1, name).I(1, dash_line));
    return MSG_NO_STEP_AFTER_DASH;
  }
  s = t;
  return 0;
}

int read_schedule(int unit, std::string_view file, OptimizationSchedule& s, int ngroups,
                  std::span<const float> global) {
  // Validated before the file is opened, so a bad global factor touches neither the file nor `s`.
  if (!global_factors_valid(global, ngroups, "read_schedule")) return MSG_NEGATIVE_SCALE;
  int compressed = 0;
  if (open_input(unit, file, compressed) != 0) return 1;
  OptimizationSchedule t = s;
  const int st = rdsch_io(unit, MAXSCH, t, ngroups, trim(file));
  close_input(unit, file, compressed);
  // The file is already closed, and `s` still holds its old contents.
  if (st != 0) return st;
  const int g = groups_in_table(ngroups);
  for (int i = 1; i <= t.nsteps; ++i)
    for (int j = 1; j <= g; ++j) {
      // Groups beyond the span's length keep their factor, multiplied by 1.0.
      const float f = static_cast<size_t>(j) <= global.size() ? global[static_cast<size_t>(j - 1)] : 1.0f;
      t.factor[static_cast<size_t>(i)][static_cast<size_t>(j)] *= f;
    }
  if (!scaled_factors_finite(t, t.nsteps, ngroups, trim(file), "read_schedule")) return MSG_SCALED_NOT_FINITE;
  s = t;
  return 0;
}

int write_schedule(int unit, std::string_view file, const OptimizationSchedule& s, int ngroups) {
  const int g = groups_in_table(ngroups);
  if (open_output(unit, file) != 0) return 1;
  // The header labels the factor columns with the group numbers 1..g.
  std::vector<int> groups(static_cast<size_t>(g));
  for (int j = 1; j <= g; ++j) groups[static_cast<size_t>(j - 1)] = j;
  fmt_write(unit, "(a1,a4,a5,999i6)",
            {It(std::string_view("#")), It(std::string_view(" MTH")), It(std::string_view(" NRNG")),
             It(std::span<const int>(groups))});
  // The dash line is as wide as a step line. For example, g=35 gives 221 dashes.
  fmt_write(unit, "(a)", {It(std::string(static_cast<size_t>(6 * g + 11), '-'))});
  std::vector<float> f(static_cast<size_t>(g));
  // Every number keeps a blank before it: one wider than its field (a factor
  // of 10 or more, a negative one) widens the field.
  const WidenNumberFields wide;
  for (int i = 1; i <= std::min(s.nsteps, MAXSCH); ++i) {
    const size_t k = static_cast<size_t>(i);
    for (int j = 1; j <= g; ++j) f[static_cast<size_t>(j - 1)] = s.factor[k][static_cast<size_t>(j)];
    // Only the span's upper end is written, because rdsch_io sets the lower end back to 0 when
    // reading.
    fmt_write(unit, "(i2,1x,i2,1x,i4,1x,999(1x,f5.3))",
              {It(i), It(s.method[k]), It(s.span[k][1]), It(std::span<const float>(f))});
  }
  return close_output(unit);
}

int make_schedule(int unit, std::string_view file, int q, OptimizationSchedule& s, int ngroups, int nres,
                  std::span<const float> factors) {
  const std::string name(trim(file));
  if (!global_factors_valid(factors, ngroups, "make_schedule")) return MSG_NEGATIVE_SCALE;
  auto missing = [&] {
    wrtmsg(MSG_NO_SECTION, "make_schedule", Msg().I(1, q).S(1, name.empty() ? std::string_view("(blank)") : name));
    return 1;
  };
  // A blank name is rejected before filexs is called, and message 608 prints "(blank)".
  if (name.empty() || !filexs(name)) return missing();
  int compressed = 0;
  if (open_input(unit, name, compressed) != 0) return 1;
  std::string line;
  int headers = 0, nfinal = 0;
  OptimizationSchedule t = s;
  bool found = false;
  int st = 0;
  while (unit_read_record(unit, line) == 0) {
    // Header lines are counted from 1, and section q is the q-th "#SCHEDULE" line.
    if (line.compare(0, 9, "#SCHEDULE") != 0) continue;
    ++headers;
    if (headers != q) continue;
    nfinal = 0;
    // T comes from columns 11-12. A shorter line or an unreadable T leaves it 0, so no factors are
    // moved.
    if (line.size() >= 11) {
      int v = 0;
      if (fmt_read_internal(std::string_view(line).substr(10), "(i2)", {It(v)}) == 0) nfinal = v;
    }
    st = rdsch_io(unit, MAXSCH, t, ngroups, name);
    found = true;
    break;
  }
  close_input(unit, name, compressed);
  if (!found) return missing();
  if (st != 0) return st;
  const int nsteps = t.nsteps;
  int n = nsteps;
  // The first step whose span end exceeds nres is kept and ends the schedule. For example,
  // nres=120 with span ends 50, 100, 200 and 9999 gives n=3.
  for (int w = 1; w <= nsteps; ++w) {
    const int hi = t.span[static_cast<size_t>(w)][1];
    if (hi > nres && hi != NO_SPAN_LIMIT) {
      n = w;
      break;
    }
  }
  t.nsteps = n;
  const int g = groups_in_table(ngroups);
  // The file's factors are copied first, so moving them never reads a step already overwritten.
  const auto from_file = t.factor;
  for (int j = 1; j <= nfinal; ++j) {
    // For example, nsteps=6, n=4 and T=2 give step 4 from 6 and step 3 from 5. Targets 1 and 2 are
    // skipped.
    const int to = n - j + 1, from = nsteps - j + 1;
    if (to <= 2 || from < 1) continue;
    for (int k = 1; k <= g; ++k)
      t.factor[static_cast<size_t>(to)][static_cast<size_t>(k)] = from_file[static_cast<size_t>(from)][static_cast<size_t>(k)];
  }
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= g; ++k) {
      const float f = static_cast<size_t>(k) <= factors.size() ? factors[static_cast<size_t>(k - 1)] : 1.0f;
      t.factor[static_cast<size_t>(i)][static_cast<size_t>(k)] *= f;
    }
  if (!scaled_factors_finite(t, n, ngroups, name, "make_schedule")) return MSG_SCALED_NOT_FINITE;
  s = t;
  return 0;
}

}  // namespace trv
