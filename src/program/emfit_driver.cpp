// The density-fitting driver: runs the fitting command from a settings file
// (see density/emfit_driver.h) with the program's log, "<file>.log".
//
//   emfit_driver fit.emfit
#include "density/emfit_driver.h"
#include "program/main_program.h"
#include "shell/run.h"
#include "shell/units.h"
#include "program/sanitizer_options.h"

int main(int argc, char** argv) {
  trv::start_driver(argc, argv, trv::em::EMFIT_DRIVER_USAGE);
  trv::em::run_fit(trv::em::read_fit_settings(argv[1]));
  trv::finish(0);
}
