// The iterative profile search (command code 109): each iteration scores
// every database sequence against the weight matrix of the profile, fits the
// scores against the sequence length, turns them into z-scores and E-values,
// and adds every sequence whose E-value passes the cut-off and that is not
// yet in the profile as a new row, aligned to the profile.  The search ends
// after an iteration that adds nothing, or after the iteration limit.
//
// Works on `sequence_db` with `codep` and on `search_profile`.
#pragma once

#include <string_view>

namespace trv {

struct ProfileSearchSettings {
  int report_level = 1;            // output control value 1 (> 1: the fit tables)
  int verbosity = 0;               // output control value 5 (the allocators)
  float gap_open = -10.0f, gap_extend = -1.0f;   // GAP_PENALTIES_1D, matrix units
  float matrix_offset = 0.0f;      // MATRIX_OFFSET, matrix units
  std::string_view matrix_file;    // RR_FILE
  int iterations = 3;              // N_PROF_ITERATIONS
  float evalue_cutoff = 0.01f;     // EVALUE_CUTOFF
  float pseudo_count_scale = 0.3466f;  // PSEUDO_COUNT_SCALE, matrix units
  bool check_statistics = true;    // CHECK_SCORE_STATISTICS
  bool write_scores = false;       // WRITE_PROFILE_SCORES
  std::string_view scores_file;    // PROFILE_SCORES_FILE
  bool insert_columns = false;     // INSERT_PROFILE_COLUMNS
};

// The scaled integer units of the search: the matrix mapped onto 0..1000,
// R = NINT((M - lo) s), O = NINT(open s), E = NINT(extend s),
// moff = NINT((offset + lo) s) (so R + moff is the scaled M + offset) and
// lambda' = lambda / s.
struct ProfileScaling {
  int R[21 * 21] = {};   // R[(j - 1) * 21 + (a - 1)]
  int O = 0, E = 0, moff = 0;
  float lambda = 0.0f;
};
// Scales a 21 x 21 matrix (M[(j - 1) * 21 + (a - 1)]).  Returns false, after
// message 686, when the scale or the penalties are outside the design: a
// constant matrix, E >= 0, O + E >= 0, lambda <= 0, or exp(lambda (hi +
// offset)) beyond single precision.
bool scale_profile_matrix(const float* M, float gap_open, float gap_extend, float offset, float lambda,
                          ProfileScaling& s);

// Runs the search.  Returns the number of iterations run.
int build_profile(const ProfileSearchSettings& settings);

}  // namespace trv
