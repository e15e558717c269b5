// The banner of the log: version, title, credits, host, build and start stamps.
#pragma once

#include <string_view>

namespace trv {

// Writes the banner on `unit`: version, title, credits, host, build and start
// stamps.
void head(int unit, std::string_view start_stamp, std::string_view version);

}  // namespace trv
