// Message texts for the numeric library's tests: each number is defined only
// when the loaded message file has not defined it, so the shipped texts win.
#pragma once

#include <string>

#include "shell/messages.h"
#include "shell/top_vars.h"
#include "test_support.h"

namespace numeric_test {

inline void define_message(int number, int lev, const std::string& text) {
  namespace mt = trv::message_table;
  if (mt::level[number] != 0) return;
  mt::level[number] = lev;
  mt::start[number] = static_cast<int>(mt::pool.size()) + 1;
  mt::length[number] = static_cast<int>(text.size());
  mt::pool += text;
}

inline void ensure_numeric_messages() {
  define_message(212, 3, "Eigenvalue iteration did not converge in @I1 sweeps");
  define_message(253, 4, "Singular matrix in LU decomposition");
  define_message(254, 3, "Matrix dimensions do not match: @I1 and @I2");
  define_message(295, 3, "Unexpected eigenvalue order: @r1");
  define_message(296, 4, "Too few atom pairs for superposition: @I1");
  define_message(661, 4, "Vector too short to be made a unit vector; length: @R1");
  define_message(662, 4, "Distance RMS needs at least two points: @I1");
}

// The bootstrap variables of the error status: output control (6, five
// values 1), STOP_ON_ERROR (7) and ERROR_STATUS (8, 0).
inline void make_status_variables(int stop_on_error) {
  trv::init_var_store();
  int n = 6;
  trv::new_intvar(trv::vars::ints, n, 5);
  for (int k = 1; k <= 5; ++k) trv::ivar(6, k) = 1;
  n = 7;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(7) = stop_on_error;
  n = 8;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(8) = 0;
}

// True when `log` begins with the line that message `number` of `routine`
// with the values `args` gives.
inline bool log_starts_with_message(const std::string& log, int number, const char* routine,
                                    const trv::Msg& args = trv::Msg()) {
  return log.rfind(trv::format_message(number, routine, args) + "\n", 0) == 0;
}

// The run's exit hook and the messages of the numeric library.
inline void setup() {
  trv_test::init_run_once();
  ensure_numeric_messages();
}

// Back to a store without variables: the error status is not kept.
inline void drop_status_variables() { trv::init_var_store(); }

}  // namespace numeric_test
