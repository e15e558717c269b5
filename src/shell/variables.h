// Typed variables by number: the values the TOP language keeps between
// statements.  Four lists (strings, integers, reals, logicals) of numbered
// records, each a name, its values and whether the vocabulary fixed their
// number; a standalone record (a code list) has the same form.
//
// This is the storage every layer reads settings from (messages read
// OUTPUT_CONTROL, STOP_ON_ERROR and ERROR_STATUS, the sizing rules a few
// capacity settings), by the typed constants of the vocabulary
// (top_vocabulary.h: `ivar(var::RAND_SEED)`); the language itself (names,
// assignment) lives in top/.  Names are set
// through `set_var_name` (top/top_vars.h), which keeps the name index right: a
// list that grows here tells it through the list observer.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/array.h"
#include "shell/top_vocabulary.h"

namespace trv {

constexpr int TOP_NAME_LEN = 30;   // variable names
constexpr int TOP_STR_LEN = 150;   // string values

template <class V>
struct TopVar {
  Array<V> val;                                  // values 1..nvals (capacity may be larger)
  int fixed = 0;                                 // 1: "top.ini" fixed the number of values
  int nvals = 0;
  std::string name = std::string(TOP_NAME_LEN, ' ');
};

template <class V>
struct VarList {
  Array<TopVar<V>> dat;
  int nvars = 0;
  int mvprm = 120;
};

using StrVar = TopVar<std::string>;
using IntVar = TopVar<int>;
using RealVar = TopVar<float>;
using LogVar = TopVar<bool>;

// Type codes of `find_top_var`.
enum : int { TOP_NONE = 0, TOP_REAL = 1, TOP_INT = 2, TOP_STR = 3, TOP_LOG = 4 };

// The type code of the variables stored as V (float, int, std::string, bool).
template <class V>
constexpr int top_type_code() {
  if constexpr (std::is_same_v<V, float>) return TOP_REAL;
  else if constexpr (std::is_same_v<V, int>) return TOP_INT;
  else if constexpr (std::is_same_v<V, std::string>) return TOP_STR;
  else return TOP_LOG;
}

namespace vars {
extern VarList<std::string> strs;
extern VarList<int> ints;
extern VarList<float> reals;
extern VarList<bool> logs;
}  // namespace vars
// The code list of the sequence database: a standalone string record.
extern StrVar codep;
// Creation: variable n of the list (0: the next free number, written back);
// nvalues > 0 fixes the count, 0 gives one unfixed value.  Values are empty;
// the name is left as it was.
void new_strvar(VarList<std::string>& l, int& n, int nvalues);
void new_intvar(VarList<int>& l, int& n, int nvalues);
void new_realvar(VarList<float>& l, int& n, int nvalues);
void new_logvar(VarList<bool>& l, int& n, int nvalues);
// Sets nvars to n and makes room for n records.
void grow_strvars(VarList<std::string>& l, int n, std::string_view routine);
void grow_intvars(VarList<int>& l, int n, std::string_view routine);
void grow_realvars(VarList<float>& l, int n, std::string_view routine);
void grow_logvars(VarList<bool>& l, int n, std::string_view routine);
// Sets nvals to n and makes room for n values (old values beyond are kept).
void resize_strvals(StrVar& v, int n, std::string_view routine);
void resize_intvals(IntVar& v, int n, std::string_view routine);
void resize_realvals(RealVar& v, int n, std::string_view routine);
void resize_logvals(LogVar& v, int n, std::string_view routine);

inline int num_strvars(const VarList<std::string>& l) { return l.nvars; }
inline int num_intvars(const VarList<int>& l) { return l.nvars; }
inline int num_realvars(const VarList<float>& l) { return l.nvars; }
inline int num_logvars(const VarList<bool>& l) { return l.nvars; }
template <class V> inline int num_vals(const TopVar<V>& v) { return v.nvals; }
inline int num_strvals(const StrVar& v) { return v.nvals; }
inline int num_intvals(const IntVar& v) { return v.nvals; }
inline int num_realvals(const RealVar& v) { return v.nvals; }
inline int num_logvals(const LogVar& v) { return v.nvals; }

inline const std::string& get_strval(const StrVar& v, int k) { return v.val(k); }
inline int get_intval(const IntVar& v, int k) { return v.val(k); }
inline float get_realval(const RealVar& v, int k) { return v.val(k); }
inline bool get_logval(const LogVar& v, int k) { return v.val(k); }
// Values lo..hi as a new 1-based array (empty when hi < lo).
Array<std::string> get_strvals(const StrVar& v, int lo, int hi);
Array<int> get_intvals(const IntVar& v, int lo, int hi);
Array<float> get_realvals(const RealVar& v, int lo, int hi);
Array<bool> get_logvals(const LogVar& v, int lo, int hi);

// Values 1..n as a vector; blank values (TOP_STR_LEN blanks) beyond nvals.
std::vector<std::string> strvals_of(const StrVar& v, int n);

// nvals := max(nvals, k), then value k := x (strings cut or padded to 150).
void set_strval(StrVar& v, int k, std::string_view x, std::string_view routine);
void set_intval(IntVar& v, int k, int x, std::string_view routine);
void set_realval(RealVar& v, int k, float x, std::string_view routine);
void set_logval(LogVar& v, int k, bool x, std::string_view routine);
// nvals := max(nvals, hi), then values lo..hi := x[0..hi-lo].
void set_strvals(StrVar& v, int lo, int hi, const std::string* x, std::string_view routine);
void set_intvals(IntVar& v, int lo, int hi, const int* x, std::string_view routine);
void set_realvals(RealVar& v, int lo, int hi, const float* x, std::string_view routine);
void set_logvals(LogVar& v, int lo, int hi, const bool* x, std::string_view routine);

// The list of the variables stored as V.
template <class V>
VarList<V>& var_list() {
  if constexpr (std::is_same_v<V, float>) return vars::reals;
  else if constexpr (std::is_same_v<V, int>) return vars::ints;
  else if constexpr (std::is_same_v<V, std::string>) return vars::strs;
  else return vars::logs;
}
// The record of a variable (the variable must exist).
template <class V>
TopVar<V>& top_var(TopVarId<V> v) {
  return var_list<V>().dat(v.n);
}
// True when the variable's list holds its record (values or not).
template <class V>
bool var_exists(TopVarId<V> v) {
  return v.n >= 1 && v.n <= var_list<V>().nvars;
}

// Shorthands for value k of a variable (the variable must exist).
inline int& ivar(TopVarId<int> v, int k = 1) { return vars::ints.dat(v.n).val(k); }
inline float& rvar(TopVarId<float> v, int k = 1) { return vars::reals.dat(v.n).val(k); }
inline std::string& svar(TopVarId<std::string> v, int k = 1) { return vars::strs.dat(v.n).val(k); }
inline bool& lvar(TopVarId<bool> v, int k = 1) { return vars::logs.dat(v.n).val(k); }
// True when the variable exists and holds at least k values.
bool int_var_defined(TopVarId<int> v, int k = 1);
bool real_var_defined(TopVarId<float> v, int k = 1);
bool str_var_defined(TopVarId<std::string> v, int k = 1);
bool log_var_defined(TopVarId<bool> v, int k = 1);
// Value k of the variable, or the fallback (a blank for strings) when the
// variable does not exist or holds fewer values: for the routines that read
// variables and must survive an incomplete "top.ini".
int int_value_or(TopVarId<int> v, int k, int fallback);
float real_value_or(TopVarId<float> v, int k, float fallback);
bool log_value_or(TopVarId<bool> v, int k, bool fallback);
std::string str_value_or_blank(TopVarId<std::string> v, int k = 1);

// Called after a list grew or shrank from old_n to new_n records (type code
// TOP_REAL .. TOP_LOG); the name index of top/ follows the lists through it.
using VariableListObserver = void (*)(int type, int old_n, int new_n);
void set_variable_list_observer(VariableListObserver observer);

}  // namespace trv
