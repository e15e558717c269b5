// Actions of the comparison and clustering commands: codes 35, 36, 48, 51,
// 86, 88, 99, 103 and 105.
#include <algorithm>
#include <string>
#include <vector>

#include "aligncmds/compare_alignments.h"
#include "aligncmds/dendrogram.h"
#include "aligncmds/id_table.h"
#include "aligncmds/principal_components.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "alignment/alignment_state.h"
#include "data/alignment_groups.h"
#include "shell/alloc.h"
#include "shell/messages.h"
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

// Code 51: the identity table of the current alignment's entries.
void act51() {
  if (alignment_state.deleted != 0) wrtmsg(587, "act51");
  const std::string file = make_output_name(SVAR_MATRIX_FILE, ".M");
  const AlignmentData& A = alignment_data;
  int n = num_strvals(vars::strs.dat(VAR_ALN_CODES));
  n = A.caln.allocated ? std::min(n, A.caln.ubound(2)) : 0;
  const int naln = A.caln.allocated ? std::min(A.naln, A.caln.ubound(1)) : 0;
  std::vector<std::string> labels;
  for (int e = 1; e <= n; ++e) {
    // Without a current alignment the entries have no header: undefined.
    const float r = alignment_state.deleted == 0 && A.resol.allocated && e <= A.resol.ubound() ? A.resol(e) : -1.0f;
    labels.push_back(id_table_label(svar(VAR_ALN_CODES, e), r));
  }
  Array2<int> work;
  realloc2(work, 1, std::max(n, 1), 1, std::max(n, 1), 0, "act51", "work");
  id_table(WRITE_UNIT, LOG_UNIT, A.caln, naln, labels, n, file, work);
}

// Code 86: principal coordinates of the matrix file in two dimensions.
void act86() {
  const std::string matrix = generate_name(SVAR_MATRIX_FILE, ".G");
  const std::string coords = generate_name(SVAR_FILE_NAME, ".dat");
  principal_components(READ_UNIT, LOG_UNIT, WRITE_UNIT, matrix, coords, 2);
}

// Code 88: the current alignment evaluated against the second one.
void act88() {
  const AlignmentData& A = alignment_data;
  const Alignment2Data& B = alignment2_data;
  auto entries = [](int var, const Array<int>& nres, const Array2<int>& ialn) {
    const int n = num_strvals(vars::strs.dat(var));
    return nres.allocated && ialn.allocated ? std::min({n, nres.ubound(), ialn.ubound(2)}) : 0;
  };
  AlignmentPairView a{entries(VAR_ALN_CODES, A.nresn, A.ialn), A.naln, &A.nresn, &A.irestypn, &A.ialn, &A.invaln};
  AlignmentPairView b{entries(VAR_ALN2_CODES, B.nresn2, B.ialn2), B.naln2, &B.nresn2, &B.irestypn2, &B.ialn2, &B.invaln2};
  compare_alignments(LOG_UNIT, a, b);
}

// Code 99: the dendrogram of the matrix file, named as given.
void act99() {
  const std::string file(trim(svar(SVAR_MATRIX_FILE)));
  dendrogram(READ_UNIT, LOG_UNIT, file, rvar(RVAR_CLUSTER_CUT));
}

}  // namespace trv
