// The platform layer: process CPU time, child processes, build constants.
#pragma once

#include <string>

namespace trv {

// Process CPU time in seconds (user + system), from times().
float cpu_seconds();
// The 30-character build time stamp, blank-padded.
std::string compile_date();

}  // namespace trv
