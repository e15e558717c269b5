/*
 * Reads a residue-residue matrix into a flat 21 x 21 array of floats or rounded integers, and
 * counts residue types outside 1..21 so that a command can warn once about them through message
 * 367.
 */
#include "sequences/sequence_matrix.h"

#include <algorithm>

#include "libfiles/score_matrix.h"
#include "shell/messages.h"
#include "shell/numbers.h"

namespace trv {

bool read_matrix21(int unit, std::string_view file_name, std::vector<float>& M, float* kind) {
  ResidueScoreMatrix rr;
  const int before = current_error_status();
  rdrrwght(unit, file_name, rr);
  // The read also fails when the matrix was not allocated or has fewer than 21 rows; M and `kind`
  // are then left as they were.
  if (current_error_status() > before || !rr.score.allocated || rr.score.ubound(1) < SEQ_NTYPES) return false;
  M.assign(static_cast<size_t>(SEQ_NTYPES * SEQ_NTYPES), 0.0f);
  // Column b is contiguous, so score(3, 2) lands at index 2 + 21 * 1 = 23.
  for (int b = 1; b <= SEQ_NTYPES; ++b)
    for (int a = 1; a <= SEQ_NTYPES; ++a)
      M[static_cast<size_t>(a - 1) + static_cast<size_t>(SEQ_NTYPES) * static_cast<size_t>(b - 1)] = rr.score(a, b);
  if (kind) *kind = rr.kind;
  return true;
}

bool read_matrix21(int unit, std::string_view file_name, std::vector<int>& M, float* kind) {
  std::vector<float> F;
  if (!read_matrix21(unit, file_name, F, kind)) return false;
  M.resize(F.size());
  std::transform(F.begin(), F.end(), M.begin(), [](float x) { return nearest_int(x); });
  return true;
}

long long count_unusual_types(const SequenceDb& db, int n) {
  long long c = 0;
  for (int k = 1; k <= n; ++k) {
    const int len = db.nseqdb(k);
    // A sequence with a length of 0 or less is skipped, and its start is never read.
    if (len <= 0) continue;
    const int8_t* p = &db.seqdb(db.iseqdb(k));
    for (int i = 0; i < len; ++i) c += (p[i] < 1 || p[i] > SEQ_NTYPES);
  }
  return c;
}

long long count_unusual_types(std::span<const int> types) {
  long long c = 0;
  for (int t : types) c += (t < 1 || t > SEQ_NTYPES);
  return c;
}

void warn_unusual_types(long long count, std::string_view routine) {
  // The count is clamped to the largest 32-bit integer before it goes into the message.
  if (count > 0)
    wrtmsg(367, routine, Msg().I(1, static_cast<int>(std::min<long long>(count, 2147483647))));
}

}  // namespace trv
