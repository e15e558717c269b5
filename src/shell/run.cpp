// Interim end of run; the full end-of-run report replaces it.
#include "shell/run.h"

#include <cstdlib>

#include "shell/units.h"

namespace trv {

namespace run_context {
std::string script_argument, job_name, start_stamp;
float start_cpu = 0.0f;
std::string library_dir, binary_dir, library_prefix, topini_path;
}  // namespace run_context

const char* const PROGRAM_SHORT_NAME = "trv";
const char* const RELEASE_TAG = TRV_RELEASE_TAG;

namespace {
ExitHook exit_hook = nullptr;
}

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

[[noreturn]] void exit_status(int status) {
  unit_flush_all();
  if (exit_hook) exit_hook(status);
  std::exit(status);
}

[[noreturn]] void finish(int status) {
  unit_close(18);
  unit_close(6);
  exit_status(status);
}

[[noreturn]] void stop_error() { finish(1); }
[[noreturn]] void stop_normal() { finish(0); }

}  // namespace trv
