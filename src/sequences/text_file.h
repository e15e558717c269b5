// A text file read whole into memory: one buffer and the start of every line,
// for the readers that index a file once and then visit its entries in any
// order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trv {

struct TextFile {
  std::string text;            // the lines, each without its line end
  std::vector<size_t> starts;  // start of line i; one more element ends the last line
  size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
  std::string_view line(size_t i) const {
    return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
  }
};

// Opens the file (status "OLD", a ".Z" copy decompressed as for any input),
// reads it whole and closes it.  Returns 0, or 1 after the opener's or the
// reader's message (270 with the file name and line).
int load_text_file(int unit, std::string_view name, TextFile& f);

}  // namespace trv
