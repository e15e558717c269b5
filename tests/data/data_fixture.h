// Shared set-up of the data tests: a fresh variable store with the few TOP
// variables the sizing rules read, the messages they give, and the store
// after its first allocation.
#pragma once

#include <string>
#include <string_view>

#include "data/allocators.h"
#include "numeric_messages.h"
#include "shell/messages.h"
#include "shell/top_vars.h"
#include "test_support.h"

namespace data_test {

inline void ensure_messages() {
  numeric_test::define_message(215, 4, "Memory allocation failed for array @S1, code @I1");
  numeric_test::define_message(223, 4, "Limit @S1 exceeded: @I1 needed, @I2 allowed");
  numeric_test::define_message(224, 1, "Opening unit @I1 status @S1 access @S2 file @S3");
  numeric_test::define_message(225, 4, "File does not exist: @S1");
  numeric_test::define_message(235, 4, "Unknown or unsupported code: @I1");
  numeric_test::define_message(255, 3, "Residue type not in the residue-type library: @S1");
  numeric_test::define_message(273, 3, "Malformed residue-type record: @S1");
  numeric_test::define_message(451, 3, "Schedule step @I1 out of range; reset");
  numeric_test::define_message(452, 4, "Optimisation schedule is empty");
}

inline void set_int(int n, int nvalues, int value) {
  trv::new_intvar(trv::vars::ints, n, nvalues);
  for (int k = 1; k <= nvalues; ++k) trv::ivar(n, k) = value;
}

// A store as after start-up: output control all on with memory verbosity
// `verbosity`, STOP_ON_ERROR 2 (so an error raises ERROR_STATUS to 1 and the
// test goes on), atom model `atom_model`, every group allocated at capacity 1.
inline void fresh_store(int atom_model = 3, int verbosity = 0) {
  trv_test::init_run_once();
  ensure_messages();
  numeric_test::make_status_variables(2);
  trv::ivar(6, 5) = verbosity;
  set_int(40, 1, atom_model);
  trv::reset_capacities();
  trv::allocate_all_data(0);
}

inline int error_status() { return trv::ivar(8); }

inline int count_of(const std::string& text, std::string_view what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace data_test
