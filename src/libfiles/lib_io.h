// Shared steps of the library readers: opening a library file the way every
// reader does, closing it again, and the "# START:" marker.
#pragma once

#include <string>
#include <string_view>

namespace trv {

// A library file open on a unit.  `ok` is false when the opener failed (it
// has then reported the failure itself).
struct LibFile {
  int unit = 0;
  std::string name;
  int compressed = 0;
  bool ok = false;
};

// Opens `name` on `unit` for reading: status "OLD", sequential, formatted,
// message level 3 (every opening announced, failures reported) and error
// severity 1.
LibFile open_library(int unit, std::string_view name);
// Closes the unit and removes a decompressed copy.
void close_library(LibFile& f);
// Reads the next record; false at the end of the file or on a read error.
bool read_line(const LibFile& f, std::string& rec);
// True when the first eight characters of the record are "# START:".
bool is_start_marker(std::string_view rec);
// Reads up to and including the first "# START:" line; false when the file
// ends first (`last` then holds the last record read, blank when none).
bool skip_to_start(const LibFile& f, std::string& last);
// The first n characters of the record, blank-padded to n.
std::string head_of(std::string_view rec, size_t n);

}  // namespace trv
