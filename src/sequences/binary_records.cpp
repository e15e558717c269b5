/*
 * Reads one framed binary file in order: `open` opens it through the shared unit opener and
 * records its byte size; `holds` then checks header counts against that size before they size
 * anything; `next` reads records and sets `status`. `fail` reports the last record and closes, so
 * callers either finish with `close` or stop at `fail`.
 */
#include "sequences/binary_records.h"

#include <sys/stat.h>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

int BinaryReader::open(int u, std::string_view name, std::string_view routine_name) {
  unit = u;
  file = std::string(strip(name));
  routine = std::string(routine_name);
  record = 0;
  compressed = 0;
  size = -1;
  // On failure `size` stays -1 and the unit is not stat-ed.
  if (openfz(unit, file, "OLD", "SEQUENTIAL", "UNFORMATTED", 3, 1, compressed) != 0) return 1;
  struct stat st;
  // When `stat` fails, `size` stays -1 and `holds` accepts any count.
  if (::stat(unit_path(unit).c_str(), &st) == 0) size = static_cast<long long>(st.st_size);
  return 0;
}

bool BinaryReader::holds(long long count, long long bytes_each, long long extra) const {
  if (count < 0 || extra < 0) return false;
  if (size < 0) return true;
  // Dividing first keeps count x bytes_each from overflowing: size 100 with 8-byte items rejects
  // count 13, since 13 > 12.
  if (bytes_each > 0 && count > size / bytes_each) return false;
  return count * bytes_each + extra <= size;
}

int BinaryReader::next(size_t expect) {
  ++record;
  const int st = unit_read_unformatted(unit, rec);
  // The default `expect` of SIZE_MAX turns the length check off; a mismatch gives status 2.
  status = st != 0 ? st : (expect == SIZE_MAX || rec.size() == expect ? 0 : 2);
  return status;
}

int BinaryReader::fail(std::string_view what) {
  const char* why = status < 0 ? "end of file" : status == 1 ? "broken record frame" : status == 2 ? "wrong record length" : "bad value";
  wrtmsg(270, routine, Msg().S(1, file).S(2, " record " + std::to_string(record) + " (" + std::string(what) + "): " + why));
  close();
  return 1;
}

void BinaryReader::close() {
  unit_close(unit);
  rmfz(file, compressed);
}

}  // namespace trv
