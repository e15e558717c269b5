// The settings file of the scan driver: key = value lines, one key a line,
// "#" starting a comment line.  PPSCAN_DRIVER_USAGE below lists the keys (the
// driver prints it for --help).
#pragma once

#include <string>
#include <string_view>

#include "sequences/profile_scan.h"

namespace trv {

inline constexpr std::string_view PPSCAN_DRIVER_USAGE = R"usage(usage: ppscan_driver settings-file

The settings file of the scan driver: key = value lines, one key a line,
"#" starting a comment line; one key for each setting of the scan:

  QUERY_PROFILE = query.prf        the profile compared with every entry
  PROFILE_LIST = entries.list      profile file names, one a line
  PROFILE_FORMAT = TEXT            BINARY or TEXT (default TEXT)
  RR_FILE = $(LIB)blosum62.mat     residue-residue matrix ("$(LIB)": the library directory)
  MATRIX_OFFSET = 0                GAP_PENALTIES_1D = -10 -1 (opening, extension)
  PSEUDO_COUNT_SCALE = 0.3         MATRIX_DIMENSION = 21 (default)
  COMPARED_TYPES = 20 (default)    EVALUE_CUTOFF = 0.01 (default)
  STATISTICS = ON (default)        WRITE_PROFILES = OFF (default)
  OUTPUT_ROOT = scan               (needed by WRITE_PROFILES = ON)
  WRITE_SCORES = OFF (default)     SCORE_FILE = scan.scores (needed by WRITE_SCORES = ON)
  OUTPUT_CONTROL = 1 1 1 1 1       (default)

QUERY_PROFILE, PROFILE_LIST, RR_FILE, GAP_PENALTIES_1D and
PSEUDO_COUNT_SCALE must be given.  Logical values are ON or OFF (any
case).  An unknown, repeated or missing key, or a value of the wrong kind or
count, stops the run: message 688 naming the file and the line.
)usage";

// Reads the settings file.  False after message 688 or the opener's message
// (the error status raised).
bool read_scan_settings(const std::string& path, ProfileScanSettings& s);

}  // namespace trv
