#include "sequences/binary_records.h"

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
  return openfz(unit, file, "OLD", "SEQUENTIAL", "UNFORMATTED", 3, 1, compressed) != 0 ? 1 : 0;
}

int BinaryReader::next(size_t expect) {
  ++record;
  const int st = unit_read_unformatted(unit, rec);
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
