// The optimisation schedule: a short list of steps, each an optimisation
// method, a residue span range and one scaling factor per restraint group;
// the schedule file (read, written) and the schedule library sections.
//
// Schedule file: a header line, a dash line, then one line per step
// "(i2,i3,i5,1x,999f6.3)": step number, method, upper end of the span range,
// the factors of groups 1..G; a number too wide for its field (a factor of
// 10 or more, a span end beyond 9999) widens it, keeping a blank before it.
// A factor below 0 or above 99999 is refused when read (message 854), or when
// the global factors make it so (855, 856).  Reading skips everything before the first line
// beginning with "-" and stops at the end of the file or at a line beginning
// with "#" (several schedules may follow each other).  Readers fill a
// temporary and commit it only when the file was read: a missing file, a
// file without a dash line or a read error leave the schedule as it was.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace trv {

constexpr int MAXSCH = 50;          // steps
constexpr int N_RESTRAINT_GROUPS = 35;

struct OptimizationSchedule {
  int nsteps = 0;
  std::array<int, MAXSCH + 1> method{};                                        // [step]; step 0 unused
  std::array<std::array<int, 2>, MAXSCH + 1> span{};                           // [step][0 first, 1 last]; step 0 unused
  std::array<std::array<float, N_RESTRAINT_GROUPS + 1>, MAXSCH + 1> factor{};  // [step][group]; index 0 unused
};

inline OptimizationSchedule optimization_schedule;

// Reads one schedule from the unit's current position into `s` (which is
// replaced: steps, methods, spans with lower end 0, factors of groups 1..G,
// missing factors 1.0).  `name` only labels the messages: 221 (no dash line
// before the end; `s` untouched, returns 221), 222 (a step line with fewer
// than G + 3 numbers: 3..G+2 numbers fill the rest with 1.0; 1 or 2 numbers,
// the line is skipped), one 223 for steps past `maxsch` (not stored).  Blank
// lines are skipped.  Returns 0, 221 or a read error (`s` untouched).
int rdsch_io(int unit, int maxsch, OptimizationSchedule& s, int ngroups, std::string_view name);

// Opens `file`, reads it with rdsch_io into a temporary, multiplies factor
// (g, step) by global[g - 1] (single precision) and commits it into `s`.
// Returns 0, or non-zero with `s` unchanged (not found, 221, read error).
int read_schedule(int unit, std::string_view file, OptimizationSchedule& s, int ngroups,
                  std::span<const float> global);

// Writes the header, the dash line and one line per step (the factors as
// held).  Returns 0 or the output's error (message 228 given).
int write_schedule(int unit, std::string_view file, const OptimizationSchedule& s, int ngroups);

// Builds the schedule from section q ("#SCHEDULE" header lines, T in
// columns 11-12) of the schedule library `file`: the section's steps, cut
// after the first step whose span upper end is above nres and not 9999; the
// factors of its T final steps moved to the end of the cut schedule (not
// onto steps 1 and 2); every factor times factors[g - 1].  A blank name, a
// missing file or no section q: message 608 naming both, `s` unchanged,
// returns non-zero.
int make_schedule(int unit, std::string_view file, int q, OptimizationSchedule& s, int ngroups, int nres,
                  std::span<const float> factors);

}  // namespace trv
