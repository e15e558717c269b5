/*
 * Keeps the four global variable lists and the standalone `codep` record, and finds variables by
 * name through a hash index from trimmed name to (type code, number). `new_var`, `grow_records`
 * and `resize_values` size the 1-based record and value arrays, growing capacity by at least a
 * fifth. `name_var` and `grow_records` keep the index in step while it is valid, or mark it
 * invalid when a change could leave a stale match. `find_top_var` then rebuilds the index lazily
 * before its next lookup. `init_var_store` must run before any other call here, since it allocates
 * the first 64 records of each list.
 */
#include "shell/top_vars.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <unordered_map>

#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace vars {
// Each list holds records 1..nvars in `dat`, whose capacity may be larger; these four lists and
// `codep` are the only storage the functions below change.
VarList<std::string> strs;
VarList<int> ints;
VarList<float> reals;
VarList<bool> logs;
}  // namespace vars
StrVar codep;

namespace {

// Name index of find_top_var: trimmed name -> (type, number) of the first match
// in the search order (reals, ints, strs, logs; lowest number first).  Kept
// up to date as names are set and lists grow; rebuilt on demand after a change
// it cannot follow (a name taken away from its match, a list that shrinks).
struct NameHash {
  using is_transparent = void;
  // `is_transparent` on this hash, together with `std::equal_to<>` in the map, lets `find` take a
  // `std::string_view` key without building a `std::string`.
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct NameIndex {
  // False means the map may be stale and must be rebuilt by `build_index` before a lookup; it
  // starts false, so the first `find_top_var` builds the index.
  bool valid = false;
  std::unordered_map<std::string, std::pair<int, int>, NameHash, std::equal_to<>> map;
};
NameIndex name_index;

void invalidate_index() { name_index.valid = false; }

template <class V>
constexpr int type_code() {
  if constexpr (std::is_same_v<V, float>) return TOP_REAL;
  else if constexpr (std::is_same_v<V, int>) return TOP_INT;
  else if constexpr (std::is_same_v<V, std::string>) return TOP_STR;
  else return TOP_LOG;
}

// Records (type, n) under its name unless an earlier variable in the search
// order holds the name already.
void index_entry(std::string_view name, int type, int n) {
  // Names are stored blank-padded to 30 characters, so they are trimmed before use as keys; a name
  // that is all blanks is never indexed.
  std::string_view key = trim(name);
  if (key.empty()) return;
  auto [it, inserted] = name_index.map.try_emplace(std::string(key), type, n);
  // Pairs compare by type first and then by number, and the type codes rise in search order (1
  // real, 2 int, 3 str, 4 log), so the smaller pair wins. Example: "X" held by int 5 (2,5) and
  // real 9 (1,9) keeps (1,9).
  if (!inserted && std::make_pair(type, n) < it->second) it->second = {type, n};
}

template <class V>
void index_list(const VarList<V>& l) {
  for (int n = 1; n <= l.nvars; ++n) index_entry(l.dat(n).name, type_code<V>(), n);
}

// Because `index_entry` keeps the smallest pair, the order of these four calls does not change the
// result; only records 1..nvars of each list are indexed.
void build_index() {
  name_index.map.clear();
  index_list(vars::reals);
  index_list(vars::ints);
  index_list(vars::strs);
  index_list(vars::logs);
  name_index.valid = true;
}

template <class V>
constexpr std::string_view val_array_name() {
  if constexpr (std::is_same_v<V, std::string>) return "vars%strs(val)";
  else if constexpr (std::is_same_v<V, int>) return "vars%ints(val)";
  else if constexpr (std::is_same_v<V, float>) return "vars%reals(val)";
  else return "vars%logs(val)";
}

template <class V>
void prepare_values(Array<V>& a) {
  if constexpr (std::is_same_v<V, std::string>) a.text_len = TOP_STR_LEN;
}

template <class V>
void grow_records(VarList<V>& l, int n, std::string_view routine) {
  // Capacity grows to at least n and at least 6/5 of the old capacity. Example: capacity 64 and n
  // 65 gives max(65, 76) = 76; at capacity 3 the fifth rounds away (3*6/5 = 3), so it grows to
  // exactly n.
  int cap = l.dat.allocated ? l.dat.extent() : 0;
  if (cap < n) realloc1(l.dat, 1, std::max(n, cap * 6 / 5), 1, routine, "vars%dat");
  const int old = l.nvars;
  l.nvars = n;
  // A shrinking list may drop the record that owns a name's entry, so the index is invalidated. A
  // growing list brings in records that may still carry names from an earlier definition, so those
  // names are added.
  if (!name_index.valid) return;
  if (n < old) invalidate_index();
  else
    for (int k = old + 1; k <= n; ++k) index_entry(l.dat(k).name, type_code<V>(), k);
}

template <class V>
void resize_values(TopVar<V>& v, int n, std::string_view routine) {
  // The text length is set before `realloc1`, so string value arrays are prepared with
  // `TOP_STR_LEN` like every other string array here.
  prepare_values(v.val);
  int cap = v.val.allocated ? v.val.extent() : 0;
  if (cap < n) realloc1(v.val, 1, std::max(n, cap * 6 / 5), 1, routine, "vars%val");
  v.nvals = n;
}

template <class V>
void new_var(VarList<V>& l, int& n, int nvalues, std::string_view routine) {
  // `n` is passed by reference, so a caller asking for the next free number (0 or less) gets the
  // chosen number back.
  if (n <= 0) n = l.nvars + 1;
  // Records of a gap in the numbering are undefined, whatever an earlier
  // definition of the lists left in them.
  const int cap = l.dat.allocated ? l.dat.extent() : 0;
  // Only gap records inside the current capacity are reset; records beyond it come from the growth
  // below. Example: nvars 3, n 7, capacity 64 resets records 4 to 6 to a default `TopVar`, which
  // has no allocated values and a blank name.
  for (int k = l.nvars + 1; k <= std::min(n - 1, cap); ++k) l.dat(k) = TopVar<V>();
  // The max keeps nvars unchanged when an existing lower-numbered variable is redefined, so no
  // later records are dropped.
  grow_records(l, std::max(l.nvars, n), routine);
  TopVar<V>& r = l.dat(n);
  // Whatever values the record held are discarded, and a fresh array of exactly `nvals` entries is
  // allocated below; the name is left as it was.
  r.val.data.release();
  r.val.allocated = false;
  // A positive count fixes the number of values; otherwise the variable starts with one unfixed
  // value.
  if (nvalues > 0) { r.fixed = 1; r.nvals = nvalues; }
  else { r.fixed = 0; r.nvals = 1; }
  prepare_values(r.val);
  realloc1(r.val, 1, r.nvals, 0, routine, val_array_name<V>());
}

template <class V>
Array<V> get_vals(const TopVar<V>& v, int lo, int hi) {
  Array<V> out;
  prepare_values(out);
  // When hi < lo the result is an empty, unallocated array.
  if (hi < lo) return out;
  realloc1(out, 1, hi - lo + 1, 0, "get_vals", "values");
  for (int k = lo; k <= hi; ++k) out(k - lo + 1) = v.val(k);
  return out;
}

template <class V>
void set_vals(TopVar<V>& v, int lo, int hi, const V* x, std::string_view routine) {
  // `nvals` is raised to `hi` only when `hi` exceeds it, so writing inside the current values
  // never shrinks the count.
  if (hi > v.nvals) resize_values(v, hi, routine);
  for (int k = lo; k <= hi; ++k) v.val(k) = x[k - lo];
}

template <class V>
void name_var(VarList<V>& l, int n, std::string_view name) {
  std::string& slot = l.dat(n).name;
  // Only records within nvars are in the index. The old name's entry is invalidated only when it
  // points at this very variable, because an entry owned by another variable stays correct.
  if (name_index.valid && n <= l.nvars) {
    std::string_view old = trim(slot);
    auto it = old.empty() ? name_index.map.end() : name_index.map.find(old);
    if (it != name_index.map.end() && it->second == std::make_pair(type_code<V>(), n)) invalidate_index();
  }
  // The name is cut or blank-padded to 30 characters, the same width `find_top_var` accepts.
  slot = fixed_len(name, TOP_NAME_LEN);
  if (name_index.valid && n <= l.nvars) index_entry(slot, type_code<V>(), n);
}

}  // namespace

// Each list's previous array is replaced, and the index is marked invalid, so the next lookup
// rebuilds it over the empty lists.
void init_var_store() {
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
  codep.nvals = 1;
  invalidate_index();
}

// Records and their values stay allocated, and only the counts drop to zero. An empty, valid index
// is then exact, because no variable is left to be found.
void reset_var_lists() {
  vars::strs.nvars = vars::ints.nvars = vars::reals.nvars = vars::logs.nvars = 0;
  name_index.map.clear();
  name_index.valid = true;
}

void new_strvar(VarList<std::string>& l, int& n, int m) { new_var(l, n, m, "new_strvar"); }
void new_intvar(VarList<int>& l, int& n, int m) { new_var(l, n, m, "new_intvar"); }
void new_realvar(VarList<float>& l, int& n, int m) { new_var(l, n, m, "new_realvar"); }
void new_logvar(VarList<bool>& l, int& n, int m) { new_var(l, n, m, "new_logvar"); }

void grow_strvars(VarList<std::string>& l, int n, std::string_view r) { grow_records(l, n, r); }
void grow_intvars(VarList<int>& l, int n, std::string_view r) { grow_records(l, n, r); }
void grow_realvars(VarList<float>& l, int n, std::string_view r) { grow_records(l, n, r); }
void grow_logvars(VarList<bool>& l, int n, std::string_view r) { grow_records(l, n, r); }

void resize_strvals(StrVar& v, int n, std::string_view r) { resize_values(v, n, r); }
void resize_intvals(IntVar& v, int n, std::string_view r) { resize_values(v, n, r); }
void resize_realvals(RealVar& v, int n, std::string_view r) { resize_values(v, n, r); }
void resize_logvals(LogVar& v, int n, std::string_view r) { resize_values(v, n, r); }

Array<std::string> get_strvals(const StrVar& v, int lo, int hi) { return get_vals(v, lo, hi); }
Array<int> get_intvals(const IntVar& v, int lo, int hi) { return get_vals(v, lo, hi); }
Array<float> get_realvals(const RealVar& v, int lo, int hi) { return get_vals(v, lo, hi); }
Array<bool> get_logvals(const LogVar& v, int lo, int hi) { return get_vals(v, lo, hi); }

void set_strval(StrVar& v, int k, std::string_view x, std::string_view r) {
  if (k > v.nvals) resize_values(v, k, r);
  v.val(k) = fixed_len(x, TOP_STR_LEN);
}
void set_intval(IntVar& v, int k, int x, std::string_view r) {
  if (k > v.nvals) resize_values(v, k, r);
  v.val(k) = x;
}
void set_realval(RealVar& v, int k, float x, std::string_view r) {
  if (k > v.nvals) resize_values(v, k, r);
  v.val(k) = x;
}
void set_logval(LogVar& v, int k, bool x, std::string_view r) {
  if (k > v.nvals) resize_values(v, k, r);
  v.val(k) = x;
}

void set_strvals(StrVar& v, int lo, int hi, const std::string* x, std::string_view r) {
  if (hi > v.nvals) resize_values(v, hi, r);
  for (int k = lo; k <= hi; ++k) v.val(k) = fixed_len(x[k - lo], TOP_STR_LEN);
}
void set_intvals(IntVar& v, int lo, int hi, const int* x, std::string_view r) { set_vals(v, lo, hi, x, r); }
void set_realvals(RealVar& v, int lo, int hi, const float* x, std::string_view r) { set_vals(v, lo, hi, x, r); }
void set_logvals(LogVar& v, int lo, int hi, const bool* x, std::string_view r) { set_vals(v, lo, hi, x, r); }

void set_var_name(VarList<std::string>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<int>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<float>& l, int n, std::string_view name) { name_var(l, n, name); }
void set_var_name(VarList<bool>& l, int n, std::string_view name) { name_var(l, n, name); }

int find_top_var(std::string_view name, int& number) {
  // Stored names are 30 characters wide, so a longer name can match only if everything after
  // character 30 is blank.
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
  // The check is >=, so a value count equal to the limit is already reported. Example: nafter 120
  // with mvprm 120 gives message 223.
  if (nafter >= mvprm) wrtmsg(223, "chk_top_var", Msg().I(1, nafter).I(2, mvprm).S(1, "MVPRM"));
  // Message 540, at severity 0, is written only when the variable has a fixed count, the value is
  // stored, and the count changed.
  if (fixed == 1 && store == 1 && nafter != nbefore)
    wrtmsg(540, "chk_top_var", Msg().sev(0).I(1, nbefore).I(2, nafter).S(1, text));
}

void defvar(Array<std::string>& names, std::string_view name, Array<int>& a, Array<int>& b, int& n, int limit) {
  // At the limit, message 223 is written and nothing is appended; `n` and the three arrays stay as
  // they were.
  if (n + 1 > limit) {
    wrtmsg(223, "defvar", Msg().I(1, n + 1).I(2, limit).S(1, "MPRM"));
    return;
  }
  ++n;
  // A list with a set text length gets names padded or cut to that width; otherwise the name keeps
  // its own length.
  names(n) = fixed_len(name, names.text_len > 0 ? static_cast<size_t>(names.text_len) : name.size());
  a(n) = 0;
  b(n) = 0;
}

namespace {
template <class V>
bool var_defined(const VarList<V>& l, int n, int k) {
  if (n < 1 || n > l.nvars) return false;
  const TopVar<V>& v = l.dat(n);
  return v.val.allocated && k >= 1 && k <= v.nvals && k <= v.val.extent();
}
}  // namespace

bool int_var_defined(int n, int k) { return var_defined(vars::ints, n, k); }
bool real_var_defined(int n, int k) { return var_defined(vars::reals, n, k); }
bool str_var_defined(int n, int k) { return var_defined(vars::strs, n, k); }
bool log_var_defined(int n, int k) { return var_defined(vars::logs, n, k); }

// The value is read through `ivar` only after the check, so a missing variable or a short value
// list yields the fallback instead of an out-of-range access.
int int_value_or(int n, int k, int fallback) { return int_var_defined(n, k) ? ivar(n, k) : fallback; }
float real_value_or(int n, int k, float fallback) { return real_var_defined(n, k) ? rvar(n, k) : fallback; }
bool log_value_or(int n, int k, bool fallback) { return log_var_defined(n, k) ? lvar(n, k) : fallback; }
std::string str_value_or_blank(int n, int k) {
  // The fallback is 150 blanks, the same width as a stored string value.
  return str_var_defined(n, k) ? svar(n, k) : std::string(TOP_STR_LEN, ' ');
}

}  // namespace trv
