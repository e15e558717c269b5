/*
 * Holds the four global variable lists and implements, once as templates over the value type, the
 * creation, growth, resizing, reading and writing of numbered records and their 1-based values.
 * The typed functions below only pick a template and pass the routine name that realloc1 receives.
 * Record counts change only through grow_records, which reports each change to the observer so the
 * name index of top/ stays in step. Capacity grows ahead of the counts, so the defined checks test
 * both the count and the allocated extent before a value is read.
 */
#include "shell/variables.h"

#include <algorithm>
#include <type_traits>

#include "shell/alloc.h"
#include "shell/strings.h"

namespace trv {

namespace vars {
VarList<std::string> strs;
VarList<int> ints;
VarList<float> reals;
VarList<bool> logs;
}  // namespace vars
StrVar codep;

namespace {

// Null until set_variable_list_observer installs one; grow_records calls it whenever a list's
// record count changes.
VariableListObserver list_observer = nullptr;

template <class V>
constexpr std::string_view val_array_name() {
  if constexpr (std::is_same_v<V, std::string>) return "vars%strs(val)";
  else if constexpr (std::is_same_v<V, int>) return "vars%ints(val)";
  else if constexpr (std::is_same_v<V, float>) return "vars%reals(val)";
  else return "vars%logs(val)";
}

template <class V>
void prepare_values(Array<V>& a) {
  // Only string arrays get a text length (TOP_STR_LEN), set before every allocation of their
  // values; other types need nothing.
  if constexpr (std::is_same_v<V, std::string>) a.text_len = TOP_STR_LEN;
}

template <class V>
void grow_records(VarList<V>& l, int n, std::string_view routine) {
  int cap = l.dat.allocated ? l.dat.extent() : 0;
  // Grows to the larger of n and six fifths of the current capacity: with 100 records and n = 101
  // the capacity becomes 120, so records added one by one rarely reallocate. An empty list gets
  // exactly n.
  if (cap < n) realloc1(l.dat, 1, std::max(n, cap * 6 / 5), 1, routine, "vars%dat");
  const int old = l.nvars;
  l.nvars = n;
  // A smaller n lowers nvars without freeing capacity; the observer hears of growth and shrinking
  // alike, but not of a call that leaves the count unchanged.
  if (list_observer != nullptr && n != old) list_observer(top_type_code<V>(), old, n);
}

template <class V>
void resize_values(TopVar<V>& v, int n, std::string_view routine) {
  prepare_values(v.val);
  int cap = v.val.allocated ? v.val.extent() : 0;
  if (cap < n) realloc1(v.val, 1, std::max(n, cap * 6 / 5), 1, routine, "vars%val");
  v.nvals = n;
}

template <class V>
void new_var(VarList<V>& l, int& n, int nvalues, std::string_view routine) {
  // A number of zero or less picks the next free number, written back through the reference.
  if (n <= 0) n = l.nvars + 1;
  // Records of a gap in the numbering are undefined, whatever an earlier
  // definition of the lists left in them.
  const int cap = l.dat.allocated ? l.dat.extent() : 0;
  // Only gap records already inside the capacity are reset. With nvars 3, n 7 and capacity 5,
  // records 4 and 5 are reset and 6 comes fresh from the growth.
  for (int k = l.nvars + 1; k <= std::min(n - 1, cap); ++k) l.dat(k) = TopVar<V>();
  // The max keeps nvars from shrinking when n redefines an existing record.
  grow_records(l, std::max(l.nvars, n), routine);
  TopVar<V>& r = l.dat(n);
  // The record's old values are dropped so that realloc1 below starts from an empty array; the
  // name stays as it was.
  r.val.data.release();
  r.val.allocated = false;
  if (nvalues > 0) { r.fixed = 1; r.nvals = nvalues; }
  else { r.fixed = 0; r.nvals = 1; }
  prepare_values(r.val);
  realloc1(r.val, 1, r.nvals, 0, routine, val_array_name<V>());
}

template <class V>
Array<V> get_vals(const TopVar<V>& v, int lo, int hi) {
  Array<V> out;
  prepare_values(out);
  if (hi < lo) return out;
  realloc1(out, 1, hi - lo + 1, 0, "get_vals", "values");
  // Result index 1 holds value lo: with lo 3 and hi 5, out(1..3) receives val(3..5).
  for (int k = lo; k <= hi; ++k) out(k - lo + 1) = v.val(k);
  return out;
}

template <class V>
void set_vals(TopVar<V>& v, int lo, int hi, const V* x, std::string_view routine) {
  // nvals only ever grows here; values outside lo..hi keep their content.
  if (hi > v.nvals) resize_values(v, hi, routine);
  for (int k = lo; k <= hi; ++k) v.val(k) = x[k - lo];
}

}  // namespace

void set_variable_list_observer(VariableListObserver observer) { list_observer = observer; }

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

namespace {
template <class V>
bool var_defined(const VarList<V>& l, int n, int k) {
  if (n < 1 || n > l.nvars) return false;
  const TopVar<V>& v = l.dat(n);
  // The allocation and extent checks keep value k from being read past the storage, even for a
  // record with no values.
  return v.val.allocated && k >= 1 && k <= v.nvals && k <= v.val.extent();
}
}  // namespace

bool int_var_defined(TopVarId<int> v, int k) { return var_defined(vars::ints, v.n, k); }
bool real_var_defined(TopVarId<float> v, int k) { return var_defined(vars::reals, v.n, k); }
bool str_var_defined(TopVarId<std::string> v, int k) { return var_defined(vars::strs, v.n, k); }
bool log_var_defined(TopVarId<bool> v, int k) { return var_defined(vars::logs, v.n, k); }

int int_value_or(TopVarId<int> v, int k, int fallback) { return int_var_defined(v, k) ? ivar(v, k) : fallback; }
float real_value_or(TopVarId<float> v, int k, float fallback) { return real_var_defined(v, k) ? rvar(v, k) : fallback; }
bool log_value_or(TopVarId<bool> v, int k, bool fallback) { return log_var_defined(v, k) ? lvar(v, k) : fallback; }
std::string str_value_or_blank(TopVarId<std::string> v, int k) {
  // The blank has the same width as the stored string values.
  return str_var_defined(v, k) ? svar(v, k) : std::string(TOP_STR_LEN, ' ');
}

std::vector<std::string> strvals_of(const StrVar& v, int n) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  // Positions beyond nvals are filled with blanks, so the result always holds n entries, and none
  // when n is zero or less.
  for (int i = 1; i <= n; ++i) out.push_back(i <= num_strvals(v) ? get_strval(v, i) : std::string(TOP_STR_LEN, ' '));
  return out;
}

}  // namespace trv
