/*
 * Turns a settings file of key = value lines into FitSettings and runs the fitting command with
 * them. Each line is stripped, and blank and # lines are skipped; the key is what comes before the
 * first =, and the value is split into words that are checked by that key's own rule. Every fault
 * goes through bad_line, which closes the driver unit and stops the fit, naming the file and the
 * line. A missing required key is only found after the last line.
 */
#include "density/emfit_driver.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::em {

namespace {

constexpr int MSG_DRIVER_FILE = 985;
constexpr int DRIVER_UNIT = 1011;

// The driver unit is not among the private units that stop_fit discards, so it is closed here
// first.
[[noreturn]] void bad_line(const std::string& path, int line, std::string_view what) {
  unit_close(DRIVER_UNIT);
  stop_fit(MSG_DRIVER_FILE, "emfit_driver", Msg().S(1, path).I(1, line).S(2, what));
}

}  // namespace

FitSettings read_fit_settings(const std::string& path) {
  FitSettings s;
  if (open_unit(DRIVER_UNIT, path, "OLD", "SEQUENTIAL") != 0)
    stop_fit(MSG_OPEN_READ, "emfit_driver", Msg().S(1, "driver").S(2, path));
  // Keys outside this set (map_format, model_count, order, filter, threshold, seed) keep their
  // FitSettings defaults when left out.
  static const std::set<std::string> REQUIRED = {"map_file",   "grid_size",     "region",         "search",
                                                 "rounds",     "grid_step",     "resolution",     "angular_step",
                                                 "temperature", "solutions_kept", "docking_log",   "model_files",
                                                 "density_function"};
  std::set<std::string> seen;
  std::string rec;
  int line = 0;
  bool model_count_given = false;
  while (true) {
    const int status = unit_read_record(DRIVER_UNIT, rec);
    // A read failure names the line that could not be read, one past the last one counted.
    if (status > 0) bad_line(path, line + 1, "unreadable line");
    if (status < 0) break;
    ++line;
    const std::string text(strip(rec));
    if (text.empty() || text[0] == '#') continue;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) bad_line(path, line, "no \"=\" after the key");
    const std::string key(strip(std::string_view(text).substr(0, eq)));
    // Only the first = splits, so a value may itself contain =.
    const std::string value(strip(std::string_view(text).substr(eq + 1)));
    if (!seen.insert(key).second) bad_line(path, line, "key given twice: " + key);
    const std::vector<std::string> words = word_list(value);
    auto one_word = [&]() -> const std::string& {
      if (words.size() != 1) bad_line(path, line, "one value expected for " + key);
      return words[0];
    };
    auto integer = [&](int& v) {
      if (!exact_int(one_word(), v)) bad_line(path, line, "not an integer: " + value);
    };
    auto real = [&](float& v) {
      if (!exact_real(one_word(), v)) bad_line(path, line, "not a number: " + value);
    };
    if (key == "map_file") s.map_file = one_word();
    else if (key == "map_format") s.map_format = one_word();
    else if (key == "grid_size") integer(s.grid_size);
    else if (key == "model_count") {
      integer(s.model_count);
      model_count_given = true;
    } else if (key == "order") s.order = one_word();
    else if (key == "region") s.region = one_word();
    else if (key == "search") s.search = one_word();
    else if (key == "filter") s.filter = one_word();
    else if (key == "threshold") {
      // With one number, the second threshold keeps its default of 0.
      if (words.empty() || words.size() > 2 || !exact_real(words[0], s.threshold[0]) ||
          (words.size() == 2 && !exact_real(words[1], s.threshold[1])))
        bad_line(path, line, "one or two numbers expected for threshold");
    } else if (key == "rounds") integer(s.rounds);
    else if (key == "grid_step") real(s.grid_step);
    else if (key == "resolution") real(s.resolution);
    else if (key == "angular_step") real(s.angular_step);
    else if (key == "temperature") real(s.temperature);
    else if (key == "solutions_kept") integer(s.solutions_kept);
    else if (key == "docking_log") s.docking_log = one_word();
    else if (key == "model_files") {
      if (words.empty()) bad_line(path, line, "no model file named");
      s.model_files = words;
    } else if (key == "density_function") s.density_function = one_word();
    else if (key == "seed") {
      integer(s.seed);
      // Seed 0 would mean a seed from the clock, so the file must give 1 or more.
      if (s.seed < 1) bad_line(path, line, "the seed must be 1 or more");
    } else bad_line(path, line, "unknown key: " + key);
  }
  unit_close(DRIVER_UNIT);
  // The set is sorted, so when several keys are missing the alphabetically first is reported, with
  // the number of the last line read.
  for (const std::string& key : REQUIRED)
    if (!seen.count(key)) bad_line(path, line, "missing key: " + key);
  // model_files = a.pdb b.pdb with no model_count gives 2 models.
  if (!model_count_given) s.model_count = static_cast<int>(s.model_files.size());
  return s;
}

// Taken by value because em_grid_search changes its argument (angular_step becomes radians), so
// the caller's settings stay as given.
void run_fit(FitSettings s) {
  em_grid_search(s);
}

}  // namespace trv::em
