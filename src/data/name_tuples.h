// Searching lists of name tuples (force-field entries by atom-type names).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

// Compares a list name (first) with a key name (second).
using NameMatch = bool (*)(std::string_view list_name, std::string_view key_name);

// The first tuple t = start..count of `tuples` (m names each, tuple t at
// tuples[(t-1) m .. t m - 1]) that matches the m names of `key` in the same
// order, or else in reverse order (tuple name m against key name 1, ...);
// 0 when none matches or start lies beyond count.
int find_name_run(std::span<const std::string> key, const std::string* tuples, int m, int start, int count,
                  NameMatch match);

}  // namespace trv
