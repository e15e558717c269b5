// CPU timers and the CPU-time mark.
#include "shell/timers.h"

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/platform.h"
#include "shell/run.h"
#include "shell/strings.h"

namespace trv {

namespace cpu_timers {
// Every tag starts as 32 blanks, so a timer that was never initialised is logged with a blank tag
// field.
std::string tag[MAX_CPU_TIMERS + 1] = {
    std::string(CPU_TIMER_TAG_LEN, ' '), std::string(CPU_TIMER_TAG_LEN, ' '),
    std::string(CPU_TIMER_TAG_LEN, ' '), std::string(CPU_TIMER_TAG_LEN, ' '),
    std::string(CPU_TIMER_TAG_LEN, ' '), std::string(CPU_TIMER_TAG_LEN, ' '),
    std::string(CPU_TIMER_TAG_LEN, ' '), std::string(CPU_TIMER_TAG_LEN, ' '),
    std::string(CPU_TIMER_TAG_LEN, ' '), std::string(CPU_TIMER_TAG_LEN, ' '),
    std::string(CPU_TIMER_TAG_LEN, ' ')};
// Zero-filled, so every timer starts as NEVER_INITIALISED and with 0 accumulated seconds.
int32_t state[MAX_CPU_TIMERS + 1] = {};
float start[MAX_CPU_TIMERS + 1] = {};
float stop[MAX_CPU_TIMERS + 1] = {};
float accumulated[MAX_CPU_TIMERS + 1] = {};
}  // namespace cpu_timers

namespace run_clocks {
// A negative value means no mark has been written yet, so time_mark measures its increment from
// run_context::start_cpu.
float last_mark_cpu = -1.0f;
}  // namespace run_clocks

namespace {

// True for a valid timer number; otherwise message 651 for `routine`.
bool timer_ok(int n, std::string_view routine) {
  // Element 0 of the arrays is never reached, because only numbers 1..MAX_CPU_TIMERS pass.
  if (n >= 1 && n <= MAX_CPU_TIMERS) return true;
  wrtmsg(651, routine, Msg().I(1, n).I(2, MAX_CPU_TIMERS));
  return false;
}

}  // namespace

void time_mark(std::optional<std::string_view> tag) {
  float now = cpu_seconds();
  std::string now_stamp = dattim();
  if (tag) {
    fmt_write(6, "(2a)", {It(std::string_view("time_mark___> Tag: ")), It(trim(*tag))});
  }
  // With start_cpu 2.0, a first mark at 5.0 reports total 3.0 and incremental 3.0; a second mark
  // at 9.0 reports 7.0 and 4.0.
  float last = run_clocks::last_mark_cpu < 0.0f ? run_context::start_cpu : run_clocks::last_mark_cpu;
  float total = now - run_context::start_cpu;
  float incremental = now - last;
  fmt_write(6, "((a,2f10.2/), (4a/))",
            {It(std::string_view("time_mark___> Total, incremental CPU time [sec]: ")), It(total),
             It(incremental), It(std::string_view("time_mark___> Starting, current date and time  : ")),
             It(run_context::start_stamp, 24), It(std::string_view(" ")), It(now_stamp, 24)});
  // Set only after the increment is computed, so the next mark measures from this one.
  run_clocks::last_mark_cpu = now;
}

void time_init(int n, std::string_view tag) {
  if (!timer_ok(n, "time_init")) return;
  // A longer tag is cut to 32 characters and a shorter one padded: "scoring" becomes 7 letters and
  // 25 blanks.
  std::string t(tag.substr(0, CPU_TIMER_TAG_LEN));
  t.resize(CPU_TIMER_TAG_LEN, ' ');
  cpu_timers::tag[n] = t;
  cpu_timers::accumulated[n] = 0.0f;
  cpu_timers::state[n] = cpu_timers::INITIALISED;
}

void time_start(int n) {
  if (!timer_ok(n, "time_start")) return;
  // Restarting a running timer would move its start forward and lose the time since the first
  // start.
  if (cpu_timers::state[n] == cpu_timers::RUNNING) return;
  cpu_timers::start[n] = cpu_seconds();
  cpu_timers::state[n] = cpu_timers::RUNNING;
}

void time_stop(int n) {
  if (!timer_ok(n, "time_stop")) return;
  // A repeated stop adds nothing; without this check the same interval would be added twice.
  if (cpu_timers::state[n] == cpu_timers::STOPPED) return;
  float now = cpu_seconds();
  cpu_timers::stop[n] = now;
  cpu_timers::accumulated[n] += now - cpu_timers::start[n];
  cpu_timers::state[n] = cpu_timers::STOPPED;
}

float time_get(int n) {
  if (!timer_ok(n, "time_get")) return 0.0f;
  if (cpu_timers::state[n] == cpu_timers::RUNNING) {
    // Stopped and started again at the same instant: nothing is lost.
    float now = cpu_seconds();
    cpu_timers::stop[n] = now;
    // Starting at 10.0 and reading at 12.5 adds 2.5 and moves start to 12.5, so a later stop at
    // 13.0 adds only 0.5.
    cpu_timers::accumulated[n] += now - cpu_timers::start[n];
    cpu_timers::start[n] = now;
  }
  return cpu_timers::accumulated[n];
}

void time_write(int n) {
  // An invalid n still gives a line, with time 0 and a blank tag, after time_get has logged
  // message 651.
  float t = time_get(n);
  static const std::string blank_tag(CPU_TIMER_TAG_LEN, ' ');
  const std::string& tag = (n >= 1 && n <= MAX_CPU_TIMERS) ? cpu_timers::tag[n] : blank_tag;
  int32_t num = n;
  fmt_write(6, "(a,1x,i2,1x,a,1x,f10.3)",
            {It(std::string_view("time_write__> Counter, tag, CPU time [sec]: ")), It(num),
             It(tag, CPU_TIMER_TAG_LEN), It(t)});
}

void time_write_sum(std::span<const int> timers) {
  float sum = 0.0f;
  // Running timers are brought up to date, and each invalid number adds 0 and logs its own message
  // 651.
  for (int n : timers) sum += time_get(n);
  fmt_write(6, "(a,1x,99i2)",
            {It(std::string_view("time_writeS_> Counters                    : ")), It(timers)});
  fmt_write(6, "(a,1x,f10.3)", {It(std::string_view("time_writeS_> Sum CPU time [sec]          : ")), It(sum)});
}

}  // namespace trv
