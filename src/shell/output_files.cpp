/*
 * Puts the program's messages on the unit layer's checked outputs: 224 announces an open, 829
 * names each stale temporary removed, and 228 reports a failure with the system's reason. An open
 * is ended by close_output or discard_output.
 */
#include "shell/output_files.h"

#include <cstring>
#include <string>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

void report(int err, std::string_view routine, const std::string& path, int severity) {
  wrtmsg(228, routine, Msg().sev(severity).I(1, err).S(1, path).S(2, std::strerror(err)));
}

}  // namespace

int open_output(int unit, std::string_view name, const OutputOptions& options) {
  std::string shown(strip(name));
  // The shown name is expanded too, so a blank name opens the file fort.<unit>.
  if (shown.empty()) shown = "fort." + std::to_string(unit);
  if (options.msglev >= 3)
    wrtmsg(224, "openf5",
           Msg().I(1, unit).S(1, options.status).S(2, options.append ? "APPEND" : "SEQUENTIAL").S(3, shown));
  const std::string path = expand_env(shown);
  remove_stale_temporaries_of(path, "open_output");
  const int err = unit_open_output(unit, path, options.formatted, options.append, options.keep_at_end);
  // Message level 0 keeps even the failure quiet, but the error number is still returned.
  if (err != 0 && options.msglev >= 1) report(err, "open_output", path, options.severity);
  return err;
}

int close_output(int unit, int severity) {
  // Taken before the close, so that message 228 can name the file.
  const std::string path = unit_path(unit);
  const int err = unit_close_output(unit);
  if (err != 0) report(err, "close_output", path, severity);
  return err;
}

void discard_output(int unit) { unit_discard_output(unit); }

void remove_stale_temporaries_of(const std::string& path, std::string_view routine) {
  for (const std::string& removed : unit_remove_stale_temporaries_of(path, STALE_TEMPORARY_AGE))
    wrtmsg(829, routine, Msg().S(1, removed));
}

int close_kept_outputs() {
  int failed = 0;
  for (const int unit : unit_kept_outputs())
    if (close_output(unit) != 0) ++failed;
  return failed;
}

void output_refused(std::string_view name, std::string_view reason, int severity) {
  wrtmsg(228, "open_output", Msg().sev(severity).S(1, expand_env(name)).S(2, reason));
}

}  // namespace trv
