#include "shell/platform.h"

#include <spawn.h>
#include <sys/times.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace trv {

float cpu_seconds() {
  struct tms t;
  times(&t);
  const long tick = sysconf(_SC_CLK_TCK);
  return static_cast<float>(static_cast<double>(t.tms_utime + t.tms_stime) / static_cast<double>(tick > 0 ? tick : 100));
}

std::string compile_date() {
  std::string s = TRV_BUILD_STAMP;
  s.resize(30, ' ');
  return s;
}

bool split_argv(std::string_view text, std::vector<std::string>& words) {
  words.clear();
  try {
    size_t start = 0;
    for (;;) {
      size_t blank = text.find(' ', start);
      words.emplace_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
      if (blank == std::string_view::npos) break;
      start = blank + 1;
    }
  } catch (const std::bad_alloc&) {
    words.clear();
    return false;
  }
  return true;
}

int run_command_output(std::string_view command, std::string& buffer, size_t buffer_len) {
  buffer.assign(buffer_len, ' ');
  std::vector<std::string> words;
  std::vector<char*> argv;
  if (!split_argv(command, words)) return 3;
  try {
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return 3;
  }
  int fd[2];
  if (pipe(fd) != 0) return 1;
  // The child is started without copying this process's page tables (a
  // copied table makes every later write to a page a fault, which costs much
  // more than the child itself): the child's standard output becomes the
  // pipe's write end, then the program named by the first word is run from
  // the search path.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    close(fd[0]);
    close(fd[1]);
    return 2;
  }
  posix_spawn_file_actions_addclose(&actions, fd[0]);
  if (fd[1] != STDOUT_FILENO) {
    posix_spawn_file_actions_adddup2(&actions, fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fd[1]);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    close(fd[0]);
    close(fd[1]);
    // A program that cannot be run is a failed command; no process at all
    // is a failed start.
    return (rc == EAGAIN || rc == ENOMEM) ? 2 : 4;
  }
  close(fd[1]);
  // Read to the end of the output; keep what fits in the buffer.
  size_t used = 0;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && used < buffer_len; ++i) buffer[used++] = chunk[i];
  }
  // The first line only: blank from the first line feed, then from the first
  // carriage return, to the end.
  size_t lf = buffer.find('\n');
  if (lf != std::string::npos) buffer.replace(lf, std::string::npos, buffer_len - lf, ' ');
  size_t cr = buffer.find('\r');
  if (cr != std::string::npos) buffer.replace(cr, std::string::npos, buffer_len - cr, ' ');
  int wstatus = 0;
  pid_t w;
  do {
    w = waitpid(pid, &wstatus, 0);
  } while (w < 0 && errno == EINTR);
  close(fd[0]);
  if (w < 0 || wstatus != 0) return 4;
  return 0;
}

int run_command_output_entry(std::string_view command, std::string& buffer, size_t buffer_len) {
  return run_command_output(command, buffer, buffer_len);
}

}  // namespace trv
