// Internals shared by the two dynamic-programming routines: the suboptimal
// report, the list filler of the tracebacks and the traceback on byte moves.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trv::dp_detail {

// Move byte of one cell of `align_lingp`.
constexpr uint8_t MOVE_DIAG = 0;
constexpr uint8_t MOVE_VERT = 1;
constexpr uint8_t MOVE_HORZ = 2;
constexpr uint8_t MOVE_START = 3;     // local-alignment start
constexpr uint8_t MOVE_CHOICE = 3;    // mask of the choice
constexpr uint8_t MOVE_P_OPEN = 4;    // the vertical gap of this cell opens here
constexpr uint8_t MOVE_Q_OPEN = 8;    // the horizontal gap of this cell opens here

// Appends one position to the lists being filled from the end.  False after
// message 252 (the capacity reached; the error status is raised).
struct ListFill {
  std::vector<int>& l1;
  std::vector<int>& l2;
  int& length;
  int capacity;
  const char* routine;
  bool push(int a, int b);
  void reverse();
};

// The suboptimal-alignment report of one pass: log line (and, in pass 1,
// the heading), file lines; `x` holds the accumulated penalty of every
// aligned pair in list order.
struct SuboptReport {
  const char* routine = "";
  const char* file_name = "";
  std::string_view out_dir;
  int unit = 14;
  bool open = false;
};
void subopt_pass(SuboptReport& rep, int pass, const std::vector<int>& list1, const std::vector<int>& list2,
                 int length, float score, const std::vector<float>& x, float subopt_offset);
void subopt_close(SuboptReport& rep);
// True when `offset` is within `offset_bound(m, n)`; otherwise message 873
// from `routine`, the error status raised, and an empty alignment (the lists
// cleared, `length` 0).
bool offset_within_bound(int m, int n, float offset, const char* routine, std::vector<int>& list1,
                         std::vector<int>& list2, int& length);
// A band that leaves the end cell unreachable: message 250 from the report's
// routine, error status, an empty alignment, the report closed.
void no_path_to_end(SuboptReport& rep, std::vector<int>& list1, std::vector<int>& list2, int& length);

}  // namespace trv::dp_detail
