/*
 * Turns structure codes into coordinate file names through pdbnam. atom_file_names resolves each
 * of the first n codes with the caller's severity. entry_atom_file first tries the non-blank
 * header name that differs from the code, using severity -1, and keeps it when the status is at
 * most 0. Otherwise it resolves the code, or the header name when the code is blank.
 */
#include "structure/atom_files.h"

#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/strings.h"

namespace trv {

void atom_file_names(int n, std::span<const std::string> codes, std::string_view dirs, std::span<std::string> files,
                     int severity) {
  for (int k = 0; k < n; ++k) {
    int status = 0, compressed = 0;
    files[static_cast<size_t>(k)] = pdbnam(dirs, codes[static_cast<size_t>(k)], status, compressed, severity, 0);
  }
}

std::string entry_atom_file(std::string_view dirs, std::string_view field, std::string_view code, int severity) {
  int status = 0, compressed = 0;
  const std::string_view named = strip(field);
  if (!named.empty() && named != strip(code)) {
    std::string file = pdbnam(dirs, named, status, compressed, -1, 0);
    if (status <= 0) return file;
  }
  return pdbnam(dirs, strip(code).empty() ? named : strip(code), status, compressed, severity, 0);
}

}  // namespace trv
