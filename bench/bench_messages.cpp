// Cost of a message: switched off (the common case in loops) and written.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "shell/messages.h"
#include "top/top_vars.h"

namespace {

// With OUTPUT_CONTROL(2) at 0 the message is switched off, so this measures only building the Msg
// and the call; afterwards it is set back to 1.
void BM_MessageSwitchedOff(benchmark::State& state) {
  trv_bench::start_quiet_run();
  trv::ivar(trv::var::OUTPUT_CONTROL, 2) = 0;
  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  for (auto _ : state) trv::wrtmsg(265, "wghnorm", trv::Msg().I(1, 3).I(2, 4).R(1, 0.5).Ra(1, values));
  trv::ivar(trv::var::OUTPUT_CONTROL, 2) = 1;
}
BENCHMARK(BM_MessageSwitchedOff);

// The same message as above; it relies on OUTPUT_CONTROL(2) being 1, as the previous benchmark
// leaves it.
void BM_MessageWritten(benchmark::State& state) {
  trv_bench::start_quiet_run();
  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  for (auto _ : state) trv::wrtmsg(265, "wghnorm", trv::Msg().I(1, 3).I(2, 4).R(1, 0.5).Ra(1, values));
}
BENCHMARK(BM_MessageWritten);

}  // namespace
