// CPU timers and the CPU-time mark of the log.
//
// All times are process CPU seconds as 32-bit reals (`cpu_seconds`,
// shell/platform.h).
// `time_mark` reports the CPU time since the start of the run and since the
// previous mark, with the start and current date-time stamps.  The ten
// numbered timers accumulate CPU time between starts and stops:
//
//   time_init(1, "scoring");
//   time_start(1);  ...  time_stop(1);
//   float t = time_get(1);
//
// A timer number outside 1..10 gives message 651 and does nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trv {

constexpr int MAX_CPU_TIMERS = 10;
constexpr int CPU_TIMER_TAG_LEN = 32;

// The ten timers, indexed 1..10 (element 0 unused).
namespace cpu_timers {
enum : int32_t { NEVER_INITIALISED = 0, INITIALISED = 1, RUNNING = 2, STOPPED = 3 };
extern std::string tag[MAX_CPU_TIMERS + 1];      // 32 characters, blank-padded
extern int32_t state[MAX_CPU_TIMERS + 1];
extern float start[MAX_CPU_TIMERS + 1];          // CPU time of the last start
extern float stop[MAX_CPU_TIMERS + 1];           // CPU time of the last stop
extern float accumulated[MAX_CPU_TIMERS + 1];    // CPU seconds
}  // namespace cpu_timers

// The run clock of the marks.  The start of the run (run_context::start_cpu)
// is the first previous mark: start-up may set `last_mark_cpu` to the start
// CPU time; a negative value stands for it.
namespace run_clocks {
extern float last_mark_cpu;
}  // namespace run_clocks

// Writes the timing report on the log (unit 6): the tag line when a tag is
// given, the total and incremental CPU times, the start and current stamps and
// an empty line; now becomes the previous mark.
void time_mark(std::optional<std::string_view> tag = std::nullopt);

// Timer `n`: accumulated time 0, the tag (blank when absent), initialised.
void time_init(int n, std::string_view tag = {});
// Starts timer `n` unless it is running.
void time_start(int n);
// Stops timer `n` unless it is stopped, adding the CPU time since its start.
void time_stop(int n);
// The accumulated CPU seconds of timer `n`, brought up to date when it runs
// (0.0 for a number out of range).
float time_get(int n);
// One log line with the timer's number, tag and time_get.
void time_write(int n);
// Log lines with the timer numbers and the sum of their time_get.
void time_write_sum(std::span<const int> timers);

}  // namespace trv
