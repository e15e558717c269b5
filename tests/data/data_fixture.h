// Shared set-up of the data tests: a fresh variable store with the few TOP
// variables the sizing rules read, and the store after its first allocation.
#pragma once

#include <string>
#include <string_view>

#include "data/allocators.h"
#include "top/top_vars.h"
#include "test_support.h"

namespace data_test {

// A store as after start-up: output control all on with memory verbosity
// `verbosity`, STOP_ON_ERROR 2 (so an error raises ERROR_STATUS to 1 and the
// test goes on), atom model `atom_model`, every group allocated at capacity 1.
inline void fresh_store(int atom_model = 3, int verbosity = 0) {
  trv_test::init_run_once();
  trv_test::make_status_variables(2);
  trv::ivar(trv::var::OUTPUT_CONTROL, 5) = verbosity;
  trv_test::set_int_var(40, {atom_model});
  trv::reset_capacities();
  trv::allocate_all_data(0);
}

inline int count_of(const std::string& text, std::string_view what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace data_test
