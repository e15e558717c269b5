#include "shell/platform.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/times.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trv {

float cpu_seconds() {
  struct tms t;
  times(&t);
  const long tick = sysconf(_SC_CLK_TCK);
  return static_cast<float>(static_cast<double>(t.tms_utime + t.tms_stime) / static_cast<double>(tick > 0 ? tick : 100));
}

int64_t physical_memory_bytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && size > 0) return static_cast<int64_t>(pages) * static_cast<int64_t>(size);
#endif
  return 0;
}

// Written at configure time into a generated source of the build tree.
extern const char build_stamp[];

std::string compile_date() {
  std::string s = build_stamp;
  s.resize(30, ' ');
  return s;
}

// A first touch of a fresh 4 KB page costs a fault, some 10 us on a virtual
// machine; a run of the program touches a few megabytes of fresh heap in its
// first milliseconds (the shared arrays are sized at start-up and again for
// each command), and those faults were a third of the CPU time of a short run.
// On a 2 MB page advised for huge pages one fault maps (and clears) the whole
// of it, but only while nothing in those 2 MB has been touched.  So the break
// is first moved to one page below a 2 MB boundary (the skipped addresses are
// never touched, so they cost no memory), then one allocation of the reserve
// makes the allocator grow the heap from there: its bookkeeping goes into that
// page and just past the block, and the whole 2 MB pages in between, still
// untouched, are advised.  The block goes back to the heap's free top, which
// trimming keeps; blocks of 1 MB and more come from mappings of their own, so
// that large arrays still go back to the system when they are released.
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define TRV_PREPARE_HEAP 1
namespace {
// The heap's first free top, taken and never used (see below).  Volatile, or
// the compiler drops the allocation.
void* volatile kept_heap_top = nullptr;
}  // namespace
#endif

void prepare_heap() {
#if defined(TRV_PREPARE_HEAP)
  constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
  constexpr size_t HEAP_RESERVE = size_t(8) << 20;
  static bool done = false;
  if (done) return;
  done = true;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0 || HUGE_PAGE % static_cast<uintptr_t>(page_size) != 0) return;
  const uintptr_t page = static_cast<uintptr_t>(page_size);
  void* const failed = reinterpret_cast<void*>(-1);
  // What is left of the heap the C library and the static constructors began
  // (its free top) would otherwise go back to the allocator's free lists once
  // the break moves, and the first small blocks after start-up would come
  // from there, touching one fresh small page after another.  It is taken
  // here once and kept: its pages are never touched, so it costs no memory.
  const size_t old_top = mallinfo2().keepcost;
  constexpr size_t KEEP = 64;  // the rest, which the allocator needs to split the top
  if (old_top > KEEP + page) kept_heap_top = std::malloc(old_top - KEEP);
  char* const brk0 = static_cast<char*>(sbrk(0));
  if (brk0 == failed) return;
  const uintptr_t b = reinterpret_cast<uintptr_t>(brk0);
  const uintptr_t below = (b + page + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE - page;
  if (below != b && sbrk(static_cast<intptr_t>(below - b)) == failed) return;
  char* const start = brk0 + (below - b) + page;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * HEAP_RESERVE));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * HEAP_RESERVE));
  // Held in a volatile object, or the compiler drops the pair.
  char* volatile block = static_cast<char*>(std::malloc(HEAP_RESERVE));
  char* const past = block;
  std::free(block);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  if (past == nullptr || past < start - page || past >= start) return;  // not where the break was left
  const uintptr_t len = static_cast<uintptr_t>(past + HEAP_RESERVE - start) / HUGE_PAGE * HUGE_PAGE;
  if (len > 0) (void)madvise(start, len, MADV_HUGEPAGE);
#endif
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

std::string host_description() {
  struct utsname u;
  if (uname(&u) != 0) return "";
  return std::string(u.sysname) + ' ' + u.nodename + ' ' + u.release + ' ' + u.machine;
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
