// Actions of the comparison and clustering commands: codes 35, 36, 48, 51,
// 86, 88, 99, 103 and 105.
#include <string>

#include "aligncmds/dendrogram.h"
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

// Code 99: the dendrogram of the matrix file, named as given.
void act99() {
  const std::string file(trim(svar(SVAR_MATRIX_FILE)));
  dendrogram(READ_UNIT, LOG_UNIT, file, rvar(RVAR_CLUSTER_CUT));
}

}  // namespace trv
