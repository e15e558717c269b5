// File opening, naming and searching.
#pragma once

#include <string>

namespace trv {

// The current local date and time, "YYYY/MM/DD  HH:MM:SS.sss" (24 characters).
std::string dattim();

}  // namespace trv
