// The single end of a run.
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "shell/array.h"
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
// Memory given back when an allocation fails, so that the failure can still
// be reported and the log completed.
void* reserve = nullptr;
constexpr size_t RESERVE_BYTES = size_t(1) << 20;
MemoryTotalReport memory_total_report = nullptr;
bool finishing = false;
}  // namespace

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

namespace {

// An exception nothing caught: an allocation that failed (a request beyond
// what the system gives, or beyond what a container can hold) is a numbered
// message and the normal end of a failed run; anything else aborts as before.
[[noreturn]] void on_terminate() {
  std::string_view what;
  bool memory = false;
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc& x) {
      memory = true;
      what = x.what();
    } catch (const std::length_error& x) {
      memory = true;
      what = x.what();
    } catch (...) {
    }
  }
  if (!memory) std::abort();
  std::free(reserve);
  reserve = nullptr;
  std::set_terminate(std::abort);  // a failure while reporting this one ends at once
  wrtmsg(828, "run", Msg().S(1, what));
  finish(1);
}

}  // namespace

void handle_allocation_failures() {
  if (!reserve) reserve = std::malloc(RESERVE_BYTES);
  std::set_terminate(on_terminate);
  // The shared arrays never hold more than three quarters of the machine's
  // memory: beyond it a run would page, or be killed, instead of failing.
  const int64_t memory = physical_memory_bytes();
  if (memory > 0) array_bytes_limit = static_cast<size_t>(memory / 4 * 3);
}
void set_memory_total_report(MemoryTotalReport report) { memory_total_report = report; }

[[noreturn]] void exit_status(int status) {
  // Outputs still being written: the script's own files are completed, a
  // writer's half-written file is dropped (its target stays as it was).
  unit_end_outputs();
  unit_flush_all();
  // A log that could not be written whole is a failed run: said where it
  // can still be read.
  std::string what;
  if (const int err = unit_close_log(what); err != 0) {
    const std::string line = format_message(827, "finish", Msg().S(1, what).S(2, std::strerror(err)));
    std::fprintf(stderr, "%s\n", line.c_str());
    if (status == 0) status = 1;
  }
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
  exit_status(status);
}

[[noreturn]] void stop_error() { finish(1); }
// A run that reported an error and went on (the script raised STOP_ON_ERROR)
// does not end as a success: its exit status is 1 unless the script reset
// ERROR_STATUS.
[[noreturn]] void stop_normal() { finish(current_error_status() >= 1 ? 1 : 0); }

}  // namespace trv
