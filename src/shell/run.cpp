// The single end of a run.
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/platform.h"
#include "shell/units.h"

namespace trv {

namespace run_context {
std::string script_argument, job_name, start_stamp;
float start_cpu = 0.0f;
float last_mark_cpu = 0.0f;
std::string library_dir, binary_dir, library_prefix, topini_path;
}  // namespace run_context

const char* const PROGRAM_SHORT_NAME = "trv";
const char* const RELEASE_TAG = TRV_RELEASE_TAG;

namespace {
ExitHook exit_hook = nullptr;
MemoryTotalReport memory_total_report = nullptr;
bool finishing = false;
}  // namespace

void set_exit_hook(ExitHook hook) { exit_hook = hook; }
void set_memory_total_report(MemoryTotalReport report) { memory_total_report = report; }

[[noreturn]] void exit_status(int status) {
  // Outputs still being written: the script's own files are completed, a
  // writer's half-written file is dropped (its target stays as it was).
  unit_end_outputs();
  unit_flush_all();
  finishing = false;
  if (exit_hook) exit_hook(status);
  // Everything is written: the process ends without running the destructors
  // of the shared arrays (freeing memory the system takes back anyway).
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void finish(int status) {
  // A stop from inside the report itself ends the process at once.
  if (finishing) exit_status(status != 0 ? status : 1);
  finishing = true;
  // Outputs the run kept open (the auxiliary file, the script's own files)
  // are completed now: a failed write is reported and the run fails.
  if (close_kept_outputs() > 0 && status == 0) status = 1;
  unit_close(18);
  if (memory_total_report != nullptr) memory_total_report(1, "finish");
  unit_write_record(6, "Starting time                                            : " + run_context::start_stamp);
  run_context::start_stamp = dattim();
  unit_write_record(6, "Closing time                                             : " + run_context::start_stamp);
  const float used = cpu_seconds() - run_context::start_cpu;
  fmt_write(6, "(a,f10.2)", {It(std::string_view("Total CPU time [seconds]                                 : ")), It(used)});
  unit_close(6);
  exit_status(status);
}

[[noreturn]] void stop_error() { finish(1); }
// A run that reported an error and went on (the script raised STOP_ON_ERROR)
// does not end as a success: its exit status is 1 unless the script reset
// ERROR_STATUS.
[[noreturn]] void stop_normal() { finish(current_error_status() >= 1 ? 1 : 0); }

}  // namespace trv
