// Shared set-up of the library-reader tests: the shipped messages, a small
// TOP variable store (output control on, STOP_ON_ERROR 2 so that an error only
// raises ERROR_STATUS), the shipped residue-type library, scratch files and a
// counter of messages in the captured log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "libfiles/restyp_reader.h"
#include "shell/messages.h"
#include "shell/top_vars.h"
#include "test_support.h"

namespace libfiles_test {

inline void set_ints(int n, std::initializer_list<int> values) {
  trv::new_intvar(trv::vars::ints, n, static_cast<int>(values.size()));
  int k = 1;
  for (int v : values) trv::ivar(n, k++) = v;
}

inline void set_str(int n, const std::string& value) {
  trv::new_strvar(trv::vars::strs, n, 1);
  trv::set_strval(trv::vars::strs.dat(n), 1, value, "test");
}

// The residue-type library shipped in lib/.
inline std::string restyp_file() {
  for (const char* name : {"residue_types.lib", "restyp.lib"}) {
    std::string p = std::string(TRV_SOURCE_DIR) + "/lib/" + name;
    if (std::filesystem::exists(p)) return p;
  }
  return std::string(TRV_SOURCE_DIR) + "/lib/residue_types.lib";
}

inline std::string lib_file(const std::string& name) { return std::string(TRV_SOURCE_DIR) + "/lib/" + name; }

// Messages on, STOP_ON_ERROR 2, ERROR_STATUS 0, the residue types loaded.
inline void fresh_run(int stop_on_error = 2) {
  trv_test::init_run_once();
  trv::init_var_store();
  set_ints(6, {1, 1, 1, 1, 0});
  set_ints(7, {stop_on_error});
  set_ints(8, {0});
  trv_test::capture_log();
  trv::read_restyp_lib(11, restyp_file());
  trv_test::take_log();
}

inline int error_status() { return trv::ivar(8); }

// A scratch file with the given text; returns its path.
inline std::string scratch(const std::string& name, const std::string& text) {
  const std::string path = trv_test::temp_dir("libfiles_" + name) + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

// Number of lines of message n in a captured log.
inline int count_msg(const std::string& log, int n) {
  std::string num = std::to_string(n);
  while (num.size() < 4) num.insert(num.begin(), '_');
  int count = 0;
  for (const char* marker : {"_> ", "W> ", "E> "}) {
    const std::string what = num + marker;
    for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++count;
  }
  return count;
}

// Runs f with the log captured; returns the log.
template <class F>
std::string logged(F&& f) {
  trv_test::capture_log();
  f();
  return trv_test::take_log();
}

}  // namespace libfiles_test
