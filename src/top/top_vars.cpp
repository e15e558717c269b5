#include "top/top_vars.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <unordered_map>

#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Name index of find_top_var: trimmed name -> (type, number) of the first match
// in the search order (reals, ints, strs, logs; lowest number first).  Kept
// up to date as names are set and lists grow; rebuilt on demand after a change
// it cannot follow (a name taken away from its match, a list that shrinks).
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct NameIndex {
  bool valid = false;
  std::unordered_map<std::string, std::pair<int, int>, NameHash, std::equal_to<>> map;
};
NameIndex name_index;

void invalidate_index() { name_index.valid = false; }

// Records (type, n) under its name unless an earlier variable in the search
// order holds the name already.
void index_entry(std::string_view name, int type, int n) {
  std::string_view key = trim(name);
  if (key.empty()) return;
  auto [it, inserted] = name_index.map.try_emplace(std::string(key), type, n);
  if (!inserted && std::make_pair(type, n) < it->second) it->second = {type, n};
}

template <class V>
void index_list(const VarList<V>& l) {
  for (int n = 1; n <= l.nvars; ++n) index_entry(l.dat(n).name, top_type_code<V>(), n);
}

void build_index() {
  name_index.map.clear();
  index_list(vars::reals);
  index_list(vars::ints);
  index_list(vars::strs);
  index_list(vars::logs);
  name_index.valid = true;
}

template <class V>
void name_var(VarList<V>& l, int n, std::string_view name) {
  std::string& slot = l.dat(n).name;
  if (name_index.valid && n <= l.nvars) {
    std::string_view old = trim(slot);
    auto it = old.empty() ? name_index.map.end() : name_index.map.find(old);
    if (it != name_index.map.end() && it->second == std::make_pair(top_type_code<V>(), n)) invalidate_index();
  }
  slot = fixed_len(name, TOP_NAME_LEN);
  if (name_index.valid && n <= l.nvars) index_entry(slot, top_type_code<V>(), n);
}

// Follows the lists as they grow (new records join the index in order) or
// shrink (the index is rebuilt on the next search).
void on_list_change(int type, int old_n, int new_n) {
  if (!name_index.valid) return;
  if (new_n < old_n) {
    invalidate_index();
    return;
  }
  for (int k = old_n + 1; k <= new_n; ++k) {
    const std::string* name = nullptr;
    switch (type) {
      case TOP_REAL: name = &vars::reals.dat(k).name; break;
      case TOP_INT: name = &vars::ints.dat(k).name; break;
      case TOP_STR: name = &vars::strs.dat(k).name; break;
      default: name = &vars::logs.dat(k).name; break;
    }
    index_entry(*name, type, k);
  }
}

[[maybe_unused]] const bool observer_connected = (set_variable_list_observer(&on_list_change), true);

}  // namespace

void init_var_store() {
  set_variable_list_observer(&on_list_change);
  vars::strs.dat = {};
  realloc1(vars::strs.dat, 1, 64, 0, "trevanix_init", "vars%strs%dat");
  vars::strs.nvars = 0;
  vars::strs.mvprm = 120;
  vars::ints.dat = {};
  realloc1(vars::ints.dat, 1, 64, 0, "trevanix_init", "vars%ints%dat");
  vars::reals.dat = {};
  realloc1(vars::reals.dat, 1, 64, 0, "trevanix_init", "vars%reals%dat");
  vars::logs.dat = {};
  realloc1(vars::logs.dat, 1, 64, 0, "trevanix_init", "vars%logs%dat");
  vars::ints.nvars = vars::reals.nvars = vars::logs.nvars = 0;
  vars::ints.mvprm = vars::reals.mvprm = vars::logs.mvprm = 120;
  codep = StrVar();
  codep.val.text_len = TOP_STR_LEN;
  realloc1(codep.val, 1, 1, 0, "trevanix_init", "codep");
  codep.nvals = 0;  // no database until the first read
  invalidate_index();
}

void reset_var_lists() {
  vars::strs.nvars = vars::ints.nvars = vars::reals.nvars = vars::logs.nvars = 0;
  name_index.map.clear();
  name_index.valid = true;
}

void set_var_name(VarList<std::string>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<int>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<float>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<bool>& l, int n, std::string_view name) { name_var(l, n, name); }

int find_top_var(std::string_view name, int& number) {
  if (name.size() > TOP_NAME_LEN && !trim(name.substr(TOP_NAME_LEN)).empty()) return TOP_NONE;
  std::string_view key = trim(name);
  if (key.empty()) return TOP_NONE;
  if (!name_index.valid) build_index();
  auto it = name_index.map.find(key);
  if (it != name_index.map.end()) {
    number = it->second.second;
    return it->second.first;
  }
  return TOP_NONE;
}

void chk_top_var(int nbefore, int fixed, int nafter, std::string_view text, int mvprm, int store) {
  if (nafter >= mvprm) wrtmsg(223, "chk_top_var", Msg().I(1, nafter).I(2, mvprm).S(1, "MVPRM"));
  if (fixed == 1 && store == 1 && nafter != nbefore)
    wrtmsg(540, "chk_top_var", Msg().sev(0).I(1, nbefore).I(2, nafter).S(1, text));
}

void defvar(Array<std::string>& names, std::string_view name, Array<int>& a, Array<int>& b, int& n, int limit) {
  if (n + 1 > limit) {
    wrtmsg(223, "defvar", Msg().I(1, n + 1).I(2, limit).S(1, "MPRM"));
    return;
  }
  ++n;
  names(n) = fixed_len(name, names.text_len > 0 ? static_cast<size_t>(names.text_len) : name.size());
  a(n) = 0;
  b(n) = 0;
}

}  // namespace trv
