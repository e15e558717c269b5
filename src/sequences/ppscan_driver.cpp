// The settings file of the scan driver.
#include "sequences/ppscan_driver.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Every open, read and close of the settings file goes through this one unit, so the three calls
// must agree on it.
constexpr int SETTINGS_UNIT = 1013;

// A value's words in; an empty string or what is wrong out.
using Setter = std::function<std::string(const std::vector<std::string>&)>;

// Exactly one word is stored as written; "A B" or an empty value gives "one value expected" and
// leaves dst as it was.
Setter word(std::string& dst) {
  return [&dst](const std::vector<std::string>& w) -> std::string {
    if (w.size() != 1) return "one value expected";
    dst = w[0];
    return "";
  };
}

Setter file_name(std::string& dst) {
  return [&dst](const std::vector<std::string>& w) -> std::string {
    if (w.size() != 1) return "one file name expected";
    dst = w[0];
    // Only the file-name keys pass through the $(LIB) substitution; plain words such as
    // PROFILE_FORMAT keep it as written.
    substitute_or_remove(dst, "$(LIB)", run_context::library_dir);
    return "";
  };
}

Setter integer(int& dst) {
  return [&dst](const std::vector<std::string>& w) -> std::string {
    if (w.size() != 1 || !exact_int(w[0], dst)) return "one integer expected";
    return "";
  };
}

// dst must point to n floats; for GAP_PENALTIES_1D = -10 -1 this fills gaps[0] = -10 and gaps[1] =
// -1, while a single word gives "2 numbers expected". A bad second word leaves the first already
// stored, but any error ends the read with false.
Setter reals(float* dst, size_t n) {
  return [dst, n](const std::vector<std::string>& w) -> std::string {
    if (w.size() != n) return n == 1 ? "one number expected" : std::to_string(n) + " numbers expected";
    for (size_t k = 0; k < n; ++k)
      if (!exact_real(w[k], dst[k])) return "not a number: " + w[k];
    return "";
  };
}

Setter logical(bool& dst) {
  return [&dst](const std::vector<std::string>& w) -> std::string {
    // str_to_log returns nonzero for any word it cannot take as a logical value.
    if (w.size() != 1 || str_to_log(w[0], dst) != 0) return "ON or OFF expected";
    return "";
  };
}

}  // namespace

bool read_scan_settings(const std::string& path, ProfileScanSettings& s) {
  if (openf5(SETTINGS_UNIT, path, "OLD", "SEQUENTIAL", "FORMATTED", 1, 1) != 0) return false;
  // These are filled through the map and copied into s only after every check passes, so a failed
  // read leaves gap_open, gap_extend and profile_format unchanged.
  float gaps[2] = {0.0f, 0.0f};
  std::string format = "TEXT";
  std::map<std::string, Setter> keys = {
      {"QUERY_PROFILE", file_name(s.query_file)},
      {"PROFILE_LIST", file_name(s.list_file)},
      {"PROFILE_FORMAT", word(format)},
      {"RR_FILE", file_name(s.matrix_file)},
      {"MATRIX_OFFSET", reals(&s.matrix_offset, 1)},
      {"GAP_PENALTIES_1D", reals(gaps, 2)},
      {"PSEUDO_COUNT_SCALE", reals(&s.pseudo_count_scale, 1)},
      {"MATRIX_DIMENSION", integer(s.matrix_dimension)},
      {"COMPARED_TYPES", integer(s.compared_types)},
      {"EVALUE_CUTOFF", reals(&s.evalue_cutoff, 1)},
      {"OUTPUT_ROOT", file_name(s.output_root)},
      {"STATISTICS", logical(s.statistics)},
      {"WRITE_PROFILES", logical(s.write_profiles)},
      {"WRITE_SCORES", logical(s.write_scores)},
      {"SCORE_FILE", file_name(s.score_file)},
  };
  // Added apart from the list because it fills five integers of s.output_control.
  keys["OUTPUT_CONTROL"] = [&s](const std::vector<std::string>& w) -> std::string {
    if (w.size() != 5) return "5 integers expected";
    for (size_t k = 0; k < 5; ++k)
      if (!exact_int(w[k], s.output_control[k])) return "not an integer: " + w[k];
    return "";
  };
  // Set before reading so that an EVALUE_CUTOFF line overrides it.
  s.evalue_cutoff = 0.01f;
  std::set<std::string> seen;
  std::string rec, why;
  int line = 0;
  // The loop ends at the first error, at end of file (negative status) or at an unreadable record
  // (positive status).
  while (why.empty()) {
    const int st = unit_read_record(SETTINGS_UNIT, rec);
    if (st < 0) break;
    ++line;
    if (st > 0) {
      why = "unreadable line";
      break;
    }
    const std::string t(strip(rec));
    // Only a "#" that is the first non-blank character makes a comment; a "#" after a value stays
    // part of it.
    if (t.empty() || t[0] == '#') continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
      why = "no \"=\" after the key";
      break;
    }
    // Only the key is uppercased, so "query_profile = x" matches; the value keeps its case.
    std::string key(strip(std::string_view(t).substr(0, eq)));
    for (char& c : key) c = upper_char(c);
    // A key enters seen only if it is known, so a repeat is caught on its second line, before its
    // setter runs again.
    const auto it = keys.find(key);
    if (it == keys.end())
      why = "unknown key " + key;
    else if (!seen.insert(key).second)
      why = "key given twice: " + key;
    else if (const std::string bad = it->second(word_list(std::string_view(t).substr(eq + 1))); !bad.empty())
      why = key + ": " + bad;
  }
  unit_close(SETTINGS_UNIT);
  if (why.empty()) {
    line = 0;  // a missing key belongs to no line
    for (const char* k : {"QUERY_PROFILE", "PROFILE_LIST", "RR_FILE", "GAP_PENALTIES_1D", "PSEUDO_COUNT_SCALE"})
      if (!seen.count(k)) {
        why = std::string("missing key ") + k;
        break;
      }
    // Checked after all lines because OUTPUT_ROOT may come after WRITE_PROFILES in the file.
    if (why.empty() && s.write_profiles && s.output_root.empty()) why = "WRITE_PROFILES = ON needs OUTPUT_ROOT";
    if (why.empty() && s.write_scores && s.score_file.empty()) why = "WRITE_SCORES = ON needs SCORE_FILE";
  }
  if (!why.empty()) {
    // Line stays at the failing line for reading errors and is 0 for missing or conflicting keys.
    wrtmsg(688, "ppscan_driver", Msg().S(1, path).I(1, line).S(2, why));
    return false;
  }
  s.gap_open = gaps[0];
  s.gap_extend = gaps[1];
  s.profile_format = format;
  return true;
}

}  // namespace trv
