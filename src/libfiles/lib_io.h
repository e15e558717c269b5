// Shared steps of the library readers: opening a library file the way every
// reader does, closing it again, and the "# START:" marker.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shell/messages.h"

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

// The number of lines of a file and whether its last line is cut (no final
// line feed); false when the file cannot be read or is no regular file (its
// reader reports that).  `tail`, when given, receives the text of a cut last
// line (its first 4096 characters).
bool library_lines(const std::string& path, int& lines, bool& cut, std::string* tail = nullptr);

// ---- Libraries read on command: whole or not at all -------------------------
//
// A library read by a command either replaces (or adds to) the library in
// memory with everything its file holds, or leaves it as it was: an empty
// file, a file cut inside a record, a record that cannot be read, or a file
// without any entry is refused with an error naming the file and line.

// Message 822 for `routine`: the library file `name` refused at `line`.
void refuse_library_read(std::string_view routine, std::string_view name, int line, std::string_view why);
// False (after message 822) when the file is empty or ends inside a record;
// true when it cannot be checked here (a missing file: its opener reports).
bool library_file_whole(std::string_view routine, std::string_view name);
// The largest magnitude a number of the topology or parameter library may
// have: no charge, mass, length, angle or force constant comes near it, and
// the topology writer's fields hold it.
constexpr float LIBRARY_NUMBER_LIMIT = 99999.0f;
// A number field of a library record: true with the value for a finite
// number; a blank field is true and leaves `x` only when `required` is
// false.  Otherwise message 822 naming the file, line and field.
bool library_real(std::string_view routine, std::string_view name, int line, std::string_view word, bool required,
                  float& x);

// Runs `read` on `lib`; when it raised an error (any message that raised the
// error status), `lib` is put back as it was before and false is returned.
template <class Library, class Read>
bool read_or_keep(Library& lib, Read&& read) {
  Library saved = lib;
  const int before = errors_reported();
  read();
  if (errors_reported() == before) return true;
  lib = std::move(saved);
  return false;
}

}  // namespace trv
