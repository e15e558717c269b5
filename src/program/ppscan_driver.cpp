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

int main(int argc, char** argv) {
  trv::trevanix_init();
  if (argc != 2) {
    trv::unit_write_record(6, "usage: ppscan_driver settings-file");
    trv::exit_status(1);
  }
  trv::set_job(argv[1]);
  trv::read_libraries();
  trv::ProfileScanSettings s;
  if (!trv::read_scan_settings(argv[1], s)) trv::stop_error();
  trv::profile_profile_scan(s);
  if (trv::recover(0)) trv::stop_error();
  trv::finish(0);
}
