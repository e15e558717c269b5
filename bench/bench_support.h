// Set-up shared by the benchmarks: a started run whose log goes nowhere.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "program/main_program.h"
#include "shell/units.h"

namespace trv_bench {

// The run's start-up (library list, shipped messages, bootstrap variables)
// once, with unit 6 connected to /dev/null.
inline void start_quiet_run() {
  static bool done = false;
  if (done) return;
  done = true;
  trv::trevanix_init();
  trv::unit_open(6, "/dev/null", trv::UnitStatus::Replace, trv::UnitAccess::Sequential, true);
}

// Processor seconds of a resource report: user and system, or user only.
inline double rusage_seconds(const rusage& u, bool with_system = true) {
  const double user = static_cast<double>(u.ru_utime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec);
  const double sys = static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec);
  return with_system ? user + sys : user;
}

// Processor seconds so far of this process (RUSAGE_SELF) or of its finished
// children (RUSAGE_CHILDREN).
inline double cpu_seconds(int who, bool with_system = true) {
  rusage u{};
  getrusage(who, &u);
  return rusage_seconds(u, with_system);
}

inline double children_cpu_seconds(bool with_system = true) { return cpu_seconds(RUSAGE_CHILDREN, with_system); }

// Runs a program (argv[0]: a path, or a name on the search path) in `dir`,
// with `settings` ("NAME=value") added to the environment and its output
// discarded; no shell is involved, so the figures are the program's alone.
// Returns its wait status (-1 when it could not be started); `cpu_s` gets the
// processor seconds (user and system) of the program and of the children it
// waited for, `peak_kb` the largest resident size among them.
inline int run_program(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                       const std::vector<std::string>& settings, double& cpu_s, long& peak_kb) {
  cpu_s = 0.0;
  peak_kb = 0;
  if (argv.empty()) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::error_code ec;
  const std::filesystem::path back = std::filesystem::current_path(ec);
  std::filesystem::current_path(dir, ec);
  pid_t pid = -1;
  const int rc = ec ? ENOENT : posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  std::filesystem::current_path(back, ec);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage u{};
  while (wait4(pid, &status, 0, &u) < 0)
    if (errno != EINTR) return -1;
  cpu_s = rusage_seconds(u);
  peak_kb = u.ru_maxrss;
  return status;
}

// Peak resident size of this process so far, in kB.
inline long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace trv_bench
