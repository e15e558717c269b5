// The TOP variable store: four lists (strings, integers, reals, logicals) of
// numbered variables, each a name, its values and whether "top.ini" fixed
// their number.  Keyword parameters, declared variables, hidden loop bounds and
// the bootstrap variables all live here.
//
// Names are set through `set_var_name` (never by writing `name` directly),
// which keeps the name index of `find_top_var` right.
#pragma once

#include <string>
#include <string_view>

#include "shell/array.h"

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

namespace vars {
extern VarList<std::string> strs;
extern VarList<int> ints;
extern VarList<float> reals;
extern VarList<bool> logs;
}  // namespace vars
// The code list of the sequence database: a standalone string record.
extern StrVar codep;

// Start-up: 64 records per list, no variables, limits 120, `codep` with one value.
void init_var_store();
// Empties the four lists (every nvars := 0) before "top.ini" defines them anew.
void reset_var_lists();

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

// Shorthands for reading variables by number (the variable must exist).
inline int& ivar(int n, int k = 1) { return vars::ints.dat(n).val(k); }
inline float& rvar(int n, int k = 1) { return vars::reals.dat(n).val(k); }
inline std::string& svar(int n, int k = 1) { return vars::strs.dat(n).val(k); }
inline bool& lvar(int n, int k = 1) { return vars::logs.dat(n).val(k); }
// True when variable n of the list exists and holds at least k values.
bool int_var_defined(int n, int k = 1);
bool real_var_defined(int n, int k = 1);
bool str_var_defined(int n, int k = 1);
bool log_var_defined(int n, int k = 1);
// Value k of variable n, or the fallback (a blank for strings) when the
// variable does not exist or holds fewer values: for the routines that read
// variables by number and must survive an incomplete "top.ini".
int int_value_or(int n, int k, int fallback);
float real_value_or(int n, int k, float fallback);
bool log_value_or(int n, int k, bool fallback);
std::string str_value_or_blank(int n, int k = 1);

}  // namespace trv
