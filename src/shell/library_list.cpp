/*
 * Loads a library list, a text file of key and path pairs, into the path strings of library_list.
 * inienv_file first blanks every field, then reads unit 11 record by record, skipping records with
 * '#' in column 1. It splits each record into two words and stores the path in the field whose key
 * matches the first word. A LIB_TREVANIX line also sets LIB_MACRO. If the file cannot be opened, a
 * message goes to unit 6 and the run stops.
 */
#include "shell/library_list.h"

#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>

#include "shell/platform.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace library_list {
std::string MESSAGES_LIB, RESDIH_LIB, RESGRP_LIB, KDT_INI, RR_MAT, MNCHDEF_LIB, FEATS_LIB, RADII_LIB,
    RADII14_LIB, MNCH_LIB, MNCH1_LIB, MNCH2_LIB, MNCH3_LIB, MNCH4_LIB, TRVPRM_LIB, MODELS_LIB, ATMEQV_LIB,
    SCHED_LIB, SSTRUC_LIB, KDT_LIB, PDBENT_LIB, BIN_TREVANIX;
std::string LIB_TREVANIX, LIB_MACRO;
}  // namespace library_list

namespace {

constexpr int LIBRARY_LINE_LEN = 16384;
constexpr size_t LIBRARY_WORD_LEN = 128;

// The keys in the order they are compared, with the fields they set.
struct Key {
  const char* name;
  std::string* field;
};

// LIB_MACRO is not in this table; it changes only together with LIB_TREVANIX.
const Key* keys(size_t& n) {
  using namespace library_list;
  static const Key table[] = {
      {"MESSAGES_LIB", &MESSAGES_LIB}, {"RESDIH_LIB", &RESDIH_LIB},   {"RESGRP_LIB", &RESGRP_LIB},
      {"KDT_INI", &KDT_INI},           {"RR_MAT", &RR_MAT},           {"MNCHDEF_LIB", &MNCHDEF_LIB},
      {"FEATS_LIB", &FEATS_LIB},       {"RADII_LIB", &RADII_LIB},     {"RADII14_LIB", &RADII14_LIB},
      {"MNCH_LIB", &MNCH_LIB},         {"MNCH1_LIB", &MNCH1_LIB},     {"MNCH2_LIB", &MNCH2_LIB},
      {"MNCH3_LIB", &MNCH3_LIB},       {"MNCH4_LIB", &MNCH4_LIB},     {"TRVPRM_LIB", &TRVPRM_LIB},
      {"MODELS_LIB", &MODELS_LIB},     {"ATMEQV_LIB", &ATMEQV_LIB},   {"SCHED_LIB", &SCHED_LIB},
      {"SSTRUC_LIB", &SSTRUC_LIB},     {"KDT_LIB", &KDT_LIB},         {"PDBENT_LIB", &PDBENT_LIB},
      {"BIN_TREVANIX", &BIN_TREVANIX}, {"LIB_TREVANIX", &LIB_TREVANIX},
  };
  n = sizeof table / sizeof table[0];
  return table;
}

}  // namespace

// The release tag in the variable's name lets each release point at its own list.
std::string libs_lib_variable() { return std::string("LIBS_LIB") + RELEASE_TAG; }

std::string libs_lib_file() {
  const char* v = std::getenv(libs_lib_variable().c_str());
  std::string name = v ? std::string(v) : std::string();
  // The name is cut to LIBRARY_PATH_LEN before the blank test, so an unset or all-blank variable
  // falls back to the default file.
  if (name.size() > LIBRARY_PATH_LEN) name.resize(LIBRARY_PATH_LEN);
  if (len_trim(name) == 0) name = TRV_DEFAULT_LIBS_LIB;
  return std::string(trim(name));
}

void inienv() { inienv_file(libs_lib_file()); }

void inienv_file(const std::string& file_name) {
  size_t nkeys = 0;
  const Key* table = keys(nkeys);
  // Blanking first means a key missing from the file leaves its field all blanks rather than a
  // value from an earlier call.
  for (size_t k = 0; k < nkeys; ++k) *table[k].field = std::string(LIBRARY_PATH_LEN, ' ');
  library_list::LIB_MACRO = std::string(LIBRARY_PATH_LEN, ' ');

  struct stat st;
  // stat turns away a missing path or a directory before the unit is opened.
  if (stat(file_name.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
      unit_open(11, file_name, UnitStatus::Old, UnitAccess::Sequential, true) != 0) {
    unit_write_record(6, "inienv______E> Cannot open the library list (" + libs_lib_variable() + "): " + file_name);
    stop_error();
  }
  std::string rec;
  while (unit_read_record(11, rec) == 0) {
    // Long records are cut to LIBRARY_LINE_LEN, and the key and path are each cut to
    // LIBRARY_WORD_LEN characters.
    if (rec.size() > static_cast<size_t>(LIBRARY_LINE_LEN)) rec.resize(LIBRARY_LINE_LEN);
    if (!rec.empty() && rec[0] == '#') continue;
    std::string words[2];
    split_words_field(rec, words);
    const std::string_view key = std::string_view(words[0]).substr(0, std::min(words[0].size(), LIBRARY_WORD_LEN));
    const std::string_view path = std::string_view(words[1]).substr(0, std::min(words[1].size(), LIBRARY_WORD_LEN));
    for (size_t k = 0; k < nkeys; ++k) {
      // A first word that matches no name changes nothing; a key given twice keeps its last path.
      if (key != table[k].name) continue;
      *table[k].field = fixed_len(path, LIBRARY_PATH_LEN);
      if (table[k].field == &library_list::LIB_TREVANIX) library_list::LIB_MACRO = library_list::LIB_TREVANIX;
      break;
    }
  }
  unit_close(11);
}

// The version text is always 34 columns, padded or cut by fixed_len.
std::string version_text() { return fixed_len(std::string("TREVANIX ") + RELEASE_TAG + ", " + TRV_RELEASE_DATE, 34); }

}  // namespace trv
