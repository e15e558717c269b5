// Atom files of structure codes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

// files[k] = the coordinate file of codes[k] (k < n) found by `pdbnam` over
// the ":"-separated atom-file directories, or "file-not-found" after message
// 217 with `severity`.
void atom_file_names(int n, std::span<const std::string> codes, std::string_view dirs, std::span<std::string> files,
                     int severity);

}  // namespace trv
