// The fitting driver: runs the density-fitting command from a file of
// key = value lines.  EMFIT_DRIVER_USAGE below lists the keys (the driver
// prints it for --help).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "density/em_search.h"

namespace trv::em {

inline constexpr std::string_view EMFIT_DRIVER_USAGE = R"usage(usage: emfit_driver settings-file

The fitting driver: runs the density-fitting command from a file of
key = value lines (one per argument of the command, and an optional seed).

  # comments and blank lines are skipped
  map_file = target.xplor        grid_size = 56       grid_step = 1
  resolution = 6                 angular_step = 10    temperature = 1
  rounds = 4                     solutions_kept = 3   docking_log = dock.log
  region = SPECIFIC              search = EXHAUSTIVE  density_function = GAUSS
  model_files = start.pdb        (blank-separated; model_count defaults to their number)
  map_format = xplor  order = INPUT  filter = NONE  threshold = 0 0  seed = 17   (these may be left out)

Every key is on a line of its own.  Unknown, repeated or missing keys and
values that are not numbers stop the run with a message naming the file and
the line.
)usage";

// Reads the settings file; a bad file stops the run (exit status 1).
FitSettings read_fit_settings(const std::string& path);
// Runs the fitting command with the settings.
void run_fit(FitSettings settings);

}  // namespace trv::em
