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

}  // namespace trv
