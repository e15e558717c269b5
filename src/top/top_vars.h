// The TOP variable store: the numbered variables of shell/variables.h with
// their names.  Keyword parameters, declared variables, hidden loop bounds and
// the bootstrap variables all live there; this module creates the store,
// names its variables and finds them by name.
//
// Names are set through `set_var_name` (never by writing `name` directly),
// which keeps the name index of `find_top_var` right.
#pragma once

#include <string>
#include <string_view>

#include "shell/array.h"
#include "shell/variables.h"

namespace trv {

// Start-up: 64 records per list, no variables, limits 120.
void init_var_store();
// Empties the four lists (every nvars := 0) before "top.ini" defines them anew.
void reset_var_lists();

// Sets the 30-character name of variable n of a list (keeps the name index right).
void set_var_name(VarList<std::string>& l, int n, std::string_view name);
void set_var_name(VarList<int>& l, int n, std::string_view name);
void set_var_name(VarList<float>& l, int n, std::string_view name);
void set_var_name(VarList<bool>& l, int n, std::string_view name);

// First variable named `name` in the order reals, ints, strs, logs (lowest
// number first); type code TOP_NONE and `number` unchanged when there is none.
int find_top_var(std::string_view name, int& number);

// Value-count check of an assignment (messages 223 and 540); changes nothing.
void chk_top_var(int nbefore, int fixed, int nafter, std::string_view text, int mvprm, int store);

// Appends `name` to a name list with zeros in the two integer lists (223 at the limit).
void defvar(Array<std::string>& names, std::string_view name, Array<int>& a, Array<int>& b, int& n, int limit);

}  // namespace trv
