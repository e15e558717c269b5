// Actions of the comparison and clustering commands: codes 35, 36, 48, 51,
// 86, 88, 99, 103 and 105.
#include <string>

#include "aligncmds/dendrogram.h"
#include "aligncmds/principal_components.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_MATRIX_FILE = 48,
  RVAR_CLUSTER_CUT = 72,
};

constexpr int LOG_UNIT = 6;

}  // namespace

// Code 86: principal coordinates of the matrix file in two dimensions.
void act86() {
  const std::string matrix = generate_name(SVAR_MATRIX_FILE, ".G");
  const std::string coords = generate_name(SVAR_FILE_NAME, ".dat");
  principal_components(READ_UNIT, LOG_UNIT, WRITE_UNIT, matrix, coords, 2);
}

// Code 99: the dendrogram of the matrix file, named as given.
void act99() {
  const std::string file(trim(svar(SVAR_MATRIX_FILE)));
  dendrogram(READ_UNIT, LOG_UNIT, file, rvar(RVAR_CLUSTER_CUT));
}

}  // namespace trv
