// A small program with planted faults, built with AddressSanitizer and
// UndefinedBehaviorSanitizer whatever the build: the input fuzzer's judgement
// of a run (tools/fuzz_inputs.py --self-test) is tried on it.  It is no part
// of the shipped program.
//
//   planted_fault heap-read   reads past the end of a heap block, then ends with status 1
//   planted_fault overflow    overflows a signed integer, then ends with status 1
//   planted_fault refuse      writes an error line and ends with status 1 (a clean refusal)
//   planted_fault error-ok    writes an error line and ends with status 0
//   planted_fault ok          ends with status 0
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Kept out of line so that the read is not folded away.
__attribute__((noinline)) int element(const int* p, int i) { return p[i]; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: planted_fault heap-read|overflow|refuse|error-ok|ok\n");
    return 2;
  }
  const char* mode = argv[1];
  if (std::strcmp(mode, "heap-read") == 0) {
    std::vector<int> v(4, 1);
    // argc is 2: index 5 of 4 elements.
    std::printf("%d\n", element(v.data(), argc + 3));
    return 1;
  }
  if (std::strcmp(mode, "overflow") == 0) {
    volatile int top = INT_MAX;
    const int sum = top + argc;
    std::printf("%d\n", sum);
    return 1;
  }
  if (std::strcmp(mode, "refuse") == 0 || std::strcmp(mode, "error-ok") == 0) {
    std::printf("planted_999E> The input cannot be used.\n");
    return std::strcmp(mode, "refuse") == 0 ? 1 : 0;
  }
  if (std::strcmp(mode, "ok") == 0) return 0;
  std::fprintf(stderr, "planted_fault: unknown mode %s\n", mode);
  return 2;
}
