// The command action frame.
#include "commands/action_frame.h"

#include "shell/files.h"
#include "top/top_program.h"
#include "top/top_vars.h"

namespace trv {

bool command_used(Command command) {
  const int code = static_cast<int>(command);
  const Array<int>& used = command_table::used;
  // An unallocated table, or a code outside its bounds, counts as not used.
  if (!used.allocated || code < used.lbound() || code > used.ubound()) return false;
  return used(code) != 0;
}

// Gives 0 when the fifth value of OUTPUT_CONTROL is not defined.
int memory_verbosity() { return int_var_defined(var::OUTPUT_CONTROL, 5) ? ivar(var::OUTPUT_CONTROL, 5) : 0; }

std::string generate_name(TopVarId<std::string> name_var, std::string_view type_code) {
  std::string name = svar(name_var);
  // gennam2 rewrites `name` in place, and the result is stored back into value 1 so that later
  // reads of the variable see it.
  gennam2(svar(var::FILE_NAME_ROOT), svar(var::FILE_IDENTIFIER), type_code, ivar(var::ID1), ivar(var::ID2), name,
          svar(var::FILE_EXTENSION));
  set_strval(top_var(name_var), 1, name, "generate_name");
  return name;
}

std::string make_output_name(TopVarId<std::string> name_var, std::string_view type_code) {
  std::string name = generate_name(name_var, type_code);
  // The variable is stored twice: first with the generated name, then with that name joined to the
  // output directory.
  addpath(svar(var::OUTPUT_DIRECTORY), name);
  set_strval(top_var(name_var), 1, name, "make_output_name");
  return name;
}

std::string find_input_name(TopVarId<std::string> name_var, std::string_view type_code, std::string_view extensions) {
  const std::string name = generate_name(name_var, type_code);
  int notfound = 0, compressed = 0;
  // The notfound and compressed results of the search are not examined here.
  const std::string found = fullfn(svar(var::INPUT_DIRECTORIES), name, extensions, notfound, compressed, 1, 0);
  set_strval(top_var(name_var), 1, found, "find_input_name");
  return found;
}

}  // namespace trv
