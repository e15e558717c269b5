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

// The atom file of one alignment entry, the one rule of every command that
// reads an entry's structure: the file its header names (`field`), when that
// is found over the directories, else the file of its `code` (message 217
// with `severity` when neither is found; "file-not-found" then).
std::string entry_atom_file(std::string_view dirs, std::string_view field, std::string_view code, int severity);

}  // namespace trv
