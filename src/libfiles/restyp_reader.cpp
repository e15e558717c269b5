/*
 * Reads the residue-type library line by line into the shared residue_type_library table, then
 * looks up the special types among the names just stored. parse_record splits each record at its
 * '|' separators. Both counts are reset before reading, so a read replaces the whole table rather
 * than adding to it. The special indices and the gap and break letters are worked out only after
 * the file is closed, because they search the names stored by the loop, so that step must come
 * last.
 */
#include "libfiles/restyp_reader.h"

#include <string>

#include "data/residue_types.h"
#include "libfiles/lib_io.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr int RECORD_LEN = 80;
constexpr std::string_view ROUTINE = "inires";

// Fills one type from a record of 80 characters; false when a separator is
// missing.
bool parse_record(const std::string& rec, std::string& alt, char& code, std::string& name4) {
  // Only the first four separators are recorded; any further '|' stays inside the fourth field,
  // which is never read.
  size_t sep[4];
  size_t from = 0;
  int found = 0;
  for (; found < 4; ++found) {
    const size_t p = rec.find('|', from);
    if (p == std::string::npos) break;
    sep[found] = p;
    from = p + 1;
  }
  auto field = [&](int k) -> std::string_view {  // text between separators k and k + 1
    // A field exists only when both of its separators were found: with found == 2, field(0) holds
    // text while field(1) and field(2) come back empty, so code is ' ' and name4 is blank.
    if (found < k + 2) return {};
    return std::string_view(rec).substr(sep[k] + 1, sep[k + 1] - sep[k] - 1);
  };
  alt = fixed_len(lstrip(field(0)), RESTYP_ALT_LEN);
  const std::string c = first_word(field(1));
  code = c.empty() ? ' ' : c[0];
  name4 = fixed_len(first_word(field(2)), RESTYP_NAME_LEN);
  return found == 4;
}

}  // namespace

void read_restyp_lib(int unit, std::string_view file_name, bool strict) {
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  ResidueTypeLibrary& L = residue_type_library;
  L.type_count = 0;
  L.complete_count = 0;
  int count = 0;
  std::string rec, alt, name4;
  char code = ' ';
  int line = 0;
  while (read_line(f, rec)) {
    ++line;
    // Fixing the record at 80 characters cuts anything past column 80 and gives even an empty line
    // a first character to test.
    rec = fixed_len(rec, RECORD_LEN);
    if (rec[0] == '#') continue;
    const bool complete = parse_record(rec, alt, code, name4);
    if (!complete) wrtmsg(273, ROUTINE, Msg().S(1, rec));
    if (!complete && strict) {
      refuse_library_read(ROUTINE, file_name, line, "a record without its four separators");
      break;
    }
    if (complete) ++L.complete_count;
    ++count;
    // Records past MRESTYP are still counted and reported, but not stored, so type_count stays at
    // the last index that was written.
    if (count > MRESTYP) {
      wrtmsg(223, ROUTINE, Msg().I(1, count).I(2, MRESTYP).S(1, "MRESTYP"));
      continue;
    }
    L.type_alt_names[static_cast<size_t>(count)] = alt;
    L.type_code[static_cast<size_t>(count)] = code;
    L.type_name4[static_cast<size_t>(count)] = name4;
    L.type_count = count;
  }
  close_library(f);

  struct Special {
    std::string_view word;
    int* index;
  };
  const Special specials[] = {{"GAP", &L.gap_type},      {"GLY", &L.glycine_type}, {"HOH", &L.water_type},
                              {"CYS", &L.cysteine_type}, {"PRO", &L.proline_type}, {"BRK", &L.break_type},
                              {"BLK", &L.block_type}};
  for (const Special& s : specials) {
    *s.index = restyp_from_alt_name(s.word);
    // Index 0 means no stored type has this alternative name; it stays 0 and each missing word
    // gets its own 255 message.
    if (*s.index == 0) wrtmsg(255, ROUTINE, Msg().S(1, s.word));
  }
  L.gap_letter = restyp_code(L.gap_type);
  L.break_letter = restyp_code(L.break_type);
}

}  // namespace trv
