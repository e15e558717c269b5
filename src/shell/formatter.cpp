// Interim formatter stubs; the record formatter replaces this file.
#include "shell/formatter.h"

namespace trv {
int fmt_write(int, std::string_view, Items) { return 1; }
std::string fmt_string(std::string_view, Items) { return {}; }
int fmt_write_internal(std::string&, std::string_view, Items) { return 1; }
int fmt_read(int, std::string_view, Items) { return 1; }
int fmt_read_internal(std::string_view, std::string_view, Items) { return 1; }
int free_write(int, Items) { return 1; }
std::string free_string(Items) { return {}; }
int free_read(int, Items) { return 1; }
int free_read_internal(std::string_view, Items) { return 1; }
int unf_write(int, Items) { return 1; }
int unf_read(int, Items) { return 1; }
}  // namespace trv
