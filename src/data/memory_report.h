// The memory report: how much memory the shared data groups and the TOP
// variable store hold, written to the log (unit 6).
//
// Level 0 writes nothing, level 1 the total line, level 2 or more first a
// table with one line per allocated array, in a fixed order, then the total.
// Sizes and byte counts are computed in 64 bits; a number wider than its
// column is written as asterisks.  The arrays that no routine reads or writes
// (`gapdst`, `var`, `pdf`) have no storage but are listed, and counted, with
// the bounds their group gives them, so the table is the same whatever the
// storage is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/element_symbol.h"
#include "data/store.h"
#include "shell/array.h"
#include "shell/variables.h"

namespace trv {

// Writes the report under the routine name `routine`.
void mem_allocated(int level, std::string_view routine);

// Line writers: the bytes of one array (count x element bytes; texts count
// their element length, logicals 4 bytes); the line is written at level 2 or
// more.  An array without storage counts 0 and writes nothing.
int64_t mem_array(const Array<int, 1>& a, std::string_view name, int level);
int64_t mem_array(const Array<int, 2>& a, std::string_view name, int level);
int64_t mem_array(const Array<int, 3>& a, std::string_view name, int level);
int64_t mem_array(const Array<int8_t, 1>& a, std::string_view name, int level);
int64_t mem_array(const Array<char, 2>& a, std::string_view name, int level);  // one-letter texts
int64_t mem_array(const Array<float, 1>& a, std::string_view name, int level);
int64_t mem_array(const Array<float, 2>& a, std::string_view name, int level);
int64_t mem_array(const Array<float, 3>& a, std::string_view name, int level);
int64_t mem_array(const Array<bool, 1>& a, std::string_view name, int level);
int64_t mem_array(const Array<bool, 2>& a, std::string_view name, int level);
int64_t mem_array(const Array<bool, 3>& a, std::string_view name, int level);
int64_t mem_array(const Array<std::string, 1>& a, std::string_view name, int level);
int64_t mem_array(const Array<std::string, 2>& a, std::string_view name, int level);
int64_t mem_array(const Array<std::string, 3>& a, std::string_view name, int level);
int64_t mem_array(const Array<ElementSymbol, 1>& a, std::string_view name, int level);  // two-letter texts
int64_t mem_array(const Array<ElementSymbol, 2>& a, std::string_view name, int level);
int64_t mem_array(const PhantomArray<2>& a, std::string_view name, int level);  // a 4-byte real array
// One TOP variable record: its value list (values x 150 for strings, x 4
// otherwise) plus 38 bytes.
int64_t mem_record(const StrVar& v, std::string_view name, int level);
int64_t mem_record(const IntVar& v, std::string_view name, int level);
int64_t mem_record(const RealVar& v, std::string_view name, int level);
int64_t mem_record(const LogVar& v, std::string_view name, int level);
// One list of the TOP variable store: 8 bytes plus every record it has room for.
int64_t mem_list(const VarList<std::string>& l, std::string_view name, int level);
int64_t mem_list(const VarList<int>& l, std::string_view name, int level);
int64_t mem_list(const VarList<float>& l, std::string_view name, int level);
int64_t mem_list(const VarList<bool>& l, std::string_view name, int level);

}  // namespace trv
