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

constexpr int LOG_UNIT = 6;

}  // namespace

// Code 51: the identity table of the current alignment's entries.
void identity_table_action() {
  if (alignment_state.deleted != 0) wrtmsg(587, "act51");
  const std::string file = make_output_name(var::MATRIX_FILE, ".M");
  const AlignmentData& A = alignment_data;
  int n = num_strvals(top_var(var::ALIGN_CODES));
  n = A.caln.allocated ? std::min(n, A.caln.ubound(2)) : 0;
  const int naln = A.caln.allocated ? std::min(A.naln, A.caln.ubound(1)) : 0;
  std::vector<std::string> labels;
  for (int e = 1; e <= n; ++e) {
    // Without a current alignment the entries have no header: undefined.
    const float r = alignment_state.deleted == 0 && A.resol.allocated && e <= A.resol.ubound() ? A.resol(e) : -1.0f;
    labels.push_back(id_table_label(svar(var::ALIGN_CODES, e), r));
  }
  Array2<int> work;
  realloc2(work, 1, std::max(n, 1), 1, std::max(n, 1), 0, "act51", "work");
  id_table(WRITE_UNIT, LOG_UNIT, A.caln, naln, labels, n, file, work);
}

// Code 86: principal coordinates of the matrix file in two dimensions.
void principal_coordinates_action() {
  const std::string matrix = generate_name(var::MATRIX_FILE, ".G");
  const std::string coords = generate_name(var::FILE_NAME, ".dat");
  principal_components(READ_UNIT, LOG_UNIT, WRITE_UNIT, matrix, coords, 2);
}

// Code 88: the current alignment evaluated against the second one.
void compare_alignments_action() {
  const AlignmentData& A = alignment_data;
  const Alignment2Data& B = alignment2_data;
  auto entries = [](TopVarId<std::string> codes, const Array<int>& nres, const Array2<int>& ialn) {
    const int n = num_strvals(top_var(codes));
    return nres.allocated && ialn.allocated ? std::min({n, nres.ubound(), ialn.ubound(2)}) : 0;
  };
  AlignmentPairView a{entries(var::ALIGN_CODES, A.nresn, A.ialn), A.naln, &A.nresn, &A.irestypn, &A.ialn, &A.invaln};
  AlignmentPairView b{
      entries(var::REFERENCE_CODES, B.nresn2, B.ialn2), B.naln2, &B.nresn2, &B.irestypn2, &B.ialn2, &B.invaln2};
  compare_alignments(LOG_UNIT, a, b);
}

// Code 99: the dendrogram of the matrix file, named as given.
void dendrogram_action() {
  const std::string file(trim(svar(var::MATRIX_FILE)));
  dendrogram(READ_UNIT, LOG_UNIT, file, rvar(var::CLUSTER_CUT));
}

}  // namespace trv
