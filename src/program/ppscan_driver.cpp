// The scan driver: runs the profile-profile scan from a settings file (see
// sequences/ppscan_driver.h) with the program's start-up and log,
// "<file>.log".
//
//   ppscan_driver proteases.ppscan
#include "program/main_program.h"
#include "sequences/ppscan_driver.h"
#include "sequences/profile_scan.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/units.h"
#include "program/sanitizer_options.h"

int main(int argc, char** argv) {
  trv::start_driver(argc, argv, trv::PPSCAN_DRIVER_USAGE);
  trv::read_libraries();
  trv::ProfileScanSettings s;
  if (!trv::read_scan_settings(argv[1], s)) trv::stop_error();
  trv::profile_profile_scan(s);
  if (trv::recover(0)) trv::stop_error();
  trv::finish(0);
}
