/*
 * Loads a text file into one buffer, recording where each line starts, then closes the unit and
 * removes any decompressed copy.
 */
#include "sequences/text_file.h"

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

int load_text_file(int unit, std::string_view name, TextFile& f) {
  const std::string fname(strip(name));
  int compressed = 0;
  f = TextFile{};
  if (openfz(unit, fname, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return 1;
  std::string rec;
  // The leading 0 lets line i span starts[i] to starts[i+1], one entry pushed per record read.
  f.starts.push_back(0);
  int st = 0;
  while ((st = unit_read_record(unit, rec)) == 0) {
    f.text.append(rec);
    f.starts.push_back(f.text.size());
  }
  unit_close(unit);
  rmfz(fname, compressed);
  // A positive status reports the line after the last one stored and leaves the TextFile empty.
  if (st > 0) {
    wrtmsg(270, "read_text_file", Msg().S(1, fname).S(2, " line " + std::to_string(f.count() + 1)));
    f = TextFile{};
    return 1;
  }
  return 0;
}

}  // namespace trv
