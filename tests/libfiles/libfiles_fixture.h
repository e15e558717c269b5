// Shared set-up of the library-reader tests: a small TOP variable store
// (output control on, STOP_ON_ERROR 2 so that an error only raises
// ERROR_STATUS), the shipped residue-type library and scratch files.
#pragma once

#include <string>

#include "top/top_vars.h"
#include "test_support.h"

namespace libfiles_test {

// Messages on (but the fifth output-control value), STOP_ON_ERROR 2,
// ERROR_STATUS 0, the residue types loaded.
inline void fresh_run(int stop_on_error = 2) {
  trv_test::fresh_status(stop_on_error);
  trv::ivar(trv::var::OUTPUT_CONTROL, 5) = 0;
  trv_test::read_residue_types();
}

// A scratch file with the given text; returns its path.
inline std::string scratch(const std::string& name, const std::string& text) {
  const std::string path = trv_test::temp_dir("libfiles_" + name) + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

}  // namespace libfiles_test
